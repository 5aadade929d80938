#include "connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace silva::gateway {

namespace {

// A TLS record holds 16 KiB; reading that much at once takes a whole one.
constexpr std::size_t kReadChunk = 16 * 1024;
// Gathered output is sent once it reaches this size; an answer up to it
// leaves in one write with its headers.
constexpr std::size_t kWriteChunk = 64 * 1024;

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

} // namespace

ConnectionStream::ConnectionStream(int sock, SSL* ssl)
    : sock_(sock)
    , ssl_(ssl) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        address_of(address, remote_ip_, remote_port_);
    }
    length = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        address_of(address, local_ip_, local_port_);
    }
}

bool ConnectionStream::has_input() const {
    // SSL_has_pending also counts records read ahead but not yet decrypted.
    return in_pos_ < in_.size() || (ssl_ != nullptr && SSL_has_pending(ssl_) == 1);
}

bool ConnectionStream::is_readable() const {
    if (has_input()) {
        return true;
    }
    pollfd p{sock_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool ConnectionStream::is_writable() const {
    // Writes wait by themselves, up to the socket's send time-out.
    return !failed_;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    if (in_pos_ == in_.size()) {
        // Whoever reads waits for the peer, which may first need what was
        // written (an interim "100 Continue").
        if (!flush()) {
            return -1;
        }
        in_.resize(kReadChunk);
        in_pos_ = 0;
        const int n = ssl_ != nullptr ? SSL_read(ssl_, in_.data(), static_cast<int>(in_.size()))
                                      : static_cast<int>(::recv(sock_, in_.data(), in_.size(), 0));
        if (n <= 0) {
            in_.clear();
            if (ssl_ == nullptr ? n < 0 : SSL_get_error(ssl_, n) != SSL_ERROR_ZERO_RETURN) {
                failed_ = true;
                return -1;
            }
            return 0;
        }
        in_.resize(static_cast<std::size_t>(n));
    }
    const std::size_t n = std::min(size, in_.size() - in_pos_);
    std::memcpy(ptr, in_.data() + in_pos_, n);
    in_pos_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (failed_) {
        return -1;
    }
    if (out_.size() + size <= kWriteChunk) {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    // A large body: the headers leave with its first part, the rest is sent
    // straight from the caller's memory.
    const std::size_t head = kWriteChunk - out_.size();
    out_.append(ptr, head);
    if (!flush() || !send_all(ptr + head, size - head)) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool ConnectionStream::flush() {
    if (out_.empty() || failed_) {
        return !failed_;
    }
    const bool sent = send_all(out_.data(), out_.size());
    out_.clear();
    return sent;
}

bool ConnectionStream::send_all(const char* data, std::size_t size) {
    while (size > 0 && !failed_) {
        const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        const ssize_t n =
            ssl_ != nullptr ? SSL_write(ssl_, data, chunk) : ::send(sock_, data, chunk, MSG_NOSIGNAL);
        if (n <= 0) {
            failed_ = true;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return !failed_;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = remote_ip_;
    port = remote_port_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = local_ip_;
    port = local_port_;
}

} // namespace silva::gateway
