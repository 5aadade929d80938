// The state register client against the register stand-in (started here on a free port with a
// certificate of its own, trusted through SILVA_CA_FILE as the gateway's is): every case the
// stand-in answers, what the card's fields become, and the decoding of bodies of every shape.

#include "TEgrInfo.h"
#include "TEgrIntegrator.h"
#include "uMessages.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Records each message as "caption: message" and answers mrOk, so each test checks the exact
// number of messages a request showed.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

// Listening on port 0 lets the system pick a free port; the server closes when it goes out of
// scope, which leaves the port free for the caller.
int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The client waits this long; the stand-in's slow case answers much later.
constexpr int ClientTimeoutMs = 1500;
// Far longer than the client's wait, so the slow case always fails by time-out rather than by
// answering late.
constexpr int StandinSlowMs = 20000;

} // namespace

// One register process serves all test functions; it is started in initTestCase, while the message
// recorder is renewed for every test.
class TestEgr : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void answersOfTheRegister_data();
    void answersOfTheRegister();
    void unreachableRegisterSaysSoOnce();
    void decodesBodies_data();
    void decodesBodies();
    void streetHomeHasOnlyWhatIsThere_data();
    void streetHomeHasOnlyWhatIsThere();

private:
    // Holds the generated certificate and key for the whole run.
    QTemporaryDir FDir;
    QProcess FStandin;
    // Base address of the register process, ending in "/", so that paths such as "health" append
    // directly.
    QString FUrl;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
};

void TestEgr::initTestCase() {
    QVERIFY(FDir.isValid());
    const QString cert = FDir.filePath(QStringLiteral("cert.pem"));
    const QString key = FDir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // Key generation is given up to a minute.
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    qputenv("SILVA_CA_FILE", cert.toLocal8Bit());
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");

    const int port = FreePort();
    // The process's error output goes to the test log.
    FStandin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FStandin.start(QStringLiteral(SILVA_EGR_BIN),
                   {QStringLiteral("--port"), QString::number(port), QStringLiteral("--cert"), cert,
                    QStringLiteral("--key"), key, QStringLiteral("--slow-ms"),
                    QString::number(StandinSlowMs)});
    QVERIFY(FStandin.waitForStarted(30000));
    FUrl = QStringLiteral("https://127.0.0.1:%1/").arg(port);
    TApiIntegrator probe;
    probe.SetReadTimeout(2000);
    // Each probe waits at most 2 s, and probes repeat until status 200 or 30 s, because the
    // process needs time before it serves.
    QTRY_VERIFY_WITH_TIMEOUT(probe.Get(FUrl + QStringLiteral("health")).status == 200, 30000);
}

// Asks the process to stop and kills it only if it is still running after 30 s.
void TestEgr::cleanupTestCase() {
    FStandin.terminate();
    if (!FStandin.waitForFinished(30000))
        FStandin.kill();
}

// A fresh recorder per test keeps messages from leaking between rows.
void TestEgr::init() {
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
}

void TestEgr::cleanup() {
    // The scope goes first because it still points at the recorder.
    FScope.reset();
    FRecorder.reset();
}

// One row per number the register process knows. loaded is false only for the HTTP error and the
// time-out; an unknown number loads successfully but leaves every field empty and zero.
void TestEgr::answersOfTheRegister_data() {
    QTest::addColumn<QString>("unp");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("ngrn");
    QTest::addColumn<int>("nksost");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("postalCode");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("streetHome");
    // The one message the request showed ("" for none).
    QTest::addColumn<QString>("message");
    const QString none;
    QTest::newRow("legal entity") << "190000001" << true << qint64(190000001) << 1
                                  << "Общество с ограниченной ответственностью \"Лесная звезда\""
                                  << "ООО \"Лесная звезда\""
                                  << "220070"
                                  << "г. Минск"
                                  << "ул. Солтыса, д. 187, к. 2, офис 5" << none;
    QTest::newRow("entrepreneur") << "190000002" << true << qint64(190000002) << 1
                                  << "Индивидуальный предприниматель Лесницкий Андрей Михайлович"
                                  << "ИП Лесницкий Андрей Михайлович"
                                  << "211501"
                                  << "г.п. Борки"
                                  << "ул. Садовая, д. 7" << none;
    QTest::newRow("blocked") << "190000003" << true << qint64(190000003) << 2
                             << "Частное унитарное предприятие \"Сухостой\""
                             << "ЧУП \"Сухостой\""
                             << "210001"
                             << "г. Витебск"
                             << "ул. Лесная, д. 1" << none;
    QTest::newRow("no house or premises")
        << "190000004" << true << qint64(190000004) << 1 << "Открытое акционерное общество \"Боровое\""
        << "ОАО \"Боровое\""
        << "247001"
        << "д. Дубрава"
        << "ул. Лесная" << none;
    // Not a failure: the request succeeds, but nothing is found.
    QTest::newRow("unknown") << "190000005" << true << qint64(0) << 0 << none << none << none << none << none
                             << none;
    // Only the start of the message is fixed; the test compares with startsWith.
    QTest::newRow("HTTP 500") << "190000006" << false << qint64(0) << 0 << none << none << none << none
                              << none << "Информация: HTTPError поднята ошибка, с сообщением : HTTP 500";
    QTest::newRow("slower than the time-out")
        << "190000007" << false << qint64(0) << 0 << none << none << none << none << none
        << "Информация: " + TEgrIntegrator::TimeoutMessage;
}

