// The storage document card against a stand-in gateway: operations refused in the middle of a
// save stay queued and a retry sends only them, deleting an entry takes every operation of it and
// its number stays taken, the balance guard, a number collision drawn anew once, the history
// panes, the type's control descriptions and that every focusable control has a name.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDocsStoragesAdd.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Message handler installed in init through ScopedMessageHandler: it logs each message as
// "caption: message" and answers by flags, so tests can read what the card said and steer its
// questions.
class TRecorder : public TMessageHandler {
public:
    // A plain mfOk message gets mrOk; any other request gets mrNo when answerNo is set and mrYes
    // otherwise. For example, the delete confirmation in the entry-deletion test is declined by
    // setting answerNo first.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : (answerNo ? mrNo : mrYes);
    }
    // Tests check the last entry, or filter all entries, to see which message the card raised and
    // in what order.
    QStringList messages;
    // Left false by default, so questions are answered yes unless a test turns this on.
    bool answerNo = false;
};

// Gives the type name the gateway answer declares for a column, decided by name alone. The checks
// run in order: the float list first, then an "_id" suffix or the integer list, then a "date_"
// prefix or "_date" suffix, and anything else is a string. For example, "doc_storage_id" gives
// ftInteger, "date_update" gives ftDate, and "r_errtext" gives ftString.
QString TypeOf(const QString& field) {
    static const QStringList numbers = {QStringLiteral("quantity_pcs"), QStringLiteral("volume_m3"),
                                        QStringLiteral("length_value")};
    static const QStringList integers = {
        QStringLiteral("rank"),           QStringLiteral("operation_visible"),
        QStringLiteral("transport_type"), QStringLiteral("acceptance_status"),
        QStringLiteral("is_accepted"),    QStringLiteral("r_rows")};
    if (numbers.contains(field))
        return QStringLiteral("ftFloat");
    if (field.endsWith(QLatin1String("_id")) || integers.contains(field))
        return QStringLiteral("ftInteger");
    if (field.startsWith(QLatin1String("date_")) || field.endsWith(QLatin1String("_date")) ||
        field == QLatin1String("date_balance"))
        return QStringLiteral("ftDate");
    return QStringLiteral("ftString");
}

// Builds a gateway answer whose types list lines up with fields one for one. Every row must hold
// its values in the same order as fields.
QByteArray Rows(const QStringList& fields, const QList<QStringList>& rows) {
    QStringList types;
    for (const QString& f : fields)
        types << TypeOf(f);
    return GatewayAnswer(fields, types, rows);
}

// One-row result in the shape the card reads after a write: code, text, a row count of 1, and the
// id. The server below sends "0" as the code for success.
QByteArray ResultAnswer(const QString& code, const QString& text, const QString& id) {
    return Rows({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                 QStringLiteral("r_id")},
                {{code, text, QStringLiteral("1"), id}});
}

// Column order of operation rows. Op must return its values in exactly this order, or values land
// in the wrong columns.
const QStringList kOpFields = {QStringLiteral("operation_storage_id"),
                               QStringLiteral("doc_storage_id"),
                               QStringLiteral("storage_id"),
                               QStringLiteral("storage_name"),
                               QStringLiteral("date_storage"),
                               QStringLiteral("date_operation"),
                               QStringLiteral("nomenclature_id"),
                               QStringLiteral("nomenclature_name"),
                               QStringLiteral("nomenclature_src_id"),
                               QStringLiteral("nomenclature_src_name"),
                               QStringLiteral("quantity_pcs"),
                               QStringLiteral("volume_m3"),
                               QStringLiteral("number_tag"),
                               QStringLiteral("operation_visible"),
                               QStringLiteral("transport_type"),
                               QStringLiteral("consolidation_operation_id"),
                               QStringLiteral("rank"),
                               QStringLiteral("acceptance_status"),
                               QStringLiteral("wood_class_name"),
                               QStringLiteral("length_value"),
                               QStringLiteral("diam_name"),
                               QStringLiteral("sort_name")};

