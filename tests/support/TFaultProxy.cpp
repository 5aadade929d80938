#include "TFaultProxy.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

// The relay itself; every member runs on the proxy's thread.
class TFaultProxyWorker : public QObject {
public:
    // With a certificate file the server is a QSslServer whose key is read as EC first and as RSA
    // when that gives a null key; the peer mode is VerifyNone because clients present no
    // certificate. Without a certificate file the server relays plain TCP.
    TFaultProxyWorker(TFaultProxy& owner, quint16 targetPort, const QString& certFile, const QString& keyFile)
        : FOwner(owner)
        , FTarget(targetPort) {
        if (!certFile.isEmpty()) {
            auto* tls = new QSslServer(this);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(QSslCertificate(ReadFile(certFile), QSsl::Pem));
            const QByteArray key = ReadFile(keyFile);
            QSslKey ec(key, QSsl::Ec, QSsl::Pem);
            conf.setPrivateKey(ec.isNull() ? QSslKey(key, QSsl::Rsa, QSsl::Pem) : ec);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(conf);
            FServer = tls;
            FTls = true;
        } else {
            FServer = new QTcpServer(this);
        }
        connect(FServer, &QTcpServer::pendingConnectionAvailable, this, &TFaultProxyWorker::accept);
    }

    // Port 0 lets the system pick a free port, and serverPort() reports the one taken; on failure
    // it warns and returns 0. The larger pending queue lets bursts of connections wait instead of
    // being turned away.
    quint16 listen(quint16 port) {
        FServer->setMaxPendingConnections(256);
        if (!FServer->listen(QHostAddress::LocalHost, port))
            qWarning("fault proxy: cannot listen on port %u: %s", port, qPrintable(FServer->errorString()));
        return FServer->serverPort();
    }
    // Reopens on the port first taken, so url() stays valid across a refusal. Closing only stops
    // accepting: connections already open keep relaying.
    void setListening(bool on, quint16 port) {
        if (on && !FServer->isListening())
            listen(port);
        else if (!on && FServer->isListening())
            FServer->close();
    }
    // Only clients still connected are aborted and counted; entries whose sockets were already
    // deleted read as null, are skipped, and are then pruned from the list.
    void cutAll() {
        int cut = 0;
        for (const QPointer<QTcpSocket>& s : std::as_const(FClients))
            if (s && s->state() != QAbstractSocket::UnconnectedState) {
                s->abort();
                ++cut;
            }
        FClients.removeAll(nullptr);
        FOwner.countFault(cut);
    }

private:
    // An unreadable file gives empty bytes, which yield a null certificate or key.
    static QByteArray ReadFile(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Loops until the queue is empty, because one signal may stand for several waiting
    // connections. Each connection is counted and takes exactly one fault, which counts the fault
    // down. A connection taken while Refuse is set, for example one queued before listening
    // stopped, is reset just like Reset.
    void accept() {
        while (QTcpSocket* client = FServer->nextPendingConnection()) {
            FOwner.countConnection();
            const TFault fault = FOwner.takeFault();
            // Parenting to the worker ties the socket's lifetime to it, so sockets still open are
            // deleted along with the worker.
            client->setParent(this);
            if (fault == TFault::Reset || fault == TFault::Refuse) {
                FOwner.countFault();
                client->abort();
                client->deleteLater();
                continue;
            }
            relay(client, fault == TFault::DropAnswer);
        }
    }

    // Pairs the client with a fresh upstream socket to the target port. Bytes the client sent
    // before the upstream was ready stay in its buffer and are written once the upstream connects
    // (or, for TLS, finishes its handshake). Each connection uses the client as its context
    // object, so these handlers end when the client is deleted.
    void relay(QTcpSocket* client, bool dropAnswer) {
        QTcpSocket* upstream = nullptr;
        auto ready = std::make_shared<bool>(false);
        const auto start = [client, ready](QTcpSocket* up) {
            *ready = true;
            up->write(client->readAll());
        };
        if (FTls) {
            auto* tls = new QSslSocket(this);
            tls->setPeerVerifyMode(QSslSocket::VerifyNone);
            connect(tls, &QSslSocket::encrypted, client, [start, tls] { start(tls); });
            upstream = tls;
        } else {
            upstream = new QTcpSocket(this);
            connect(upstream, &QTcpSocket::connected, client, [start, upstream] { start(upstream); });
        }
        // Tracked only so that cutAll can reach it; the QPointer turns null once the socket is
        // deleted.
        FClients.append(client);
        // Shuts down both sides together and schedules both for deletion; either side's disconnect
        // triggers it.
        const auto close = [client, upstream] {
            client->disconnectFromHost();
            upstream->disconnectFromHost();
            client->deleteLater();
            upstream->deleteLater();
        };
        // Forwarding waits for the connected state; anything that arrives earlier is left in the
        // buffer for the connect handler below.
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::connected, client,
                [client, upstream] { upstream->write(client->readAll()); });
        // With dropAnswer, the first answer bytes prove the gateway already did the work: they are
        // thrown away, the client is reset and the fault counted. Otherwise each chunk is passed
        // on as it arrives.
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, dropAnswer, close] {
            const QByteArray answer = upstream->readAll();
            if (dropAnswer) {
                // The gateway has answered, so the request was carried out; the client never
                // learns it.
                FOwner.countFault();
                client->abort();
                close();
                return;
            }
            client->write(answer);
        });
        connect(client, &QTcpSocket::disconnected, upstream, close);
        // Answer bytes still buffered when the gateway hangs up are flushed to the client before
        // both sides close.
        connect(upstream, &QTcpSocket::disconnected, client, [client, upstream, close] {
            client->write(upstream->readAll());
            close();
        });
        connect(upstream, &QTcpSocket::errorOccurred, client,
                [client, upstream](QAbstractSocket::SocketError) {
                    if (upstream->state() == QAbstractSocket::UnconnectedState)
                        client->abort(); // the gateway is not there: the client sees a reset, as without us
                });
        // The target is always loopback, and certificate checks are off, so the name given here is
        // not verified.
        if (FTls)
            static_cast<QSslSocket*>(upstream)->connectToHostEncrypted(QStringLiteral("127.0.0.1"), FTarget);
        else
            upstream->connectToHost(QHostAddress::LocalHost, FTarget);
    }

    TFaultProxy& FOwner;
    quint16 FTarget;
    QTcpServer* FServer = nullptr; // a child, so that it moves to the proxy's thread
    bool FTls = false;
    QList<QPointer<QTcpSocket>> FClients;
};

