// Calls whose answer never came: sent again under the same request id, the clerk told meanwhile,
// and saves that keep what they could not save. A gateway stand-in keeps the answer of every
// write by its request id (as the real gateway does), and a relay in front of it drops answers,
// resets or refuses connections.

#include "TFaultProxy.h"
#include "TQueueSaver.h"
#include "TestGatewayJson.h"
#include "TestGatewayServer.h"
#include "uMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

// This is the message the clerk gets once every retry of a call has failed.
const QString NoConnection = QStringLiteral("Нет связи с сервером. Проверьте подключение.");

// Records messages and status lines instead of showing them. It answers each message with mrOk so
// that nothing waits.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.message;
        return mrOk;
    }
    void status(const QString& text) override { statuses << text; }
    QStringList messages;
    QStringList statuses; // an empty text is the end of the status line
};

// Reads server[0].request_id from a request body, giving "" if any level is missing. The tests use
// it to check that a resend kept its id.
QString RequestIdOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body)
        .object()
        .value(QStringLiteral("server"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("request_id"))
        .toString();
}

// A one-row write answer: error code "0", empty error text, one row affected, and the key. Tests
// take the key from r_id.
QByteArray WriteAnswer(int id) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{QStringLiteral("0"), QString(), QStringLiteral("1"), QString::number(id)}});
}

// A gateway that keeps its rows of one table and the answer of every write by request id.
class TRecordingGateway {
public:
    // The server passes every request body to Handle.
    TRecordingGateway()
        : server([this](const QByteArray& body) { return Handle(body); }) {}

    // The order matters. A stored answer for the id is returned first, so a resend of a write
    // already done never runs it again. Only then does failNext give an error answer, which is
    // neither stored nor run, so a later send under the same id still writes. Reads (non-t_ calls
    // and t_get) return a one-row answer and are not counted.
    QByteArray Handle(const QByteArray& body) {
        const QString id = RequestIdOf(body);
        if (const auto it = answers.constFind(id); it != answers.cend())
            return *it;
        if (failNext > 0) {
            --failNext;
            return GatewayErrorAnswer(QStringLiteral("База данных недоступна. Повторите запрос позже."));
        }
        const TGatewayCall call = ParseGatewayCall(body);
        if (!call.func.startsWith(QLatin1String("t_")) || call.func == QLatin1String("t_get"))
            return GatewayAnswer({QStringLiteral("x")}, {QStringLiteral("ftString")},
                                 {{QStringLiteral("1")}});
        ++runs;
        int key = 0;
        if (call.func == QLatin1String("t_set")) {
            // "~NULL" as the key means an insert, which takes the next key: 101 for the first
            // insert. Any other key updates that row.
            key = call.params.value(0) == QLatin1String("~NULL") ? ++lastKey : call.params.value(0).toInt();
            rows[key] = call.params.value(1);
        } else if (call.func == QLatin1String("t_del")) {
            // t_del takes keys joined by "~", and t_add takes names joined by "|", giving each
            // name a new key.
            for (const QString& k : call.params.value(0).split(u'~'))
                rows.remove(k.toInt());
        } else if (call.func == QLatin1String("t_add")) {
            for (const QString& name : call.params.value(0).split(u'|'))
                rows[++lastKey] = name;
        } else {
            return GatewayAnswer({QStringLiteral("x")}, {QStringLiteral("ftString")},
                                 {{QStringLiteral("1")}});
        }
        // Stores the answer under the request id, so a later call with the same id gets this
        // answer back.
        return answers[id] = WriteAnswer(key);
    }
    int CountOf(const QString& name) const {
        return static_cast<int>(std::count(rows.cbegin(), rows.cend(), name));
    }

    TestGatewayServer server;
    QHash<QString, QByteArray> answers;
    QMap<int, QString> rows;
    // Keys start after 100, so the tests expect 101 for the first insert.
    int lastKey = 100;
    int runs = 0;
    // The number of the next new calls to be refused with a database error.
    int failNext = 0;
};

} // namespace

class TestRetry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lostAnswersAreSentAgainUnderTheirId_data();
    void lostAnswersAreSentAgainUnderTheirId();
    void gatewayAwayStatusesAreSentAgain_data();
    void gatewayAwayStatusesAreSentAgain();
    void pausesGrowWithinTheirLimits();
    void pendingWriteKeepsItsIdUntilAnAnswer();
    void changedValuesWaitForTheLostInsert();
    void queueKeepsLostSavesWithTheirIds();
    void deleteAfterLostInsertLearnsTheKey();
    void batchLostIsSentAgainAsItWas();

