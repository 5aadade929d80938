// The department, post and employee lists against a stand-in gateway: the calls each
// "Отображать:" item makes, the department-limited employees list, what a drop of one department
// onto another comes to, deleting a department that stays and the offer to mark it inactive,
// the lookup refusals and the personnel number keys.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uDataTree.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "uTabNumberKeys.h"
#include "ufrmDepartments.h"
#include "ufrmEmployees.h"
#include "ufrmPosts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        // Requests flagged exactly mfOk always get mrOk. Every other request gets mrNo while
        // answerNo is set, and mrYes otherwise.
        return r.flags == mfOk ? mrOk : (answerNo ? mrNo : mrYes);
    }
    QStringList messages;
    // Lets a test decline every question the forms ask.
    bool answerNo = false;
};

// Pairs with kDepTypes by position: each field name has its gateway type at the same index.
const QStringList kDepFields = {QStringLiteral("department_id"), QStringLiteral("parent_id"),
                                QStringLiteral("short_name"), QStringLiteral("is_work"),
                                QStringLiteral("level_parent")};
const QStringList kDepTypes = {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
                               QStringLiteral("ftString"), QStringLiteral("ftBoolean"),
                               QStringLiteral("ftInteger")};

// 1 Лесхоз ─ 2 ─ 4, 1 ─ 3; 7 Закрытый (inactive) ─ 8; 5 is inactive under 1. Deleted keys are left out.
QByteArray DepartmentsAnswer(const QStringList& deleted) {
    // Each row is key, parent, short name, is_work and level. The tree has two roots, 1 and 7,
    // with empty parents.
    const QList<QStringList> all = {{"1", "", "Лесхоз", "true", "1"},
                                    {"2", "1", "Лесничество А", "true", "2"},
                                    {"3", "1", "Лесничество Б", "true", "2"},
                                    {"4", "2", "Участок", "true", "3"},
                                    {"5", "1", "Питомник", "false", "2"},
                                    {"7", "", "Закрытый", "false", "1"},
                                    {"8", "7", "Цех", "true", "2"}};
    // Rows whose key a successful delete recorded are dropped, so the next load of the list no
    // longer shows them.
    QList<QStringList> rows;
    for (const QStringList& r : all)
        if (!deleted.contains(r[0]))
            rows << r;
    return GatewayAnswer(kDepFields, kDepTypes, rows);
}

// Post 10 is the root, with 11 and 12 under it. Post 12 carries a past date_block, which makes it
// the blocked post in the tests.
QByteArray PostsAnswer() {
    return GatewayAnswer(
        {QStringLiteral("post_id"), QStringLiteral("parent_id"), QStringLiteral("short_name"),
         QStringLiteral("date_block")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
         QStringLiteral("ftDate")},
        {{"10", "", "Рабочие", ""}, {"11", "10", "Вальщик", ""}, {"12", "10", "Сторож", "2020-01-01"}});
}

// Returns one employee, 101, whose dismissal date comes from the test, written as an ISO date.
QByteArray EmployeesAnswer(const QDate& dismissal) {
    return GatewayAnswer(
        {QStringLiteral("employee_id"), QStringLiteral("last_name"), QStringLiteral("date_dismissal")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftDate")},
        {{"101", "Иванов", dismissal.toString(Qt::ISODate)}});
}

// Gives a one-row result. r_errtext is filled only when the code is not "0", r_rows is 1, and r_id
// repeats the id passed in.
QByteArray SetAnswer(const QString& code, const QString& id) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{code, code == QLatin1String("0") ? QString() : QStringLiteral("Используется"),
                           QStringLiteral("1"), id}});
}

// Sends one KeyPress per character, with key code 0 and the character as text and no release. An
// event filter therefore has to decide on the text alone.
void SendText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

