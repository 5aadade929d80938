// The reference-book window against the real gateway and database of a throwaway stack
// (scripts/with-stack): a book is edited in its grid, a refused delete brings the row back at once, and the
// changes of the record are in its history. Without SILVA_STACK_URL the test is skipped.
#include "uMessages.h"
#include "uResource.h"
#include "ufmHistoryLog.h"
#include "ufmSprav.h"
#include "ufmSpravEdit.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Collects every message as "caption: message" and answers mrYes, so questions go on without a
// dialog and the tests can compare the text.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        return mrYes;
    }
    QStringList messages;
};

} // namespace

// Runs against a live stack. Slots share one login and one message recorder set up in
// initTestCase.
class TestSpravStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void editedBookKeepsItsHistory();
    void rowInUseIsNotDeleted();

private:
    std::unique_ptr<TfmSprav> OpenBook(const QString& formName);

    QString FURL;
    QTemporaryDir FDir;
    std::unique_ptr<TResource> FResource;
    TRecorder FMessages;
    std::unique_ptr<ScopedMessageHandler> FScope;
};

// A skip here skips both tests, and FResource stays null.
void TestSpravStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
    // The recorder is installed before the login, so any message from it is collected as well.
    FScope = std::make_unique<ScopedMessageHandler>(&FMessages);
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    const QString token = TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("admin"), FURL,
                                                   QStringLiteral("silva"));
    // A successful login returns a 64-character token.
    QCOMPARE(token.size(), 64);
    FResource->SetGlobalInfo(token, QStringLiteral("admin"), FURL, QStringLiteral("silva"));
    // Form settings come from the stack's server, and the test fails at once if none arrive.
    FResource->LoadFormSettings();
    QVERIFY(FResource->HasFormSettings());
}

// Waits for background calls before FResource is destroyed. The null check covers a skipped run.
void TestSpravStack::cleanupTestCase() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
}

// The caller owns the shown window, and it closes when the pointer goes out of scope.
std::unique_ptr<TfmSprav> TestSpravStack::OpenBook(const QString& formName) {
    TFormArgs args;
    args.AFormName = formName;
    auto window = std::make_unique<TfmSprav>(args);
    window->show();
    return window;
}