// Builds one operation row for document 55 on storage 3. The nomenclature is used for both target
// and source, and each name is that id with an "N" in front. cons fills
// consolidation_operation_id, which groups operations into one entry. Rows with visible "0" are
// left out of the act's current operations, as historyPanes checks. For example,
// Op("901","1","-4","-3.5","5","2","0") is a hidden outgoing part of entry 5 at rank 2.
QStringList Op(const QString& id, const QString& nomenclature, const QString& qty, const QString& vol,
               const QString& cons, const QString& rank, const QString& visible = QStringLiteral("1")) {
    return {id,
            QStringLiteral("55"),
            QStringLiteral("3"),
            QStringLiteral("Нижний склад"),
            QStringLiteral("2026-12-10"),
            QStringLiteral("2026-12-10"),
            nomenclature,
            QStringLiteral("N") + nomenclature,
            nomenclature,
            QStringLiteral("N") + nomenclature,
            qty,
            vol,
            QString(),
            visible,
            QString(),
            cons,
            rank,
            QStringLiteral("0"),
            QString(),
            QString(),
            QString(),
            QString()};
}

} // namespace

class TestDocsStoragesCard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void operationsRefusedMidSaveStayQueuedAndRetrySendsTheRest();
    void deletingAnEntryTakesAllItsOperationsAndKeepsItsNumber();
    void balanceGuard_data();
    void balanceGuard();
    void numberCollisionIsDrawnAnewOnce();
    void historyPanes();
    void controlDescriptionsOfTheType();
    void noNamelessFocusableControl();

private:
    // Opens document 55 from the first row of FList.
    std::unique_ptr<TfrmDocsStoragesAdd> OpenExisting();
    // Opens an empty card with the given type id and storage 3 already chosen.
    std::unique_ptr<TfrmDocsStoragesAdd> OpenNew(const QString& type);
    // Returns the recorded calls of one function. When from is a size taken earlier, only calls
    // made after that point are counted.
    QList<TGatewayCall> CallsOf(const QString& func, qsizetype from = 0) const;

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TDBData> FList;
    // Every request the server received, in order and with the function name as sent.
    QList<TGatewayCall> FCalls;
    // Rows served for operations_storages_get; each is built by Op in kOpFields order.
    QList<QStringList> FOps;
    // Rows for operations_history_get: date, user and a log text that may or may not be JSON.
    QList<QStringList> FHistory;
    // Balance date as yyyy-MM-dd. When empty, the balance check never returns a row.
    QString FBalance;
    // Returned as date_update of the card. When empty, the document counts as never corrected and
    // its history page is disabled.
    QString FDateUpdate;
    // How many of the next operations_storages_set calls are refused. Each refusal uses one up.
    int FSetFailures = 0;
    // How many of the next docs_storages_set calls are answered with a number collision. Each one
    // uses one up.
    int FNumberCollisions = 0;
};