class TestOrgStructure : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void departmentsShowItems_data();
    void departmentsShowItems();
    void postsShowItems_data();
    void postsShowItems();
    void employeesShowItems_data();
    void employeesShowItems();
    void employeesAllAfterDepartmentLimitedLoad();
    void departmentDrops_data();
    void departmentDrops();
    void postMovesEvenWhenBlocked();
    void departmentKeptAfterDeleteMayBeMarkedInactive_data();
    void departmentKeptAfterDeleteMayBeMarkedInactive();
    void employeeLookupRefusesTheDismissed_data();
    void employeeLookupRefusesTheDismissed();
    void postLookupRefusesBlockedAndRoot();
    void tabNumberTakesCyrillicAndDigits_data();
    void tabNumberTakesCyrillicAndDigits();

private:
    QList<TGatewayCall> CallsOf(const QString& func) const;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
    // The code that _del calls are answered with. "0" means the delete succeeded; init resets it
    // for each test.
    QString FDelCode = QStringLiteral("0");
    // Keys removed by successful deletes. DepartmentsAnswer leaves them out of later loads.
    QStringList FDeleted;
    // Dismissal date of the single employee that employees_get returns.
    QDate FDismissal;
};

void TestOrgStructure::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FDelCode = QStringLiteral("0");
    FDeleted.clear();
    // The handler checks in a fixed order. First comes the raw organisation query, matched by
    // prefix, which answers organisation 4. Then any function ending in _del, then any ending in
    // _set, then posts_get and employees_get. Everything else, including departments_get and
    // departments_logger_get, gets the department tree.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func.startsWith(QLatin1String("select d.organization_id")))
            return GatewayAnswer({QStringLiteral("organization_id")}, {QStringLiteral("ftInteger")}, {{"4"}});
        if (c.func.endsWith(QLatin1String("_del"))) {
            // Only a successful delete records its key, so a refused delete leaves the row in the
            // next load.
            if (FDelCode == QLatin1String("0"))
                FDeleted << c.params.value(0);
            return SetAnswer(FDelCode, c.params.value(0));
        }
        if (c.func.endsWith(QLatin1String("_set")))
            return SetAnswer(QStringLiteral("0"), c.params.value(0));
        if (c.func == QLatin1String("posts_get"))
            return PostsAnswer();
        if (c.func == QLatin1String("employees_get"))
            return EmployeesAnswer(FDismissal);
        return DepartmentsAnswer(FDeleted);
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

// The resource is destroyed before the server it talks to.
void TestOrgStructure::cleanup() {
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// Matches the function text exactly, so callers must pass the whole name or query string.
QList<TGatewayCall> TestOrgStructure::CallsOf(const QString& func) const {
    QList<TGatewayCall> out;
    for (const TGatewayCall& c : FCalls)
        if (c.func == func)
            out << c;
    return out;
}

// In each expected list, fields, values and operators join their parts with "~", one part per
// condition.
void TestOrgStructure::departmentsShowItems_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("listDepId");
    QTest::addColumn<bool>("permits");
    QTest::addColumn<bool>("forestOwner");
    QTest::addColumn<QStringList>("expected"); // function, fields, values, operators[, flag]
    // The subtree condition that a list limited to department 113 adds for A.department_id.
    const QString tree = QStringLiteral(
        "ANY(string_to_array((select * from department_tree_subject_get(113)), '','')::int[])");
    // The search text "лес" is sent upper-cased and wrapped in $$, and it always comes first with
    // the like operator.
    QTest::newRow("Все") << 0 << QString() << true << false
                         << QStringList{"departments_get", "UPPER(A.full_name)", "$$ЛЕС$$", "like"};
    QTest::newRow("Действующие") << 1 << QString() << true << false
                                 << QStringList{"departments_get", "UPPER(A.full_name)~A.is_work",
                                                "$$ЛЕС$$~True", "like~="};
    QTest::newRow("Недействующие") << 2 << QString() << true << false
                                   << QStringList{"departments_get", "UPPER(A.full_name)~A.is_work",
                                                  "$$ЛЕС$$~False", "like~="};
    QTest::newRow("forest fund holders")
        << 0 << QString() << true << true
        << QStringList{"departments_get", "UPPER(A.full_name)~A.is_forest_owner", "$$ЛЕС$$~True", "like~="};
    // A department limit switches the call to departments_logger_get, adds the subtree condition,
    // and sends "False" as a fifth parameter.
    QTest::newRow("one department's tree")
        << 0 << QStringLiteral("113") << true << false
        << QStringList{"departments_logger_get", "UPPER(A.full_name)~A.department_id", "$$ЛЕС$$~" + tree,
                       "like~=", "False"};
    // Without permits the logger function is used as well, but its fifth parameter is "~False" and
    // there is no subtree condition.
    QTest::newRow("without the permissions")
        << 0 << QString() << false << false
        << QStringList{"departments_logger_get", "UPPER(A.full_name)", "$$ЛЕС$$", "like", "~False"};
}

