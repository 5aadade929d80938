// The base list form against a stand-in gateway: the rows a lookup returns, permissions and the
// states of the list actions, the key F7 reaching only the list in front, refreshing over unsaved
// changes, the call parameters of editors, and the four-level department cascade.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uFormState.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"
#include "ufmBaseGridFilterDep.h"
#include "ufmSpravBase.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Tests the base list form and its department filter subclass against a local gateway server. The
// server handler, set in init, records each parsed call in FCalls. It answers departments_get from
// a filtered department tree and every other call with three fixed rows. Most tests build a
// TThingsList, trigger its actions and compare the returned rows, the action states and the calls
// sent. TRecorder takes the place of the message handler in every test: it collects "caption:
// message" lines and answers questions with a configurable reply, so no dialog waits for a user.
// init rebuilds the folder, recorder, server and resource for each test, and cleanup destroys them
// in reverse order.
class TRecorder : public TMessageHandler {
public:
    // Plain OK notices get mrOk back. Any other flags get the configured answer, so a test sets
    // answer before it triggers a question. Caption and message are joined with ": ", which is the
    // form the expected strings are written in.
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : answer;
    }
    QStringList messages;
    // The default mrYes confirms questions such as discarding unsaved changes;
    // refreshOverUnsavedChangesAsks switches it to mrNo and back.
    int answer = mrYes;
};

// Two fields, id and name, with id first. The XML says multiselect="false"; the multi-select tests
// turn selection on through TFormArgs instead.
const QString ListXml = QStringLiteral(
    R"(<sprav id="5" name="Список" tablename="things" keyfield="id" listfield="name" namesys="frmThings" category="Тест" multiselect="false">)"
    R"(<fields-list>)"
    R"(<field orderid="1" name="id" datatype="ftInteger" sort="" title="Код" size="0" width="60" visible="true" genparam="false" readonly="true" group="false"/>)"
    R"(<field orderid="2" name="name" datatype="ftString" sort="" title="Наименование" size="100" width="200" visible="true" genparam="true" readonly="true" group="false"/>)"
    R"(</fields-list></sprav>)");

// Rows come in the order 15/a, 16/b, 17/c, so source row 1 is id 16 and source row 2 is id 17 in
// the selection tests.
QByteArray ThingRows() {
    return GatewayAnswer({QStringLiteral("id"), QStringLiteral("name")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftString")},
                         {{QStringLiteral("15"), QStringLiteral("a")},
                          {QStringLiteral("16"), QStringLiteral("b")},
                          {QStringLiteral("17"), QStringLiteral("c")}});
}

// A list that loads "things_get" on F7 and counts its loads.
class TThingsList : public TfmBaseGrid {
public:
    // The grid columns are built from FGridFields, so the settings XML is read first. The caption
    // matters because goFilterReachesOnlyListInFront switches the front list by title. With
    // loading on demand, each test starts the load itself through actGoFilter.
    explicit TThingsList(const TFormArgs& a, const QString& caption = QStringLiteral("Вещи"))
        : TfmBaseGrid(a) {
        GetSettingForm(ListXml);
        grBase->setColumns(GridColumnsFromFields(FGridFields, true));
        setWindowTitle(caption);
        SetLoadOnDemand(true);
    }
    // Counts every filter run, so tests can tell whether F7 reached this list and whether the
    // retry button repeated only the load (loads stays 1) or the whole filter.
    void ApplyFilter() override {
        ++loads;
        LoadList(QStringLiteral("things_get"), {Token()});
    }
    int loads = 0;
};

// The department tree of the stand-in: id, parent, level, name. 113 has children on every
// lower level directly.
struct TDep {
    int id;
    int parent;
    int level;
    const char* name;
};
// There are two level-1 roots, 1 and 113. Under 1 the chain is 1→10→100→1000, and 11 is a level-2
// sibling with no children. 113 has direct children on levels 2, 3 and 4, and its level-2 child
// 201 has its own level-3 child 302.
const QList<TDep> Departments = {
    {1, 0, 1, "Министерство"},        {113, 0, 1, "Особое ведомство"}, {10, 1, 2, "Объединение Север"},
    {11, 1, 2, "Объединение Юг"},     {100, 10, 3, "Лесхоз Борки"},    {1000, 100, 4, "Лесничество 1"},
    {201, 113, 2, "Особое объед."},   {301, 113, 3, "Особое юрлицо"},  {302, 201, 3, "Юрлицо объед."},
    {401, 113, 4, "Особое подразд."},
};

// Imitates the departments_get filter. params[1] holds the "~"-joined field names, params[2] the
// matching values and params[0] the token. Only level_parent and parent_id narrow the rows, and a
// department passes when it matches all of them. Example: fields "...~a.parent_id~A.level_parent"
// with values "true~113~3" keep only 301.
QByteArray DepartmentsAnswer(const TGatewayCall& c) {
    const QStringList fields = c.params.value(1).split(u'~');
    const QStringList values = c.params.value(2).split(u'~');
    QList<QStringList> rows;
    for (const TDep& d : Departments) {
        bool ok = true;
        // Index 0 is the fixed condition whose value is "true", so the loop starts at 1.
        // Lower-casing lets "A.level_parent" from the special cascade match too.
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QString f = fields[i].toLower();
            const int v = values.value(i).toInt();
            if (f == QLatin1String("a.level_parent"))
                ok = ok && d.level == v;
            else if (f == QLatin1String("a.parent_id"))
                ok = ok && d.parent == v;
        }
        // The cells are id, parent, name and level, in the same order as the header built below.
        if (ok)
            rows << QStringList{QString::number(d.id), QString::number(d.parent), QString::fromUtf8(d.name),
                                QString::number(d.level)};
    }
    return GatewayAnswer({QStringLiteral("department_id"), QStringLiteral("parent_id"),
                          QStringLiteral("short_name"), QStringLiteral("level_parent")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftString"), QStringLiteral("ftInteger")},
                         rows);
}

// Reads department_id from every row of the editor's lookup model. An editor with no model, or a
// model without that column, gives an empty list.
QList<int> Keys(const TLookupComboBox* e) {
    QList<int> out;
    const QAbstractItemModel* m = e->model();
    const int col = m ? findFieldColumn(*m, QStringLiteral("department_id")) : -1;
    for (int r = 0; m && col >= 0 && r < m->rowCount(); ++r)
        out << m->index(r, col).data(Qt::EditRole).toInt();
    return out;
}

} // namespace