// Inserts a bank, changes its address and deletes it. Each save must raise no message. The journal
// of that record must then hold exactly these three operations.
void TestSpravStack::editedBookKeepsItsHistory() {
    const auto window = OpenBook(QStringLiteral("frmBank"));
    TfmSpravEdit* edit = window->SpravEdit();
    QVERIFY(edit);
    TClientDataSet* ds = edit->DbBase()->DataSet();
    // At least four banks must already exist.
    QVERIFY(ds && ds->RecordCount() >= 4);
    const int before = ds->RecordCount();

    edit->actNew->trigger();
    ds->Edit();
    ds->FieldByName(QStringLiteral("full_name"))->SetAsString(QStringLiteral("ОАО \"Банк проверки\""));
    ds->FieldByName(QStringLiteral("short_name"))->SetAsString(QStringLiteral("Банк проверки"));
    ds->FieldByName(QStringLiteral("bic"))->SetAsString(QStringLiteral("CHECKBY2X"));
    ds->FieldByName(QStringLiteral("address"))->SetAsString(QStringLiteral("г. Гродно"));
    ds->Post();
    edit->actSave->trigger();
    QVERIFY2(FMessages.messages.isEmpty(), qPrintable(FMessages.messages.join(u'\n')));
    // After each save the dataset is asked for again rather than reused through the earlier
    // pointer.
    ds = edit->DbBase()->DataSet();
    QCOMPARE(ds->RecordCount(), before + 1);
    // LocateID gives the id the server assigned to the new row.
    const int id = edit->LocateID().toInt();
    QVERIFY(id > 0);
    QCOMPARE(ds->FieldByName(QStringLiteral("bank_id"))->AsInteger(), id); // the saved row is current

    // Passes the row's uid and its new bank_id to CoreUpdateRecord before the address is changed.
    edit->DbBase()->CoreUpdateRecord(ds->FieldByName(QStringLiteral("uid"))->AsInteger(), id);
    edit->UpdateActions(); // as starting to edit a cell does
    ds->Edit();
    ds->FieldByName(QStringLiteral("address"))->SetAsString(QStringLiteral("г. Гродно, ул. Лесная, 1"));
    ds->Post();
    edit->actSave->trigger();
    QVERIFY2(FMessages.messages.isEmpty(), qPrintable(FMessages.messages.join(u'\n')));

    ds = edit->DbBase()->DataSet();
    QVERIFY(ds->Locate(QStringLiteral("bank_id"), id));
    // Deletes the located row, and the save below sends the delete. The count then returns to what
    // it was before the insert.
    edit->DataSetDelete();
    edit->actSave->trigger();
    QVERIFY2(FMessages.messages.isEmpty(), qPrintable(FMessages.messages.join(u'\n')));
    QCOMPARE(edit->DbBase()->DataSet()->RecordCount(), before);

    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    // The journal is keyed by log object, so the object of silva.banks is looked up first.
    const QVariant object = log.FindLogObject(QStringLiteral("silva.banks"));
    QVERIFY(object.isValid() && !object.isNull());
    // Parameters: token, object and record id, with "~NULL" in the four unused places.
    const auto journal = log.ExecFunc(QStringLiteral("silva.historylog_get"),
                                      {FResource->SessionInfo.token_id, QStringLiteral("~NULL"),
                                       object.toString(), QStringLiteral("~NULL"), QString::number(id),
                                       QStringLiteral("~NULL"), QStringLiteral("~NULL")});
    QVERIFY(journal && !journal->IsError());
    const TClientDataSet* entries = journal->DataSet();
    QCOMPARE(entries->RecordCount(), 3);
    const int operation = entries->FieldDefs().IndexOf(QStringLiteral("operation_name"));
    const int data = entries->FieldDefs().IndexOf(QStringLiteral("record_data"));
    // Newest first: the delete, the change of the address, the insert.
    QCOMPARE(entries->CellText(0, operation), QStringLiteral("Удаление"));
    QCOMPARE(entries->CellText(1, operation), QStringLiteral("Изменение"));
    QCOMPARE(entries->CellText(1, data), QStringLiteral("address: г. Гродно -> г. Гродно, ул. Лесная, 1"));
    QCOMPARE(entries->CellText(2, operation), QStringLiteral("Добавление"));
}

// Deletes storage type 1, which other data refers to. The server refuses, and the window must put
// the row back with nothing left pending.
void TestSpravStack::rowInUseIsNotDeleted() {
    const auto window = OpenBook(QStringLiteral("frmStorageTypes"));
    TfmSpravEdit* edit = window->SpravEdit();
    QVERIFY(edit);
    TClientDataSet* ds = edit->DbBase()->DataSet();
    const int before = ds->RecordCount();
    QVERIFY(ds->Locate(QStringLiteral("storage_type_id"), 1)); // storages use it
    edit->DataSetDelete();
    // The delete shows at once in the local data, before anything is saved.
    QCOMPARE(edit->DbBase()->DataSet()->RecordCount(), before - 1);
    edit->actSave->trigger();
    // One message with the server's reason in Russian and no state code; the row is back at
    // once and nothing is left to save, so a refresh asks nothing.
    QCOMPARE(FMessages.messages,
             QStringList{QStringLiteral("Внимание!: Запись не удалена!\nЗапись используется в "
                                        "других данных и не может быть удалена")});
    // Cleared so that the check after the refresh sees only new messages.
    FMessages.messages.clear();
    QCOMPARE(edit->DbBase()->DataSet()->RecordCount(), before);
    QVERIFY(edit->DbBase()->DataSet()->Locate(QStringLiteral("storage_type_id"), 1));
    QVERIFY(!edit->HasPendingChanges());
    QVERIFY(!edit->DataModify());
    edit->actRefresh->trigger();
    QVERIFY(FMessages.messages.isEmpty());
    QCOMPARE(edit->DbBase()->DataSet()->RecordCount(), before);
}

QTEST_MAIN(TestSpravStack)
#include "tst_spravstack.moc"