// LoadCall only builds the call and sends nothing. The first parameter is the token, and the rest
// are compared together with the function name.
void TestOrgStructure::departmentsShowItems() {
    QFETCH(int, item);
    QFETCH(QString, listDepId);
    QFETCH(bool, permits);
    QFETCH(bool, forestOwner);
    QFETCH(QStringList, expected);
    TfrmDepartments list({});
    list.SetListDepId(listDepId);
    list.SetpIsPermits(permits);
    list.SetpIsForestOwner(forestOwner);
    list.edFullName->setEditValue(QStringLiteral("лес"));
    list.cIsWork->setCurrentIndex(item);
    const auto [func, params] = list.LoadCall();
    QCOMPARE(QStringList{func} + params.mid(1), expected);
    QCOMPARE(params.value(0), QStringLiteral("TOKEN"));
}

void TestOrgStructure::postsShowItems_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("expected"); // fields, values, operators
    QTest::newRow("Все") << 0 << QStringList{"UPPER(A.full_name)", "$$ВАЛ$$", "like"};
    // "Действующие" splits one condition across the lists: the date_block part of the field, the
    // value NULL and the operator "is" together read as "not blocked before today, or never
    // blocked".
    QTest::newRow("Действующие") << 1
                                 << QStringList{
                                        "UPPER(A.full_name)~(A.date_block >= current_date) or A.date_block",
                                        "$$ВАЛ$$~NULL", "like~is"};
    QTest::newRow("Заблокированные") << 2
                                     << QStringList{"UPPER(A.full_name)~A.date_block", "$$ВАЛ$$~current_date",
                                                    "like~<"};
}

// Parameters 1 to 3 are fields, values and operators. Parameter 4 is "~False" until
// SetpExists(true) turns it into "~True".
void TestOrgStructure::postsShowItems() {
    QFETCH(int, item);
    QFETCH(QStringList, expected);
    TfrmPosts list({});
    list.edFullName->setEditValue(QStringLiteral("вал"));
    list.cDateBlock->setCurrentIndex(item);
    const QStringList params = list.LoadParams();
    QCOMPARE(params.mid(1, 3), expected);
    QCOMPARE(params.value(4), QStringLiteral("~False"));
    list.SetpExists(true);
    QCOMPARE(list.LoadParams().value(4), QStringLiteral("~True"));
}

void TestOrgStructure::employeesShowItems_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("expected"); // fields, values, operators
    QTest::newRow("Все") << 0 << QStringList{"UPPER(A.last_name)", "$$ИВАН$$", "like"};
    QTest::newRow("Действующие") << 1
                                 << QStringList{"UPPER(A.last_name)~(A.date_dismissal >= current_date) or "
                                                "A.date_dismissal",
                                                "$$ИВАН$$~NULL", "like~is"};
    // Both parts must hold: a dismissal date still to come is no dismissal yet.
    QTest::newRow("Уволенные") << 2
                               << QStringList{"UPPER(A.last_name)~(A.date_dismissal < current_date) and "
                                              "A.date_dismissal",
                                              "$$ИВАН$$~NULL", "like~is not"};
}

// EmployeesFilter gives the three filter strings without a call. ApplyFilter then sends
// employees_get, whose parameters from index 4 on are expected to be an empty string, "~NULL" and
// "1".
void TestOrgStructure::employeesShowItems() {
    QFETCH(int, item);
    QFETCH(QStringList, expected);
    TfrmEmployees list({});
    list.edLastName->setEditValue(QStringLiteral("иван"));
    list.cIsDismissal->setCurrentIndex(item);
    const TFilterParams f = list.EmployeesFilter();
    QCOMPARE((QStringList{f.fields, f.values, f.operators}), expected);
    list.ApplyFilter();
    const TGatewayCall call = CallsOf(QStringLiteral("employees_get")).last();
    QCOMPARE(call.params.mid(4), (QStringList{QString(), QStringLiteral("~NULL"), QStringLiteral("1")}));
}

