// The news forms end to end against the real gateway and database of a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.

#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmNews.h"
#include "ufrmNewsAdd.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Stands in for the user on every message: it keeps each one as "caption: message" and answers
// without waiting. An mfOk request gets mrOk and any other request gets mrYes, so a confirmation
// such as the delete question is always accepted.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    // The messages in the order shown; the tests compare the whole list, so any extra or missing
    // message fails them.
    QStringList messages;
};

// The news list whose cards are filled and saved by the test instead of by a user.
class TDrivenNews : public TfrmNews {
public:
    using TfrmNews::TfrmNews;
    // Set by the test before each trigger of actNew or actEdit; while it is empty, ExecCard
    // rejects the card without saving.
    std::function<void(TfrmNewsAdd&)> fill;
    // Counts only the Save calls that succeeded, so the test can tell a saved card from one that
    // was only filled.
    int cardsSaved = 0;
    // Runs in place of the modal card: the card is filled by the test, saved once, and the result
    // it holds afterwards is returned. A card that is not a TfrmNewsAdd, or a missing fill, gives
    // Rejected with no save.
    int ExecCard(TfmBaseGridCard* card) override {
        auto* news = dynamic_cast<TfrmNewsAdd*>(card);
        if (!news || !fill)
            return QDialog::Rejected;
        fill(*news);
        if (news->Save())
            ++cardsSaved;
        return news->result();
    }
};

// The row of the list with that key, or -1.
int RowOf(const TfrmNews& list, int id) {
    // A list with no data set, or a data set without a "news_id" column, gives -1 before FindRow
    // is reached, so a deleted key can be checked on an empty list too.
    const TClientDataSet* ds = list.DbBase() ? list.DbBase()->DataSet() : nullptr;
    const int col = ds ? ds->FieldDefs().IndexOf(QStringLiteral("news_id")) : -1;
    return col < 0 ? -1 : ds->FindRow(col, id);
}

} // namespace

// Each test logs in as its own user against the stack; init gives every test a fresh directory,
// message handler and resource, and cleanup releases them in reverse order.
class TestNewsStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void adminCreatesEditsAndDeletes();
    void clerkOnlyReads();

private:
    void Login(const QString& user);
    std::unique_ptr<TDrivenNews> OpenList();

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    // Installs FRecorder as the message handler for as long as it lives; cleanup resets it before
    // FRecorder, so the handler never outlives the recorder.
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

// A QSKIP here skips every test of the class at once.
void TestNewsStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

void TestNewsStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    // Registers a factory for the news card under its class name in this resource's form registry.
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmNewsAdd"), [](const TFormArgs& a) -> QWidget* { return new TfrmNewsAdd(a); });
}

void TestNewsStack::cleanup() {
    // Waits for calls still running in the background before the resource they use is destroyed.
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

void TestNewsStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    // The user name is passed as the password too. A failed login shows up either as an empty
    // token or as the literal "ErrorResponse", and the messages recorded so far are printed with
    // the failure.
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    FResource->LoadFormSettings();
    QVERIFY(FResource->HasFormSettings());
}

std::unique_ptr<TDrivenNews> TestNewsStack::OpenList() {
    // The range runs from the start of 2015 to a year after today, so an item ending a week from
    // today falls inside it; the filter action then performs the first load.
    auto list = std::make_unique<TDrivenNews>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmNews")});
    list->show();
    const QDate today = QDate::currentDate();
    list->cxDateFrom->setEditValue(QDate(2015, 1, 1).startOfDay());
    list->cxDateTo->setEditValue(today.addYears(1).startOfDay());
    list->actGoFilter->trigger();
    return list;
}

