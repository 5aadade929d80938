/*
 * Runs the fault schedule on a thread of its own until the deadline. Each turn sleeps 0.3 to 2.5
 * s, then draws 0–99 to pick: dropped answers (35%), resets (15%), a cut of all connections (15%),
 * a spell of refusals (10%), a gateway stop and start (13%) or a PostgreSQL stop and start (12%)
 * through the stack script. A failed script command ends the loop and stays in FFailure for
 * chaos_main to report. On the way out, faults are cleared and both services are started again.
 */
#include "TChaosController.h"

#include "TFaultProxy.h"

#include <QProcess>
#include <QThread>

#include <cstdio>

TChaosController::TChaosController(TFaultProxy& proxy, const QString& stackScript, quint64 seed)
    : FProxy(proxy)
    , FScript(stackScript)
    , FRandom(static_cast<quint32>(seed)) {}

bool TChaosController::Stack(const QString& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FScript, {command});
    // Waits up to 180 s. A timeout, a crash or a non-zero exit all count as failure, and the
    // merged output carries stderr into the message.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        FFailure =
            QStringLiteral("%1 %2 failed: %3").arg(FScript, command, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

void TChaosController::Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

void TChaosController::Run(QDeadlineTimer deadline) {
    // The loop also stops once a stack command has failed.
    while (!deadline.hasExpired() && FFailure.isEmpty()) {
        Pause(300 + static_cast<int>(FRandom.bounded(2200)));
        if (deadline.hasExpired())
            break;
        const int pick = static_cast<int>(FRandom.bounded(100));
        if (pick < 35) {
            FProxy.setFault(TFault::DropAnswer, 1 + static_cast<int>(FRandom.bounded(4)));
            ++FProxyFaults;
        } else if (pick < 50) {
            FProxy.setFault(TFault::Reset, 1 + static_cast<int>(FRandom.bounded(3)));
            ++FProxyFaults;
        } else if (pick < 65) {
            FProxy.cutAll();
            ++FProxyFaults;
        } else if (pick < 75) {
            FProxy.setFault(TFault::Refuse);
            Pause(300 + static_cast<int>(FRandom.bounded(1500)));
            FProxy.setFault(TFault::None);
            ++FProxyFaults;
        } else if (pick < 88) {
            if (!Stack(QStringLiteral("gw-stop")))
                break;
            Pause(static_cast<int>(FRandom.bounded(1500)));
            if (!Stack(QStringLiteral("gw-start")))
                break;
            ++FGatewayRestarts;
        } else {
            if (!Stack(QStringLiteral("pg-stop")))
                break;
            Pause(static_cast<int>(FRandom.bounded(1500)));
            if (!Stack(QStringLiteral("pg-start")))
                break;
            ++FDatabaseRestarts;
        }
    }
    // Whatever happened, the stack is left whole for the drain and the check.
    FProxy.setFault(TFault::None);
    // These starts run whatever ended the loop. A failure here still sets FFailure, so chaos_main
    // then skips the check.
    Stack(QStringLiteral("pg-start"));
    Stack(QStringLiteral("gw-start"));
}