void TestOrgStructure::employeesAllAfterDepartmentLimitedLoad() {
    TfrmEmployees list({});
    // The organisations the editor offers (the shared list, as it arrives after login).
    TClientDataSet orgs;
    orgs.FieldDefs().Add(QStringLiteral("organization_id"), TFieldType::ftInteger);
    orgs.FieldDefs().Add(QStringLiteral("short_name"), TFieldType::ftString, 100);
    orgs.CreateDataSet();
    // Two organisations, so the editor has a choice and the value 4 must come from the lookup.
    for (const auto& [id, name] : {std::pair{4, "Борковский лесхоз"}, std::pair{5, "Озёрный лесхоз"}}) {
        orgs.Append();
        orgs.FieldByName(QStringLiteral("organization_id"))->SetValue(id);
        orgs.FieldByName(QStringLiteral("short_name"))->SetValue(QString::fromUtf8(name));
        orgs.Post();
    }
    TDataSetModel model(&orgs);
    TfmBaseGrid::SetLookupRows(list.lcbOrganization, &model, &orgs, QStringLiteral("organization_id"),
                               QStringLiteral("short_name"));
    list.SetpDepartments_id(7);
    list.SetpDepartmentsBl(true);
    list.cIsDismissal->setCurrentIndex(1);
    TFilterParams f = list.EmployeesFilter();
    QCOMPARE(f.fields, QStringLiteral("A.organization_id~(A.date_dismissal >= current_date) or "
                                      "A.date_dismissal~O.organization_id"));
    // The organisation appears twice in the values, once plain and once quoted for the
    // O.organization_id condition.
    QCOMPARE(f.values, QStringLiteral("4~NULL~''4''"));
    // The query text must match exactly and be sent only once during the filter build.
    QVERIFY(CallsOf(QStringLiteral("select d.organization_id as organization_id   from departments d  where "
                                   "d.department_id = '7' "))
                .size() == 1);
    QCOMPARE(list.lcbOrganization->editValue().toInt(), 4);
    QVERIFY(!list.lcbOrganization->isEnabled());

    // "Все": the one organisation of the disabled editor, no dismissal and no department condition.
    list.cIsDismissal->setCurrentIndex(0);
    f = list.EmployeesFilter();
    QCOMPARE((QStringList{f.fields, f.values, f.operators}),
             (QStringList{QStringLiteral("A.organization_id"), QStringLiteral("4"), QStringLiteral("=")}));
    QVERIFY(!list.lcbOrganization->isEnabled());
}

// Keys refer to the tree in DepartmentsAnswer. A refused drop records only its warning and saves
// nothing.
void TestOrgStructure::departmentDrops_data() {
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("target"); // 0: the pseudo root
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("saved"); // departments_set parameters after the key, empty: none
    QTest::newRow("onto itself") << 2 << 2 << "Информация: Вы не можете переместить запись саму на себя!"
                                 << QStringList{};
    // Department 4 sits under 2, and 2 under 1, so dropping 1 onto 4 would put 1 below its own
    // descendant.
    QTest::newRow("into its subtree")
        << 1 << 4 << "Внимание: Вы не можете переместить запись в подчиненный уровень!" << QStringList{};
    QTest::newRow("an inactive row") << 5 << 3
                                     << "Внимание: Вы не можете перемещать \"недействующую\" запись!"
                                     << QStringList{};
    QTest::newRow("into an inactive row")
        << 3 << 7 << "Внимание: Вы не можете перемещать запись в \"недействующую\"!" << QStringList{};
    // Department 4 moves from under 2 to under 3. The recorder's Yes to the confirmation sends one
    // departments_set that changes parent_id to 3.
    QTest::newRow("to another branch")
        << 4 << 3 << "Перемещение записи: Вы перемещаете Участок в другую ветку! Вы согласны на перемещение?"
        << QStringList{"TOKEN", "parent_id", "3"};
    // Dropping onto the pseudo root saves an empty parent_id, which makes the department a root.
    QTest::newRow("onto the pseudo root")
        << 4 << 0 << "Перемещение записи: Вы перемещаете Участок в другую ветку! Вы согласны на перемещение?"
        << QStringList{"TOKEN", "parent_id", ""};
}

