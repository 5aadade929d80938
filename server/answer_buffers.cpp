/*
 * Hands each answer a set of buffers and takes it back: acquire reuses an idle set or makes a new
 * one, and the shared_ptr deleter calls release, which empties the strings but keeps their
 * capacity while the idle total stays within keep_bytes_.
 */
#include "answer_buffers.h"

namespace silva::gateway {

namespace {

// Capacity, not size, since capacity is what stays allocated after clear().
std::size_t held(const AnswerBuffers::Set& set) {
    return set.text.capacity() + set.packed.capacity();
}

} // namespace

AnswerBuffers::AnswerBuffers(std::size_t keep_bytes)
    : keep_bytes_(keep_bytes) {}

std::shared_ptr<AnswerBuffers::Set> AnswerBuffers::acquire() {
    std::unique_ptr<Set> set;
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            set = std::move(idle_.back());
            idle_.pop_back();
            idle_bytes_ -= held(*set);
        }
    }
    if (!set) {
        set = std::make_unique<Set>();
    }
    return {set.release(), [this](Set* s) { release(s); }};
}

std::size_t AnswerBuffers::idle_count() {
    const std::lock_guard lock(mutex_);
    return idle_.size();
}

void AnswerBuffers::release(Set* raw) {
    std::unique_ptr<Set> set(raw);
    set->text.clear();
    set->packed.clear();
    {
        const std::lock_guard lock(mutex_);
        // With keep_bytes_ of 4 MiB and 3.5 MiB idle, a returning set holding 1 MiB is freed
        // instead.
        if (idle_bytes_ + held(*set) <= keep_bytes_) {
            idle_bytes_ += held(*set);
            idle_.push_back(std::move(set));
        }
    }
    // A set beyond the limit is freed here, outside the lock.
}

} // namespace silva::gateway
