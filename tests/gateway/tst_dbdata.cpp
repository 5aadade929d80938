// The call object against a stand-in gateway: request, decoding, re-query, the change queue and
// the two ways of saving it.

#include "TQueueSaver.h"
#include "TestGatewayServer.h"
#include "uExchDBData.h"
#include "uMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Builds a gateway answer with an integer id column and a string name column, sending ids as JSON
// strings. The errors text is spliced in raw, so callers must pass a JSON array.
QByteArray Answer(const QList<QPair<int, QString>>& rows, const QByteArray& errors = "[]") {
    QJsonArray data;
    for (const auto& [id, name] : rows)
        data.append(QJsonArray{QString::number(id), name});
    return R"({"error":)" + errors +
           R"(,"field_names":["id","name"],"field_type":["ftInteger","ftString"],"field_size":["0","100"],"data":)" +
           QJsonDocument(data).toJson(QJsonDocument::Compact) + "}";
}

// Once decoded, these rows get uid 0, 1 and 2 in order, and the queue scripts below rely on that.
const QList<QPair<int, QString>> ThreeRows = {{15, "a"}, {16, "b"}, {17, "c"}};

// Records each message shown through the installed handler as "caption: message" and answers mrOk.
// This lets tests check what the user would be told without any dialog.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        return mrOk;
    }
    QStringList messages;
};

// Writes the action queue in queue order as uid:id:action entries joined by commas. A null id
// shows as ~, and committed entries get :saved appended.
QString DescribeQueue(const TDBData& d) {
    QStringList out;
    for (int i = 0; i < d.CoreActionCount(); ++i) {
        const TCoreAction a = d.GetCoreAction(i);
        out << QStringLiteral("%1:%2:%3%4")
                   .arg(a.uid)
                   .arg(a.id.isNull() ? QStringLiteral("~") : a.id.toString(), TDBData::GetStrAction(a.oper),
                        a.commited ? QStringLiteral(":saved") : QString());
    }
    return out.join(u',');
}

} // namespace

class TestDBData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void performsAndDecodesCall();
    void sendsListParameters();
    void queueSequences_data();
    void queueSequences();
    void missingQueueEntryFails();
    void reQueryKeepsCurrentUid();
    void failedReQueryKeepsRowsAndQueue_data();
    void failedReQueryKeepsRowsAndQueue();
    void failedDecodeThrowsFromConstructor();
    void copiesDataSet();
    void entryByEntryStopsAtFirstFailure();
    void batchJoinsRowsAndStopsOnMissingRow();

private:
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    // Builds a session aimed at the current test server. Its token is what performsAndDecodesCall
    // expects to find in the sent request.
    TSessionInfo session() const {
        TSessionInfo s;
        s.HostName = FServer->url();
        s.Shema = "silva";
        s.token_id = "TOKEN";
        return s;
    }
};

void TestDBData::initTestCase() {
    // Unsetting http_proxy keeps requests to the local server off any proxy.
    qunsetenv("http_proxy");
}

void TestDBData::init() {
    // The old scope is released before the recorder it refers to is replaced. Otherwise the
    // handler would briefly point at a destroyed recorder.
    FScope.reset();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    // Each test starts with a server that returns ThreeRows, unless the test installs its own
    // handler.
    FServer = std::make_unique<TestGatewayServer>([](const QByteArray&) { return Answer(ThreeRows); });
}

void TestDBData::performsAndDecodesCall() {
    FServer->setHandler(
        [](const QByteArray&) { return Answer(ThreeRows, R"([{"mes_type":"Внимание","message":"x"}])"); });
    // The constructor makes the call at once. "~NULL" in the parameter list is sent as a
    // {"param":"NULL"} object rather than as text.
    TDBData d(session(), "request", "query", "silva.storages_get", {"TOKEN", "~NULL"});
    QVERIFY(d.DataSet());
    QCOMPARE(d.DataSet()->RecordCount(), 3);
    // The two server columns come first, and the dataset adds uid and check after them.
    QCOMPARE(d.DataSet()->FieldNames(), QStringList({"id", "name", "uid", "check"}));
    QCOMPARE(d.GetMaxtUid(), 2);
    // A warning entry in the error list still makes IsError true. The constructor shows nothing,
    // though; the entries are only kept for Errors().
    QVERIFY(d.IsError());
    QCOMPARE(d.Errors().at(0).mes_type, "Внимание");
    QCOMPARE(FServer->requests().size(), 1);
    const QByteArray sent = FServer->requests().at(0);
    // Request() returns exactly the bytes the server received.
    QCOMPARE(d.Request(), sent);
    QVERIFY(sent.contains(R"("name_func":"silva.storages_get")"));
    QVERIFY(sent.contains(R"("token":"TOKEN")"));
    QVERIFY(sent.contains(R"("params":{"field_data":["TOKEN",{"param":"NULL"}]})"));
    QVERIFY(FRecorder->messages.isEmpty());
}

