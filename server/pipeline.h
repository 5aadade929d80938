// A request's statements sent to PostgreSQL in one round trip (libpq pipeline
// mode, PostgreSQL 14+) and their results read back. The server runs the
// statements in order and skips every one after the first that fails, up to
// the sync at the end: a later statement never runs after a failed one.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace silva::gateway {

// One statement with its bound parameters (text format). The pointers must
// outlive the pipeline that sends them.
struct Step {
    const char* sql = nullptr;
    int count = 0;
    const Oid* types = nullptr;
    const char* const* values = nullptr;
};
using Steps = std::vector<Step>;

class Pipeline {
public:
    // Sends every step and a sync at once, then reads all results. Never
    // throws for database failures: they are in the accessors below.
    Pipeline(PGconn* conn, const Steps& steps);

    // The connection failed or lost track of the protocol: what ran is not
    // known and the connection is not to be used again.
    bool broken() const { return broken_; }
    // The index of the first step that failed, or the number of steps when
    // every one succeeded.
    std::size_t failed_step() const { return failed_step_; }
    // The database's text and SQLSTATE of the failure.
    const std::string& message() const { return message_; }
    const std::string& sqlstate() const { return sqlstate_; }
    // A step's result; null when the step failed or was skipped.
    const PGresult* result(std::size_t step) const { return results_.at(step).get(); }
    // The server warned that a COMMIT or ROLLBACK found no transaction: a
    // statement before it ended the transaction by itself.
    bool left_transaction() const { return left_transaction_; }

private:
    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

    static void on_notice(void* self, const PGresult* notice);
    void send(PGconn* conn, const Steps& steps);
    void receive(PGconn* conn, std::size_t count);
    void fail_connection(PGconn* conn);

    std::vector<Result> results_;
    std::size_t failed_step_;
    bool broken_ = false;
    bool left_transaction_ = false;
    std::string message_;
    std::string sqlstate_;
};

// Whether an idle connection still stands: no end of stream and nothing
// unasked for waiting on it (a terminated server session sends its farewell
// error and closes). Costs one non-blocking system call, no round trip.
bool looks_alive(PGconn* conn);

} // namespace silva::gateway
