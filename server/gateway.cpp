#include "gateway.h"

#include "pipeline.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace silva::gateway {

namespace {

using nlohmann::json;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

const char* const kSessionMessage = "Сессия не найдена или истекла. Войдите в программу заново.";
const char* const kUnavailableMessage = "База данных недоступна. Повторите запрос позже.";
const char* const kExhaustedMessage =
    "Сервер перегружен: нет свободного соединения с базой данных. Повторите запрос.";

// Ends a request's transaction. RESET ALL and RESET ROLE undo session-level
// settings a statement may have made (set_config(..., false)), so that nothing
// of one request reaches the next one on the same connection.
const char* const kCommit = "COMMIT; RESET ALL; RESET ROLE";
const char* const kRollback = "ROLLBACK; RESET ALL; RESET ROLE";

// The session check of every call: it raises SQLSTATE 28000 for a token
// without a live session; otherwise it switches to the API role and sets the
// statement time-out, the search path and the user, all transaction-local.
const char* const kBeginRequest =
    "SELECT user_id, login FROM silva_auth.begin_request($1, $2, $3, $4::integer)";

// The exactly-once record of calls that wrote (db/015_request_record). The
// claim waits for a copy of the same request that is running and fails with
// kAnsweredBefore when one was answered.
const char* const kClaim = "SELECT silva_auth.request_claim($1, $2)";
const char* const kAnsweredBefore = "SR001";
const char* const kAnswer = "SELECT answer_rows, answer FROM silva_auth.request_answer($1, $2)";
const char* const kKeep = "SELECT silva_auth.request_keep($1, $2, $3::integer, $4::integer, $5)";
// Whether the transaction wrote: only a transaction that changed something
// (or locked rows) has been given a transaction id.
const char* const kWritten = "SELECT pg_catalog.pg_current_xact_id_if_assigned() IS NOT NULL";
// The same question where the answer must stop the COMMIT that follows in
// the same round trip: an error skips it. Plain SQL of pg_catalog, so that it
// runs under whatever role the statement left and the request role needs no
// right to anything of the record.
const char* const kFailIfWritten =
    "SELECT pg_catalog.textcat('the transaction wrote and is run again with its answer recorded: ',"
    " pg_catalog.pg_current_xact_id_if_assigned()::text)::pg_catalog.int4";

Result exec(PGconn* conn, const char* sql) {
    return Result(PQexec(conn, sql), &PQclear);
}

bool succeeded(const PGresult* r) {
    const auto status = PQresultStatus(r);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// The database's own text of a failure.
std::string db_message(PGconn* conn, const PGresult* r) {
    if (r != nullptr) {
        if (const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) {
            return primary;
        }
    }
    return trimmed(PQerrorMessage(conn));
}

std::string sqlstate(const PGresult* r) {
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

std::string literal(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// A function name or statement as the log shows it: one line, bounded.
std::string for_log(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 80)) {
        out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
    return text.size() > 80 ? out + "..." : out;
}

void fail(Outcome& out, const std::string& message) {
    out.answer.assign(error_answer(message));
    out.error = message;
}

} // namespace

Gateway::Gateway(PgPool& pool, Settings settings)
    : pool_(pool)
    , settings_(std::move(settings)) {}

template <class Step> void Gateway::with_connection(Step step) {
    for (int attempt = 0;; ++attempt) {
        auto lease = pool_.acquire();
        if (step(lease)) {
            return;
        }
        lease.discard();
        pool_.drop_idle();
        if (attempt == 2) {
            throw DatabaseUnavailable("connection lost");
        }
    }
}

Outcome Gateway::handle(std::string_view body, const std::string& remote_address, std::string answer) {
    Outcome out;
    out.answer = std::move(answer);
    try {
        const Request request = parse_request(body, settings_.limits);
        out.request_id = for_log(request.request_id);
        if (!request.shema.empty() && request.shema != settings_.schema) {
            throw ProtocolError("Неизвестная схема: " + request.shema);
        }
        if (request.type_mes == "authorisation") {
            out.function = "login";
            login(request, remote_address, out);
        } else if (request.type_mes == "request" || request.type_mes.empty()) {
            call(request, out);
        } else {
            throw ProtocolError("Неизвестный тип сообщения: " + request.type_mes);
        }
    } catch (const ProtocolError& e) {
        fail(out, e.what());
    } catch (const PoolExhausted&) {
        fail(out, kExhaustedMessage);
    } catch (const DatabaseUnavailable&) {
        fail(out, kUnavailableMessage);
    } catch (const std::exception& e) {
        fail(out, std::string("Внутренняя ошибка сервера: ") + e.what());
    }
    return out;
}

void Gateway::login(const Request& request, const std::string& remote_address, Outcome& out) {
    if (function_name(request.name_func, settings_.schema) != "get_datauser") {
        throw ProtocolError("Неизвестная функция авторизации: " + request.name_func);
    }
    out.user = for_log(request.username);
    std::string token;
    // No name or no digest is a wrong login like any other: it is counted.
    const std::string hours = std::to_string(settings_.session_hours);
    const char* values[] = {request.username.c_str(), request.password.c_str(), remote_address.c_str(),
                            hours.c_str()};
    with_connection([&](PgPool::Lease& lease) {
        PGconn* conn = lease.get();
        Result r(PQexecParams(conn,
                              "SELECT silva_auth.login($1, $2, $3, make_interval(hours => $4::integer))", 4,
                              nullptr, values, nullptr, nullptr, 0),
                 &PQclear);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            if (PQstatus(conn) == CONNECTION_BAD) {
                return false;
            }
            throw std::runtime_error(db_message(conn, r.get()));
        }
        if (!PQgetisnull(r.get(), 0, 0)) {
            token = PQgetvalue(r.get(), 0, 0);
        }
        return true;
    });
    // A refused login learns nothing: not whether the name exists, the
    // password was wrong, the account is blocked or attempts are throttled.
    out.answer.assign(
        dump_answer(json{{"error", json::array()}, {"server", json::array({json{{"token", token}}})}}));
    if (token.empty()) {
        out.error = "login refused";
    }
}

std::string Gateway::call_statement(const std::string& function, const Request& request) const {
    std::string sql = "SELECT * FROM \"" + settings_.schema + "\".\"" + function + "\"(";
    int bound = 0;
    bool first = true;
    const auto separate = [&] {
        if (!first) {
            sql += ", ";
        }
        first = false;
    };
    for (const auto& p : request.params) {
        separate();
        switch (p.kind) {
        case Param::Kind::Value:
            sql += "$" + std::to_string(++bound);
            break;
        case Param::Kind::Null:
            sql += "NULL";
            break;
        case Param::Kind::Expression:
            // By design: the client sends SQL expressions ("NULL::silva.x",
            // sub-selects). They run with the API role's rights only.
            sql += p.text;
            break;
        }
    }
    for (std::size_t i = 0; i < request.report_rows.size(); ++i) {
        separate();
        sql += "$" + std::to_string(++bound) + "::jsonb";
    }
    return sql + ")";
}

struct Gateway::Call {
    const Request& request;
    bool raw_sql;
    std::string statement;
    std::string function; // the bare name; empty for "sql"
    std::vector<const char*> values;
    std::vector<Oid> types;
    std::string timeout;
    std::array<const char*, 4> session_values;
};

void Gateway::call(const Request& request, Outcome& out) {
    const bool raw_sql = request.type_query == "sql";
    if (!raw_sql && request.type_query != "query") {
        throw ProtocolError("Неизвестный тип запроса: " + request.type_query);
    }
    // Only the format here; whether the session lives is the database's word.
    if (!is_token(request.token)) {
        throw ProtocolError(kSessionMessage);
    }
    std::string statement;
    if (raw_sql) {
        out.function = "sql: " + for_log(request.name_func);
        if (!is_read_statement(request.name_func)) {
            throw ProtocolError("Разрешены только запросы на чтение данных (SELECT)");
        }
        if (!request.params.empty() || !request.report_rows.empty()) {
            throw ProtocolError("Запрос SQL не принимает параметров");
        }
        statement = request.name_func;
    } else {
        out.function = for_log(request.name_func);
        const std::string function = function_name(request.name_func, settings_.schema);
        if (function.empty()) {
            throw ProtocolError("Недопустимое имя функции: " + request.name_func);
        }
        out.function = settings_.schema + "." + function;
        if (!function_exists(function)) {
            throw ProtocolError("Функция не найдена: " + settings_.schema + "." + function);
        }
        statement = call_statement(function, request);
    }
    Call c{request, raw_sql, std::move(statement), {}, {}, {}, {}, {}};
    c.function = raw_sql ? std::string() : function_name(request.name_func, settings_.schema);
    for (const auto& p : request.params) {
        if (p.kind == Param::Kind::Value) {
            c.values.push_back(p.text.c_str());
            c.types.push_back(0); // unknown: the function's signature decides
        }
    }
    for (const auto& row : request.report_rows) {
        c.values.push_back(row.c_str());
        c.types.push_back(0);
    }
    c.timeout = std::to_string(settings_.statement_timeout_ms);
    c.session_values = {request.token.c_str(), settings_.api_role.c_str(), settings_.schema.c_str(),
                        c.timeout.c_str()};

    // "sql" statements run READ ONLY: they cannot write, so they need no record.
    const bool recordable = !raw_sql && settings_.record_seconds > 0 && is_request_id(request.request_id);
    if (!raw_sql && settings_.record_seconds > 0 && !recordable) {
        std::cerr << ("request id \"" + for_log(request.request_id) + "\" of a call of " + out.function +
                      " is not one the client makes: the call runs without its answer recorded\n");
    }
    with_connection([&](PgPool::Lease& lease) {
        // A pooled connection the database closed meanwhile (a restart) is
        // replaced before anything is sent; once sent, a request is never
        // sent again, since it may have run.
        if (!looks_alive(lease.get())) {
            return false;
        }
        if (recordable && known_writer(c.function)) {
            run_recorded(lease, c, out);
        } else if (run_plain(lease, c, recordable, out) == Ran::Wrote) {
            // Nothing of it stays: it was rolled back. It runs once more, the
            // recorded way, and so does every later call of the function.
            note_writer(c.function);
            run_recorded(lease, c, out);
        }
        return true;
    });
}

Gateway::Ran Gateway::run_plain(PgPool::Lease& lease, const Call& c, bool check_written, Outcome& out) {
    PGconn* conn = lease.get();
    Steps steps = {
        {c.raw_sql ? "BEGIN READ ONLY" : "BEGIN"},
        {kBeginRequest, 4, nullptr, c.session_values.data()},
        {c.statement.c_str(), static_cast<int>(c.values.size()), c.types.data(), c.values.data()},
    };
    constexpr std::size_t kNoStep = SIZE_MAX;
    const std::size_t written_check = check_written ? steps.size() : kNoStep;
    if (check_written) {
        steps.push_back({kFailIfWritten});
    }
    // "sql" statements are read-only: rolling back leaves no trace even of
    // session settings they changed.
    steps.push_back({c.raw_sql ? "ROLLBACK" : "COMMIT"});
    steps.push_back({"RESET ALL"});
    steps.push_back({"RESET ROLE"});
    constexpr std::size_t kSession = 1, kStatement = 2;

    Pipeline run(conn, steps);
    if (run.broken()) {
        lease.discard();
        pool_.drop_idle();
        fail(out, std::string(kUnavailableMessage) + " (" + run.message() + ")");
        return Ran::Done;
    }
    if (run.failed_step() > kSession) {
        out.user = for_log(PQgetvalue(run.result(kSession), 0, 1));
    }
    if (run.failed_step() == kSession) {
        fail(out, run.sqlstate() == "28000" ? kSessionMessage : run.message());
    } else if (run.failed_step() < steps.size() && run.failed_step() != written_check) {
        fail(out, run.message());
    } else if (run.left_transaction()) {
        // A statement that ended the transaction itself has escaped the
        // request's role and limits: its result is not trusted and the
        // connection is not reused.
        lease.discard();
        fail(out, "Запрос не может завершать транзакцию");
        return Ran::Done;
    }
    if (run.failed_step() < steps.size()) {
        // Everything after the failure was skipped: the transaction is
        // still open (aborted), or a failed COMMIT ended it before the
        // resets ran. It is rolled back and the session reset before the
        // connection goes back; one that cannot be reset is closed.
        const Result reset = exec(conn, kRollback);
        if (!succeeded(reset.get()) || PQtransactionStatus(conn) != PQTRANS_IDLE) {
            lease.discard();
            if (run.failed_step() == written_check) {
                fail(out, kUnavailableMessage);
            }
            return Ran::Done;
        }
        return run.failed_step() == written_check ? Ran::Wrote : Ran::Done;
    }
    out.rows = PQntuples(run.result(kStatement));
    result_answer(run.result(kStatement), out.answer);
    return Ran::Done;
}

void Gateway::run_recorded(PgPool::Lease& lease, const Call& c, Outcome& out) {
    PGconn* conn = lease.get();
    const char* claim_values[] = {c.request.token.c_str(), c.request.request_id.c_str()};
    const Steps steps = {
        {"BEGIN"},
        // Before the session check, which switches to the request role: the
        // record is the login role's alone.
        {kClaim, 2, nullptr, claim_values},
        {kBeginRequest, 4, nullptr, c.session_values.data()},
        {c.statement.c_str(), static_cast<int>(c.values.size()), c.types.data(), c.values.data()},
        {kWritten},
    };
    constexpr std::size_t kClaimStep = 1, kSession = 2, kStatement = 3, kWrittenStep = 4;

    // The recorded answer of an earlier copy may vanish between the claim and
    // its reading (it expired that moment): the call then simply runs.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Pipeline run(conn, steps);
        if (run.broken()) {
            lease.discard();
            pool_.drop_idle();
            fail(out, std::string(kUnavailableMessage) + " (" + run.message() + ")");
            return;
        }
        if (run.failed_step() > kSession) {
            out.user = for_log(PQgetvalue(run.result(kSession), 0, 1));
        }
        if (run.failed_step() < steps.size()) {
            const bool answered = run.failed_step() == kClaimStep && run.sqlstate() == kAnsweredBefore;
            if (run.failed_step() == kSession) {
                fail(out, run.sqlstate() == "28000" ? kSessionMessage : run.message());
            } else if (!answered) {
                fail(out, run.message());
            }
            const Result reset = exec(conn, kRollback);
            if (!succeeded(reset.get()) || PQtransactionStatus(conn) != PQTRANS_IDLE) {
                lease.discard();
                if (answered) {
                    fail(out, kUnavailableMessage);
                }
                return;
            }
            if (answered && !answer_from_record(conn, c, out)) {
                continue;
            }
            return;
        }
        if (PQtransactionStatus(conn) != PQTRANS_INTRANS) {
            // The statement ended the transaction itself (see run_plain).
            lease.discard();
            fail(out, "Запрос не может завершать транзакцию");
            return;
        }
        const bool wrote = std::string_view(PQgetvalue(run.result(kWrittenStep), 0, 0)) == "t";
        out.rows = PQntuples(run.result(kStatement));
        result_answer(run.result(kStatement), out.answer);
        finish_recorded(lease, c, wrote, out);
        return;
    }
    fail(out, kUnavailableMessage);
}

