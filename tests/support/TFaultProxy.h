#pragma once
// A relay on 127.0.0.1 between a client and its gateway that breaks connections on demand: it
// lets a request through and drops the answer, refuses connections, resets them at once, or cuts
// every open one in the middle. Given the gateway's certificate and key it ends TLS on both
// sides, so that it sees where the request ends and the answer begins (through TLS, the first
// bytes back are the handshake's); without them it relays plain TCP. It runs on a thread of its
// own, so the callers may block or run anywhere; every member is safe to call from any thread.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

class QThread;
class TFaultProxyWorker;

enum class TFault {
    None,       // relays both ways
    DropAnswer, // relays the request, waits for the first bytes of the answer, then resets the client
    Refuse,     // the port accepts nothing (connection refused)
    Reset,      // accepts and resets at once, before anything reaches the gateway
};

class TFaultProxy {
public:
    explicit TFaultProxy(quint16 targetPort, const QString& certFile = {}, const QString& keyFile = {});
    ~TFaultProxy();
    TFaultProxy(const TFaultProxy&) = delete;
    TFaultProxy& operator=(const TFaultProxy&) = delete;

    quint16 port() const { return FPort; }
    // The https URL of the gateway path through this relay.
    QString url() const;

    // The next count connections meet fault (count < 0: every one until changed); the
    // connections after them are relayed. A refusal lasts until the next call, whatever count.
    void setFault(TFault fault, int count = -1);
    // Resets every connection open now, wherever its exchange is.
    void cutAll();

    int connections() const { return FConnections.load(); }
    // Connections broken on purpose (dropped answers, resets, cuts; refusals are not counted).
    int faults() const { return FFaults.load(); }

    // For the worker: the fault of a new connection, counted down.
    TFault takeFault();
    void countConnection() { ++FConnections; }
    void countFault(int n = 1) { FFaults += n; }

private:
    void applyListening();

    quint16 FPort = 0;
    std::unique_ptr<QThread> FThread;
    TFaultProxyWorker* FWorker = nullptr; // lives on FThread, deleted there
    mutable std::mutex FMutex;
    TFault FFault = TFault::None;
    int FCount = -1;
    std::atomic<int> FConnections{0};
    std::atomic<int> FFaults{0};
};