// Runs before each test function and rebuilds all state, so no test sees calls, rows or answers
// left by another.
void TestDocsStoragesCard::init() {
    // Clears the environment proxy setting before any request is sent to the local server.
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    // Installed before the server and resource exist, so every message raised from here on goes to
    // the recorder.
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FOps.clear();
    FHistory.clear();
    FBalance.clear();
    // Non-empty by default, so opened documents count as corrected and get a history page.
    FDateUpdate = QStringLiteral("2026-12-11");
    FSetFailures = 0;
    FNumberCollisions = 0;
    // The server parses each request body, records it, and answers by function name. Functions it
    // does not know get an empty one-column answer.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        // The "silva." prefix is dropped only for matching here; FCalls keeps the name as sent.
        // For example, "silva.doc_types" is matched as "doc_types".
        const QString f = c.func.startsWith(QLatin1String("silva.")) ? c.func.mid(6) : c.func;
        // Three document types, ids 5, 11 and 12, with codes 005, 011 and 012. The XML in
        // controlDescriptionsOfTheType refers to these codes.
        if (f == QLatin1String("doc_types"))
            return Rows({QStringLiteral("doc_storage_type_id"), QStringLiteral("short_name"),
                         QStringLiteral("code_doc_storage")},
                        {{QStringLiteral("5"), QStringLiteral("Перемещение"), QStringLiteral("005")},
                         {QStringLiteral("11"), QStringLiteral("Переработка"), QStringLiteral("011")},
                         {QStringLiteral("12"), QStringLiteral("Раскряжёвка"), QStringLiteral("012")}});
        if (f == QLatin1String("docs_list"))
            return Rows(
                {QStringLiteral("doc_storage_id"), QStringLiteral("number_doc"), QStringLiteral("spec_cnt")},
                {{QStringLiteral("55"), QStringLiteral("АПР-55"), QStringLiteral("0")}});
        // Document 55 of type 11 on storage 3, marked accepted, with date_update taken from
        // FDateUpdate at the time of the call.
        if (f == QLatin1String("doc_storage_card_get"))
            return Rows({QStringLiteral("doc_storage_id"), QStringLiteral("number_doc"),
                         QStringLiteral("doc_storage_type_id"), QStringLiteral("code_doc_storage"),
                         QStringLiteral("storage_leave_id"), QStringLiteral("date_doc"),
                         QStringLiteral("employee_id"), QStringLiteral("is_accepted"),
                         QStringLiteral("date_update")},
                        {{QStringLiteral("55"), QStringLiteral("АПР-55"), QStringLiteral("11"),
                          QStringLiteral("011"), QStringLiteral("3"), QStringLiteral("2026-12-10"),
                          QStringLiteral("3"), QStringLiteral("1"), FDateUpdate}});
        if (f == QLatin1String("cmb_storages_get"))
            return Rows(
                {QStringLiteral("storage_id"), QStringLiteral("full_name"),
                 QStringLiteral("organization_name")},
                {{QStringLiteral("3"), QStringLiteral("Нижний склад"), QStringLiteral("Борковский")}});
        if (f == QLatin1String("cmb_employees_get"))
            return Rows({QStringLiteral("employee_id"), QStringLiteral("short_name")},
                        {{QStringLiteral("3"), QStringLiteral("Петров П.П.")}});
        if (f == QLatin1String("basis_making_changes_get"))
            return Rows({QStringLiteral("basis_making_change_id"), QStringLiteral("short_name")},
                        {{QStringLiteral("2"), QStringLiteral("Ошибка учёта")}});
        // A third parameter of "-1" gets no rows; any other value gets the current FOps.
        if (f == QLatin1String("operations_storages_get"))
            return Rows(kOpFields, c.params.value(2) == QLatin1String("-1") ? QList<QStringList>{} : FOps);
        if (f == QLatin1String("operations_history_get"))
            return Rows(
                {QStringLiteral("date_change"), QStringLiteral("user_name"), QStringLiteral("log_data")},
                FHistory);
        // As the server: a row only when the balance covers the date asked about.
        if (f == QLatin1String("check_balance_date_storages_get"))
            return Rows({QStringLiteral("storage_id"), QStringLiteral("date_balance")},
                        FBalance.isEmpty() || FBalance < c.params.value(2)
                            ? QList<QStringList>{}
                            : QList<QStringList>{{QStringLiteral("3"), FBalance}});
        // Collisions are answered first while any remain. A successful save answers with id 77
        // when the first parameter is "~NULL", and otherwise echoes that id back.
        if (f == QLatin1String("docs_storages_set")) {
            if (FNumberCollisions > 0) {
                --FNumberCollisions;
                return ResultAnswer(QStringLiteral("23505"), QStringLiteral("Документ с номером уже есть"),
                                    QString());
            }
            return ResultAnswer(QStringLiteral("0"), QString(),
                                c.params.value(0) == QLatin1String("~NULL") ? QStringLiteral("77")
                                                                            : c.params.value(0));
        }
        // Refused with a non-zero code while FSetFailures lasts. After that the insertions are
        // accepted for document 55.
        if (f == QLatin1String("operations_storages_set")) {
            if (FSetFailures > 0) {
                --FSetFailures;
                return ResultAnswer(QStringLiteral("P0001"), QStringLiteral("Склад заблокирован"), QString());
            }
            return ResultAnswer(QStringLiteral("0"), QString(), QStringLiteral("55"));
        }
        // Deletions are always accepted.
        if (f == QLatin1String("operations_storages_del"))
            return ResultAnswer(QStringLiteral("0"), QString(), QStringLiteral("55"));
        // Matched by the start of the query text, because this request is a select statement
        // rather than a function name.
        if (f.startsWith(QLatin1String("select * from v_nomenclature_info")))
            return Rows({QStringLiteral("wood_class_name"), QStringLiteral("wood_diam_name")},
                        {{QStringLiteral("Пиловочник"), QStringLiteral("24")}});
        return Rows({QStringLiteral("id")}, {});
    });
    // The resource keeps its files in the temporary directory, so nothing outlives the test.
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    // Requests go to the local server, each carrying the token "TOKEN" that the deletion call is
    // later checked for.
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SessionInfo.UserLevel = 3;
    FResource->SessionInfo.UserOrgId = 4;
    // Registers the document-types list and sets it to a doc_types query, so the card's types are
    // the three the server returns.
    FResource->CheckCommonDbData({QStringLiteral("dbDocStorageTypes")});
    FResource->CommonDbData()->SetList(
        QStringLiteral("dbDocStorageTypes"),
        std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("query"),
                                  QStringLiteral("doc_types"), QStringList{}));
    // One-row list holding document 55. OpenExisting opens its first row.
    FList = std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"),
                                      QStringLiteral("query"), QStringLiteral("docs_list"), QStringList{});
}

