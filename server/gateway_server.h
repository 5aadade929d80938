// The HTTP(S) server of the gateway: the library's routing and request
// parsing, with connections served by the gateway itself. Each answer is
// written in one go (see ConnectionStream), and a keep-alive connection
// waits for its next request in one poll up to the keep-alive time-out
// instead of waking every few milliseconds; stopping wakes them all at once.
#pragma once

#include <httplib.h>

#include <string>

namespace silva::gateway {

class GatewayServer : public httplib::Server {
public:
    // TLS with the PEM certificate chain and key; plain HTTP when both are
    // empty. is_valid() tells whether they could be read.
    GatewayServer(const std::string& cert, const std::string& key);
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;
    ~GatewayServer() override;

    bool is_valid() const override;
    // Stops accepting, ends the idle keep-alive connections at once and lets
    // the running requests finish; listen_after_bind() then returns.
    void shut_down();

private:
    bool process_and_close_socket(int sock) override;
    // Waits for the next request on an idle connection: false at the
    // keep-alive time-out, when the peer left or when the server stops.
    bool next_request(int sock) const;
    void serve(int sock, SSL* ssl);

    const bool tls_;
    SSL_CTX* ctx_ = nullptr;
    int wake_fd_ = -1;
};

} // namespace silva::gateway