// Load's result and RequestFailed must always be opposite; all card fields are checked in each
// case, including the ones expected empty.
void TestEgr::answersOfTheRegister() {
    QFETCH(QString, unp);
    QFETCH(bool, loaded);
    QFETCH(qint64, ngrn);
    QFETCH(int, nksost);
    QFETCH(QString, fullName);
    QFETCH(QString, shortName);
    QFETCH(QString, postalCode);
    QFETCH(QString, city);
    QFETCH(QString, streetHome);
    QFETCH(QString, message);
    TEgrIntegrator egr(FUrl);
    egr.SetReadTimeout(ClientTimeoutMs);
    QCOMPARE(egr.Load(unp), loaded);
    QCOMPARE(egr.RequestFailed(), !loaded);
    const TEgrInfo& info = egr.EgrInfo;
    QCOMPARE(info.ngrn, ngrn);
    QCOMPARE(int(info.nksost), nksost);
    QCOMPARE(info.FullName(), fullName);
    QCOMPARE(info.ShortName(), shortName);
    QCOMPARE(info.PostalCode(), postalCode);
    QCOMPARE(info.City(), city);
    QCOMPARE(info.StreetHome(), streetHome);
    if (message.isEmpty()) {
        QCOMPARE(FRecorder->messages, QStringList());
    } else {
        QCOMPARE(FRecorder->messages.size(), 1);
        QVERIFY2(FRecorder->messages.first().startsWith(message), qPrintable(FRecorder->messages.first()));
    }
}

// An unreachable address yields exactly one message, starting with the connection error's kind.
void TestEgr::unreachableRegisterSaysSoOnce() {
    // Nothing listens on a port just freed.
    TEgrIntegrator egr(QStringLiteral("https://127.0.0.1:%1").arg(FreePort()));
    egr.SetReadTimeout(ClientTimeoutMs);
    QVERIFY(!egr.Load(QStringLiteral("190000001")));
    QVERIFY(egr.RequestFailed());
    QCOMPARE(FRecorder->messages.size(), 1);
    QVERIFY2(FRecorder->messages.first().startsWith(
                 QStringLiteral("Информация: ConnectionRefusedError поднята ошибка, с сообщением : ")),
             qPrintable(FRecorder->messages.first()));
    // The number goes where "{unp}" stands, in whatever case the path writes it.
    const TEgrIntegrator other(QStringLiteral("https://register.example.org/"));
    // The placeholder matches in any case, and the base's trailing "/" merges with the path's
    // leading "/" into a single slash.
    QCOMPARE(other.UrlFor(QStringLiteral("/api/{UNP}/x"), QStringLiteral("190000001")),
             QStringLiteral("https://register.example.org/api/190000001/x"));
}

