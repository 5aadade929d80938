// One client connection as the HTTP library reads and writes it, over TLS or
// plain TCP. Reads come from a buffer filled a record at a time (the library
// reads request lines byte by byte), and writes are gathered until the answer
// is complete, so that the status line, the headers and a small body leave in
// one write: one TLS record and one system call instead of several. Time-outs
// are the socket's own (SO_RCVTIMEO, SO_SNDTIMEO), so reading and writing
// need no poll before each call.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

namespace silva::gateway {

class ConnectionStream : public httplib::Stream {
public:
    // ssl may be null: a plain connection. Neither is owned.
    ConnectionStream(int sock, SSL* ssl);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return sock_; }

    // Sends what was gathered; false when the connection failed.
    bool flush();
    // Whether a request's bytes already wait here (no need to wait for the socket).
    bool has_input() const;
    bool failed() const { return failed_; }

private:
    bool send_all(const char* data, std::size_t size);

    int sock_;
    SSL* ssl_;
    // Both ends' addresses, asked once per connection rather than per request.
    std::string remote_ip_;
    int remote_port_ = -1;
    std::string local_ip_;
    int local_port_ = -1;
    std::string in_;
    std::size_t in_pos_ = 0;
    std::string out_;
    bool failed_ = false;
};

} // namespace silva::gateway