// Releases objects in reverse order of creation. The list and resource go before the server they
// send to, and the scope goes before the recorder whose pointer it holds.
void TestDocsStoragesCard::cleanup() {
    FList.reset();
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// InitCard gets 1 here and 0 in OpenNew, with FList placed on its first row. The result is set to
// Rejected so a test can see a successful Save turn it into Accepted.
std::unique_ptr<TfrmDocsStoragesAdd> TestDocsStoragesCard::OpenExisting() {
    auto card = std::make_unique<TfrmDocsStoragesAdd>(TFormArgs{});
    FList->DataSet()->First();
    card->InitCard(1, FList.get());
    card->setResult(QDialog::Rejected);
    return card;
}

// Storage 3 matches the only storage the server lists and the row its balance check returns.
std::unique_ptr<TfrmDocsStoragesAdd> TestDocsStoragesCard::OpenNew(const QString& type) {
    auto card = std::make_unique<TfrmDocsStoragesAdd>(TFormArgs{});
    card->InitCard(0, FList.get());
    card->setResult(QDialog::Rejected);
    // Setting the type after InitCard lets the type's settings apply to the new card.
    card->cxDocStorageTypes->setEditValue(type.toInt());
    card->cxStoragesLeave->setEditValue(3);
    return card;
}

QList<TGatewayCall> TestDocsStoragesCard::CallsOf(const QString& func, qsizetype from) const {
    QList<TGatewayCall> out;
    for (qsizetype i = from; i < FCalls.size(); ++i)
        if (FCalls[i].func == func)
            out << FCalls[i];
    return out;
}

void TestDocsStoragesCard::operationsRefusedMidSaveStayQueuedAndRetrySendsTheRest() {
    // An entry of two operations is deleted and a conversion added; the insertions are refused once.
    FOps = {Op(QStringLiteral("901"), QStringLiteral("1"), QStringLiteral("-4"), QStringLiteral("-3.5"),
               QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("0")),
            Op(QStringLiteral("902"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3.5"),
               QStringLiteral("5"), QStringLiteral("2"))};
    // Only the first operations_storages_set call is refused, so the retry goes through.
    FSetFailures = 1;
    auto card = OpenExisting();
    QVERIFY(!card->actEditSpec->isVisible());
    // The basis of the change, its number and its date are filled before each save of an existing
    // document in this file.
    card->cxBasisMaking->setEditValue(2);
    card->eBasisMakingNumber->setEditValue(QStringLiteral("бн"));
    card->deBasisMakingDate->setEditValue(QDate(2026, 12, 11).startOfDay());
    // The first row belongs to entry 5, so both 901 and 902 go with it.
    card->SpecData()->DataSet()->First();
    QVERIFY(card->DeleteCurrentEntry());
    // A fixed draw makes the new entry's consolidation id 8, which the sent records are checked
    // against.
    card->RandomConsolidation = [] { return 8; };
    TSpecConversion c;
    c.nomenclatureId = 5;
    c.nomenclatureName = QStringLiteral("Дрова");
    c.quantity = 10;
    c.volume = 7.5;
    // The second source has zero quantity and volume and sends no operation.
    c.sources = {{1, QStringLiteral("Сосна"), 12, 9.0}, {2, QStringLiteral("Ель"), 0, 0.0}};
    QVERIFY(card->AddEntry({}, c));
    // Four waiting operations: two deletions (901, 902), the target of 10, and one outgoing
    // operation for the first source.
    QCOMPARE(card->UnsentOperations(), 4);

    // The header is saved and the deletions are sent, but the insertions are refused. Save fails,
    // and the dialog stays Rejected.
    QVERIFY(!card->Save());
    QCOMPARE(card->result(), int(QDialog::Rejected));
    QCOMPARE(CallsOf(QStringLiteral("docs_storages_set")).size(), 1);
    // Both deleted ids go in one call, joined by "~", followed by the token.
    QCOMPARE(CallsOf(QStringLiteral("operations_storages_del")).value(0).params,
             (QStringList{QStringLiteral("901~902"), QStringLiteral("TOKEN")}));
    QVERIFY(FRecorder->messages.filter(QStringLiteral("Запись не добавлена!")).size() == 1);
    // After the refusal the last message still reports that the document's header was saved.
    QVERIFY(FRecorder->messages.last().contains(QStringLiteral("Сведения о документе сохранены")));
    // The deletions went out; the two insertions wait.
    QCOMPARE(card->UnsentOperations(), 2);

    // Calls are counted from here, so the retry is judged on its own requests.
    const qsizetype before = FCalls.size();
    // The retry sends neither the header nor the deletions again, only the two waiting insertions
    // in one call.
    QVERIFY(card->Save());
    QCOMPARE(card->result(), int(QDialog::Accepted));
    QVERIFY(CallsOf(QStringLiteral("docs_storages_set"), before).isEmpty());
    QVERIFY(CallsOf(QStringLiteral("operations_storages_del"), before).isEmpty());
    const QList<TGatewayCall> sets = CallsOf(QStringLiteral("operations_storages_set"), before);
    QCOMPARE(sets.size(), 1);
    // The second parameter holds the records separated by "|", with the fields of each separated
    // by "~".
    const QStringList records = sets[0].params.value(1).split(u'|');
    QCOMPARE(records.size(), 2);
    // Fields 3 to 9 of the target record: nomenclature 5, entry 8, quantity 10, volume 7.5, an
    // empty field, 1, and an empty field.
    QCOMPARE(records[0].split(u'~').mid(3, 7),
             (QStringList{QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("10"),
                          QStringLiteral("7.5"), QString(), QStringLiteral("1"), QString()}));
    QCOMPARE(records[1].split(u'~').value(0), QStringLiteral("3"));
    QCOMPARE(records[1].split(u'~').value(1), QStringLiteral("55"));
    // The outgoing record for source 1 in entry 8 carries the source's 12 and 9.0 with their signs
    // flipped, giving -12 and -9.
    QCOMPARE(records[1].split(u'~').mid(3, 4), (QStringList{QStringLiteral("1"), QStringLiteral("8"),
                                                            QStringLiteral("-12"), QStringLiteral("-9")}));
    QCOMPARE(card->UnsentOperations(), 0);
}

void TestDocsStoragesCard::deletingAnEntryTakesAllItsOperationsAndKeepsItsNumber() {
    // Entry 5 holds 901 and 903 at rank 3; entry 6 holds 902 at rank 4.
    FOps = {Op(QStringLiteral("901"), QStringLiteral("1"), QStringLiteral("-4"), QStringLiteral("-3.5"),
               QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("0")),
            Op(QStringLiteral("902"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3.5"),
               QStringLiteral("6"), QStringLiteral("4")),
            Op(QStringLiteral("903"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3.5"),
               QStringLiteral("5"), QStringLiteral("3"))};
    auto card = OpenExisting();
    // Equals the highest rank among the rows: of 3, 4 and 3, that is 4.
    QCOMPARE(card->Rank(), 4);
    // The last row is 903, which is in entry 5.
    card->SpecData()->DataSet()->Last();
    // Declining the confirmation leaves all three rows in place.
    FRecorder->answerNo = true;
    QVERIFY(!card->DeleteCurrentEntry());
    QCOMPARE(card->SpecData()->DataSet()->RecordCount(), 3);
    FRecorder->answerNo = false;
    // Confirming removes both rows of entry 5, even though only 903 was current, leaving 902.
    QVERIFY(card->DeleteCurrentEntry());
    QCOMPARE(card->SpecData()->DataSet()->RecordCount(), 1);
    QStringList ids;
    // The removed rows stay as pending delete actions until a save sends them.
    for (const auto& [name, action] : card->SpecData()->CoreActionList())
        if (action.oper == catDelete)
            ids << action.id.toString();
    QCOMPARE(ids, (QStringList{QStringLiteral("901"), QStringLiteral("903")}));
    // Entry 5 is gone from the rows but not yet from the server: a new entry does not take it.
    QList<int> offers{5, 6, 9};
    card->RandomConsolidation = [&offers] { return offers.takeFirst(); };
    TSpecConversion c;
    c.nomenclatureId = 5;
    c.quantity = 1;
    c.volume = 1.0;
    QVERIFY(card->AddEntry({}, c));
    const TClientDataSet& ds = *card->SpecData()->DataSet();
    QCOMPARE(ds.CellValue(ds.RecordCount() - 1,
                          ds.FieldByName(QStringLiteral("consolidation_operation_id"))->Index())
                 .toInt(),
             9);
    // The new entry ranks one above the highest rank left, 4, giving 5.
    QCOMPARE(ds.CellValue(ds.RecordCount() - 1, ds.FieldByName(QStringLiteral("rank"))->Index()).toInt(), 5);
}

void TestDocsStoragesCard::balanceGuard_data() {
    // Whether the card is a new document or document 55.
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<int>("balanceDaysFromDoc"); // the balance date against the document's date
    // The expected result of Save, which also decides whether the header is sent.
    QTest::addColumn<bool>("saves");
    // A new document saves with a balance on its own date but not with one a day later. An
    // existing document is refused with a balance on its date and saves only when the balance is
    // earlier.
    QTest::newRow("new, balance on its date") << true << 0 << true;
    QTest::newRow("new, balance after it") << true << 1 << false;
    QTest::newRow("existing, balance on its date") << false << 0 << false;
    QTest::newRow("existing, balance before it") << false << -1 << true;
}

void TestDocsStoragesCard::balanceGuard() {
    QFETCH(bool, isNew);
    QFETCH(int, balanceDaysFromDoc);
    QFETCH(bool, saves);
    FOps = {Op(QStringLiteral("901"), QStringLiteral("1"), QStringLiteral("-4"), QStringLiteral("-3.5"),
               QStringLiteral("5"), QStringLiteral("2"))};
    // Type 11 for a new card, matching the type of document 55.
    auto card = isNew ? OpenNew(QStringLiteral("11")) : OpenExisting();
    if (isNew) {
        TSpecConversion c;
        c.nomenclatureId = 5;
        c.quantity = 1;
        c.volume = 1.0;
        // A new document gets one entry before saving.
        QVERIFY(card->AddEntry({}, c));
    } else {
        card->cxBasisMaking->setEditValue(2);
        card->eBasisMakingNumber->setEditValue(QStringLiteral("бн"));
        card->deBasisMakingDate->setEditValue(QDate(2026, 12, 11).startOfDay());
    }
    // The balance is placed relative to whatever date the card holds, so the cases do not depend
    // on the card's default date.
    const QDate doc = card->cxDateDoc->editValue().toDate();
    // yyyy-MM-dd strings compare in date order, which the server's string comparison with the
    // asked date relies on.
    FBalance = doc.addDays(balanceDaysFromDoc).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(card->Save(), saves);
    // A refused save sends no header at all.
    QCOMPARE(CallsOf(QStringLiteral("docs_storages_set")).size(), saves ? 1 : 0);
    // The message shows the balance date as dd.MM.yyyy, worked out from the same offset.
    if (!saves)
        QCOMPARE(FRecorder->messages.last(),
                 QStringLiteral("Информация: Операция не может быть сохранена. \r\n") +
                     doc.addDays(balanceDaysFromDoc).toString(QStringLiteral("dd.MM.yyyy")) +
                     QStringLiteral(" по складу проведен баланс. "));
}

void TestDocsStoragesCard::numberCollisionIsDrawnAnewOnce() {
    // Only the first header save is refused as a collision.
    FNumberCollisions = 1;
    auto card = OpenNew(QStringLiteral("11"));
    // The pair is set before the storage is cleared and chosen again. The test expects the first
    // number sent to end in "-423".
    card->RandomNumberPair = [] { return 42; };
    card->cxStoragesLeave->setEditValue(QVariant());
    card->cxStoragesLeave->setEditValue(3);
    TSpecConversion c;
    c.nomenclatureId = 5;
    c.quantity = 1;
    c.volume = 1.0;
    QVERIFY(card->AddEntry({}, c));
    // A different pair for the redraw makes the second number tell apart; it must end in "-173".
    card->RandomNumberPair = [] { return 17; };
    QVERIFY(card->Save());
    const QList<TGatewayCall> sets = CallsOf(QStringLiteral("docs_storages_set"));
    QCOMPARE(sets.size(), 2);
    // The third parameter names the fields and the fourth holds their values, both joined by "~".
    // The number is the value at number_doc's position.
    const auto number = [](const TGatewayCall& call) {
        const QStringList fields = call.params.value(2).split(u'~');
        return call.params.value(3).split(u'~').value(fields.indexOf(QStringLiteral("number_doc")));
    };
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}-423$")).match(number(sets[0])).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}-173$")).match(number(sets[1])).hasMatch());
    // The second attempt sent "~NULL" as the id, so the server assigned 77.
    QCOMPARE(card->DocId(), 77);

    // A second collision is refused as it is: the card does not draw for ever.
    FNumberCollisions = 2;
    auto other = OpenNew(QStringLiteral("12"));
    QVERIFY(other->AddEntry({}, c));
    const qsizetype before = FCalls.size();
    QVERIFY(!other->Save());
    QCOMPARE(CallsOf(QStringLiteral("docs_storages_set"), before).size(), 2);
    // The last message carries the server's collision text.
    QVERIFY(FRecorder->messages.last().contains(QStringLiteral("Документ с номером уже есть")));
}