// The second round trip of a recorded call: the answer recorded when the
// call wrote, and the COMMIT that keeps both or neither.
void Gateway::finish_recorded(PgPool::Lease& lease, const Call& c, bool wrote, Outcome& out) {
    PGconn* conn = lease.get();
    const std::string seconds = std::to_string(settings_.record_seconds);
    const std::string rows = std::to_string(out.rows);
    const char* keep_values[] = {c.request.token.c_str(), c.request.request_id.c_str(), seconds.c_str(),
                                 rows.c_str(), out.answer.c_str()};
    Steps steps;
    if (wrote) {
        // Back to the login role, whatever role the statement left: only it
        // may record.
        steps.push_back({"SET LOCAL ROLE NONE"});
        steps.push_back({kKeep, 5, nullptr, keep_values});
    }
    steps.push_back({"COMMIT"});
    steps.push_back({"RESET ALL"});
    steps.push_back({"RESET ROLE"});
    Pipeline run(conn, steps);
    if (run.broken()) {
        // Whether the COMMIT arrived is not known; a repeat of the request
        // finds out: it gets the recorded answer, or runs.
        lease.discard();
        pool_.drop_idle();
        fail(out, std::string(kUnavailableMessage) + " (" + run.message() + ")");
        return;
    }
    if (run.failed_step() < steps.size()) {
        // Nothing is kept, the write neither: the client is told so.
        fail(out, run.message());
        const Result reset = exec(conn, kRollback);
        if (!succeeded(reset.get()) || PQtransactionStatus(conn) != PQTRANS_IDLE) {
            lease.discard();
        }
    }
}

