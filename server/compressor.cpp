#include "compressor.h"

#include <libdeflate.h>

#include <stdexcept>

namespace silva::gateway {

namespace {

// Level 1: answers are large lists on a fast network, and compressing them
// must not cost more time than sending them. libdeflate at level 1 is both
// faster and smaller than zlib at level 1 on a 10 000-row list (bench_gateway
// prints both).
constexpr int kLevel = 1;

} // namespace

void Compressor::Free::operator()(libdeflate_compressor* c) const {
    libdeflate_free_compressor(c);
}

Compressor::Compressor()
    : compressor_(libdeflate_alloc_compressor(kLevel)) {
    if (!compressor_) {
        throw std::runtime_error("libdeflate: no memory for a compressor");
    }
}

void Compressor::compress(std::string_view data, Encoding encoding, std::string& out) {
    libdeflate_compressor* c = compressor_.get();
    const bool gzip = encoding == Encoding::Gzip;
    const auto attempt = [&](std::size_t room) {
        // resize() keeps the capacity an earlier answer gave the buffer.
        out.resize(room);
        return gzip ? libdeflate_gzip_compress(c, data.data(), data.size(), out.data(), room)
                    : libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), room);
    };
    // Lists shrink about tenfold: a quarter of the text is room enough, and
    // the buffer kept for the next answer stays small. Only what does not fit
    // there is compressed again with room for the worst case.
    std::size_t size = attempt(data.size() / 4 + 1024);
    if (size == 0) {
        size = attempt(gzip ? libdeflate_gzip_compress_bound(c, data.size())
                            : libdeflate_zlib_compress_bound(c, data.size()));
    }
    if (size == 0) {
        throw std::runtime_error("libdeflate: the answer did not fit its bound");
    }
    out.resize(size);
}

} // namespace silva::gateway
