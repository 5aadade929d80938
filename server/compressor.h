// gzip and HTTP deflate (the zlib format) of whole answers with libdeflate,
// which compresses a buffer held whole in memory faster than zlib's stream
// interface at the same level and size. One compressor keeps its tables
// between answers; it is used by one thread at a time.
#pragma once

#include "protocol.h"

#include <memory>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace silva::gateway {

class Compressor {
public:
    Compressor();
    // Replaces out with data compressed in the encoding (not None); out's
    // memory is reused.
    void compress(std::string_view data, Encoding encoding, std::string& out);

private:
    struct Free {
        void operator()(libdeflate_compressor* c) const;
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor_;
};

} // namespace silva::gateway
