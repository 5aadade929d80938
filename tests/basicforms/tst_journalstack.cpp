// The storage journal and the document type actions end to end against the real gateway and
// database of a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.

#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmDocStorageCheckLog.h"
#include "ufmDocStorageTypeActions.h"
#include "ufmStorageOperations.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the storage journal, the document type actions and the check log end to end against a
// stack's gateway and database. initTestCase skips the run when no stack URL is set, init creates
// a fresh TResource with a message recorder, and each test logs in before building its form so the
// form settings are loaded. Expected values come from SQL sent through Raw, so the forms' results
// are checked against the database rather than against fixed numbers. cleanup waits for background
// calls before releasing the resource.
class TRecorder : public TMessageHandler {
public:
    // Records "caption: message" and accepts every confirmation with mrYes, so deletion prompts
    // proceed without a user.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Form arguments that carry only the form name the descriptions are looked up by.
TFormArgs Args(const QString& formName) {
    TFormArgs a;
    a.AFormName = formName;
    return a;
}

} // namespace

class TestJournalStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void journalFindsTheOperationsOfAStorage();
    void typeActionsSavedAndReadBack();
    void checkLogOfTheClerk();

private:
    void Login(const QString& user);
    std::unique_ptr<TDBData> Raw(const QString& statement);

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestJournalStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

void TestJournalStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
}

void TestJournalStack::cleanup() {
    // Waits for calls still running in the background, so none outlives the resource that issued
    // it.
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Sends an arbitrary SQL statement through the gateway's "request"/"sql" call with the current
// session, so tests can compute expected values independently of the forms.
std::unique_ptr<TDBData> TestJournalStack::Raw(const QString& statement) {
    return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                                     statement, QStringList{});
}

void TestJournalStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    // The password is the user name; a token equal to "ErrorResponse" is also treated as a failed
    // login.
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    const bool admin = user == QLatin1String("admin");
    // admin gets level, department and organisation 1, any other user level 3 with department and
    // organisation 4.
    FResource->SessionInfo.UserLevel = admin ? 1 : 3;
    FResource->SessionInfo.UserDepId = admin ? 1 : 4;
    FResource->SessionInfo.UserOrgId = admin ? 1 : 4;
    FResource->LoadFormSettings();
    // Fails here when the settings did not load, before any form is built without them.
    QVERIFY(FResource->HasFormSettings());
}

void TestJournalStack::journalFindsTheOperationsOfAStorage() {
    Login(QStringLiteral("demo"));
    TfmStorageOperations journal(Args(QStringLiteral("frmStorageOperations")));
    journal.show();
    // Every document type of the list, the last half year.
    QVERIFY(journal.cxccbDocTypes->count() > 5);
    QVariantList all;
    for (int i = 0; i < journal.cxccbDocTypes->count(); ++i)
        all << journal.cxccbDocTypes->itemData(i);
    journal.cxccbDocTypes->setEditValue(all);
    const QDate today = QDate::currentDate();
    journal.cxdeBegin->setEditValue(QDate(today.year(), 1, 1).startOfDay());
    journal.cxdeEnd->setEditValue(today.startOfDay());
    // Counts the operations of storage 3 from the start of the year to today and sums their signed
    // volumes, the same range the form's dates describe.
    const auto truth = Raw(QStringLiteral(
        "SELECT count(*) AS n, coalesce(sum(o.sign * o.volume_m3), 0) AS v FROM operations_storages o JOIN "
        "docs_storages ds USING (doc_storage_id) WHERE o.storage_id = 3 AND ds.date_doc >= "
        "date_trunc('year', "
        "current_date) AND ds.date_doc <= current_date"));
    QVERIFY(truth && truth->DataSet() && truth->DataSet()->RecordCount() == 1);
    const int expected = truth->DataSet()->CellValue(0, 0).toInt();
    QVERIFY2(expected > 0, "the demo rows hold operations of storage 3 this year");

    journal.ApplyFilter();
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    const TClientDataSet* rows = journal.DbBase() ? journal.DbBase()->DataSet() : nullptr;
    QVERIFY(rows && rows->Active());
    int found = 0;
    double volume = 0;
    const int storage = rows->FieldDefs().IndexOf(QStringLiteral("storage_id"));
    const int vol = rows->FieldDefs().IndexOf(QStringLiteral("volume_m3"));
    QVERIFY(storage >= 0 && vol >= 0);
    // Totals only the rows of storage 3, so other storages in the answer do not change the
    // comparison.
    for (int r = 0; r < rows->RecordCount(); ++r)
        if (rows->CellValue(r, storage).toInt() == 3) {
            ++found;
            volume += rows->CellValue(r, vol).toDouble();
        }
    QCOMPARE(found, expected);
    // Volumes are compared within 0.0005 to allow for floating point rounding in the sum.
    QVERIFY(qAbs(volume - truth->DataSet()->CellValue(0, 1).toDouble()) < 0.0005);
    // The clerk reads no operation of another enterprise.
    const int org = rows->FieldDefs().IndexOf(QStringLiteral("organization_id"));
    // The check is skipped when the answer has no organization_id column, since org stays
    // negative.
    for (int r = 0; org >= 0 && r < rows->RecordCount(); ++r)
        QCOMPARE(rows->CellValue(r, org).toInt(), 4);
    // The rows are grouped by their storage.
    QCOMPARE(journal.grBase->groupedFields(), QStringList{QStringLiteral("storage_name")});
}