// The decoder accepts a one-object array or a bare object, blanks around either, and numbers
// written as text. Anything else leaves zero and empty values instead of failing.
void TestEgr::decodesBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("ngrn");
    QTest::addColumn<QString>("vnaim");
    QTest::addColumn<int>("nksost");
    QTest::newRow("one-object array")
        << QByteArray(R"([{"ngrn":5,"vnaim":"А","nsi00219":{"nksost":1}}])") << qint64(5) << "А" << 1;
    // Cutting the first and last character would have broken these.
    QTest::newRow("blanks around") << QByteArray(" \n[{\"ngrn\":6,\"vnaim\":\"Б\"}]\n") << qint64(6) << "Б"
                                   << 0;
    QTest::newRow("the object alone") << QByteArray(R"({"ngrn":7,"vnaim":"В"})") << qint64(7) << "В" << 0;
    QTest::newRow("a name with brackets")
        << QByteArray(R"([{"ngrn":8,"vnaim":"[Г]"}])") << qint64(8) << "[Г]" << 0;
    QTest::newRow("number as text") << QByteArray(R"([{"ngrn":"9","nsi00219":{"nksost":"1"}}])") << qint64(9)
                                    << "" << 1;
    QTest::newRow("empty array") << QByteArray("[]") << qint64(0) << "" << 0;
    QTest::newRow("nulls") << QByteArray(R"([{"ngrn":null,"vnaim":null,"nsi00219":null}])") << qint64(0) << ""
                           << 0;
    // nksost 300 is expected as 0, so an out-of-range value is dropped rather than wrapped.
    QTest::newRow("values of another kind")
        << QByteArray(R"([{"ngrn":"x","vnaim":{"a":1},"nsi00219":{"nksost":300}}])") << qint64(0) << "" << 0;
    QTest::newRow("a proxy's page") << QByteArray("<html>502 Bad Gateway</html>") << qint64(0) << "" << 0;
    QTest::newRow("nothing") << QByteArray() << qint64(0) << "" << 0;
}

// A fresh TEgrInfo for each row, so the expected zeros are its defaults.
void TestEgr::decodesBodies() {
    QFETCH(QByteArray, body);
    QFETCH(qint64, ngrn);
    QFETCH(QString, vnaim);
    QFETCH(int, nksost);
    TEgrInfo info;
    info.ReadShortInfo(body);
    QCOMPARE(info.ngrn, ngrn);
    QCOMPARE(info.vnaim, vnaim);
    QCOMPARE(int(info.nksost), nksost);
}

// Parts are joined with ", ": street kind and name, "д. " house, "к. " building, then the premises
// kind and number. A number without a kind stands alone, a kind without a number is dropped, and
// blanks count as empty.
void TestEgr::streetHomeHasOnlyWhatIsThere_data() {
    QTest::addColumn<QStringList>("parts"); // vntulk, vulitsa, vdom, vkorp, vntpomk, vpom
    QTest::addColumn<QString>("streetHome");
    QTest::newRow("everything") << QStringList{"ул.", "Лесная", "1", "2", "кв.", "3"}
                                << "ул. Лесная, д. 1, к. 2, кв. 3";
    QTest::newRow("house only") << QStringList{"ул.", "Лесная", "1", "", "", ""} << "ул. Лесная, д. 1";
    QTest::newRow("building, no house")
        << QStringList{"ул.", "Лесная", "", "2", "", ""} << "ул. Лесная, к. 2";
    QTest::newRow("premises without kind")
        << QStringList{"пр.", "Мира", "5", "", "", "7"} << "пр. Мира, д. 5, 7";
    QTest::newRow("kind of premises, no number")
        << QStringList{"ул.", "Лесная", "1", "", "офис", ""} << "ул. Лесная, д. 1";
    QTest::newRow("nothing but the street") << QStringList{"", "Лесная", "", "", "", ""} << "Лесная";
    QTest::newRow("blanks only") << QStringList{"ул.", "Лесная", " ", " ", " ", " "} << "ул. Лесная";
}

// The six fields are set directly, skipping decoding, so only the formatting is tested.
void TestEgr::streetHomeHasOnlyWhatIsThere() {
    QFETCH(QStringList, parts);
    QFETCH(QString, streetHome);
    TEgrInfo info;
    info.vntulk = parts[0];
    info.vulitsa = parts[1];
    info.vdom = parts[2];
    info.vkorp = parts[3];
    info.vntpomk = parts[4];
    info.vpom = parts[5];
    QCOMPARE(info.StreetHome(), streetHome);
}

// No widgets are needed, so a core application is enough.
QTEST_GUILESS_MAIN(TestEgr)
#include "tst_egr.moc"
