/*
 * Runs a procedure once input has paused for a given time, plus one deferred procedure at the next
 * tick, using one shared timer.
 */
#include "uTypingDelay.h"

TTypingDelay::TTypingDelay(QObject* parent, int normalInterval)
    : QObject(parent)
    , FNormalInterval(normalInterval) {
    FTimer.setInterval(normalInterval);
    // Passes the time since the last SetTimerAdd, so only a pause of the full interval fires the
    // procedure.
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(FSince.isValid() ? FSince.elapsed() : 0); });
}

// Each call replaces the earlier procedure and restarts the pause. The normal interval is saved
// only on the first call of a series; for example, calls at 0 and 300 ms with 500 ms run the
// procedure once, at 800 ms.
void TTypingDelay::SetTimerAdd(int Interval, std::function<void()> procedure, QObject* owner) {
    FProcedure = std::move(procedure);
    FOwner = owner;
    FHasOwner = owner != nullptr;
    FSince.start();
    if (!FPending)
        FNormalInterval = FTimer.interval();
    FPending = true;
    FTimer.setInterval(Interval);
    FTimer.start();
}

// A second call before the tick replaces the earlier deferred procedure.
void TTypingDelay::SetDeferred(std::function<void()> procedure) {
    FDeferred = std::move(procedure);
    if (!FTimer.isActive())
        FTimer.start();
}

void TTypingDelay::Tick(qint64 elapsedMs) {
    if (FPending && elapsedMs >= FTimer.interval()) {
        FPending = false;
        FTimer.setInterval(FNormalInterval);
        // A search box that was closed meanwhile must not be searched any more.
        const bool ownerGone = FHasOwner && FOwner.isNull();
        auto procedure = std::move(FProcedure);
        FProcedure = nullptr;
        if (procedure && !ownerGone)
            procedure();
    }
    // The procedure is moved out before it is called, so it may set a new deferred procedure from
    // inside.
    if (FDeferred) {
        auto deferred = std::move(FDeferred);
        FDeferred = nullptr;
        FTimer.stop();
        deferred();
    } else if (!FPending) {
        FTimer.stop();
    }
}