void TestDocsStoragesCard::historyPanes() {
    // The first history row is valid JSON; the second is not and is used below to check the error
    // path.
    FHistory = {{QStringLiteral("2026-12-11"), QStringLiteral("demo"),
                 QStringLiteral(R"({"is_accepted": "1", "number_machine": "АВ 4512-7", "operation_storages":)"
                                R"( [{"nomenclature_name": "Сосна", "quantity": -18, "volume": -14.4,)"
                                R"( "transport_type": "1", "label_tag": null}]})")},
                {QStringLiteral("2026-12-09"), QStringLiteral("demo"), QStringLiteral("{не JSON")}};
    // 901 is shown with -20 and -16; 902 is hidden.
    FOps = {Op(QStringLiteral("901"), QStringLiteral("1"), QStringLiteral("-20"), QStringLiteral("-16"),
               QStringLiteral("5"), QStringLiteral("2")),
            Op(QStringLiteral("902"), QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("16"),
               QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("0"))};
    auto card = OpenExisting();
    // The history page is enabled because date_update is not empty.
    QVERIFY(card->pcMain->isTabEnabled(card->pcMain->indexOf(card->tsHistory)));
    // The act takes the operations shown and the specification before the correction.
    const TAcceptanceActInput act = card->ActInput();
    // Only the shown operation 901 is counted; hidden 902 is left out.
    QCOMPARE(act.current.size(), 1);
    QCOMPARE(act.current[0].quantity, -20.0);
    // The previous specification comes from the first history row's JSON, giving -14.4.
    QCOMPARE(act.previous.size(), 1);
    QCOMPARE(act.previous[0].volume, -14.4);
    // The head pane lists two fields from the logged JSON.
    QCOMPARE(card->PreviousHead()->RecordCount(), 2);
    QCOMPARE(card->PreviousHead()->CellText(0, 0), QStringLiteral("Госномер транспорта"));
    QCOMPARE(card->PreviousHead()->CellText(1, 1), QStringLiteral("Проведен"));
    QCOMPARE(card->PreviousSpec()->RecordCount(), 1);
    QCOMPARE(card->PreviousSpec()->CellText(0, 3), QStringLiteral("Машина"));
    // The act's previous specification also has one row.
    QCOMPARE(card->ActPreviousSpec().size(), 1);
    // The unparsable row fails, reports an error, and empties the head pane.
    QVERIFY(!card->ShowHistoryRow(1));
    QVERIFY(FRecorder->messages.last().startsWith(QStringLiteral("Ошибка: Ошибка получения истории: ")));
    QCOMPARE(card->PreviousHead()->RecordCount(), 0);

    // A document never corrected has no history page.
    FDateUpdate.clear();
    FHistory.clear();
    auto fresh = OpenExisting();
    QVERIFY(!fresh->pcMain->isTabEnabled(fresh->pcMain->indexOf(fresh->tsHistory)));
}