void TestDBData::sendsListParameters() {
    // A TDataParam is sent under params_report as an array of row arrays, alongside the ordinary
    // params.
    TDBData d(session(), "request", "query", "rows_set", {"TOKEN"}, TDataParam{{"1", "a"}, {"2", "b"}});
    QVERIFY(FServer->requests().at(0).contains(R"("params_report":{"field_data":[["1","a"],["2","b"]]})"));
    QVERIFY(d.DataSet());
}

void TestDBData::queueSequences_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("queue");
    // ins | upd <uid> <id> | del <uid> <id> | commit <uid>; "~" is a null id. Rows have uid 0..2.
    QTest::newRow("insert, change, delete") << "ins;upd 3 ~;del 3 ~"
                                            << "";
    // An inserted row that is later deleted leaves no entry at all. An updated row that is deleted
    // keeps a single entry, which becomes Delete.
    QTest::newRow("update 15 then delete") << "upd 0 15;del 0 15"
                                           << "0:15:Delete";
    // New rows continue after the highest loaded uid, 2, so they get 3 and 4 and have no id yet.
    QTest::newRow("inserts continue uids") << "ins;ins"
                                           << "3:~:Insert,4:~:Insert";
    // An id of 0, or text that is not a number, is stored as null, while numeric text is kept as
    // the id.
    QTest::newRow("id 0 is null") << "upd 1 0"
                                  << "1:~:Update";
    QTest::newRow("text id is null") << "upd 1 abc"
                                     << "1:~:Update";
    QTest::newRow("numeric text id kept") << "upd 1 16"
                                          << "1:16:Update";
    // Once queued, an Insert or a Delete keeps its action whatever later calls arrive for the same
    // uid.
    QTest::newRow("insert stays insert") << "ins;upd 3 7"
                                         << "3:~:Insert";
    QTest::newRow("deleted stays deleted") << "upd 2 17;del 2 17;upd 2 17"
                                           << "2:17:Delete";
    // A uid with no row adds nothing to the queue.
    QTest::newRow("unknown uid ignored") << "upd 99 5;del 99 5"
                                         << "";
    // Commit marks the entry saved without removing it. Committing uid 42, which is not queued,
    // changes nothing.
    QTest::newRow("commit marks saved") << "upd 0 15;commit 0;commit 42"
                                        << "0:15:Update:saved";
    // Entries keep the order of each row's first change. Repeating an update neither moves nor
    // duplicates the entry.
    QTest::newRow("first change order") << "upd 2 17;upd 0 15;upd 2 17"
                                        << "2:17:Update,0:15:Update";
}

void TestDBData::queueSequences() {
    QFETCH(QString, script);
    QFETCH(QString, queue);
    TDBData d(session(), "request", "query", "x_get", {});
    QVERIFY(d.DataSet());
    const int rowsBefore = d.DataSet()->RecordCount();
    int deletes = 0, inserts = 0;
    // Each step splits into words: w[0] is the verb, w[1] the uid and w[2] the id. A "~" or a
    // missing third word means a null id.
    for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
        const QStringList w = step.split(u' ');
        const QVariant id = w.size() > 2 && w[2] != u"~" ? QVariant(w[2]) : QVariant();
        if (w[0] == u"ins") {
            d.CoreInsertRecord();
            ++inserts;
        } else if (w[0] == u"upd") {
            d.CoreUpdateRecord(w[1].toInt(), id);
        } else if (w[0] == u"del") {
            // Only deletes of rows that are actually present are counted. The final row-count
            // check therefore also shows that deleting an unknown uid removes no row.
            const bool present = d.DataSet()->Locate("uid", w[1].toInt());
            d.CoreDeleteRecord(w[1].toInt(), id);
            deletes += present;
        } else if (w[0] == u"commit") {
            d.CoreCommitAction(w[1].toInt());
        }
    }
    QCOMPARE(DescribeQueue(d), queue);
    QCOMPARE(d.DataSet()->RecordCount(), rowsBefore + inserts - deletes);
}

