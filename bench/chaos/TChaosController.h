#pragma once
// Breaks things at random moments while the clients work: drops answers after the gateway did
// the work, resets or cuts connections, refuses them for a while, stops and starts the gateway,
// stops and starts PostgreSQL. Seeded, so a run can be repeated; bounded by its deadline, after
// which everything is left running.

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QString>

#include <atomic>

class TFaultProxy;

class TChaosController {
public:
    TChaosController(TFaultProxy& proxy, const QString& stackScript, quint64 seed);

    // Runs until deadline; call on a thread of its own.
    void Run(QDeadlineTimer deadline);
    // Faults started by the controller, by kind.
    int ProxyFaults() const { return FProxyFaults; }
    int GatewayRestarts() const { return FGatewayRestarts; }
    int DatabaseRestarts() const { return FDatabaseRestarts; }
    // A stack command that failed (the run is then not worth checking).
    const QString& Failure() const { return FFailure; }

private:
    bool Stack(const QString& command);
    void Pause(int ms);

    TFaultProxy& FProxy;
    QString FScript;
    QRandomGenerator FRandom;
    int FProxyFaults = 0;
    int FGatewayRestarts = 0;
    int FDatabaseRestarts = 0;
    QString FFailure;
};