void TestNewsStack::adminCreatesEditsAndDeletes() {
    Login(QStringLiteral("admin"));
    auto list = OpenList();
    QVERIFY(list->DbBase());
    QVERIFY(list->actNew->isEnabled());
    QVERIFY(list->actEdit->isEnabled());
    QVERIFY(list->actDel->isEnabled());
    // Counts are checked against this number rather than a fixed one, so rows the stack already
    // holds do not matter.
    const int before = list->DbBase()->DataSet()->RecordCount();
    // The current milliseconds make the title unique, so repeated runs against the same database
    // do not find an older item by its title.
    const QString title = QStringLiteral("Проверка связи %1").arg(QDateTime::currentMSecsSinceEpoch());
    const QDate today = QDate::currentDate();

    // Captures by reference; the create card must carry the creation title, and it gets an end
    // date seven days ahead and application type 2.
    list->fill = [&](TfrmNewsAdd& card) {
        QCOMPARE(card.windowTitle(), QStringLiteral("Создание"));
        card.edTitle->setText(title);
        card.meText->setPlainText(QStringLiteral("Сервер будет недоступен ночью."));
        card.deDateEnd->setEditValue(today.addDays(7).startOfDay());
        card.lcbApplicationType->setEditValue(2);
    };
    list->actNew->trigger();
    QCOMPARE(list->cardsSaved, 1);
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), before + 1);
    // The saved item is the current row of the re-queried list.
    QCOMPARE(list->CurrentValue(QStringLiteral("title")).toString(), title);
    QCOMPARE(list->CurrentValue(QStringLiteral("application_type_id")).toInt(), 2);
    // The key of the new row is kept for the edit and delete checks.
    const int id = list->CurrentValue(QStringLiteral("news_id")).toInt();
    QVERIFY(id > 0);

    // The edit card must arrive filled with the saved title; the test appends a suffix and clears
    // the application type to a null QVariant.
    list->fill = [&](TfrmNewsAdd& card) {
        QCOMPARE(card.windowTitle(), QStringLiteral("Редактирование"));
        QCOMPARE(card.edTitle->text(), title);
        card.edTitle->setText(title + QStringLiteral(" (уточнено)"));
        card.lcbApplicationType->setEditValue(QVariant());
    };
    list->actEdit->trigger();
    QCOMPARE(list->cardsSaved, 2);
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), before + 1);
    QCOMPARE(list->CurrentValue(QStringLiteral("news_id")).toInt(), id);
    QCOMPARE(list->CurrentValue(QStringLiteral("title")).toString(), title + QStringLiteral(" (уточнено)"));
    // The cleared type reads back as an invalid value in the re-queried row.
    QVERIFY(!list->CurrentValue(QStringLiteral("application_type_id")).isValid());

    // Deleting needs no card; the recorder answers Yes to the confirmation.
    list->actDel->trigger();
    QCOMPARE(RowOf(*list, id), -1);
    QCOMPARE(list->DbBase()->DataSet()->RecordCount(), before);
    // Exactly one message over the whole cycle: the delete confirmation, and no error.
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Удаление записи: Удалить запись? Вы уверены?")});
}

void TestNewsStack::clerkOnlyReads() {
    Login(QStringLiteral("demo"));
    auto list = OpenList();
    QVERIFY(list->DbBase());
    QVERIFY2(list->HasRows(), "the demo news are readable by the clerk");
    // The failure text names the action that is still enabled.
    for (QAction* a : {list->actNew, list->actEdit, list->actDel, list->actExcel})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    for (QToolButton* b : {list->btNew, list->btEdit, list->btDel})
        QVERIFY(!b->isEnabled());
    QVERIFY(list->actGoFilter->isEnabled());
    // The server refuses the clerk's save even when it is sent past the form.
    const auto answer = list->ExecFunc(QStringLiteral("news_set"),
                                       {QStringLiteral("~NULL"), FResource->SessionInfo.token_id,
                                        QStringLiteral("Чужая новость"), QStringLiteral("Текст"),
                                        QStringLiteral("1"), QStringLiteral("''2026-01-01''"),
                                        QStringLiteral("''2026-01-02''"), QStringLiteral("~NULL")});
    // The refusal comes back as a row of the answer.
    QVERIFY(answer && answer->DataSet() && !answer->DataSet()->IsEmpty());
    // The expected refusal code; any other code, including success, fails the test.
    QCOMPARE(answer->DataSet()->FieldByName(QStringLiteral("r_errcode"))->AsString(),
             QStringLiteral("42501"));
    // No message reached the handler, so the refusal is seen only in the returned data.
    QCOMPARE(FRecorder->messages, QStringList());
}

QTEST_MAIN(TestNewsStack)
#include "tst_newsstack.moc"