// The worker is built on the caller's thread and then moved. Deleting it on the thread's finished
// signal runs its destructor on that thread. The blocking queued call returns the listening port
// straight into FPort.
TFaultProxy::TFaultProxy(quint16 targetPort, const QString& certFile, const QString& keyFile)
    : FThread(std::make_unique<QThread>()) {
    FWorker = new TFaultProxyWorker(*this, targetPort, certFile, keyFile);
    FWorker->moveToThread(FThread.get());
    QObject::connect(FThread.get(), &QThread::finished, FWorker, &QObject::deleteLater);
    FThread->start();
    QMetaObject::invokeMethod(
        FWorker, [this] { return FWorker->listen(0); }, Qt::BlockingQueuedConnection, &FPort);
}

// Stopping and joining the thread deletes the worker, and with it its server and sockets, before
// the members it refers to go away.
TFaultProxy::~TFaultProxy() {
    FThread->quit();
    FThread->wait();
}

// Always yields an https address, even when the relay carries plain TCP.
QString TFaultProxy::url() const {
    return QStringLiteral("https://127.0.0.1:%1/").arg(FPort);
}

// The count starts a countdown in takeFault. Listening is then adjusted, so a refusal takes effect
// and any other fault reopens the port.
void TFaultProxy::setFault(TFault fault, int count) {
    {
        const std::lock_guard lock(FMutex);
        FFault = fault;
        FCount = count;
    }
    applyListening();
}

// With count 2: the first call returns the fault and leaves 1, the second returns it and resets
// the fault to None, and later calls return None. A negative count is never decremented, so the
// fault stays until the next setFault.
TFault TFaultProxy::takeFault() {
    const std::lock_guard lock(FMutex);
    const TFault fault = FFault;
    if (FCount > 0 && --FCount == 0)
        FFault = TFault::None;
    return fault;
}

// The fault is read under the lock and the call is posted without waiting, so the port may still
// be open or closed for a moment after setFault returns.
void TFaultProxy::applyListening() {
    bool listening = true;
    {
        const std::lock_guard lock(FMutex);
        listening = FFault != TFault::Refuse;
    }
    const quint16 port = FPort;
    QMetaObject::invokeMethod(FWorker,
                              [worker = FWorker, listening, port] { worker->setListening(listening, port); });
}

// Posted to the worker's thread without waiting; faults() shows the cut connections only after it
// has run.
void TFaultProxy::cutAll() {
    QMetaObject::invokeMethod(FWorker, [worker = FWorker] { worker->cutAll(); });
}