// Loads the tree and clears the messages from loading, then drops. Only the first message is
// compared, and an empty saved list requires that no departments_set was sent.
void TestOrgStructure::departmentDrops() {
    QFETCH(int, dragged);
    QFETCH(int, target);
    QFETCH(QString, message);
    QFETCH(QStringList, saved);
    TfrmDepartments list({});
    list.ApplyFilter();
    const TTreeModel* m = list.tlBase->treeModel();
    QVERIFY(m->hasPseudoRoot());
    FRecorder->messages.clear();
    list.TreeDrop(m->indexOfKey(dragged), target == 0 ? m->pseudoRootIndex() : m->indexOfKey(target));
    QCOMPARE(FRecorder->messages.value(0), message);
    const auto sets = CallsOf(QStringLiteral("departments_set"));
    if (saved.isEmpty()) {
        QVERIFY(sets.isEmpty());
        return;
    }
    QCOMPARE(sets.size(), 1);
    QCOMPARE(sets[0].params, QStringList{QString::number(dragged)} + saved);
}

// Post 12 is blocked. Moving it to the root is confirmed and saved once. Dropping 11 onto 12 is
// refused, and the set count stays at 1.
void TestOrgStructure::postMovesEvenWhenBlocked() {
    TfrmPosts list({});
    list.ApplyFilter();
    const TTreeModel* m = list.tlBase->treeModel();
    // A blocked post may move (posts do not test the dragged row); into a blocked one it may not.
    list.TreeDrop(m->indexOfKey(12), m->pseudoRootIndex());
    QCOMPARE(FRecorder->messages.value(0),
             QStringLiteral(
                 "Перемещение записи: Вы перемещаете Сторож в другую ветку! Вы солгасны на перемещение?"));
    QCOMPARE(CallsOf(QStringLiteral("posts_set")).size(), 1);
    FRecorder->messages.clear();
    list.TreeDrop(m->indexOfKey(11), m->indexOfKey(12));
    QCOMPARE(FRecorder->messages,
             QStringList{"Внимание: Вы не можете перемещать запись в \"заблокированную\"!"});
    QCOMPARE(CallsOf(QStringLiteral("posts_set")).size(), 1);
}

void TestOrgStructure::departmentKeptAfterDeleteMayBeMarkedInactive_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("delCode");
    QTest::addColumn<bool>("answerNo");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("marked");
    const QString del = QStringLiteral("Удаление записи: Удалить запись? Вы уверены?");
    const QString refused =
        QStringLiteral("Ошибка: Вы не можете удалить эту запись,т.к. она используется в других "
                       "таблицах или имеет подчиненные записи!");
    const QString mark =
        QStringLiteral("Удаление записи: Вы желаете пометить эту запись как \"недействующая\"?");
    // Key 3 has no children. A delete answered with code 0 shows only the confirmation.
    QTest::newRow("deleted") << 3 << "0" << false << QStringList{del} << false;
    QTest::newRow("refused, marked") << 3 << "23503" << false << QStringList{del, refused, mark} << true;
    // No to the delete sends no departments_del. The marking offer still follows, and No to it
    // leaves the department as it was.
    QTest::newRow("kept by No, not marked either") << 3 << "0" << true << QStringList{del, mark} << false;
    // Department 2 still has 4 under it, so accepting the offer ends in a warning to move the
    // children first, and nothing is saved.
    QTest::newRow("refused, with children") << 2 << "23503" << false
                                            << QStringList{del, refused, mark,
                                                           "Внимание: Вы не можете убрать выбранную Вами "
                                                           "запись, т.к. она имеет подчиненные записи! "
                                                           "Переподчините записи!"}
                                            << false;
}

