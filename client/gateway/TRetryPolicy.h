#pragma once
// How often a call whose answer never came is sent again, and how long it waits before each
// new attempt. Every attempt carries the same request document (so the same "request_id"): the
// gateway answers a write it has already done from its record instead of doing it twice.

#include <QString>

struct TRetryPolicy {
    static constexpr int DefaultRetries = 4;
    static constexpr int MaxRetries = 10;
    static constexpr int DefaultFirstPauseMs = 1000;
    static constexpr int MinPauseMs = 50;
    static constexpr int DefaultMaxPauseMs = 8000;
    static constexpr int MaxPauseLimitMs = 120000;

    int Retries = DefaultRetries;           // attempts after the first one
    int FirstPauseMs = DefaultFirstPauseMs; // pause before the first retry, doubled for each next
    int MaxPauseMs = DefaultMaxPauseMs;     // no pause grows past this

    // A single attempt: what a caller gets that decides for itself what to do on a failure.
    static TRetryPolicy Once() { return {0, DefaultFirstPauseMs, DefaultMaxPauseMs}; }

    // The values brought into their limits; settings files may hold anything.
    TRetryPolicy Bounded() const;
    // The pause before retry number retry (1 for the first retry).
    int PauseBeforeRetry(int retry) const;
    // The line shown while waiting for retry number retry, e.g. "повтор 2 из 4".
    QString StatusText(int retry) const;

    friend bool operator==(const TRetryPolicy&, const TRetryPolicy&) = default;
};
