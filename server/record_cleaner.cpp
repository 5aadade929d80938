#include "record_cleaner.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace silva::gateway {

namespace {

// Small enough that a batch takes milliseconds even with large answers.
constexpr int kBatch = 500;

} // namespace

RecordCleaner::RecordCleaner(PgPool& pool, std::chrono::milliseconds period)
    : pool_(pool)
    , period_(period)
    , worker_([this] { run(); }) {}

RecordCleaner::~RecordCleaner() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void RecordCleaner::run() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        lock.unlock();
        // A full batch means more may be waiting: the next one follows at
        // once, each on a connection taken anew.
        long deleted = kBatch;
        while (deleted == kBatch) {
            deleted = clean_batch();
            const std::lock_guard check(mutex_);
            if (stopping_) {
                break;
            }
        }
        lock.lock();
    }
}

long RecordCleaner::clean_batch() {
    try {
        // Calls come first: a busy pool skips this round instead of queueing.
        auto lease = pool_.acquire(std::chrono::milliseconds(100));
        const std::string sql = "SELECT silva_auth.request_expire(" + std::to_string(kBatch) + ")";
        const std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(lease.get(), sql.c_str()), &PQclear);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            std::cerr << "record cleaner: expired answers not deleted: " << PQerrorMessage(lease.get());
            if (PQstatus(lease.get()) != CONNECTION_OK) {
                lease.discard();
            }
            return -1;
        }
        return std::atol(PQgetvalue(r.get(), 0, 0));
    } catch (const std::exception&) {
        // No connection now (database down, pool busy): the next round tries again.
        return -1;
    }
}

} // namespace silva::gateway
