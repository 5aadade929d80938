/*
 * Serves each accepted socket itself, with the library still parsing and routing each request. It
 * sets the socket time-outs and TCP_NODELAY, runs the TLS handshake when a context was built, then
 * answers requests through one ConnectionStream. Between requests an idle connection sleeps in a
 * single poll on the socket and the eventfd; shut_down makes that eventfd readable for good, so
 * every idle connection wakes and ends.
 */
#include "gateway_server.h"

#include "connection_stream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace silva::gateway {

namespace {

void set_timeout(int sock, int option, time_t seconds, time_t microseconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    tv.tv_usec = static_cast<suseconds_t>(microseconds);
    setsockopt(sock, SOL_SOCKET, option, &tv, sizeof tv);
}

} // namespace

// TLS is chosen when either path is given. A context that cannot be made, or an unreadable
// certificate or key, leaves ctx_ null instead of throwing, and is_valid then reports false.
GatewayServer::GatewayServer(const std::string& cert, const std::string& key)
    : tls_(!cert.empty() || !key.empty())
    , wake_fd_(eventfd(0, EFD_CLOEXEC)) {
    if (!tls_) {
        return;
    }
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (ctx_ == nullptr) {
        return;
    }
    SSL_CTX_set_options(ctx_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    // Whatever the socket holds is read in one call, not a record header and
    // then its body; ConnectionStream asks SSL_has_pending before waiting.
    SSL_CTX_set_read_ahead(ctx_, 1);
    if (SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx_) != 1) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

GatewayServer::~GatewayServer() {
    if (ctx_ != nullptr) {
        SSL_CTX_free(ctx_);
    }
    if (wake_fd_ >= 0) {
        close(wake_fd_);
    }
}

bool GatewayServer::is_valid() const {
    return wake_fd_ >= 0 && (!tls_ || ctx_ != nullptr) && httplib::Server::is_valid();
}

void GatewayServer::shut_down() {
    // The counter stays readable from now on: every waiting connection sees it.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
    stop();
}

bool GatewayServer::next_request(int sock) const {
    pollfd fds[2] = {{sock, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // The wait is the keep-alive time-out in milliseconds, e.g. 30 s gives 30000. A readable
    // wake_fd_ ends the connection even when a request is already waiting. POLLHUP and POLLERR
    // count as input, so the request read that follows finds the peer gone.
    const int ready = ::poll(fds, 2, static_cast<int>(keep_alive_timeout_sec_ * 1000));
    return ready > 0 && (fds[1].revents & POLLIN) == 0 &&
           (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool GatewayServer::process_and_close_socket(int sock) {
    // Reading and writing wait by themselves, bounded by the socket's time-outs.
    set_timeout(sock, SO_RCVTIMEO, read_timeout_sec_, read_timeout_usec_);
    set_timeout(sock, SO_SNDTIMEO, write_timeout_sec_, write_timeout_usec_);
    const int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (!tls_) {
        serve(sock, nullptr);
    } else if (SSL* ssl = SSL_new(ctx_); ssl != nullptr) {
        // A failed handshake serves nothing, but the socket is still shut down and closed below.
        if (SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
            serve(sock, ssl);
        }
        SSL_free(ssl);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

void GatewayServer::serve(int sock, SSL* ssl) {
    ConnectionStream stream(sock, ssl);
    bool clean = false;
    // When left reaches 1, process_request is told this is the last request, so the connection
    // closes after answering.
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        // Input already buffered, for example by TLS read-ahead, is served without polling,
        // because the socket itself may hold nothing more.
        if (!stream.has_input() && !next_request(sock)) {
            clean = true;
            break;
        }
        bool closed = false;
        const bool ok =
            process_request(stream, left == 1, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
        // Any write, parse or stream failure ends the connection without a clean TLS close.
        if (!stream.flush() || !ok || stream.failed()) {
            break;
        }
        if (closed) {
            clean = true;
            break;
        }
    }
    if (ssl != nullptr && clean && !stream.failed()) {
        SSL_shutdown(ssl);
    }
}

} // namespace silva::gateway
