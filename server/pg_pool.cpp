/*
 * Lends out libpq connections up to options_.size, reusing idle ones first and opening new ones
 * only below that count. open_ counts idle, leased and currently connecting connections together,
 * all under mutex_. A Lease hands its connection back through release, which either keeps it idle
 * or closes it and frees its slot, then wakes a waiter on freed_.
 */
#include "pg_pool.h"

#include <algorithm>

namespace silva::gateway {

PgPool::Lease::~Lease() {
    if (conn_ != nullptr) {
        // Only a healthy connection with no open or failed transaction goes back idle; anything
        // else is closed so that the next borrower never inherits its session state.
        const bool keep = PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
        pool_->release(conn_, keep);
    }
}

void PgPool::Lease::discard() {
    if (conn_ != nullptr) {
        pool_->release(conn_, false);
        // Nulled so the destructor does not release it a second time.
        conn_ = nullptr;
    }
}

PgPool::PgPool(Options options)
    : options_(std::move(options)) {}

PgPool::~PgPool() {
    const std::lock_guard lock(mutex_);
    for (PGconn* conn : idle_) {
        PQfinish(conn);
    }
}

PGconn* PgPool::connect() {
    // The caller's conninfo first, then what every gateway session relies on:
    // ISO dates ("yyyy-mm-dd"), UTF-8 and a bounded connect time.
    const char* keywords[] = {"dbname",           "connect_timeout", "client_encoding",
                              "application_name", "options",         nullptr};
    const char* values[] = {options_.conninfo.c_str(),
                            "5",
                            "UTF8",
                            "silva-gateway",
                            "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1",
                            nullptr};
    // The final 1 lets the dbname value be a whole connection string rather than only a database
    // name.
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        throw DatabaseUnavailable(message);
    }
    return conn;
}

PgPool::Lease PgPool::acquire(std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            PGconn* conn = idle_.back();
            idle_.pop_back();
            return Lease(this, conn);
        }
        if (open_ < options_.size) {
            // During the pause after a failed connect, callers fail at once rather than each
            // trying the database again.
            if (clock::now() < next_attempt_) {
                throw DatabaseUnavailable("waiting before the next connection attempt");
            }
            // The slot is counted before the lock is dropped, so concurrent callers cannot open
            // more than size connections while this one connects.
            ++open_;
            lock.unlock();
            try {
                PGconn* conn = connect();
                lock.lock();
                backoff_ = std::chrono::milliseconds(0);
                return Lease(this, conn);
            } catch (const DatabaseUnavailable&) {
                lock.lock();
                --open_;
                // From zero, the first failure gives backoff_min, and each later one doubles it up
                // to backoff_max: 100, 200, 400 … 3200, 5000 ms with the defaults.
                backoff_ = std::clamp(backoff_ * 2, options_.backoff_min, options_.backoff_max);
                next_attempt_ = clock::now() + backoff_;
                freed_.notify_one();
                throw;
            }
        }
        // A timeout throws only if still nothing is free; otherwise the loop runs again and takes
        // what came free.
        if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            open_ >= options_.size) {
            throw PoolExhausted("no free database connection");
        }
    }
}

void PgPool::release(PGconn* conn, bool keep) {
    {
        const std::lock_guard lock(mutex_);
        if (keep) {
            idle_.push_back(conn);
            conn = nullptr;
        } else {
            --open_;
        }
    }
    if (conn != nullptr) {
        PQfinish(conn);
    }
    freed_.notify_one();
}

void PgPool::drop_idle() {
    std::vector<PGconn*> dropped;
    {
        const std::lock_guard lock(mutex_);
        dropped.swap(idle_);
        open_ -= dropped.size();
    }
    for (PGconn* conn : dropped) {
        PQfinish(conn);
    }
    freed_.notify_all();
}

} // namespace silva::gateway
