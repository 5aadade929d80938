#pragma once
// A gateway stand-in on 127.0.0.1: answers every POST with what the test's handler returns for
// the request body, and records the bodies. Lives on the thread that creates it.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

class TestGatewayServer : public QObject {
public:
    using Handler = std::function<QByteArray(const QByteArray& body)>;

    explicit TestGatewayServer(Handler handler)
        : FHandler(std::move(handler)) {
        connect(&FServer, &QTcpServer::newConnection, this, &TestGatewayServer::accept);
        FServer.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(FServer.serverPort()); }
    QList<QByteArray> requests() const { return FRequests; }
    void setHandler(Handler h) { FHandler = std::move(h); }
    // The status line of the next count answers (a proxy in front of a gateway that is away);
    // "200 OK" afterwards.
    void setStatus(const QByteArray& status, int count) {
        FStatus = status;
        FStatusCount = count;
    }
    // While holding, requests wait unanswered until released, so a test decides the order in
    // which concurrent calls finish.
    void setHold(bool hold) { FHold = hold; }
    int pendingCount() const { return static_cast<int>(FPending.size()); }
    // Answers the held request whose body contains marker; false when there is none.
    bool release(const QByteArray& marker) {
        for (qsizetype i = 0; i < FPending.size(); ++i) {
            if (FPending[i].second.contains(marker)) {
                const auto [socket, body] = FPending.takeAt(i);
                if (socket)
                    answer(socket, body);
                return true;
            }
        }
        return false;
    }

private:
    void accept() {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            s->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] { onRead(s, *buffer); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void onRead(QTcpSocket* s, QByteArray& buffer) {
        buffer += s->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        buffer.clear();
        FRequests << body;
        if (FHold) {
            FPending.append({QPointer<QTcpSocket>(s), body});
            return;
        }
        answer(s, body);
    }

    void answer(QTcpSocket* s, const QByteArray& body) {
        QByteArray status = "200 OK";
        if (FStatusCount > 0) {
            --FStatusCount;
            status = FStatus;
        }
        const QByteArray answer = status != "200 OK" ? QByteArray("{}")
                                  : FHandler         ? FHandler(body)
                                                     : QByteArray("{}");
        s->write("HTTP/1.1 " + status +
                 "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
        s->disconnectFromHost();
    }

    QTcpServer FServer;
    Handler FHandler;
    QList<QByteArray> FRequests;
    bool FHold = false;
    QByteArray FStatus;
    int FStatusCount = 0;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> FPending;
};