private:
    // Builds a TDBData from the session's settings, and the test reads the outcome right after
    // construction. requestId stays empty unless a test needs a given one.
    TDBData Call(const QString& func, const QStringList& params, const QString& requestId = {});
    // The callback TPendingWrite uses for each attempt. It sends with whatever id TPendingWrite
    // hands it, so the pending write controls which id is reused.
    TPendingWrite::TSend Sender();
    // Points at the fault relay rather than the gateway, so every call passes through the injected
    // faults.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(FProxy->port()); }

    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TRecordingGateway> FGateway;
    std::unique_ptr<TFaultProxy> FProxy;
    TSessionInfo FSession;
};

void TestRetry::init() {
    qunsetenv("http_proxy");
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FGateway = std::make_unique<TRecordingGateway>();
    FProxy = std::make_unique<TFaultProxy>(static_cast<quint16>(QUrl(FGateway->server.url()).port()));
    FSession = TSessionInfo{};
    FSession.HostName = Url();
    FSession.Retry = TRetryPolicy{3, 50, 200};
}

// Teardown runs in reverse order: the relay before the gateway it forwards to, and the guard
// before the recorder it points at.
void TestRetry::cleanup() {
    FProxy.reset();
    FGateway.reset();
    FScope.reset();
    FRecorder.reset();
}

TDBData TestRetry::Call(const QString& func, const QStringList& params, const QString& requestId) {
    return TDBData(FSession, QStringLiteral("request"), QStringLiteral("query"), func, params, nullptr,
                   requestId);
}

TPendingWrite::TSend TestRetry::Sender() {
    return [this](const QString& f, const QStringList& p, const QString& id) {
        return std::make_unique<TDBData>(FSession, QStringLiteral("request"), QStringLiteral("query"), f, p,
                                         nullptr, id);
    };
}

// Columns: the fault, how many connections it hits (-1 for every one), whether the call ends with
// an answer, and whether any body reaches the gateway.
void TestRetry::lostAnswersAreSentAgainUnderTheirId_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("reachesGateway");

    // The network layer itself sends a request once more when a fresh connection closes
    // without a word, so a fault has to hit two connections before a retry of ours is needed.
    QTest::newRow("two answers dropped") << int(TFault::DropAnswer) << 2 << true << true;
    QTest::newRow("four connections reset") << int(TFault::Reset) << 4 << true << true;
    // With every answer dropped, the write still reaches the gateway. With every connection reset
    // or refused, nothing does.
    QTest::newRow("every answer dropped") << int(TFault::DropAnswer) << -1 << false << true;
    QTest::newRow("every connection reset") << int(TFault::Reset) << -1 << false << false;
    QTest::newRow("connections refused") << int(TFault::Refuse) << -1 << false << false;
}

void TestRetry::lostAnswersAreSentAgainUnderTheirId() {
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(bool, answered);
    QFETCH(bool, reachesGateway);
    FProxy->setFault(static_cast<TFault>(fault), count);

    const TDBData call = Call(QStringLiteral("t_set"), {QStringLiteral("~NULL"), QStringLiteral("Сосна")});
    // A call that got through needed at least one retry. A call that failed used all three.
    QCOMPARE(call.Answered(), answered);
    if (answered)
        QVERIFY(call.Retries() >= 1);
    else
        QCOMPARE(call.Retries(), 3);
    const QList<QByteArray> bodies = FGateway->server.requests();
    QCOMPARE(!bodies.isEmpty(), reachesGateway);
    // Every copy that reached the gateway carries the request id of the one call.
    for (const QByteArray& body : bodies)
        QCOMPARE(RequestIdOf(body), call.request_id);
    // The gateway did the write once, however often it reached it.
    QCOMPARE(FGateway->runs, reachesGateway ? 1 : 0);
    QCOMPARE(FGateway->CountOf(QStringLiteral("Сосна")), reachesGateway ? 1 : 0);

    // One status line per retry, numbered out of 3, is expected.
    QStringList expected;
    for (int i = 1; i <= call.Retries(); ++i)
        expected << QStringLiteral("Нет связи с сервером, повтор %1 из 3…").arg(i);
    expected << QString(); // the line goes away at the end
    QCOMPARE(FRecorder->statuses, expected);
    // The clerk is told of the lost connection only after the last retry has failed.
    QCOMPARE(FRecorder->messages, answered ? QStringList() : QStringList{NoConnection});
}