void TestDBData::missingQueueEntryFails() {
    TDBData d(session(), "request", "query", "x_get", {});
    d.CoreUpdateRecord(0, 15);
    QCOMPARE(d.GetCoreAction(0).id, QVariant(15));
    try {
        // Index 1 is one past the single queued entry, so the lookup must throw with a message
        // naming that index.
        d.GetCoreAction(1);
        QFAIL("no failure");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.Message(), "Указанный элемент [1] в списке действий не найден");
    }
    // A negative index fails in the same way.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, d.GetCoreAction(-1));
}

void TestDBData::reQueryKeepsCurrentUid() {
    TDBData d(session(), "request", "query", "x_get", {});
    // The pointer is kept to prove that the re-query reloads this same dataset object rather than
    // replacing it.
    TClientDataSet* before = d.DataSet();
    d.CoreInsertRecord();
    d.CoreUpdateRecord(1, 16);
    // With the cursor on uid 1, the re-query must come back to uid 1, which now holds id 21 from
    // the new answer. A successful re-query also drops both queued entries.
    d.DataSet()->Locate("uid", 1);
    FServer->setHandler([](const QByteArray&) {
        return Answer({{20, "x"}, {21, "y"}, {22, "z"}, {23, "w"}});
    });
    QVERIFY(d.DataSetReQuery());
    QCOMPARE(FServer->requests().at(0), FServer->requests().at(1)); // the same document again
    QCOMPARE(d.DataSet(), before);                                  // reloaded in place
    QCOMPARE(d.CoreActionCount(), 0);
    QCOMPARE(d.DataSet()->RecordCount(), 4);
    QCOMPARE(d.DataSet()->FieldByName("uid")->AsInteger(), 1);
    QCOMPARE(d.DataSet()->FieldByName("id")->AsInteger(), 21);
    // The four new rows take uid 0 to 3, so the next uid is 4.
    QCOMPARE(d.GetNextUid(), 4);
}

void TestDBData::failedReQueryKeepsRowsAndQueue_data() {
    QTest::addColumn<QByteArray>("answer"); // empty: the gateway is gone
    QTest::addColumn<bool>("refused");
    // An error in the answer, with or without rows, counts as a refusal, so ReQueryRefused and
    // IsError are both true.
    QTest::newRow("answer with an error")
        << QByteArray(R"({"error":[{"mes_type":"Ошибка","message":"База данных недоступна"}]})") << true;
    QTest::newRow("error beside rows") << Answer({{20, "x"}}, R"([{"message":"нет"}])") << true;
    // With no server at all the transport fails. That is not a refusal, so neither flag is set.
    QTest::newRow("no answer") << QByteArray() << false;
}

void TestDBData::failedReQueryKeepsRowsAndQueue() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, refused);
    TDBData d(session(), "request", "query", "x_get", {});
    d.CoreUpdateRecord(1, 16);
    d.DataSet()->Locate("uid", 1);
    // Destroying the server makes the connection fail.
    if (answer.isEmpty())
        FServer.reset();
    else
        FServer->setHandler([answer](const QByteArray&) { return answer; });
    QVERIFY(!d.DataSetReQuery());
    QCOMPARE(d.ReQueryRefused(), refused);
    QCOMPARE(d.IsError(), refused);
    // In every case the old three rows, the cursor on uid 1 (id 16) and the queued update all
    // survive.
    QCOMPARE(d.DataSet()->RecordCount(), 3);
    QCOMPARE(d.DataSet()->FieldByName("id")->AsInteger(), 16);
    QCOMPARE(DescribeQueue(d), QStringLiteral("1:16:Update"));
}