// Control settings are chosen by document code: 011 for type 11 and 012 for type 12, as the server
// lists them. The test expects each named layout item's settings to reach the widgets checked
// below.
void TestDocsStoragesCard::controlDescriptionsOfTheType() {
    auto card = std::make_unique<TfrmDocsStoragesAdd>(TFormArgs{});
    QVERIFY(card->GetSettingForm(QStringLiteral(
        R"(<sprav id="100211" category="Склады" name="Складской документ" tablename="docs_storages" keyfield="doc_storage_id" listfield="number_doc" namesys="frmDocsStoragesAdd" multiselect="false">)"
        R"(<fields-list><field orderid="1" name="doc_storage_id" datatype="ftInteger" sort="" title="Код" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/></fields-list>)"
        R"(<controls-list><documentTypes>)"
        R"(<documentType doctype="011"><controls><control name="dxLayoutItem25" readonly="true"/><control name="dxLytLblMain" visible="true" readonly="false"/><control name="dxLytStorageDst" visible="false"/></controls></documentType>)"
        R"(<documentType doctype="012"><controls><control name="dxLayoutItem25" readonly="false"/><control name="dxLytLblMain" visible="true" readonly="true"/><control name="dxLytStorageDst" visible="true"/></controls></documentType>)"
        R"(</documentTypes></controls-list></sprav>)")));
    // A new card is opened with no list.
    card->InitCard(0, nullptr);
    // The card is shown so isVisible reflects the type's settings; isVisible is false for widgets
    // under a hidden window.
    card->show();
    card->cxDocStorageTypes->setEditValue(11);
    QVERIFY(card->eNumberDoc->isReadOnly());
    QVERIFY(!card->EditLabel->isReadOnly());
    QVERIFY(!card->cxStoragesPosting->isVisible());
    card->cxDocStorageTypes->setEditValue(12);
    QVERIFY(!card->eNumberDoc->isReadOnly());
    QVERIFY(card->EditLabel->isReadOnly());
    QVERIFY(card->cxStoragesPosting->isVisible());
    // The card is marked unmodified before it is destroyed.
    card->SetDataModify(false);
}

