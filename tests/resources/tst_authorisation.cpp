// The login request against a plain-HTTP stand-in of the gateway on the loopback.

#include "uExchDB.h"
#include "uMessages.h"
#include "uResource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Answers every POST with a fixed body and keeps the request bodies.
class TLoginServer : public QObject {
public:
    // Listens on the loopback at a port the system picks. Each accepted socket is parented to this
    // object and gets its own shared buffer, captured by its readyRead handler, so partial reads
    // accumulate per connection and do not mix.
    explicit TLoginServer(QByteArray answer)
        : FAnswer(std::move(answer)) {
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                socket->setParent(this);
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket, buffer] { read(socket, *buffer); });
            }
        });
        FServer.listen(QHostAddress::LocalHost);
    }
    // Builds the URL from the port actually assigned by listen.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/gateway").arg(FServer.serverPort()); }
    QList<QByteArray> bodies;

private:
    // Does nothing until the blank line ending the headers has arrived. It then reads
    // Content-Length case-insensitively and waits for the whole body. It stores exactly one body,
    // answers with FAnswer and closes, so each connection serves one request.
    void read(QTcpSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                // The 15 skipped characters are "content-length:", and trimmed drops the trailing
                // carriage return.
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        // For example, headers ending at index 100 with a length of 50 need 154 bytes in total;
        // the body is bytes 104 to 153.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        bodies.append(buffer.mid(end + 4, length));
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(FAnswer.size()) + "\r\n\r\n" + FAnswer);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QByteArray FAnswer;
};

// Keeps every message request so a test can check that none, or exactly one, was shown.
class TRecordingHandler : public TMessageHandler {
public:
    int show(const TMessageRequest& request) override {
        requests.append(request);
        return mrOk;
    }
    QList<TMessageRequest> requests;
};

} // namespace

class TestAuthorisation : public QObject {
    Q_OBJECT

private slots:
    // Both spellings are removed so neither can route the loopback request through a proxy.
    void initTestCase() {
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
    }

    // Covers a granted token, an error answer without a server array, and a body that is not JSON.
    // Only the first yields a token, and none of them may show a message.
    void tokenFromTheAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("token");
        QTest::newRow("granted") << QByteArray(R"({"error":[],"server":[{"token":"T0K3N"}]})") << "T0K3N";
        QTest::newRow("no server array") << QByteArray(R"({"error":[{"mes_type":"x","message":"y"}]})") << "";
        QTest::newRow("not json") << QByteArray("<html></html>") << "";
    }

    void tokenFromTheAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, token);
        TRecordingHandler handler;
        const ScopedMessageHandler guard(&handler);
        TLoginServer server(answer);
        QCOMPARE(TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("Пароль"), server.url(),
                                          QStringLiteral("silva")),
                 token);
        QVERIFY(handler.requests.isEmpty());

        QCOMPARE(server.bodies.size(), 1);
        // The request body is JSON whose "server" array holds the login fields in its first
        // object.
        const QJsonObject sent =
            QJsonDocument::fromJson(server.bodies[0]).object()["server"].toArray()[0].toObject();
        // keys() comes back sorted, so this pins the exact set of fields sent, with nothing extra.
        QCOMPARE(sent.keys(),
                 (QStringList{"name_func", "password", "request_id", "shema", "type_mes", "username"}));
        QCOMPARE(sent["type_mes"].toString(), QStringLiteral("authorisation"));
        QCOMPARE(sent["name_func"].toString(), QStringLiteral("get_datauser"));
        QCOMPARE(sent["username"].toString(), QStringLiteral("admin"));
        QCOMPARE(sent["shema"].toString(), QStringLiteral("silva"));
        QCOMPARE(sent["password"].toString(), HashPassword(QStringLiteral("??????")));
        // Only the length of request_id is fixed, not its content.
        QCOMPARE(sent["request_id"].toString().size(), 12);
    }

    // Listens briefly to obtain a free port and then closes it, so the connection is refused. The
    // call must then return "ErrorResponse" and show exactly one message.
    void noServerGivesErrorResponse() {
        TRecordingHandler handler;
        const ScopedMessageHandler guard(&handler);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        QCOMPARE(
            TResource::Authorisation(QStringLiteral("a"), QStringLiteral("b"), url, QStringLiteral("silva")),
            QStringLiteral("ErrorResponse"));
        QCOMPARE(handler.requests.size(), 1);
        QCOMPARE(handler.requests[0].message, QStringLiteral("Нет связи с сервером. Проверьте подключение."));
    }
};

QTEST_GUILESS_MAIN(TestAuthorisation)
#include "tst_authorisation.moc"