// Answers from the record after a claim found one; false when the record is
// gone (it expired since). The connection is idle, outside any transaction.
bool Gateway::answer_from_record(PGconn* conn, const Call& c, Outcome& out) {
    const char* values[] = {c.request.token.c_str(), c.request.request_id.c_str()};
    const Result r(PQexecParams(conn, kAnswer, 2, nullptr, values, nullptr, nullptr, 0), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        fail(out, sqlstate(r.get()) == "28000" ? kSessionMessage : db_message(conn, r.get()));
        return true;
    }
    if (PQntuples(r.get()) == 0) {
        return false;
    }
    out.rows = std::atol(PQgetvalue(r.get(), 0, 0));
    out.answer.assign(PQgetvalue(r.get(), 0, 1), static_cast<std::size_t>(PQgetlength(r.get(), 0, 1)));
    out.repeat = true;
    return true;
}

bool Gateway::known_writer(const std::string& function) {
    // A saving function writes by its contract (unless it refuses).
    if (function.ends_with("_set") || function.ends_with("_del")) {
        return true;
    }
    const std::lock_guard lock(writers_mutex_);
    return writers_.contains(function);
}

void Gateway::note_writer(const std::string& function) {
    const std::lock_guard lock(writers_mutex_);
    writers_.insert(function);
}

