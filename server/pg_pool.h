// A bounded pool of libpq connections. A request waits for a free connection
// up to a time-out and then gets a clear error instead of hanging; a database
// that cannot be reached is retried with growing pauses while requests fail at
// once, and the pool recovers by itself when the database is back.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace silva::gateway {

// No connection: the database is down or refuses the gateway.
class DatabaseUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every connection is busy and none came free within the acquisition time-out.
class PoolExhausted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PgPool {
public:
    struct Options {
        std::string conninfo;
        std::size_t size = 8;
        std::chrono::milliseconds acquire_timeout{10000};
        std::chrono::milliseconds backoff_min{100};
        std::chrono::milliseconds backoff_max{5000};
    };

    // One borrowed connection; goes back to the pool when destroyed, or is
    // closed when it is broken or was left inside a transaction.
    class Lease {
    public:
        Lease(PgPool* pool, PGconn* conn)
            : pool_(pool)
            , conn_(conn) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease(Lease&& other) noexcept
            : pool_(other.pool_)
            , conn_(other.conn_) {
            other.conn_ = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        PGconn* get() const { return conn_; }
        // Close instead of returning: the session state is no longer known.
        void discard();

    private:
        PgPool* pool_;
        PGconn* conn_;
    };

    explicit PgPool(Options options);
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;
    ~PgPool();

    Lease acquire() { return acquire(options_.acquire_timeout); }
    Lease acquire(std::chrono::milliseconds timeout);
    // Closes the idle connections: after one turned out dead (a database
    // restart), the others are most likely dead too.
    void drop_idle();

private:
    void release(PGconn* conn, bool keep);
    PGconn* connect();

    const Options options_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<PGconn*> idle_;
    std::size_t open_ = 0;
    std::chrono::milliseconds backoff_{0};
    std::chrono::steady_clock::time_point next_attempt_{};
};

} // namespace silva::gateway
