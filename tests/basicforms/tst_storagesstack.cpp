// The storage forms end to end against the real gateway and database of a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmReasonEditingBalanceAdd.h"
#include "ufrmStorageBalance.h"
#include "ufrmStorages.h"
#include "ufrmStoragesAdd.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    // Records each request as "caption: message". It answers mrOk to requests whose flags are mfOk
    // and mrYes to every other request, so confirmations go ahead without a user.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// The storage list whose cards are filled and saved by the test instead of by a user.
class TDrivenStorages : public TfrmStorages {
public:
    using TfrmStorages::TfrmStorages;
    // Set by each test before an action opens a card. While it is empty, ExecCard returns Rejected
    // and saves nothing.
    std::function<void(TfmBaseGridCard&)> fill;
    // Replaces the modal run of a card: the test's fill sets the editors, Save stores the card,
    // and card->result() is returned as if a user had closed the dialog.
    int ExecCard(TfmBaseGridCard* card) override {
        if (!card || !fill)
            return QDialog::Rejected;
        fill(*card);
        card->Save();
        return card->result();
    }
};

// Adds the field's value over every row that keep accepts, or over all rows when keep is empty. A
// null data set or a missing field gives 0. Example: kept rows with 2.5 and 1.5 give 4.0.
double Sum(const TClientDataSet* ds, const QString& field, const std::function<bool(int)>& keep = {}) {
    const TField* f = ds ? ds->FindField(field) : nullptr;
    double sum = 0;
    for (int r = 0; f && r < ds->RecordCount(); ++r)
        if (!keep || keep(r))
            sum += ds->CellValue(r, f->Index()).toDouble();
    return sum;
}

} // namespace

class TestStoragesStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storageWithTwoPersons();
    void stockFromTheDemoDocuments();
    void correctionOpenedAndCancelled();

private:
    void Login(const QString& user);
    std::unique_ptr<TDrivenStorages> OpenList();
    std::unique_ptr<TDBData> Raw(const QString& statement);

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestStoragesStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

// Runs before each test function, so every test gets its own directory, recorder and resource. The
// two card classes are registered under their class names in the resource's form registry.
void TestStoragesStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmStoragesAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmStoragesAdd(a); });
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmReasonEditingBalanceAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmReasonEditingBalanceAdd(a); });
}

// Background calls are awaited before the resource is destroyed. Teardown runs in reverse order of
// creation: the resource goes first, the scope goes before the recorder it points at, and the
// directory that holds the resource's folder goes last.
void TestStoragesStack::cleanup() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Runs a plain SQL statement through the "request"/"sql" call with the current session, so tests
// can read the database directly and compare it with what the forms show.
std::unique_ptr<TDBData> TestStoragesStack::Raw(const QString& statement) {
    return std::make_unique<TDBData>(FResource->SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                                     statement, QStringList{});
}

void TestStoragesStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    // Logs in with the user name as the password too. A failure prints the recorded messages,
    // which hold whatever the stack reported.
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    // The place of the user as the login dialog reads it: his group posts and department.
    const auto posts = Raw(QStringLiteral("SELECT group_post_id FROM user_group_posts"));
    // Appends one id per row of user_group_posts. A null result or data set leaves GroupPosts
    // unchanged.
    for (int r = 0; posts && posts->DataSet() && r < posts->DataSet()->RecordCount(); ++r)
        FResource->SessionInfo.GroupPosts.append(posts->DataSet()->CellValue(r, 0).toInt());
    // The admin user gets 1 for level, department and organisation. Every other user gets 3, 4 and
    // 4, the same place the screenshot test gives the demo clerk.
    const bool admin = user == QLatin1String("admin");
    FResource->SessionInfo.UserLevel = admin ? 1 : 3;
    FResource->SessionInfo.UserDepId = admin ? 1 : 4;
    FResource->SessionInfo.UserOrgId = admin ? 1 : 4;
    FResource->LoadFormSettings();
    // The test fails here if LoadFormSettings produced no form settings.
    QVERIFY(FResource->HasFormSettings());
    // The kinds of storages, as the login's background loads bring them.
    FResource->CheckCommonDbData({QStringLiteral("dbStorageTypes")});
    if (FResource->CommonDbData() && !FResource->CommonDbData()->IsLoaded(QStringLiteral("dbStorageTypes")))
        FResource->CommonDbData()->SetList(
            QStringLiteral("dbStorageTypes"),
            Raw(QStringLiteral(
                "SELECT st.storage_type_id, st.short_name, st.storage_code FROM storage_types st "
                "ORDER BY st.storage_type_id")));
}

// Returns a shown storage list that has already run its query with the date and state filters
// cleared.
std::unique_ptr<TDrivenStorages> TestStoragesStack::OpenList() {
    auto list =
        std::make_unique<TDrivenStorages>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmStorages")});
    list->show();
    // Every storage, whenever it was opened.
    list->cxDateFrom->setEditValue(QVariant());
    list->cxDateTo->setEditValue(QVariant());
    list->cxcbState->setCurrentIndex(-1);
    list->actGoFilter->trigger();
    return list;
}

