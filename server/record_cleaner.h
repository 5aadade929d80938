// Deletes the expired answers of the exactly-once record in the background:
// small batches, each a short transaction of its own on a pooled connection
// that goes back between batches, so that cleaning never holds a lock or a
// connection a call would wait for.
#pragma once

#include "pg_pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace silva::gateway {

class RecordCleaner {
public:
    // Cleans every period, first one period after the start.
    RecordCleaner(PgPool& pool, std::chrono::milliseconds period);
    RecordCleaner(const RecordCleaner&) = delete;
    RecordCleaner& operator=(const RecordCleaner&) = delete;
    // Stops after the batch that runs, if one does.
    ~RecordCleaner();

private:
    void run();
    // One batch; the number of records deleted, or -1 when the database
    // could not be asked.
    long clean_batch();

    PgPool& pool_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace silva::gateway