// 502, 503 and 504 mean the gateway is away, so the call is sent once more. A 500 is taken as the
// answer and reported to the clerk. setStatus(status, 1) applies the status to the first request
// only.
void TestRetry::gatewayAwayStatusesAreSentAgain_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("attempts");
    QTest::newRow("502") << QByteArray("502 Bad Gateway") << 2;
    QTest::newRow("503") << QByteArray("503 Service Unavailable") << 2;
    QTest::newRow("504") << QByteArray("504 Gateway Timeout") << 2;
    QTest::newRow("500 is an answer") << QByteArray("500 Internal Server Error") << 1;
}

void TestRetry::gatewayAwayStatusesAreSentAgain() {
    QFETCH(QByteArray, status);
    QFETCH(int, attempts);
    FGateway->server.setStatus(status, 1);
    const TDBData call = Call(QStringLiteral("t_get"), {});
    QCOMPARE(FGateway->server.requests().size(), attempts);
    QCOMPARE(call.Answered(), attempts == 2);
    QCOMPARE(FRecorder->messages.size(), attempts == 2 ? 0 : 1);
}

// The pause grows from FirstPauseMs and never exceeds MaxPauseMs, so retries 3 and 4 both wait
// 3000 ms. Bounded caps Retries at MaxRetries, raises a negative retry count to 0, and raises both
// pauses to at least MinPauseMs.
void TestRetry::pausesGrowWithinTheirLimits() {
    const TRetryPolicy p{4, 1000, 3000};
    QCOMPARE(p.PauseBeforeRetry(1), 1000);
    QCOMPARE(p.PauseBeforeRetry(2), 2000);
    QCOMPARE(p.PauseBeforeRetry(3), 3000);
    QCOMPARE(p.PauseBeforeRetry(4), 3000);
    // Whatever a settings file says, the values stay usable.
    const TRetryPolicy wild = TRetryPolicy{1000, -5, 1}.Bounded();
    QCOMPARE(wild.Retries, TRetryPolicy::MaxRetries);
    QCOMPARE(wild.FirstPauseMs, TRetryPolicy::MinPauseMs);
    QCOMPARE(wild.MaxPauseMs, TRetryPolicy::MinPauseMs);
    QCOMPARE((TRetryPolicy{-1, 100, 100}.Bounded().Retries), 0);
}

// While IsPending is true, each Send reuses the stored request id. Only an answer without errors
// clears it.
void TestRetry::pendingWriteKeepsItsIdUntilAnAnswer() {
    TPendingWrite pending;
    const QStringList params{QStringLiteral("~NULL"), QStringLiteral("Ель")};

    FProxy->setFault(TFault::Reset);
    QVERIFY(!pending.Send(QStringLiteral("t_set"), params, Sender())->Answered());
    QVERIFY(pending.IsPending());
    const QString id = pending.RequestId();

    // An answer with errors (the database away) keeps the id too: the write may have stayed.
    FProxy->setFault(TFault::None);
    FGateway->failNext = 1;
    // The error answer is neither run nor stored, so the third Send under the same id performs the
    // write once.
    QVERIFY(pending.Send(QStringLiteral("t_set"), params, Sender())->IsError());
    QCOMPARE(pending.RequestId(), id);

    const auto saved = pending.Send(QStringLiteral("t_set"), params, Sender());
    QVERIFY(saved->Answered() && !saved->IsError());
    QVERIFY(!pending.IsPending());
    for (const QByteArray& body : FGateway->server.requests())
        QCOMPARE(RequestIdOf(body), id);
    QCOMPARE(FGateway->CountOf(QStringLiteral("Ель")), 1);
}