bool Gateway::function_exists(const std::string& name) {
    using clock = std::chrono::steady_clock;
    const std::lock_guard lock(functions_mutex_);
    if (functions_.contains(name)) {
        return true;
    }
    // Unknown names reload the list (new functions appear without a restart),
    // at most once a second so that a stream of bad names costs nothing.
    if (functions_loaded_ != clock::time_point{} &&
        clock::now() - functions_loaded_ < std::chrono::seconds(1)) {
        return false;
    }
    std::unordered_set<std::string> loaded;
    const char* values[] = {settings_.schema.c_str()};
    with_connection([&](PgPool::Lease& lease) {
        PGconn* conn = lease.get();
        const Result r(PQexecParams(conn,
                                    "SELECT p.proname FROM pg_catalog.pg_proc p "
                                    "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                                    "WHERE n.nspname = $1 AND p.prokind = 'f'",
                                    1, nullptr, values, nullptr, nullptr, 0),
                       &PQclear);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            if (PQstatus(conn) == CONNECTION_BAD) {
                return false;
            }
            throw std::runtime_error(db_message(conn, r.get()));
        }
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            loaded.insert(PQgetvalue(r.get(), i, 0));
        }
        return true;
    });
    functions_ = std::move(loaded);
    functions_loaded_ = clock::now();
    return functions_.contains(name);
}

