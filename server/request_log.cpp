#include "request_log.h"

#include <chrono>
#include <cstdio>

namespace silva::gateway {

namespace {

// Gathered lines are written after this pause, or at once beyond this size.
constexpr auto kPause = std::chrono::milliseconds(200);
constexpr std::size_t kBatch = 64 * 1024;

void write_out(const std::string& text) {
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

RequestLog::RequestLog()
    : writer_([this] { run(); }) {}

RequestLog::~RequestLog() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void RequestLog::add(const std::string& line) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        // The writer sleeps until there is something: it is woken by the
        // first line (and then gathers for a pause) and by a full batch, not
        // by every line.
        wake = pending_.empty();
        pending_ += line;
        pending_ += '\n';
        wake = wake || pending_.size() >= kBatch;
    }
    if (wake) {
        wake_.notify_one();
    }
}

void RequestLog::write_now(const std::string& line) {
    const std::lock_guard writing(write_mutex_);
    std::string batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(pending_);
    }
    batch += line;
    batch += '\n';
    write_out(batch);
}

void RequestLog::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return !pending_.empty() || stopping_; });
            // Gather the lines of the next moment into the same write.
            wake_.wait_for(lock, kPause, [&] { return stopping_ || pending_.size() >= kBatch; });
            if (stopping_ && pending_.empty()) {
                return;
            }
        }
        // Taken before the lines, so that a line written at once never
        // overtakes lines gathered before it.
        const std::lock_guard writing(write_mutex_);
        std::string batch;
        {
            const std::lock_guard lock(mutex_);
            batch.swap(pending_);
        }
        write_out(batch);
    }
}

} // namespace silva::gateway
