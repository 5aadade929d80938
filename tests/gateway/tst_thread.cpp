// Background calls: delivery to the caller's receiver on the UI thread, in whatever order the
// calls finish; no writes for a receiver whose owner is gone; self-cleanup; failure display.

#include "TestGatewayServer.h"
#include "uExchDBDataThread.h"
#include "uMessages.h"

#include <QtTest>

namespace {

// Collects each shown message as "caption: message". onUiThread starts true and turns false for
// good once any show call runs off the application's main thread, so a single stray call fails the
// check.
class TRecorder : public TMessageHandler {
public:
    // Returns mrOk so any request that expects an answer is treated as accepted and the worker is
    // not left waiting.
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return mrOk;
    }
    QStringList messages;
    bool onUiThread = true;
};

// Gives the calls a QObject whose lifetime their targets can follow. The two slots stay null until
// a finished call puts its data set there.
class TOwner : public QObject {
public:
    std::unique_ptr<TDBData> dbA;
    std::unique_ptr<TDBData> dbB;
};

// Picks the reply from the request body. A body containing "a_get" gets column "a" and any other
// body gets column "b", each with rows 1, 2 and 3. This is how a test can tell which call's result
// landed in which slot.
QByteArray AnswerFor(const QByteArray& body) {
    const QByteArray column = body.contains("a_get") ? "a" : "b";
    return R"({"error":[],"field_names":[")" + column +
           R"("],"field_type":["ftInteger"],"field_size":["0"],"data":[["1"],["2"],["3"]]})";
}

constexpr int LongWait = 60000; // generous: a loaded machine may be slow, a hang still fails

} // namespace

// init builds a new recorder, gateway server and call tracker for each test. cleanup frees any
// held answers and waits for every call, so no worker outlives the test that started it.
class TestThread : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void deliversToOwnTargets_data();
    void deliversToOwnTargets();
    void fireAndForgetLeavesNothing();
    void deadOwnerIsNotWritten();
    void bindsDataSource();
    void failureShownOnUiThread();

private:
    // Points the session at the current test's server, so it is only valid after init has created
    // FServer.
    TSessionInfo session() const {
        TSessionInfo s;
        s.HostName = FServer->url();
        s.Shema = "silva";
        s.token_id = "T";
        return s;
    }
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TBackgroundCalls> FCalls;
};

// Removes the environment proxy so requests to the loopback server cannot be routed through it.
void TestThread::initTestCase() {
    qunsetenv("http_proxy");
}

// The recorder is created before the scope, which installs it by pointer. Every server starts with
// AnswerFor; a test may swap the handler afterwards.
void TestThread::init() {
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FServer = std::make_unique<TestGatewayServer>(AnswerFor);
    FCalls = std::make_unique<TBackgroundCalls>();
}

// Turns holding off, then releases with an empty name until release reports nothing left. Without
// this, a call still waiting for its answer would make waitAll time out. The scope is reset last,
// after the calls have finished, so late failure messages still reach the recorder.
void TestThread::cleanup() {
    FServer->setHold(false);
    while (FServer->release(""))
        ;
    QVERIFY(FCalls->waitAll(LongWait));
    FCalls.reset();
    FScope.reset();
}

// Two rows, so delivery is checked in both finishing orders.
void TestThread::deliversToOwnTargets_data() {
    QTest::addColumn<bool>("aFirst");
    QTest::newRow("a finishes first") << true;
    QTest::newRow("b finishes first") << false;
}

// With holding on, both requests reach the server and wait there. Releasing them one at a time
// shows that each result reaches its own slot and that one call's delivery does not wait for the
// other.
void TestThread::deliversToOwnTargets() {
    QFETCH(bool, aFirst);
    TOwner owner;
    FServer->setHold(true);
    FCalls->add(TDBDataThread::Create(TDBDataTarget::Variable(&owner, owner.dbA), session(), "request",
                                      "query", "a_get", {"T"}));
    // The "b" call also carries a TDataParam, so the overload with parameters is checked to
    // deliver the same way.
    FCalls->add(TDBDataThread::Create(TDBDataTarget::Variable(&owner, owner.dbB), session(), "request",
                                      "query", "b_get", {"T"}, TDataParam{{"1", "2"}}));
    // Waits until both requests are held at the server; only then is it certain that neither has
    // finished.
    QTRY_COMPARE_WITH_TIMEOUT(FServer->pendingCount(), 2, LongWait);
    QVERIFY(!owner.dbA && !owner.dbB); // nothing before the answers

    QVERIFY(FServer->release(aFirst ? "a_get" : "b_get"));
    std::unique_ptr<TDBData>& first = aFirst ? owner.dbA : owner.dbB;
    std::unique_ptr<TDBData>& second = aFirst ? owner.dbB : owner.dbA;
    // The released call's slot fills while the other stays null.
    QTRY_VERIFY_WITH_TIMEOUT(first != nullptr, LongWait);
    QVERIFY(second == nullptr);
    QVERIFY(FServer->release(aFirst ? "b_get" : "a_get"));
    QTRY_VERIFY_WITH_TIMEOUT(second != nullptr, LongWait);

    // The test expects "uid" and "check" to follow the server's own column in both data sets.
    QCOMPARE(owner.dbA->DataSet()->FieldNames(), QStringList({"a", "uid", "check"}));
    QCOMPARE(owner.dbB->DataSet()->FieldNames(), QStringList({"b", "uid", "check"}));
    // Once every call is done, the tracker must report none running.
    QVERIFY(FCalls->waitAll(LongWait));
    QCOMPARE(FCalls->runningCount(), 0);
}