// The department must be the current row before DeleteDepartment. The delete code and the answer
// are set after loading and apply only to the delete.
void TestOrgStructure::departmentKeptAfterDeleteMayBeMarkedInactive() {
    QFETCH(int, key);
    QFETCH(QString, delCode);
    QFETCH(bool, answerNo);
    QFETCH(QStringList, messages);
    QFETCH(bool, marked);
    TfrmDepartments list({});
    list.ApplyFilter();
    QVERIFY(list.LocateTreeKey(key));
    FDelCode = delCode;
    FRecorder->answerNo = answerNo;
    list.DeleteDepartment();
    QCOMPARE(CallsOf(QStringLiteral("departments_del")).size(), answerNo ? 0 : 1);
    QCOMPARE(FRecorder->messages, messages);
    const auto sets = CallsOf(QStringLiteral("departments_set"));
    QCOMPARE(sets.size(), marked ? 1 : 0);
    // The marking save sends the key first, then the token, then the is_work field set to false.
    if (marked)
        QCOMPARE(sets[0].params, (QStringList{QString::number(key), "TOKEN", "is_work", "false"}));
}

// The dismissal date is offset from today. A past date counts as dismissed, and a future one does
// not yet.
void TestOrgStructure::employeeLookupRefusesTheDismissed_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("dismissed yesterday") << -1 << false;
    QTest::newRow("leaving tomorrow") << 1 << true;
}

// ModalSelect accepts the current employee only when the dismissal date is not past. A refusal
// leaves ReturnCount at 0 and records one error.
void TestOrgStructure::employeeLookupRefusesTheDismissed() {
    QFETCH(int, days);
    QFETCH(bool, chosen);
    FDismissal = QDate::currentDate().addDays(days);
    TfrmEmployees list({});
    list.ApplyFilter();
    QVERIFY(list.HasRows());
    list.ModalSelect();
    QCOMPARE(list.ReturnCount() > 0, chosen);
    QCOMPARE(FRecorder->messages,
             chosen ? QStringList{}
                    : QStringList{"Ошибка: Вы не можете выбрать уволенного сотрудника! Повторите выбор!"});
}

// A null key selects nothing and is refused. Blocked post 12 is refused next. Only post 11 is
// returned, and it adds no third message.
void TestOrgStructure::postLookupRefusesBlockedAndRoot() {
    TfrmPosts list({});
    list.ApplyFilter();
    QVERIFY(list.LocateTreeKey(QVariant()));
    list.ModalSelect();
    QVERIFY(list.LocateTreeKey(12));
    list.ModalSelect();
    QCOMPARE(FRecorder->messages,
             (QStringList{"Информация: Вы не выбрали ни одной записи!",
                          "Внимание: Вы не можете выбрать заблокированную должность! Повторите выбор!"}));
    QCOMPARE(list.ReturnCount(), 0);
    QVERIFY(list.LocateTreeKey(11));
    list.ModalSelect();
    QCOMPARE(list.ReturnCount(), 1);
    QCOMPARE(FRecorder->messages.size(), 2);
}

// Only Cyrillic А to я, Ё, ё and digits survive. Latin letters, signs, spaces and other Cyrillic
// letters such as і, ў and Є are dropped.
void TestOrgStructure::tabNumberTakesCyrillicAndDigits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("Cyrillic and digits") << "АяЁё09"
                                         << "АяЁё09";
    QTest::newRow("Latin letters dropped") << "ТНabc12"
                                           << "ТН12";
    QTest::newRow("signs and blanks dropped") << "Л-1 /2"
                                              << "Л12";
    QTest::newRow("other Cyrillic letters dropped") << "ЛіўЄ1"
                                                    << "Л1";
}

void TestOrgStructure::tabNumberTakesCyrillicAndDigits() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    TTextEdit edit;
    // The key filter is attached to the editor with the editor as its parent.
    new TTabNumberKeys(&edit);
    SendText(&edit, typed);
    QCOMPARE(edit.text(), kept);
    // Backspace must pass the filter and remove the last character that was kept.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(&edit, &backspace);
    QCOMPARE(edit.text(), kept.chopped(1));
}

QTEST_MAIN(TestOrgStructure)
#include "tst_orgstructure.moc"