// The lost insert did reach the gateway, and its stored answer carries key 101.
void TestRetry::changedValuesWaitForTheLostInsert() {
    TPendingWrite pending;
    FProxy->setFault(TFault::DropAnswer);
    pending.Send(QStringLiteral("t_set"), {QStringLiteral("~NULL"), QStringLiteral("Берёза")}, Sender());
    QCOMPARE(FGateway->runs, 1); // written, its answer lost
    const QString lostId = pending.RequestId();

    // The clerk changed the name before saving again: the lost insert is sent again first, under
    // its id, and the change goes to the row it made.
    FProxy->setFault(TFault::None);
    const auto answer = pending.Send(QStringLiteral("t_set"),
                                     {QStringLiteral("~NULL"), QStringLiteral("Берёза повислая")}, Sender());
    QVERIFY(answer && answer->Answered());
    const QList<QByteArray> bodies = FGateway->server.requests();
    // The second-to-last body is the resend of the lost insert, with its old values and old id.
    // The last body is the change, sent under a new id with the learned key 101 in place of
    // "~NULL".
    const QByteArray& settled = bodies.at(bodies.size() - 2);
    QCOMPARE(RequestIdOf(settled), lostId);
    QCOMPARE(ParseGatewayCall(settled).params.last(), QStringLiteral("Берёза"));
    QVERIFY(RequestIdOf(bodies.last()) != lostId);
    QCOMPARE(ParseGatewayCall(bodies.last()).params.first(), QStringLiteral("101"));
    QCOMPARE(FGateway->rows, (QMap<int, QString>{{101, QStringLiteral("Берёза повислая")}}));

    // The change is lost in turn (an error answer), and the clerk saves once more: still the
    // same row, never a second one.
    FGateway->failNext = 1;
    pending.Send(QStringLiteral("t_set"), {QStringLiteral("~NULL"), QStringLiteral("Берёза пушистая")},
                 Sender());
    QVERIFY(pending.IsPending());
    pending.Send(QStringLiteral("t_set"), {QStringLiteral("~NULL"), QStringLiteral("Берёза бородавчатая")},
                 Sender());
    QVERIFY(!pending.IsPending());
    QCOMPARE(FGateway->rows, (QMap<int, QString>{{101, QStringLiteral("Берёза бородавчатая")}}));
}

// Saves a queued insert through the entry saver, first with the answer lost and then with the
// connection back.
void TestRetry::queueKeepsLostSavesWithTheirIds() {
    TDBData list = Call(QStringLiteral("t_get"), {});
    QVERIFY(list.DataSet() && list.DataSet()->Active());
    list.CoreInsertRecord();
    list.DataSet()->Edit();
    list.DataSet()->FieldByName(QStringLiteral("x"))->SetAsString(QStringLiteral("Дуб"));
    list.DataSet()->Post();
    // The uid identifies the queued entry, and later its pending write.
    const int uid = list.CoreAction(0).uid;

    TQueueEntrySaver saver;
    // Turns off the read-back after saving, so the gateway's request list ends with the write
    // itself.
    saver.reQueryWhenDone = false;
    saver.saveOnce = [this](const TCoreAction&, const QString& key, TClientDataSet& row,
                            TPendingWrite& pending) {
        const auto answer = pending.Send(QStringLiteral("t_set"),
                                         {key, row.FieldByName(QStringLiteral("x"))->AsString()}, Sender());
        const QVariant id = AnswerKey(answer.get());
        // The save counts as done only when the answer carries a key.
        return TSaveOutcome{!id.isNull(), id, false};
    };

    FProxy->setFault(TFault::DropAnswer);
    // The first save fails, but the entry stays an insert, and its pending write keeps the id it
    // was sent under. The clerk sees the connection message, then the save's own message.
    QVERIFY(!SaveQueueByEntries(list, saver).ok);
    QCOMPARE(list.CoreActionCount(), 1);
    QCOMPARE(list.CoreAction(0).oper, catInsert);
    const QString id = list.CorePending(uid)->RequestId();
    QVERIFY(!id.isEmpty());
    QCOMPARE(FRecorder->messages, (QStringList{NoConnection, QStringLiteral("Запись не добавлена!")}));

    FProxy->setFault(TFault::None);
    // The resend uses the same id, so the gateway returns its stored answer with key 101 and adds
    // no second row.
    const TQueueSaveResult again = SaveQueueByEntries(list, saver);
    QVERIFY(again.ok);
    QCOMPARE(again.lastId.toInt(), 101);
    QCOMPARE(list.CoreActionCount(), 0);
    QCOMPARE(RequestIdOf(FGateway->server.requests().last()), id);
    QCOMPARE(FGateway->CountOf(QStringLiteral("Дуб")), 1);
}

