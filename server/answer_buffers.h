// Memory for answers that outlives the requests: the answer text, its
// compressed form and a compressor. A 10 000-row list is a megabyte of text;
// built in fresh memory each time, every call pays page faults for it (blocks
// that large come straight from the kernel and go back to it when freed), so
// each request borrows a set that earlier requests have already grown.
#pragma once

#include "compressor.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace silva::gateway {

class AnswerBuffers {
public:
    struct Set {
        std::string text;
        std::string packed;
        Compressor compressor;
    };

    // Idle sets keep their memory up to keep_bytes in all; a set that comes
    // back beyond that (a rare huge answer, a burst of large ones) gives its
    // memory back.
    explicit AnswerBuffers(std::size_t keep_bytes);
    AnswerBuffers(const AnswerBuffers&) = delete;
    AnswerBuffers& operator=(const AnswerBuffers&) = delete;

    // A set for one answer; it comes back when the last copy is destroyed
    // (after the answer was written). The pool must outlive its sets.
    std::shared_ptr<Set> acquire();
    std::size_t idle_count();

private:
    void release(Set* set);

    const std::size_t keep_bytes_;
    std::mutex mutex_;
    std::size_t idle_bytes_ = 0;
    std::vector<std::unique_ptr<Set>> idle_;
};

} // namespace silva::gateway
