// The wood documents list end to end against the real gateway and database of a throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.

#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmWoodDocs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <set>

namespace {

// Stands in for the user at every message box: it records each message as "caption: message" and
// answers at once, with mrOk when the flags are mfOk and mrYes otherwise. A confirmation therefore
// goes ahead, and a test can compare the recorded list to assert exactly which messages appeared.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

} // namespace

class TestWoodDocsStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagingKeepsTheTotalsOfTheWholeSelection_data();
    void pagingKeepsTheTotalsOfTheWholeSelection();
    void clerkDeletesAProjectOfHisOwn();

private:
    void Login(const QString& user);
    std::unique_ptr<TfrmWoodDocs> OpenList();

    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

void TestWoodDocsStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

// Each test function gets a fresh temporary folder, recorder and resource, so the session and form
// settings of one user never reach the next test. The scope installs the recorder as the message
// handler until it is reset.
void TestWoodDocsStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
}

// Waits for the resource's background calls before destroying it, so none completes against a
// destroyed resource. The members are then dropped in reverse order of creation: the resource
// before the handler scope and the recorder it points at, and the folder the resource lives under
// comes last.
void TestWoodDocsStack::cleanup() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// The password is the user name. An empty token or "ErrorResponse" fails the test, and the
// recorded messages become the failure text. Every test must call this before OpenList.
void TestWoodDocsStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    FResource->LoadFormSettings();
    QVERIFY(FResource->HasFormSettings());
}

// The list over every date: the demo documents span the last year.
std::unique_ptr<TfrmWoodDocs> TestWoodDocsStack::OpenList() {
    // The list is shown and only then are both date editors cleared. The caller still has to
    // trigger actGoFilter to load any rows.
    auto list =
        std::make_unique<TfrmWoodDocs>(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmWoodDocs")});
    list->show();
    list->cxDocDateFrom->setEditValue(QVariant());
    list->cxDocDateTo->setEditValue(QVariant());
    return list;
}

// Each row pairs a user with the level of the departments tree at which that user starts: level 1
// for admin and level 3 for the demo clerk.
void TestWoodDocsStack::pagingKeepsTheTotalsOfTheWholeSelection_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("level");
    QTest::newRow("admin") << "admin" << 1;
    QTest::newRow("clerk") << "demo" << 3;
}

void TestWoodDocsStack::pagingKeepsTheTotalsOfTheWholeSelection() {
    QFETCH(QString, user);
    QFETCH(int, level);
    Login(user);
    auto list = OpenList();
    // The user starts at his own level of the departments tree.
    QVERIFY(list->DepartmentEditor(level)->isEnabled());
    // For the clerk this checks that levels 1 and 2 are locked. For admin the loop body never
    // runs.
    for (int l = 1; l < level; ++l)
        QVERIFY(!list->DepartmentEditor(l)->isEnabled());

    list->actGoFilter->trigger();
    QVERIFY2(list->HasRows(), qPrintable(FRecorder->messages.join(u'\n')));
    // The test assumes pages of 100 rows, so a total above 100 guarantees at least two pages to
    // walk through.
    const int total = list->Paging().total;
    QVERIFY2(total > 100, "the demo holds more than one page");
    const QString permitted = list->le_sum_liquid_all->text();
    const QString harvested = list->le_ALL_volume_all->text();
    QVERIFY(!permitted.isEmpty());
    // insert().second is false for an id already in the set, which catches a document repeated on
    // a later page.
    std::set<int> seen;
    int pages = 0;
    for (;;) {
        ++pages;
        const TClientDataSet* ds = list->DbBase()->DataSet();
        const int key = ds->FieldDefs().IndexOf(QStringLiteral("wooddoc_id"));
        for (int r = 0; r < ds->RecordCount(); ++r)
            QVERIFY2(seen.insert(ds->CellValue(r, key).toInt()).second, "a document on two pages");
        // The totals panel and the record count must stay the same on every page, because they
        // describe the whole selection rather than the page being shown.
        QCOMPARE(list->le_sum_liquid_all->text(), permitted);
        QCOMPARE(list->le_ALL_volume_all->text(), harvested);
        QCOMPARE(list->le_record_count->text(), QString::number(total));
        // For example, page 2 with total 250 gives start 100 and the label "101-200:250". The
        // expected upper bound is always start + 100, even on the last page.
        const int start = (pages - 1) * 100;
        QCOMPARE(list->page->text(), QStringLiteral("%1-%2:%3").arg(start + 1).arg(start + 100).arg(total));
        QCOMPARE(list->btPrevRec->isEnabled(), pages > 1);
        if (!list->btNextRec->isEnabled())
            break;
        QTest::mouseClick(list->btNextRec, Qt::LeftButton);
    }
    // Together with the duplicate check, this proves that each document appeared on exactly one
    // page. The page count is the rounded-up quotient: for 250 documents, (250 + 99) / 100 = 3.
    QCOMPARE(int(seen.size()), total);
    QCOMPARE(pages, (total + 99) / 100);
    QCOMPARE(FRecorder->messages, QStringList());
}

// The demo clerk filters to projects and deletes the current one. The recorder answers the
// confirmation with mrYes, so exactly that one message is expected. After filtering again, the
// total drops by one and the deleted id is no longer found (FindRow gives -1).
void TestWoodDocsStack::clerkDeletesAProjectOfHisOwn() {
    Login(QStringLiteral("demo"));
    auto list = OpenList();
    list->cxIsStatus->setCurrentIndex(int(TWoodDocsStatus::wdsProject));
    list->actGoFilter->trigger();
    QVERIFY(list->HasRows());
    const int before = list->Paging().total;
    const int id = list->CurrentValue(QStringLiteral("wooddoc_id")).toInt();
    list->actDel->trigger();
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Удаление записи: Удалить запись? Вы уверены?")});
    list->actGoFilter->trigger();
    QCOMPARE(list->Paging().total, before - 1);
    const TClientDataSet* ds = list->DbBase()->DataSet();
    QCOMPARE(ds->FindRow(ds->FieldDefs().IndexOf(QStringLiteral("wooddoc_id")), id), -1);
}

QTEST_MAIN(TestWoodDocsStack)
#include "tst_wooddocsstack.moc"
