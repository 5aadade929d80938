// silva-cli call prints decoded result sets: csv for scripts, json, and an aligned table.

#include "TestGatewayServer.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

// The class comes before the answer text: moc does not follow the raw string literals below.
class TestCliOutput : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void jsonRowsWithNulls();
    void errorsGoToStderr();
};

namespace {

// Every test here uses this one answer. The first row puts a comma and quotes inside a Cyrillic
// name. The second row has a JSON null, empty strings and false, so each format has to show how it
// quotes, pads and prints empty cells.
const QByteArray Answer =
    QStringLiteral(R"({"error":[],"field_names":["id","name","v","ok","ts"],)"
                   R"("field_type":["ftInteger","ftString","ftFloat","ftBoolean","ftTimeStamp"],)"
                   R"("field_size":["0","20","0","0","0"],)"
                   R"("data":[["1","Ель, \"сорт\"","1.5","true","2024-03-01 10:20:30"],)"
                   R"(["2",null,"","false",""]]})")
        .toUtf8();

// Holds the outcome of one CLI run, with stdout and stderr kept apart so tests can check which
// stream received the rows and which received the messages.
struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

TRun Run(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropping http_proxy keeps the child's request to the local test server from being sent
    // through a proxy.
    env.remove("http_proxy");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SILVA_CLI_PATH), args);
    // The stand-in gateway lives on this thread: keep its events going while the program runs.
    QElapsedTimer t;
    t.start();
    // Waits in 20 ms slices and gives up after 60 seconds, then returns whatever exit code and
    // output the process has at that point.
    while (!p.waitForFinished(20) && t.elapsed() < 60000)
        QCoreApplication::processEvents();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

void TestCliOutput::formats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // CSV lines end in CRLF and the quoted name doubles its inner quotes. The null and empty cells
    // both print as nothing. The uid and check columns, which the answer does not contain, follow
    // the server's fields, with uid counting rows from 0.
    QTest::newRow("csv") << "csv"
                         << "id,name,v,ok,ts,uid,check\r\n"
                            "1,\"Ель, \"\"сорт\"\"\",1.5,true,2024-03-01 10:20:30,0,false\r\n"
                            "2,,,false,,1,false\r\n";
    // The table pads each column to its widest cell, right-aligns the id and uid values, ends
    // lines in LF (unlike CSV) and finishes with a row count.
    QTest::newRow("table") << "table"
                           << "id | name        | v   | ok    | ts                  | uid | check\n"
                              "---+-------------+-----+-------+---------------------+-----+------\n"
                              " 1 | Ель, \"сорт\" | 1.5 | true  | 2024-03-01 10:20:30 |   0 | false\n"
                              " 2 |             |     | false |                     |   1 | false\n"
                              "(2 rows)\n";
}

void TestCliOutput::formats() {
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // The handler ignores the request body, so every call gets the same answer.
    TestGatewayServer server([](const QByteArray&) { return Answer; });
    const TRun run = Run({"call", "--url", server.url(), "--token", "t", "--format", format, "f_get"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), expected);
    QVERIFY(run.err.isEmpty());
}

void TestCliOutput::jsonRowsWithNulls() {
    TestGatewayServer server([](const QByteArray&) { return Answer; });
    const TRun run = Run({"call", "--url", server.url(), "--token", "t", "--format", "json", "f_get"});
    QCOMPARE(run.exitCode, 0);
    const QJsonDocument expected = QJsonDocument::fromJson(
        QStringLiteral(R"([{"id":1,"name":"Ель, \"сорт\"","v":1.5,"ok":true,"ts":"2024-03-01 10:20:30",)"
                       R"("uid":0,"check":false},)"
                       R"({"id":2,"name":null,"v":null,"ok":false,"ts":null,"uid":1,"check":false}])")
            .toUtf8());
    // Comparing parsed documents ignores key order and spacing. The null name and the empty v and
    // ts strings must all become JSON null, while id, v, uid and ok become numbers and booleans
    // rather than text.
    QCOMPARE(QJsonDocument::fromJson(run.out), expected);
}

void TestCliOutput::errorsGoToStderr() {
    TestGatewayServer server([](const QByteArray&) {
        QByteArray a = Answer;
        // Only the empty error list is replaced, so the rows still arrive and are printed to
        // stdout before the message.
        return a.replace(R"("error":[])",
                         QStringLiteral(R"("error":[{"mes_type":"Ошибка","message":"нет прав"}])").toUtf8());
    });
    const TRun run = Run({"call", "--url", server.url(), "--token", "t", "--format", "csv", "f_get"});
    // A server-reported error ends with exit code 1 even though the rows were printed. stderr
    // holds the error's type and message joined by a colon.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.startsWith("id,name"));
    QCOMPARE(QString::fromUtf8(run.err), "Ошибка: нет прав\n");

    // Second case: an integer column holding "x" cannot be decoded. That also exits with 1 and
    // writes an error line to stderr.
    server.setHandler([](const QByteArray&) {
        return QByteArray(R"({"error":[],"field_names":["id"],"field_type":["ftInteger"],"field_size":["0"],)"
                          R"("data":[["x"]]})");
    });
    const TRun bad = Run({"call", "--url", server.url(), "--token", "t", "--format", "csv", "f_get"});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.err.startsWith(QStringLiteral("Ошибка: ").toUtf8()));
}

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_clioutput.moc"