Gateway::PublishRight Gateway::may_publish(const std::string& token, std::string& user) {
    if (!is_token(token)) {
        return PublishRight::NoSession;
    }
    const std::string setup = "BEGIN READ ONLY; SELECT user_id, login FROM silva_auth.begin_request(" +
                              literal(token) + ", " + literal(settings_.api_role) + ", " +
                              literal(settings_.schema) + ", " +
                              std::to_string(settings_.statement_timeout_ms) + ")";
    const std::string check = "SELECT \"" + settings_.schema + "\".application_versions_may_publish($1)";
    PublishRight right = PublishRight::Denied;
    with_connection([&](PgPool::Lease& lease) {
        PGconn* conn = lease.get();
        const Result opened = exec(conn, setup.c_str());
        if (PQresultStatus(opened.get()) != PGRES_TUPLES_OK) {
            if (PQstatus(conn) == CONNECTION_BAD) {
                return false;
            }
            const bool session = sqlstate(opened.get()) == "28000";
            const std::string message = db_message(conn, opened.get());
            exec(conn, kRollback);
            if (!session) {
                throw std::runtime_error(message);
            }
            right = PublishRight::NoSession;
            return true;
        }
        user = for_log(PQgetvalue(opened.get(), 0, 1));
        const char* values[] = {token.c_str()};
        const Result r(PQexecParams(conn, check.c_str(), 1, nullptr, values, nullptr, nullptr, 0), &PQclear);
        const bool ok = PQresultStatus(r.get()) == PGRES_TUPLES_OK;
        const std::string message = ok ? std::string() : db_message(conn, r.get());
        const bool allowed =
            ok && PQntuples(r.get()) == 1 && std::string_view(PQgetvalue(r.get(), 0, 0)) == "t";
        exec(conn, kRollback);
        if (!ok) {
            // Without the function (an older schema) nobody may publish.
            throw std::runtime_error(message);
        }
        right = allowed ? PublishRight::Allowed : PublishRight::Denied;
        return true;
    });
    return right;
}

std::string Gateway::database_state() {
    try {
        auto lease = pool_.acquire(std::chrono::milliseconds(1000));
        const Result r = exec(lease.get(), "SELECT 1");
        if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
            return "up";
        }
        lease.discard();
    } catch (const std::exception&) {
    }
    return "down";
}

} // namespace silva::gateway