class TestBaseGrid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void singleSelectionReturnsShownRow();
    void multiSelectionReturnsMarkedRows();
    void multiSelectionWithoutMarksReturnsCurrentRow();
    void selectingNothingKeepsDialogOpen();
    void checkColumnFollowsMultiSelectFlag();
    void checkAllMarksEveryRowAndKeepsCurrent();
    void permissionsSwitchActions_data();
    void permissionsSwitchActions();
    void readOnlyListKeepsNewAndEditOff();
    void goFilterReachesOnlyListInFront();
    void refreshOverUnsavedChangesAsks();
    void failedReloadKeepsRowsAndSaysSo_data();
    void failedReloadKeepsRowsAndSaysSo();
    void failedFirstLoadShowsRetryInPlace();
    void narrowWindowWrapsParametersInsteadOfWidening();
    void rangeBoundsStayTogetherWhenWrapping();
    void paramTexts();
    void paramSeparatorsAndClearing();
    void unknownFormClassIsReported();
    void userLevelListOnly();
    void choosingFillsLevelBelowAndClearCascades();
    void specialDepartmentFillsAllLowerLevelsByNumber();
    void referenceListDocksIntoReferenceWindow();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    // The server handler fills this in call order. Tests clear it before a step so that indexes
    // count only that step's calls.
    QList<TGatewayCall> FCalls;
};

// Keeps a proxy set in the environment out of the way of the local server.
void TestBaseGrid::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    // Only departments_get is told apart by function name; every other call, including things_get,
    // gets the same three rows.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("departments_get"))
            return DepartmentsAnswer(c);
        return ThingRows();
    });
    // The resource stores its data under the temporary folder, which goes away with the test. It
    // talks to the local server with the token TOKEN that userLevelListOnly expects as the first
    // parameter. With UserLevel 1 the cascade starts on level 1; userLevelListOnly raises it to 2.
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
    FResource->SessionInfo.UserLevel = 1;
}

// ScopedMessageHandler holds a raw pointer to the recorder, so the scope has to go before the
// recorder. The resource and server go first, in reverse order of their creation.
void TestBaseGrid::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Default arguments give a single-selection list. Source row 1 is id 16, "b", and it comes back as
// the only returned row.
void TestBaseGrid::singleSelectionReturnsShownRow() {
    TThingsList list({});
    list.show();
    list.actGoFilter->trigger();
    QCOMPARE(list.loads, 1);
    list.grBase->setCurrentSourceRow(1);
    // Copies the selection into the return values that ReturnCount, ReturnId and ReturnName read.
    list.SetReturnValues();
    QCOMPARE(list.ReturnCount(), 1);
    QCOMPARE(list.ReturnId(), 16);
    QCOMPARE(list.ReturnName(), QStringLiteral("b"));
}