void TestStoragesStack::storageWithTwoPersons() {
    Login(QStringLiteral("demo"));
    auto list = OpenList();
    QVERIFY(list->HasRows());
    // The millisecond timestamp makes the name unique, so Locate finds this run's storage and not
    // one left by an earlier run.
    const QString name = QStringLiteral("Склад проверки %1").arg(QDateTime::currentMSecsSinceEpoch());
    list->fill = [&](TfmBaseGridCard& c) {
        auto& card = dynamic_cast<TfrmStoragesAdd&>(c);
        card.cxlcbOwnerOrg->setEditValue(4);
        card.cxlcbStorageType->setEditValue(2);
        card.cxbedtNameFull->setText(name);
        // The coordinates are typed with a decimal comma. The check below expects them back as
        // "53.910000", with a dot and six decimals.
        card.edLatitude->setText(QStringLiteral("53,91"));
        card.edLongitude->setText(QStringLiteral("27,55"));
        // Two persons are added: employee 2 is marked mol and employee 3 is not. Both are marked
        // uchet and start today.
        for (const int employee : {2, 3}) {
            TStoragePerson p;
            p.employeeId = employee;
            p.mol = employee == 2;
            p.uchet = true;
            p.dateStart = QDate::currentDate();
            QVERIFY(card.AddPerson(p));
        }
    };
    // The check that follows fails unless a row with the new name is found after actNew, printing
    // the recorded messages if so.
    list->actNew->trigger();
    QVERIFY2(list->DbBase()->DataSet()->Locate(QStringLiteral("full_name"), name),
             qPrintable(FRecorder->messages.join(u'\n')));
    const QString id = list->CurrentValue(QStringLiteral("storage_id")).toString();
    QCOMPARE(list->CurrentValue(QStringLiteral("geo_latitude")).toString(), QStringLiteral("53.910000"));
    // storage_employees_get is called with the token, the new id and four "~NULL" arguments.
    // Exactly the two persons added on the card must come back.
    const auto persons =
        list->ExecFunc(QStringLiteral("storage_employees_get"),
                       {FResource->SessionInfo.token_id, id, QStringLiteral("~NULL"), QStringLiteral("~NULL"),
                        QStringLiteral("~NULL"), QStringLiteral("~NULL")});
    QVERIFY(persons && persons->DataSet());
    QCOMPARE(persons->DataSet()->RecordCount(), 2);
    QVERIFY(list->CurrentMapURL().endsWith(QStringLiteral("/maps/place/53.910000,27.550000")));
}

void TestStoragesStack::stockFromTheDemoDocuments() {
    Login(QStringLiteral("demo"));
    TfrmStorageBalance list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmStorageBalance")});
    list.show();
    list.actGoFilter->trigger();
    QCOMPARE(list.BalanceFunction(), QStringLiteral("balances_storages_get"));
    const TClientDataSet* rows = list.DbBase() ? list.DbBase()->DataSet() : nullptr;
    QVERIFY2(rows && rows->RecordCount() > 0, qPrintable(FRecorder->messages.join(u'\n')));
    const TField* storage = rows->FindField(QStringLiteral("storage_id"));
    QVERIFY(storage);
    // Sums volume_m3 of the rows shown for storage_id 3 only. A storage can have several balance
    // rows.
    const double shown = Sum(rows, QStringLiteral("volume_m3"),
                             [&](int r) { return rows->CellValue(r, storage->Index()).toInt() == 3; });
    // The signed sum of all operations of storage 3 dated up to today must match what the form
    // shows. QCOMPARE on doubles allows for rounding differences.
    const auto truth = Raw(QStringLiteral("SELECT sum(sign * volume_m3) AS v FROM operations_storages "
                                          "WHERE storage_id = 3 AND date_operation <= current_date"));
    QVERIFY(truth && truth->DataSet() && truth->DataSet()->RecordCount() == 1);
    // A positive total keeps the comparison from passing on two empty sums.
    QVERIFY(shown > 0);
    QCOMPARE(shown, truth->DataSet()->CellValue(0, 0).toDouble());
}

void TestStoragesStack::correctionOpenedAndCancelled() {
    Login(QStringLiteral("admin"));
    auto list = OpenList();
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("storage_id"), 3));
    // UpdateActions is called explicitly after Locate so the enabled states checked next belong to
    // the current row.
    list->UpdateActions();
    QVERIFY(list->actCorrection->isEnabled());
    QVERIFY(!list->actCorrectionCancel->isEnabled());
    // The dialog is filled with an employee, a document number, a reason and an expected date
    // three days ahead. Its Save is what the stored result depends on.
    list->fill = [&](TfmBaseGridCard& c) {
        auto& dialog = dynamic_cast<TfrmReasonEditingBalanceAdd&>(c);
        dialog.lcbEmployee->setEditValue(2);
        dialog.edNumberDoc->setText(QStringLiteral("ИНВ-12"));
        dialog.lcbReason->setEditValue(1);
        dialog.deDateExpected->setEditValue(QDate::currentDate().addDays(3).startOfDay());
    };
    list->actCorrection->trigger();
    // After the correction is saved, the storage row must still be found. Its status is then
    // expected to be 1 and the cancel action enabled.
    QVERIFY2(list->DbBase()->DataSet()->Locate(QStringLiteral("storage_id"), 3),
             qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(list->CurrentValue(QStringLiteral("storage_status_id")).toInt(), 1);
    list->UpdateActions();
    QVERIFY(list->actCorrectionCancel->isEnabled());
    list->actCorrectionCancel->trigger();
    // The cancel is confirmed by the recorder's last message. Afterwards the row's status must be
    // empty, either invalid or null.
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Информация: Склад разблокирован."));
    QVERIFY(list->DbBase()->DataSet()->Locate(QStringLiteral("storage_id"), 3));
    QVERIFY(!list->CurrentValue(QStringLiteral("storage_status_id")).isValid() ||
            list->CurrentValue(QStringLiteral("storage_status_id")).isNull());
}

QTEST_MAIN(TestStoragesStack)
#include "tst_storagesstack.moc"
