#pragma once

// The typing delay of search boxes: the procedure runs once the user has stopped typing for the
// given interval; a second, one-shot procedure can be deferred to the next tick.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class TTypingDelay : public QObject {
    Q_OBJECT
public:
    explicit TTypingDelay(QObject* parent = nullptr, int normalInterval = 100);

    // Remembers the procedure and its owner (the procedure is dropped when the owner goes) and
    // restarts the delay.
    void SetTimerAdd(int Interval, std::function<void()> procedure, QObject* owner);
    // Runs once at the next tick.
    void SetDeferred(std::function<void()> procedure);

    bool Pending() const { return FPending; }
    QTimer& Timer() { return FTimer; }
    // One tick with the given milliseconds elapsed since the last SetTimerAdd; the timer calls
    // it with the real elapsed time.
    void Tick(qint64 elapsedMs);

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    int FNormalInterval;
    bool FPending = false;
    std::function<void()> FProcedure;
    QPointer<QObject> FOwner;
    bool FHasOwner = false;
    std::function<void()> FDeferred;
};