// The third TFormArgs value turns on multi-selection, which gives the dataset a boolean "check"
// column. Rows 0 and 2 (15 and 17) are marked while the current row is 1 (16). The marked rows are
// returned in row order, and the current row is not among them.
void TestBaseGrid::multiSelectionReturnsMarkedRows() {
    TThingsList list(TFormArgs{nullptr, 0, true, false, QString()});
    list.show();
    list.actGoFilter->trigger();
    TClientDataSet* ds = list.DbBase()->DataSet();
    const int check = ds->FieldDefs().IndexOf(QStringLiteral("check"));
    ds->SetCellBoolean(0, check, true);
    ds->SetCellBoolean(2, check, true);
    list.grBase->setCurrentSourceRow(1);
    list.SetReturnValues();
    QCOMPARE(list.ReturnCount(), 2);
    QCOMPARE(list.ReturnValueByName(0, QStringLiteral("id")).toInt(), 15);
    QCOMPARE(list.ReturnValueByName(1, QStringLiteral("id")).toInt(), 17);
    QCOMPARE(list.ReturnValueByName(1, QStringLiteral("name")).toString(), QStringLiteral("c"));
    // The walk over the marks does not move the user's row.
    QCOMPARE(ds->CurrentRow(), 1);
}

// With multi-selection on but no row marked, the current row alone is returned: row 2, id 17.
void TestBaseGrid::multiSelectionWithoutMarksReturnsCurrentRow() {
    TThingsList list(TFormArgs{nullptr, 0, true, false, QString()});
    list.show();
    list.actGoFilter->trigger();
    list.grBase->setCurrentSourceRow(2);
    list.SetReturnValues();
    QCOMPARE(list.ReturnCount(), 1);
    QCOMPARE(list.ReturnId(), 17);
}

// Before anything is loaded, ModalSelect reports that no record was chosen and leaves the result
// Rejected. Then the list loads, row 2 is made current and btnSelect is clicked. That accepts the
// dialog with id 17 and adds no second message.
void TestBaseGrid::selectingNothingKeepsDialogOpen() {
    TThingsList list({});
    QVERIFY(list.PrepareModal());
    QVERIFY(!list.pnSelect->isHidden());
    list.setResult(QDialog::Rejected);
    list.ModalSelect();
    QCOMPARE(FRecorder->messages, QStringList{QStringLiteral("Информация: Вы не выбрали ни одной записи!")});
    QCOMPARE(list.result(), int(QDialog::Rejected));
    // With rows loaded, "Выбрать" returns the current row and closes the dialog with OK.
    list.show();
    list.actGoFilter->trigger();
    list.grBase->setCurrentSourceRow(2);
    list.btnSelect->click();
    QCOMPARE(list.result(), int(QDialog::Accepted));
    QCOMPARE(list.ReturnId(), 17);
    QCOMPARE(FRecorder->messages.size(), 1);
}

// Runs both flags. With multi-selection the check column comes first and is visible, and the
// select-all, unselect-all and N100Select entries are shown or enabled. Without it, id is the
// first column and those entries are off.
void TestBaseGrid::checkColumnFollowsMultiSelectFlag() {
    for (const bool multi : {true, false}) {
        TThingsList list(TFormArgs{nullptr, 0, multi, false, QString()});
        list.show();
        list.actGoFilter->trigger();
        const QList<TGridColumn> columns = list.grBase->columns();
        QCOMPARE(columns.first().fieldName, multi ? QStringLiteral("check") : QStringLiteral("id"));
        QCOMPARE(list.grBase->isColumnVisible(QStringLiteral("check")), multi);
        QCOMPARE(list.actSelectAll->isVisible(), multi);
        QCOMPARE(list.actUnselectAll->isEnabled(), multi);
        QCOMPARE(list.N100Select->isVisible(), multi);
    }
}

// CheckAll before any rows are loaded must do nothing. After loading, select-all marks rows 0, 1
// and 2 while the current row stays 1, and unselect-all clears every mark.
void TestBaseGrid::checkAllMarksEveryRowAndKeepsCurrent() {
    TThingsList list(TFormArgs{nullptr, 0, true, false, QString()});
    list.show();
    list.CheckAll(true); // no rows yet: nothing happens
    list.actGoFilter->trigger();
    list.grBase->setCurrentSourceRow(1);
    list.actSelectAll->trigger();
    QCOMPARE(list.grBase->checkedSourceRows(), (QList<int>{0, 1, 2}));
    QCOMPARE(list.DbBase()->DataSet()->CurrentRow(), 1);
    list.actUnselectAll->trigger();
    QCOMPARE(list.grBase->checkedSourceRows(), QList<int>());
}

