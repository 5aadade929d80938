// One gateway exchange: a request document in, an answer document out, with
// what the request log needs to know about it.
#pragma once

#include "pg_pool.h"
#include "protocol.h"

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_set>

namespace silva::gateway {

struct Settings {
    std::string schema = "silva";
    std::string api_role = "silva_api";
    int statement_timeout_ms = 30000;
    int session_hours = 12;
    // How long the answer of a call that wrote is kept for a repeat of the
    // same request; 0 keeps none.
    int record_seconds = 24 * 60 * 60;
    Limits limits;
};

struct Outcome {
    std::string answer;     // the JSON answer document
    std::string user;       // user name, when known
    std::string function;   // what was called, shortened for the log
    std::string request_id; // the client's id, for the log
    long rows = -1;         // result rows, -1 when none
    std::string error;      // empty on success
    bool repeat = false;    // answered from the record of an earlier copy
};

class Gateway {
public:
    Gateway(PgPool& pool, Settings settings);

    // answer is memory for the answer document (Outcome::answer): a buffer
    // that earlier answers grew is reused without new allocations.
    Outcome handle(std::string_view body, const std::string& remote_address, std::string answer = {});
    // "up" when a connection is to be had and answers, else "down".
    std::string database_state();

    enum class PublishRight { Allowed, Denied, NoSession };
    // Whether the token's user may publish program releases: the database
    // decides (silva.application_versions_may_publish), with the same session
    // check as every call. user receives the login for the log. Database
    // failures are thrown as for a call (PoolExhausted, DatabaseUnavailable).
    PublishRight may_publish(const std::string& token, std::string& user);

private:
    void login(const Request& request, const std::string& remote_address, Outcome& out);
    void call(const Request& request, Outcome& out);
    bool function_exists(const std::string& name);
    // Runs step on a pooled connection. step returns false when it found the
    // connection dead before anything ran on it; it is then retried on a new one.
    template <class Step> void with_connection(Step step);
    std::string call_statement(const std::string& function, const Request& request) const;

    struct Call;
    enum class Ran { Done, Wrote };
    // The call in one round trip. With check_written, a call that turns out
    // to have written is rolled back instead of committed (Ran::Wrote).
    Ran run_plain(PgPool::Lease& lease, const Call& c, bool check_written, Outcome& out);
    // The call with its answer recorded: it waits for a copy of itself that
    // runs, and a repeat is answered from the record.
    void run_recorded(PgPool::Lease& lease, const Call& c, Outcome& out);
    void finish_recorded(PgPool::Lease& lease, const Call& c, bool wrote, Outcome& out);
    bool answer_from_record(PGconn* conn, const Call& c, Outcome& out);
    bool known_writer(const std::string& function);
    void note_writer(const std::string& function);

    PgPool& pool_;
    const Settings settings_;

    std::mutex functions_mutex_;
    std::unordered_set<std::string> functions_;
    std::chrono::steady_clock::time_point functions_loaded_{};

    // Functions seen writing: their calls take the recorded way at once
    // instead of running first to find out.
    std::mutex writers_mutex_;
    std::unordered_set<std::string> writers_;
};

} // namespace silva::gateway