void TestRetry::deleteAfterLostInsertLearnsTheKey() {
    TDBData list = Call(QStringLiteral("t_get"), {});
    list.CoreInsertRecord();
    list.DataSet()->Edit();
    list.DataSet()->FieldByName(QStringLiteral("x"))->SetAsString(QStringLiteral("Ольха"));
    list.DataSet()->Post();
    const int uid = list.CoreAction(0).uid;
    TQueueEntrySaver saver;
    saver.reQueryWhenDone = false;
    // Unlike the previous test, send is set here. The delete reaches removeOnce with key 101, the
    // key the lost insert got on the gateway.
    saver.send = Sender();
    saver.saveOnce = [this](const TCoreAction&, const QString& key, TClientDataSet& row,
                            TPendingWrite& pending) {
        const auto answer = pending.Send(QStringLiteral("t_set"),
                                         {key, row.FieldByName(QStringLiteral("x"))->AsString()}, Sender());
        return TSaveOutcome{!AnswerKey(answer.get()).isNull(), AnswerKey(answer.get()), false};
    };
    QString deleted;
    saver.removeOnce = [&](const TCoreAction& entry, TPendingWrite& pending) {
        deleted = entry.id.toString();
        const auto answer = pending.Send(QStringLiteral("t_del"), {deleted}, Sender());
        // A delete counts as done on any answer, errors included.
        return TSaveOutcome{answer && answer->Answered(), {}, false};
    };
    FProxy->setFault(TFault::DropAnswer);
    QVERIFY(!SaveQueueByEntries(list, saver).ok);
    // The insert was done on the gateway even though its answer was lost.
    QCOMPARE(FGateway->CountOf(QStringLiteral("Ольха")), 1);

    // Deleted before the next save: the entry stays, for the row may exist on the server.
    list.CoreDeleteRecord(uid, QVariant());
    QCOMPARE(list.CoreActionCount(), 1);
    QCOMPARE(list.CoreAction(0).oper, catDelete);

    FProxy->setFault(TFault::None);
    QVERIFY(SaveQueueByEntries(list, saver).ok);
    QCOMPARE(deleted, QStringLiteral("101"));
    QVERIFY(FGateway->rows.isEmpty());
}

// Queued inserts go as one t_add call with the names joined by "|", and their pending write is
// kept by the list in PendingInserts().
void TestRetry::batchLostIsSentAgainAsItWas() {
    TDBData list = Call(QStringLiteral("t_get"), {});
    const auto add = [&list](const QString& name) {
        list.CoreInsertRecord();
        list.DataSet()->Edit();
        list.DataSet()->FieldByName(QStringLiteral("x"))->SetAsString(name);
        list.DataSet()->Post();
    };
    add(QStringLiteral("Липа"));
    add(QStringLiteral("Клён"));
    TQueueBatchSaver saver;
    saver.fieldNames = {QStringLiteral("x")};
    // A send counts as successful only when an answer arrived and it carries no errors.
    const auto send = [this](const QString& func, const QString& text, TPendingWrite& pending) {
        const auto answer = pending.Send(func, {text}, Sender());
        return answer && answer->Answered() && !answer->IsError();
    };
    saver.sendDeletesOnce = [&](const QString& ids, TPendingWrite& p) {
        return send(QStringLiteral("t_del"), ids, p);
    };
    saver.sendInsertsOnce = [&](const QString& rows, TPendingWrite& p) {
        return send(QStringLiteral("t_add"), rows, p);
    };

    FProxy->setFault(TFault::DropAnswer);
    // Both rows stay queued after the failed batch.
    QVERIFY(!SaveQueueAsBatch(list, saver));
    QCOMPARE(list.CoreActionCount(), 2);
    const QString lostId = list.PendingInserts().write.RequestId();

    // A row queued meanwhile goes in a call of its own, after the lost batch went again as it was.
    add(QStringLiteral("Ясень"));
    FProxy->setFault(TFault::None);
    QVERIFY(SaveQueueAsBatch(list, saver));
    QCOMPARE(list.CoreActionCount(), 0);
    const QList<QByteArray> bodies = FGateway->server.requests();
    // The second-to-last body is the lost batch, sent again under its old id, so the gateway
    // returns its stored answer without adding rows. The last body carries only the row queued
    // meanwhile.
    QCOMPARE(RequestIdOf(bodies.at(bodies.size() - 2)), lostId);
    QCOMPARE(ParseGatewayCall(bodies.last()).params, QStringList{QStringLiteral("Ясень")});
    for (const QString& name : {QStringLiteral("Липа"), QStringLiteral("Клён"), QStringLiteral("Ясень")})
        QCOMPARE(FGateway->CountOf(name), 1);
}

QTEST_MAIN(TestRetry)
#include "tst_retry.moc"