void TestDBData::failedDecodeThrowsFromConstructor() {
    // An integer column holding "x" cannot be decoded, so the constructor throws instead of
    // handing back a half-built object.
    FServer->setHandler([](const QByteArray&) {
        return QByteArray(
            R"({"field_names":["id"],"field_type":["ftInteger"],"field_size":["0"],"data":[["x"]]})");
    });
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDBData(session(), "request", "query", "x_get", {}));

    FServer->setHandler([](const QByteArray&) { return Answer(ThreeRows); });
    TDBData d(session(), "request", "query", "x_get", {});
    FServer->setHandler([](const QByteArray&) {
        return QByteArray(
            R"({"field_names":["id"],"field_type":["ftInteger"],"field_size":["0"],"data":[["x"]]})");
    });
    // A decode failure during a re-query throws and leaves no dataset at all.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, d.DataSetReQuery());
    QVERIFY(d.DataSet() == nullptr); // no half-loaded rows left behind

    // An answer that is not JSON gives no dataset, but it is not reported as a gateway error
    // either.
    FServer->setHandler([](const QByteArray&) { return QByteArray("<html>proxy error</html>"); });
    TDBData page(session(), "request", "query", "x_get", {});
    QVERIFY(page.DataSet() == nullptr);
    QVERIFY(!page.IsError());
}

void TestDBData::copiesDataSet() {
    TDBData d(session(), "request", "query", "x_get", {});
    d.DataSet()->Locate("uid", 2);
    // Copying must not move the source cursor away from uid 2, and the copy is independent:
    // editing its first row leaves the source name "a".
    const auto copy = d.CreateDatasetBySelf();
    QVERIFY(copy);
    QCOMPARE(copy->RecordCount(), 3);
    QCOMPARE(copy->FieldNames(), d.DataSet()->FieldNames());
    QCOMPARE(d.DataSet()->CurrentRow(), 2);
    copy->First();
    copy->Edit();
    copy->FieldByName("name")->SetAsString("changed");
    copy->Post();
    QCOMPARE(d.DataSet()->CellText(0, 1), "a");

    // A result with no rows still copies all four fields, uid and check included.
    FServer->setHandler([](const QByteArray&) { return Answer({}); });
    TDBData empty(session(), "request", "query", "x_get", {});
    const auto emptyCopy = empty.CreateDatasetBySelf();
    QVERIFY(emptyCopy);
    QCOMPARE(emptyCopy->RecordCount(), 0);
    QCOMPARE(emptyCopy->FieldCount(), 4);
}

void TestDBData::entryByEntryStopsAtFirstFailure() {
    TDBData d(session(), "request", "query", "x_get", {});
    d.CoreUpdateRecord(0, 15); // saved
    d.CoreInsertRecord();      // uid 3: fails
    d.CoreDeleteRecord(2, 17); // left for the next attempt
    QStringList calls;
    TQueueEntrySaver saver;
    // key is the entry's id as text, with a null id passed as ~NULL. row is positioned on the
    // entry's uid, as the uid= part of each call shows.
    saver.save = [&](const TCoreAction& a, const QString& key, TClientDataSet& row) {
        calls << QStringLiteral("save %1 %2 uid=%3")
                     .arg(key)
                     .arg(a.uid)
                     .arg(row.FieldByName("uid")->AsInteger());
        // The first member is success, true here only for updates, so the insert at uid 3 fails.
        return TSaveOutcome{a.oper == catUpdate, 15, false};
    };
    saver.remove = [&](const TCoreAction& a) {
        calls << "del " + a.id.toString();
        return TSaveOutcome{true, {}, false};
    };
    // The walk stops at the failed insert. The delete is never attempted, one warning is shown,
    // only the update is marked saved, and no entry leaves the queue.
    const TQueueSaveResult r = SaveQueueByEntries(d, saver);
    QVERIFY(!r.ok);
    QCOMPARE(calls, QStringList({"save 15 0 uid=0", "save ~NULL 3 uid=3"}));
    QCOMPARE(FRecorder->messages, QStringList{"Внимание!: Запись не добавлена!"});
    QCOMPARE(DescribeQueue(d), "0:15:Update:saved,3:~:Insert,2:17:Delete");

    // Next attempt: the saved entry is skipped, the walk completes, the queue empties and the
    // call re-queries.
    calls.clear();
    saver.save = [&](const TCoreAction& a, const QString& key, TClientDataSet&) {
        calls << QStringLiteral("save %1 %2").arg(key).arg(a.uid);
        return TSaveOutcome{true, 99, false};
    };
    const int requestsBefore = FServer->requests().size();
    // The saved update is skipped, so only the insert and the delete are sent. With everything
    // done the queue is cleared and one more request re-queries the data.
    const TQueueSaveResult again = SaveQueueByEntries(d, saver);
    QVERIFY(again.ok);
    // lastId is 99 from the insert's save; the delete's empty id does not overwrite it.
    QCOMPARE(again.lastId, QVariant(99));
    QCOMPARE(calls, QStringList({"save ~NULL 3", "del 17"}));
    QCOMPARE(d.CoreActionCount(), 0);
    QCOMPARE(FServer->requests().size(), requestsBefore + 1);
}

