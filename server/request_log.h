// The request log: lines gathered in memory and written to stderr by a thread
// of its own, many requests' lines in one write, so that a request does not
// pay a system call for its line. Lines of rare events (start, stop, faults)
// are written at once, after everything gathered before them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace silva::gateway {

class RequestLog {
public:
    RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    // Writes what is still gathered.
    ~RequestLog();

    // A line, without its end of line, written within a fraction of a second.
    void add(const std::string& line);
    // A line written before this returns.
    void write_now(const std::string& line);

private:
    void run();

    std::mutex write_mutex_; // held while lines go out, to keep their order
    std::mutex mutex_;       // guards pending_ and stopping_
    std::condition_variable wake_;
    std::string pending_;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace silva::gateway