// Permits are a comma-separated code string, and an empty string disables all four actions. By the
// rows, code 1 enables new, 2 edit and 5 export, and the admin codes together enable all four.
void TestBaseGrid::permissionsSwitchActions_data() {
    QTest::addColumn<QString>("permits");
    QTest::addColumn<QList<bool>>("enabled"); // new, edit, delete, export
    QTest::newRow("clerk") << QString() << QList<bool>{false, false, false, false};
    QTest::newRow("admin") << QStringLiteral("1,2,4,5,6") << QList<bool>{true, true, true, true};
    QTest::newRow("create only") << QStringLiteral("1") << QList<bool>{true, false, false, false};
    QTest::newRow("edit and export") << QStringLiteral("2,5") << QList<bool>{false, true, false, true};
}

// Each action is checked together with its toolbar button, and both lists keep the same order as
// the enabled column.
void TestBaseGrid::permissionsSwitchActions() {
    QFETCH(QString, permits);
    QFETCH(QList<bool>, enabled);
    TThingsList list({});
    list.show();
    list.SetpPermitsStr(permits);
    list.UpdateActions();
    const QList<QAction*> actions = {list.actNew, list.actEdit, list.actDel, list.actExcel};
    const QList<QToolButton*> buttons = {list.btNew, list.btEdit, list.btDel, list.btExcel};
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->isEnabled(), enabled[i]);
        QCOMPARE(buttons[i]->isEnabled(), enabled[i]);
    }
    // Actions without a permission code stay usable.
    QVERIFY(list.actRefresh->isEnabled());
    QVERIFY(list.actFilter->isEnabled());
}

// With data read-only, new and edit stay off even though the permits would allow them.
void TestBaseGrid::readOnlyListKeepsNewAndEditOff() {
    TThingsList list({});
    list.show();
    list.SetpPermitsStr(QStringLiteral("1,2,4,5"));
    list.SetDataReadOnly(true);
    list.UpdateActions();
    QVERIFY(!list.actNew->isEnabled());
    QVERIFY(!list.actEdit->isEnabled());
    // Once off it stays off, even when the list becomes editable again.
    list.SetDataReadOnly(false);
    list.UpdateActions();
    QVERIFY(!list.actNew->isEnabled());
}

// The list shown last is in front, and only the list in front has F7 enabled. Triggering the
// disabled action on the other list starts no load (loads stays 0). SetActiveFormCaption picks the
// front list by title, so the two captions must differ; the list behind also has btnFilter off.
void TestBaseGrid::goFilterReachesOnlyListInFront() {
    TThingsList first({}, QStringLiteral("Первый список"));
    TThingsList second({}, QStringLiteral("Второй список"));
    first.show();
    second.show(); // the last one shown is in front
    QVERIFY(second.actGoFilter->isEnabled());
    QVERIFY(!first.actGoFilter->isEnabled());
    first.actGoFilter->trigger();
    QCOMPARE(first.loads, 0);
    SetActiveFormCaption(QStringLiteral("Первый список")); // the main window switched tabs
    QVERIFY(first.actGoFilter->isEnabled());
    QVERIFY(!second.actGoFilter->isEnabled());
    QVERIFY(!second.btnFilter->isEnabled());
    first.actGoFilter->trigger();
    QCOMPARE(first.loads, 1);
}

// Refresh over unsaved changes asks first. Answering mrNo sends no request and keeps the data
// modified. Answering mrYes sends exactly one request and clears the modified flag.
void TestBaseGrid::refreshOverUnsavedChangesAsks() {
    TThingsList list({});
    list.show();
    list.actGoFilter->trigger();
    const qsizetype before = FServer->requests().size();
    list.SetDataModify(true);
    QVERIFY(list.actSave->isEnabled());
    FRecorder->answer = mrNo;
    list.actRefresh->trigger();
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Отмена внесенных изменений: Не сохранять изменения? Вы уверены?")});
    QCOMPARE(FServer->requests().size(), before);
    QVERIFY(list.DataModify());
    FRecorder->answer = mrYes;
    list.actRefresh->trigger();
    QCOMPARE(FServer->requests().size(), before + 1);
    QVERIFY(!list.DataModify());
}

