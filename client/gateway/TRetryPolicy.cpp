/*
 * Clamps retry settings into their limits and derives from them the doubling pause and the status
 * line for each retry.
 */
#include "TRetryPolicy.h"

#include <algorithm>

TRetryPolicy TRetryPolicy::Bounded() const {
    TRetryPolicy p;
    p.Retries = std::clamp(Retries, 0, MaxRetries);
    p.FirstPauseMs = std::clamp(FirstPauseMs, MinPauseMs, MaxPauseLimitMs);
    p.MaxPauseMs = std::clamp(MaxPauseMs, p.FirstPauseMs, MaxPauseLimitMs);
    return p;
}

int TRetryPolicy::PauseBeforeRetry(int retry) const {
    const TRetryPolicy p = Bounded();
    // The defaults of 1000 ms and 8000 ms give 1000, 2000, 4000, 8000 and then 8000 ms for retries
    // 1 to 5. The qint64 type keeps the doubling from overflowing before the cap.
    qint64 pause = p.FirstPauseMs;
    for (int i = 1; i < retry && pause < p.MaxPauseMs; ++i)
        pause *= 2;
    return static_cast<int>(std::min<qint64>(pause, p.MaxPauseMs));
}

QString TRetryPolicy::StatusText(int retry) const {
    return QStringLiteral("Нет связи с сервером, повтор %1 из %2…").arg(retry).arg(Bounded().Retries);
}
