// silva-cli as a program: the documents it prints and its exit codes.

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Answers every POST with a fixed body; runs on the test's thread while the program waits.
class TAnswerServer : public QObject {
public:
    explicit TAnswerServer(QByteArray answer)
        : FAnswer(std::move(answer)) {
        // Each accepted socket gets its own heap buffer, held by the readyRead lambda, so bytes
        // from several readyRead signals pile up until a whole request is there.
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                // Parenting the socket to the server deletes it with the server object.
                socket->setParent(this);
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket, buffer] { read(socket, *buffer); });
            }
        });
        // Listening on port 0 lets the system pick a free local port; url() reads it back with
        // serverPort().
        FServer.listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/gateway").arg(FServer.serverPort()); }

private:
    // Answers only once the headers and the full body have arrived; e.g. with the header end at
    // index 100 and Content-Length 20, it waits for at least 124 bytes.
    void read(QTcpSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        qsizetype length = 0;
        // Lines are split on '\n' only, so each keeps its '\r'; trimmed() removes it before the
        // number is parsed.
        for (const QByteArray& line : buffer.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                // The header name "content-length:" is 15 characters, so mid(15) leaves only the
                // value. The match is case-insensitive because of toLower().
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (buffer.size() < end + 4 + length) {
            return;
        }
        // Connection: close plus an exact Content-Length, then disconnecting, lets the client tell
        // where the answer ends.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(FAnswer.size()) + "\r\n\r\n" + FAnswer);
        socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QByteArray FAnswer;
};

// Runs the program without blocking this thread, so a server here can answer it.
TRun Run(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("http_proxy"));
    environment.remove(QStringLiteral("HTTP_PROXY"));
    process.setProcessEnvironment(environment);
    // The program's path comes from the SILVA_CLI_PATH macro at compile time.
    process.start(QStringLiteral(SILVA_CLI_PATH), arguments);
    TRun run;
    // If the start fails, exitCode stays -1 and both outputs stay empty.
    if (!process.waitForStarted(30000)) {
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop, so a TAnswerServer on this thread can accept and answer while the
    // program runs; polling every 20 ms, capped at 60 s.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        QTest::qWait(20);
    }
    // A crash is reported as -1, so it can never match an expected exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The listener is destroyed on return, which frees the port with nothing bound, so connecting to
// this URL is refused.
QString ClosedPortUrl() {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    return QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort());
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void requestDocument_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("appform_get")
            << QStringList{"--request-id", "AbC0dE1fG2hI", "--token", "tok",
                           "appform_get",  "17",           "",        "~NULL::silva.appforms"}
            << QByteArray("{\"server\":[{\"type_mes\":\"request\",\"request_id\":"
                          "\"AbC0dE1fG2hI\",\"shema\":\"silva\",\"name_func\":\"appform_get\","
                          "\"type_query\":\"query\",\"token\":\"tok\",\"params\":{\"field_"
                          "data\":[\"17\",\"\",{\"param\":\"NULL::silva.appforms\"}]}}]}\n");
        QTest::newRow("sql, other schema, report rows, dash parameter")
            << QStringList{"--request-id",         "X",        "--schema", "test",     "--sql", "--report",
                           R"(["[1,2,,3]","[]"])", "--report", "[]",       "SELECT 1", "-5"}
            << QByteArray("{\"server\":[{\"type_mes\":\"request\",\"request_id\":\"X\",\"shema\":\"test\","
                          "\"name_func\":\"SELECT "
                          "1\",\"type_query\":\"sql\",\"params\":{\"field_data\":[\"\\u002D5\"]},"
                          "\"params_report\":{\"field_data\":[[[\"1\",\"2\",\"3\"],[]],[]]}}]}\n");
    }

    void requestDocument() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, expected);
        // The output must match byte for byte, including the trailing newline.
        const TRun run = Run(QStringList{"request"} + arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
    }

    // Without --request-id both runs get identical arguments, so any difference in output has to
    // come from a freshly chosen id.
    void requestIdIsFreshEachTime() {
        const TRun first = Run({"request", "f"});
        const TRun second = Run({"request", "f"});
        QCOMPARE(first.exitCode, 0);
        QVERIFY(first.out.contains("\"request_id\":\""));
        QVERIFY(first.out != second.out);
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("no FUNC") << QStringList{"request"};
        QTest::newRow("report not an array") << QStringList{"request", "--report", "x", "f"};
        QTest::newRow("login without url") << QStringList{"login", "--user", "a", "--password", "b"};
        QTest::newRow("bad format") << QStringList{"call", "--url",    "u",   "--token",
                                                   "t",    "--format", "xml", "f"};
    }

    void usageErrors() {
        QFETCH(QStringList, arguments);
        const TRun run = Run(arguments);
        // Usage errors must exit with 64 and write nothing to standard output.
        QCOMPARE(run.exitCode, 64);
        QVERIFY(run.out.isEmpty());
    }

    void loginResults() {
        // A refused connection gives exit code 2 and the no-connection message on stderr.
        const TRun refused = Run({"login", "--url", ClosedPortUrl(), "--user", "a", "--password", "b"});
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(QString::fromUtf8(refused.err),
                 QStringLiteral("Ошибка: Нет связи с сервером. Проверьте подключение.\n"));

        TAnswerServer granted(R"({"error":[],"server":[{"token":"T0K3N"}]})");
        const TRun ok = Run({"login", "--url", granted.url(), "--user", "a", "--password", "b"});
        QCOMPARE(ok.exitCode, 0);
        QCOMPARE(ok.out, QByteArray("T0K3N\n"));

        // An answer with no server token counts as a failed login: exit 1, nothing on stdout.
        TAnswerServer refusedLogin(R"({"error":[]})");
        const TRun wrong = Run({"login", "--url", refusedLogin.url(), "--user", "a", "--password", "b"});
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY(wrong.out.isEmpty());
        QCOMPARE(QString::fromUtf8(wrong.err), QStringLiteral("Неверный логин или пароль\n"));
    }

    void callResults() {
        // A non-empty error array gives exit 1, and stderr shows mes_type and message joined by ":
        // ".
        const QByteArray failed =
            QStringLiteral(R"({"error":[{"mes_type":"Ошибка","message":"нет прав"}]})").toUtf8();
        TAnswerServer withErrors(failed);
        const TRun bad = Run({"call", "--url", withErrors.url(), "--token", "t", "f"});
        QCOMPARE(bad.exitCode, 1);
        QCOMPARE(QString::fromUtf8(bad.err), QStringLiteral("Ошибка: нет прав\n"));

        // An empty error array gives exit 0 with nothing on stderr.
        TAnswerServer clean(R"({"error":[],"data":[]})");
        const TRun good = Run({"call", "--url", clean.url(), "--token", "t", "f"});
        QCOMPARE(good.exitCode, 0);
        QVERIFY(good.err.isEmpty());

        const TRun refused = Run({"call", "--url", ClosedPortUrl(), "--token", "t", "f"});
        QCOMPARE(refused.exitCode, 2);
    }
};

// No GUI is needed; the core application still gives qWait and the sockets an event loop.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