namespace {
// The error text of a refused call; the failure tests expect the shown message to contain it.
const QString DatabaseDown = QStringLiteral("База данных недоступна. Повторите запрос позже.");
QByteArray Refusal() {
    return GatewayErrorAnswer(DatabaseDown);
}
} // namespace

// Four cases: the reload comes from refresh or F7, and the server either answers with an error or
// is gone. A missing server gives the no-connection text instead of the database one.
void TestBaseGrid::failedReloadKeepsRowsAndSaysSo_data() {
    QTest::addColumn<bool>("byRefresh");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("reason");
    const QString noLink = QStringLiteral("Нет связи с сервером. Проверьте подключение.");
    QTest::newRow("refresh, database down") << true << false << DatabaseDown;
    QTest::newRow("refresh, gateway down") << true << true << noLink;
    QTest::newRow("F7, database down") << false << false << DatabaseDown;
    QTest::newRow("F7, gateway down") << false << true << noLink;
}

// After three rows load, the test stages one change through CoreUpdateRecord and marks the data
// modified. A failed reload must then show exactly one failure message. It must also leave three
// rows in both the dataset and the grid model, one pending core action and the modified flag set.
// The discard question is removed from the messages first; the default mrYes answers it, so the
// reload goes ahead.
void TestBaseGrid::failedReloadKeepsRowsAndSaysSo() {
    QFETCH(bool, byRefresh);
    QFETCH(bool, unreachable);
    QFETCH(QString, reason);
    TThingsList list({});
    list.show();
    list.actGoFilter->trigger();
    QCOMPARE(list.DbBase()->DataSet()->RecordCount(), 3);
    // An unsaved change of the user, which a failed reload must not drop either.
    list.DbBase()->CoreUpdateRecord(list.DbBase()->DataSet()->FieldByName(QStringLiteral("uid"))->AsInteger(),
                                    15);
    list.SetDataModify(true);
    // Destroying the server makes the host unreachable; the later reset in cleanup then finds
    // nothing left to destroy.
    if (unreachable)
        FServer.reset();
    else
        FServer->setHandler([](const QByteArray&) { return Refusal(); });
    FRecorder->messages.clear();
    (byRefresh ? list.actRefresh : list.actGoFilter)->trigger();

    QStringList failures = FRecorder->messages;
    failures.removeAll(QStringLiteral("Отмена внесенных изменений: Не сохранять изменения? Вы уверены?"));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(reason), qPrintable(failures.first()));
    QCOMPARE(list.DbBase()->DataSet()->RecordCount(), 3);
    QCOMPARE(list.grBase->sourceModel()->rowCount(), 3);
    QCOMPARE(list.DbBase()->CoreActionCount(), 1);
    QVERIFY(list.DataModify());
    QVERIFY(!list.LoadFailureShown()); // the rows are there to see
}

