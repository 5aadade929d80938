/*
 * Runs a list of statements through one libpq pipeline. The constructor enters pipeline mode,
 * queues every step and then a sync, reads one result per step and then the sync, and leaves
 * pipeline mode. A notice receiver is installed for the duration to catch the no-transaction
 * warning. Any connection-level failure sets broken_ and stops the sequence.
 */
#include "pipeline.h"

#include <sys/socket.h>

#include <cerrno>
#include <string_view>

namespace silva::gateway {

namespace {

// libpq messages end in a newline, which is cut off here.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// SQLSTATE of "there is no transaction in progress".
constexpr std::string_view kNoTransaction = "25P01";

} // namespace

Pipeline::Pipeline(PGconn* conn, const Steps& steps)
    : failed_step_(steps.size()) {
    // One empty owner per step, so result(i) stays valid for steps that failed, were skipped or
    // were never read.
    results_.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        results_.emplace_back(nullptr, &PQclear);
    }
    if (PQenterPipelineMode(conn) != 1) {
        fail_connection(conn);
        return;
    }
    const PQnoticeReceiver previous = PQsetNoticeReceiver(conn, &Pipeline::on_notice, this);
    send(conn, steps);
    if (!broken_) {
        receive(conn, steps.size());
    }
    // The previous receiver is restored even when sending or reading failed.
    PQsetNoticeReceiver(conn, previous, nullptr);
    // Leaving pipeline mode needs every result read, so it is not tried once broken.
    if (!broken_ && PQexitPipelineMode(conn) != 1) {
        fail_connection(conn);
    }
}

void Pipeline::on_notice(void* self, const PGresult* notice) {
    const char* state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
    if (state != nullptr && state == kNoTransaction) {
        static_cast<Pipeline*>(self)->left_transaction_ = true;
    }
}

void Pipeline::fail_connection(PGconn* conn) {
    broken_ = true;
    // A statement's own error, recorded in receive, is not replaced by the connection's text.
    if (message_.empty()) {
        message_ = trimmed(PQerrorMessage(conn));
    }
}

void Pipeline::send(PGconn* conn, const Steps& steps) {
    for (const Step& step : steps) {
        if (PQsendQueryParams(conn, step.sql, step.count, step.types, step.values, nullptr, nullptr, 0) !=
            1) {
            fail_connection(conn);
            return;
        }
    }
    // The sync ends the pipeline and sends everything in one go.
    if (PQpipelineSync(conn) != 1) {
        fail_connection(conn);
    }
}

void Pipeline::receive(PGconn* conn, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Each step gives one result, then a null that ends it.
        bool got = false;
        while (PGresult* r = PQgetResult(conn)) {
            Result result(r, &PQclear);
            got = true;
            const auto status = PQresultStatus(r);
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                results_[i] = std::move(result);
            } else if (status == PGRES_PIPELINE_ABORTED) {
                // Skipped after an earlier failure.
            } else if (failed_step_ == count) {
                // Only the first failing step is recorded; failed_step_ still equal to count means
                // none has failed yet.
                failed_step_ = i;
                const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
                message_ = primary != nullptr ? primary : trimmed(PQerrorMessage(conn));
                const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                sqlstate_ = state != nullptr ? state : "";
            }
            if (PQstatus(conn) == CONNECTION_BAD) {
                fail_connection(conn);
                return;
            }
        }
        if (!got || PQstatus(conn) == CONNECTION_BAD) {
            fail_connection(conn);
            return;
        }
    }
    PGresult* sync = PQgetResult(conn);
    // After the last step the sync's own result must follow; anything else means the protocol lost
    // step.
    const bool synced = sync != nullptr && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced) {
        fail_connection(conn);
    }
}

bool looks_alive(PGconn* conn) {
    if (PQstatus(conn) != CONNECTION_OK) {
        return false;
    }
    char byte = 0;
    const ssize_t n = recv(PQsocket(conn), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Zero bytes means the server closed the socket, and any byte means unasked-for data; only
    // "nothing to read yet" counts as alive.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

} // namespace silva::gateway