// Collects every control that can take focus, is visible within the card, is enabled, and has no
// accessible name. Internal Qt children, whose object names start with "qt_", are skipped.
void TestDocsStoragesCard::noNamelessFocusableControl() {
    auto card = OpenExisting();
    card->show();
    QStringList nameless;
    for (int page = 0; page < card->pcMain->count(); ++page) {
        // Each page is made current so its widgets count as visible to the card.
        card->pcMain->setCurrentIndex(page);
        // findChildren returns every widget on each pass, so controls outside the pages are
        // checked once per page.
        for (QWidget* w : card->findChildren<QWidget*>()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(card.get()) || !w->isEnabled())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
            if (name.isEmpty() && w->parentWidget() && !w->objectName().startsWith(QLatin1String("qt_")))
                nameless << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() +
                                QStringLiteral(" in ") +
                                QString::fromLatin1(w->parentWidget()->metaObject()->className()) + u' ' +
                                w->parentWidget()->objectName();
        }
    }
    // Removes the repeats that come from checking controls once per page.
    nameless.removeDuplicates();
    // On failure, the message lists each nameless control with its class, name and parent.
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
    card->SetDataModify(false);
}

// Runs every private slot as a test function with a QApplication created first.
QTEST_MAIN(TestDocsStoragesCard)
#include "tst_docsstoragescard.moc"