// Create without a target only sends the request. The QPointer turns null when the thread object
// deletes itself, which is how self-cleanup is observed.
void TestThread::fireAndForgetLeavesNothing() {
    const QPointer<TDBDataThread> handle =
        TDBDataThread::Create(session(), "request", "query", "user_audit_set", {"T", "login"});
    FCalls->add(handle);
    QVERIFY(FCalls->waitAll(LongWait));
    // The thread object deletes itself once its work is done.
    QTRY_VERIFY_WITH_TIMEOUT(handle.isNull(), LongWait);
    // Exactly one request with the expected function name reached the server.
    QCOMPARE(FServer->requests().size(), 1);
    QVERIFY(FServer->requests().at(0).contains("user_audit_set"));
}

// The owner is destroyed while its answer is held at the server. After release, the call must
// still finish and delete itself without writing into the gone owner's slot and without showing
// any message.
void TestThread::deadOwnerIsNotWritten() {
    auto owner = std::make_unique<TOwner>();
    FServer->setHold(true);
    const QPointer<TDBDataThread> handle = TDBDataThread::Create(
        TDBDataTarget::Variable(owner.get(), owner->dbA), session(), "request", "query", "a_get", {"T"});
    FCalls->add(handle);
    QTRY_COMPARE_WITH_TIMEOUT(FServer->pendingCount(), 1, LongWait);
    owner.reset(); // the form closed while its list was loading
    QVERIFY(FServer->release("a_get"));
    QVERIFY(FCalls->waitAll(LongWait));
    QTRY_VERIFY_WITH_TIMEOUT(handle.isNull(), LongWait);
    QVERIFY(FRecorder->messages.isEmpty());
}

// Passing a model makes the call bind it once data arrives. The model then serves the very data
// set stored in the slot, with AnswerFor's three rows.
void TestThread::bindsDataSource() {
    TOwner owner;
    TDataSetModel model;
    FCalls->add(TDBDataThread::Create(TDBDataTarget::Variable(&owner, owner.dbA), &model, session(),
                                      "request", "query", "a_get", {"T"}));
    QTRY_VERIFY_WITH_TIMEOUT(owner.dbA != nullptr, LongWait);
    QCOMPARE(model.dataSet(), owner.dbA->DataSet());
    QCOMPARE(model.rowCount(), 3);
}

// Replaces the answer with a timestamp column whose value the client cannot decode, so the call
// fails on its worker. The failure must appear as exactly one message, shown from the main thread,
// and the slot must stay null.
void TestThread::failureShownOnUiThread() {
    FServer->setHandler([](const QByteArray&) {
        return QByteArray(R"({"field_names":["d"],"field_type":["ftTimeStamp"],"field_size":["0"],)"
                          R"("data":[["31.12.2024"]]})");
    });
    TOwner owner;
    FCalls->add(TDBDataThread::Create(TDBDataTarget::Variable(&owner, owner.dbA), session(), "request",
                                      "query", "a_get", {"T"}));
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder->messages.size(), 1, LongWait);
    QCOMPARE(FRecorder->messages.at(0), "Ошибка: ОШИБКА! Неправильная дата");
    QVERIFY(FRecorder->onUiThread);
    QVERIFY(FCalls->waitAll(LongWait));
    QVERIFY(owner.dbA == nullptr);
}

// Runs with a QCoreApplication only. The QTRY macros spin its event loop, which is what lets
// queued results reach the owner.
QTEST_GUILESS_MAIN(TestThread)
#include "tst_thread.moc"