// The error handler is installed before the list is built, so the very first load fails. The
// window is sized and exposed because the test checks whether the failure panel, label and retry
// button are really visible. A failed retry keeps the panel and loads at 1. After the handler is
// switched to real rows, one more retry hides the panel and fills three rows.
void TestBaseGrid::failedFirstLoadShowsRetryInPlace() {
    FServer->setHandler([](const QByteArray&) { return Refusal(); });
    TThingsList list({});
    list.resize(900, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.actGoFilter->trigger();
    QVERIFY(list.LoadFailureShown());
    QVERIFY(list.pnLoadFailure->isVisible());
    QVERIFY2(list.lbLoadFailure->text().contains(DatabaseDown), qPrintable(list.lbLoadFailure->text()));
    QVERIFY(list.btnRetry->isVisible());
    QVERIFY(!list.HasRows());

    // Still down: the retry fails again and the panel stays.
    QTest::mouseClick(list.btnRetry, Qt::LeftButton);
    QVERIFY(list.LoadFailureShown());
    QCOMPARE(list.loads, 1); // the retry repeats the load, not the whole filter

    FServer->setHandler([](const QByteArray&) { return ThingRows(); });
    QTest::mouseClick(list.btnRetry, Qt::LeftButton);
    QVERIFY(!list.LoadFailureShown());
    QCOMPARE(list.DbBase()->DataSet()->RecordCount(), 3);
    QCOMPARE(list.grBase->sourceModel()->rowCount(), 3);
}

// Nine editors of at least 260 pixels each need about 2340 pixels in one row, but the window is
// 700 wide. The form's minimum width must stay at most 700, so the parameter panel has to wrap the
// editors onto more rows. Every caption label except lbParam must lie inside the panel. The panel
// and its scroll area must be at least as tall as the panel's minimum hint, so nothing is left to
// scroll to.
void TestBaseGrid::narrowWindowWrapsParametersInsteadOfWidening() {
    TThingsList list({});
    for (int i = 0; i < 9; ++i) {
        auto* e = new TTextEdit;
        e->setMinimumWidth(260);
        list.AddParamEditor(QStringLiteral("Довольно длинная подпись поля %1").arg(i + 1), e);
    }
    list.resize(700, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The editors want far more than 700 pixels; the form does not.
    QVERIFY2(list.minimumSizeHint().width() <= 700,
             qPrintable(QString::number(list.minimumSizeHint().width())));
    QTRY_COMPARE(list.width(), 700);
    // The editors wrap onto more rows: the panel fits the window, nothing to scroll to.
    QVERIFY(list.pnParam->isVisible());
    QTRY_VERIFY2(list.pnParam->width() <= 700, qPrintable(QString::number(list.pnParam->width())));
    for (QLabel* label : list.pnParam->findChildren<QLabel*>())
        if (label != list.lbParam)
            QVERIFY(list.pnParam->rect().contains(QRect(label->pos(), label->size())));
    QTRY_VERIFY(list.pnParam->height() >= list.pnParam->minimumSizeHint().height());
    const auto* area = list.findChild<QWidget*>(QStringLiteral("scParam"));
    QVERIFY(area);
    QTRY_VERIFY(area->height() >= list.pnParam->minimumSizeHint().height());
    // A hidden panel takes its scroll area with it.
    list.pnParam->setVisible(false);
    QTRY_VERIFY(!area->isVisible());
}

// Three text editors come before a date range. The range's accessible names are built from its
// captions: the first caption as it is, and for the upper bound the same caption with its last
// word replaced by the second caption.
void TestBaseGrid::rangeBoundsStayTogetherWhenWrapping() {
    TThingsList list({});
    for (int i = 0; i < 3; ++i)
        list.AddParamEditor(QStringLiteral("Поле %1").arg(i + 1), new TTextEdit);
    auto* from = new TDateEdit;
    auto* to = new TDateEdit;
    list.AddParamRange(QStringLiteral("Дата открытия с"), from, QStringLiteral("по"), to);
    QCOMPARE(from->accessibleName(), QStringLiteral("Дата открытия с"));
    QCOMPARE(to->accessibleName(), QStringLiteral("Дата открытия по"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Three per row, two per row, one per row: "по" always right of "с", on the same line.
    for (const int width : {1250, 800, 420}) {
        list.resize(width, 500);
        QTRY_COMPARE(list.width(), width);
        QTRY_VERIFY(to->isVisible());
        const QPoint a = from->mapTo(&list, QPoint(0, 0));
        const QPoint b = to->mapTo(&list, QPoint(0, 0));
        QCOMPARE(a.y(), b.y());
        QVERIFY2(b.x() > a.x() + from->width(),
                 qPrintable(QStringLiteral("%1: %2 %3").arg(width).arg(a.x()).arg(b.x())));
    }
}

// GetParamDB turns an editor value into parameter text. An empty lookup and an empty date give
// "~NULL", a date gives year-month-day. In the three-item combo, no selection gives "~NULL", item
// 0 "true", item 1 "false" and item 2 an empty string.
void TestBaseGrid::paramTexts() {
    TLookupComboBox lookup;
    QCOMPARE(TfmBaseGrid::GetParamDB(&lookup), QStringLiteral("~NULL"));
    TDateEdit date;
    date.setEditValue(QVariant());
    QCOMPARE(TfmBaseGrid::GetParamDB(&date), QStringLiteral("~NULL"));
    date.setEditValue(QDateTime(QDate(2026, 3, 9), QTime()));
    QCOMPARE(TfmBaseGrid::GetParamDB(&date), QStringLiteral("2026-03-09"));
    TComboBox yesNo;
    yesNo.addItems({QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Все")});
    const QList<QPair<int, QString>> cases = {{-1, QStringLiteral("~NULL")},
                                              {0, QStringLiteral("true")},
                                              {1, QStringLiteral("false")},
                                              {2, QString()}};
    for (const auto& [item, text] : cases) {
        yesNo.setCurrentIndex(item);
        QCOMPARE(TfmBaseGrid::GetParamDB(&yesNo), text);
    }
}

// AppendParamSeparators adds "~" to the names and the operators but leaves an empty values string
// empty, for example "a.x" becomes "a.x~" and "=" becomes "=~". Later the parameter-clear action
// empties the text editor and leaves the date as it was. The accessible name is the caption
// without its trailing colon.
void TestBaseGrid::paramSeparatorsAndClearing() {
    QString names = QStringLiteral("a.x");
    QString values;
    QString ops = QStringLiteral("=");
    TfmBaseGrid::AppendParamSeparators(names, values, ops);
    QCOMPARE(names, QStringLiteral("a.x~"));
    QCOMPARE(values, QString());
    QCOMPARE(ops, QStringLiteral("=~"));

    TThingsList list({});
    auto* text = new TTextEdit;
    auto* date = new TDateEdit;
    list.AddParamEditor(QStringLiteral("Наименование:"), text);
    list.AddParamEditor(QStringLiteral("Дата:"), date);
    text->setText(QStringLiteral("сосна"));
    date->setEditValue(QDateTime(QDate(2026, 1, 1), QTime()));
    list.actParamClear->trigger();
    QVERIFY(text->text().isEmpty());
    // Dates keep their value: a period is rarely meant to be emptied.
    QCOMPARE(date->editValue().toDate(), QDate(2026, 1, 1));
    // The caption names the editor for the keyboard and screen readers.
    QCOMPARE(text->accessibleName(), QStringLiteral("Наименование"));
}

// An unregistered form class name is reported once, and the grid keeps the two columns it had from
// ListXml.
void TestBaseGrid::unknownFormClassIsReported() {
    TThingsList list({});
    list.FillGridColumnByXML(QStringLiteral("frmNowhere"), 1, nullptr);
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Класс не найден: Указанный класс формы [frmNowhere] не найден!")});
    QCOMPARE(list.grBase->columns().size(), 2); // the grid keeps its columns
}

// At UserLevel 2, InitDepartmentFilter sends one call: token, fields "...~a.level_parent", values
// "true~2", operators "=~=". Only the level-2 editor is enabled, and it lists every level-2
// department of the tree (10, 11, 201). Nothing is chosen yet, so the filter id is -1.
void TestBaseGrid::userLevelListOnly() {
    FResource->SessionInfo.UserLevel = 2;
    TfmBaseGridFilterDep list({});
    list.InitDepartmentFilter();
    QCOMPARE(FCalls.size(), 1);
    QCOMPARE(FCalls[0].params,
             (QStringList{QStringLiteral("TOKEN"),
                          QStringLiteral("o.is_blocked <> a.is_work and a.is_work~a.level_parent"),
                          QStringLiteral("true~2"), QStringLiteral("=~=")}));
    for (int level = 1; level <= 4; ++level)
        QCOMPARE(list.DepartmentEditor(level)->isEnabled(), level == 2);
    QCOMPARE(Keys(list.lcbSecondLevelDepartments), (QList<int>{10, 11, 201}));
    QCOMPARE(list.GetFilterDepartmentId(), -1);
}

// Level 1 starts with 1 and 113. Choosing 1 sends one call filtered by parent_id 1 and fills level
// 2 with 10 and 11. Then 10 fills level 3 with 100, and choosing 100 and then 1000 makes 1000, the
// deepest choice, the filter id.
void TestBaseGrid::choosingFillsLevelBelowAndClearCascades() {
    TfmBaseGridFilterDep list({});
    list.InitDepartmentFilter();
    QCOMPARE(Keys(list.lcbFirstLevelDepartments), (QList<int>{1, 113}));
    FCalls.clear();
    list.lcbFirstLevelDepartments->setEditValue(1);
    QCOMPARE(FCalls.size(), 1);
    QCOMPARE(FCalls[0].params.value(1),
             QStringLiteral("o.is_blocked <> a.is_work and a.is_work~a.parent_id"));
    QCOMPARE(FCalls[0].params.value(2), QStringLiteral("true~1"));
    QVERIFY(list.lcbSecondLevelDepartments->isEnabled());
    QCOMPARE(Keys(list.lcbSecondLevelDepartments), (QList<int>{10, 11}));
    list.lcbSecondLevelDepartments->setEditValue(10);
    QCOMPARE(Keys(list.lcbThirdLevelDepartments), (QList<int>{100}));
    list.lcbThirdLevelDepartments->setEditValue(100);
    list.lcbFourthLevelDepartments->setEditValue(1000);
    QCOMPARE(list.GetFilterDepartmentId(), 1000);

    // A department without subordinates leaves the level below as it was.
    FCalls.clear();
    list.lcbSecondLevelDepartments->setEditValue(11);
    QCOMPARE(FCalls.size(), 1);
    QCOMPARE(list.GetFilterDepartmentId(), 1000);

    // Clearing level 2 moves the filter id back to the level-1 choice, 1. It disables levels 3 and
    // 4 and drops their lists, while level 2 stays usable. Clearing level 1 then gives -1 and
    // disables level 2.
    list.actSecondLevelDepartmentsClear->trigger();
    QCOMPARE(list.GetFilterDepartmentId(), 1);
    for (int level = 3; level <= 4; ++level) {
        QVERIFY(!list.DepartmentEditor(level)->isEnabled());
        QVERIFY(!list.DepartmentList(level));
    }
    QVERIFY(list.lcbSecondLevelDepartments->isEnabled());
    list.actFirstLevelDepartmentsClear->trigger();
    QCOMPARE(list.GetFilterDepartmentId(), -1);
    QVERIFY(!list.lcbSecondLevelDepartments->isEnabled());
}

// The special level-1 department fills every lower level at once. It sends three calls, one each
// for levels 2, 3 and 4, filtered by parent_id 113 and that level. By the tree that gives 201, 301
// and 401. The upper-case "A.level_parent" still matches because DepartmentsAnswer lower-cases the
// field names.
void TestBaseGrid::specialDepartmentFillsAllLowerLevelsByNumber() {
    TfmBaseGridFilterDep list({});
    list.InitDepartmentFilter();
    FCalls.clear();
    list.lcbFirstLevelDepartments->setEditValue(TfmBaseGridFilterDep::SpecialFirstLevelDepartment);
    QCOMPARE(FCalls.size(), 3);
    const QString fields =
        QStringLiteral("o.is_blocked <> a.is_work and a.is_work~a.parent_id~A.level_parent");
    const QStringList values = {QStringLiteral("true~113~2"), QStringLiteral("true~113~3"),
                                QStringLiteral("true~113~4")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(FCalls[i].params.value(1), fields);
        QCOMPARE(FCalls[i].params.value(2), values[i]);
        QCOMPARE(FCalls[i].params.value(3), QStringLiteral("=~=~="));
    }
    QCOMPARE(Keys(list.lcbSecondLevelDepartments), (QList<int>{201}));
    QCOMPARE(Keys(list.lcbThirdLevelDepartments), (QList<int>{301}));
    QCOMPARE(Keys(list.lcbFourthLevelDepartments), (QList<int>{401}));
    for (int level = 2; level <= 4; ++level)
        QVERIFY(list.DepartmentEditor(level)->isEnabled());

    // A choice on level 2 narrows level 3 to its subordinates; level 4 still hangs on 113.
    FCalls.clear();
    // Choosing 201 sends three calls again. The level-3 call now asks for parent 201, which gives
    // 302, while the level-4 call still asks for parent 113. The filter id becomes 201.
    list.lcbSecondLevelDepartments->setEditValue(201);
    QCOMPARE(FCalls.size(), 3);
    QCOMPARE(FCalls[1].params.value(2), QStringLiteral("true~201~3"));
    QCOMPARE(FCalls[2].params.value(2), QStringLiteral("true~113~4"));
    QCOMPARE(Keys(list.lcbThirdLevelDepartments), (QList<int>{302}));
    QCOMPARE(list.GetFilterDepartmentId(), 201);
}

// Without a registered "TfmSprav" class, Init fails and the list is not docked. A factory is then
// registered that builds a window with a child named "pnOwner". A new list has the default title
// "Справочник", and its Init moves it into pnOwner and shows it.
void TestBaseGrid::referenceListDocksIntoReferenceWindow() {
    TfmSpravBase orphan({});
    QVERIFY(!orphan.Init()); // no reference-book window registered: the list stays as it is
    QVERIFY(!orphan.IsSprav());

    FResource->FormRegistry().RegisterClass(QStringLiteral("TfmSprav"), [](const TFormArgs&) -> QWidget* {
        auto* window = new QWidget;
        auto* owner = new QWidget(window);
        owner->setObjectName(QStringLiteral("pnOwner"));
        return window;
    });
    // Created on the heap because Init makes it part of the registered window; the unique_ptr
    // below owns that window and destroys the list along with it.
    auto* list = new TfmSpravBase({});
    QCOMPARE(list->windowTitle(), QStringLiteral("Справочник"));
    QVERIFY(list->Init());
    std::unique_ptr<QWidget> window(list->window());
    QCOMPARE(list->parentWidget()->objectName(), QStringLiteral("pnOwner"));
    QVERIFY(list->IsSprav());
    QVERIFY(list->isVisible());
}

QTEST_MAIN(TestBaseGrid)
#include "tst_basegrid.moc"