void TestJournalStack::typeActionsSavedAndReadBack() {
    Login(QStringLiteral("admin"));
    TfmDocStorageTypeActions form(Args(QStringLiteral("frmDocStorageTypeActions")));
    form.show();
    TClientDataSet* rows = form.DbBase() ? form.DbBase()->DataSet() : nullptr;
    QVERIFY(rows && rows->RecordCount() > 0);
    // Type 7 ("Пересортировка") gets actions 1 and 2 and nothing else, type 2 none at all.
    const int type = rows->FieldDefs().IndexOf(QStringLiteral("doc_storage_type_id"));
    const int action = rows->FieldDefs().IndexOf(QStringLiteral("storage_action_id"));
    const int tick = rows->FieldDefs().IndexOf(QStringLiteral("is_action"));
    QVERIFY(type >= 0 && action >= 0 && tick >= 0);
    // Writes the ticks straight into the rows: type 7 keeps only actions 1 and 2, and every action
    // of type 2 is cleared.
    for (int r = 0; r < rows->RecordCount(); ++r) {
        const int t = rows->CellValue(r, type).toInt();
        const int a = rows->CellValue(r, action).toInt();
        if (t == 7)
            rows->SetCellValue(r, tick, a == 1 || a == 2);
        if (t == 2)
            rows->SetCellValue(r, tick, false);
    }
    // Marks the form modified, so DataSetSave does not treat the direct cell writes as no change.
    form.SetDataModify(true);
    form.DataSetSave();
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));
    QVERIFY(!form.DataModify());
    // Only rows that are stored as actions are listed, so type 2, with none left, adds no row and
    // the answer holds just type 7.
    const auto saved = Raw(
        QStringLiteral("SELECT doc_storage_type_id, string_agg(storage_action_id::text, ',' ORDER BY "
                       "storage_action_id) FROM "
                       "doc_storage_type_actions WHERE doc_storage_type_id IN (2, 7) GROUP BY 1 ORDER BY 1"));
    QVERIFY(saved && saved->DataSet());
    QCOMPARE(saved->DataSet()->RecordCount(), 1);
    QCOMPARE(saved->DataSet()->CellValue(0, 0).toInt(), 7);
    QCOMPARE(saved->DataSet()->CellValue(0, 1).toString(), QStringLiteral("1,2"));
    // The form reads the same back.
    TfmDocStorageTypeActions again(Args(QStringLiteral("frmDocStorageTypeActions")));
    const auto ticks = TfmDocStorageTypeActions::TicksPerType(*again.DbBase()->DataSet());
    const auto seven =
        std::find_if(ticks.begin(), ticks.end(), [](const TTypeTicks& t) { return t.typeId == 7; });
    QVERIFY(seven != ticks.end());
    QCOMPARE(seven->actions, QStringLiteral("1,2"));
    // A type the documents use is not deleted.
    QVERIFY(!form.DeleteType(3));
    QVERIFY2(FRecorder->messages.last().endsWith(
                 QStringLiteral("Вы не можете удалить эту запись, т.к. она используется в других таблицах!")),
             qPrintable(FRecorder->messages.join(u'\n')));
}

void TestJournalStack::checkLogOfTheClerk() {
    Login(QStringLiteral("demo"));
    TfmDocStorageCheckLog log(Args(QStringLiteral("frmDocStorageCheckLog")));
    log.show();
    // Both dates are cleared, so the log shows every check and its count can be compared with the
    // whole table.
    log.cxdeBegin->setEditValue(QVariant());
    log.cxdeEnd->setEditValue(QVariant());
    log.ApplyFilter();
    const TClientDataSet* rows = log.DbBase() ? log.DbBase()->DataSet() : nullptr;
    QVERIFY(rows && rows->RecordCount() > 0);
    const auto truth = Raw(QStringLiteral("SELECT count(*) FROM doc_storage_checks"));
    QCOMPARE(rows->RecordCount(), truth->DataSet()->CellValue(0, 0).toInt());
    QStringList opened;
    log.Runner = [&opened](const QString& url) {
        opened << url;
        return true;
    };
    // Opens the map for the current row through Runner; the test checks only that one address was
    // produced and that its latitude starts with 5.
    log.ShowOnMap();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened[0].startsWith(QLatin1String("https://www.google.com/maps/place/5")));
}

QTEST_MAIN(TestJournalStack)
#include "tst_journalstack.moc"