void TestDBData::batchJoinsRowsAndStopsOnMissingRow() {
    TDBData d(session(), "request", "query", "x_get", {});
    // The two new rows get uids 3 and 4. Their ids come from the row count at that moment, 4 and
    // 5.
    for (const QString& name : {QStringLiteral("x y"), QStringLiteral("z")}) {
        d.CoreInsertRecord();
        d.DataSet()->Edit();
        d.DataSet()->FieldByName("id")->SetAsInteger(d.DataSet()->RecordCount());
        d.DataSet()->FieldByName("name")->SetAsString(name);
        d.DataSet()->Post();
    }
    // These calls queue deletes for ids 15 and 16 and remove those rows from the dataset.
    d.CoreDeleteRecord(0, 15);
    d.CoreDeleteRecord(1, 16);
    QString sentDeletes, sentInserts;
    TQueueBatchSaver saver;
    // fieldNames picks which columns, and in what order, make up each row of the insert batch.
    saver.fieldNames = {"id", "name"};
    saver.sendDeletes = [&](const QString& ids) {
        sentDeletes = ids;
        return true;
    };
    saver.sendInserts = [&](const QString& rows) {
        sentInserts = rows;
        return false;
    };
    // Delete ids are joined by ~. Insert rows join their fields by ~ and separate rows by |. Here
    // the insert send reports failure, so the whole save fails.
    QVERIFY(!SaveQueueAsBatch(d, saver));
    QCOMPARE(sentDeletes, "15~16");
    QCOMPARE(sentInserts, "4~x y|5~z");
    // The inserts stay queued; the deletes that went through are not sent twice.
    QCOMPARE(DescribeQueue(d), "3:~:Insert,4:~:Insert,0:15:Delete:saved,1:16:Delete:saved");
    sentDeletes.clear();
    saver.sendInserts = [&](const QString& rows) {
        sentInserts = rows;
        return true;
    };
    // Only the inserts are sent again, because the saved deletes are skipped, and full success
    // empties the queue.
    QVERIFY(SaveQueueAsBatch(d, saver));
    QVERIFY(sentDeletes.isEmpty());
    QCOMPARE(d.CoreActionCount(), 0);

    // A queued row that has gone from the dataset stops the batch with its message.
    d.CoreInsertRecord();
    const int uid = d.DataSet()->FieldByName("uid")->AsInteger();
    // Deleting the row from the dataset directly bypasses the queue, so its Insert entry stays
    // behind with a uid that no row has.
    d.DataSet()->Delete();
    QCOMPARE(d.GetCoreAction(0).uid, uid);
    // The batch cannot find that entry's row, so it fails and shows its error through the handler.
    QVERIFY(!SaveQueueAsBatch(d, saver));
    QCOMPARE(FRecorder->messages.last(),
             "Ошибка: При формировании параметров не обнаружена запись по указанному идентификатору!");

    // Separators inside a value would shift the server's columns: refused.
    d.CoreClearActions();
    // The fresh queue holds one insert whose name contains the ~ field separator.
    d.CoreInsertRecord();
    d.DataSet()->Edit();
    d.DataSet()->FieldByName("name")->SetAsString("a~b");
    d.DataSet()->Post();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, BuildQueueBatch(d, {"name"}));
}

QTEST_GUILESS_MAIN(TestDBData)
#include "tst_dbdata.moc"
