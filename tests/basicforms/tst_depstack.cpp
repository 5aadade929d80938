// The department and employee forms end to end against the real gateway and database of a
// throwaway stack:
//   SILVA_STACK_URL=<gateway URL> SILVA_CA_FILE=<its certificate>
// (scripts/with-stack sets both). Without SILVA_STACK_URL the test is skipped.
// The administrator adds a department under the demo's first-level department, moves it to
// another branch, is refused its deletion once an employee works there and marks it inactive
// instead; a new employee is added and then picked in the employees lookup.

#include "uDataGrid.h"
#include "uDataTree.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDepartments.h"
#include "ufrmDepartmentsAdd.h"
#include "ufrmEmployees.h"
#include "ufrmEmployeesAdd.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Records each message as "caption: message". A plain OK message is answered mrOk and any other is
// answered mrYes, so every question the forms ask, such as the move or the mark as inactive, is
// agreed to.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// The departments list whose cards the test fills and saves instead of a user.
class TDrivenDepartments : public TfrmDepartments {
public:
    using TfrmDepartments::TfrmDepartments;
    // Set by the test before it triggers an action. While it is empty, ExecCard rejects the card
    // without showing it.
    std::function<void(TfrmDepartmentsAdd&)> fill;
    // Takes the place of the modal run. The tree card is prepared, shown, filled by the test and
    // saved, and the result the card holds after Save is returned as the dialog's answer.
    int ExecCard(TfmBaseGridCard* card) override {
        auto* dep = dynamic_cast<TfrmDepartmentsAdd*>(card);
        if (!dep || !fill)
            return QDialog::Rejected;
        PrepareTreeCard(card);
        card->show();
        fill(*dep);
        dep->Save();
        return dep->result();
    }
};

class TDrivenEmployees : public TfrmEmployees {
public:
    using TfrmEmployees::TfrmEmployees;
    std::function<void(TfrmEmployeesAdd&)> fill;
    // Works like the departments version but calls no PrepareTreeCard, since the employees list is
    // not a tree.
    int ExecCard(TfmBaseGridCard* card) override {
        auto* emp = dynamic_cast<TfrmEmployeesAdd*>(card);
        if (!emp || !fill)
            return QDialog::Rejected;
        card->show();
        fill(*emp);
        emp->Save();
        return emp->result();
    }
};

} // namespace

class TestDepStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void departmentAddedMovedAndMarkedInactive();
    void newEmployeeIsPicked();

private:
    void Login(const QString& user);
    // Held through unique_ptr so that init and cleanup can build a fresh folder, recorder, handler
    // scope and resource for each test.
    QString FURL;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TResource> FResource;
};

// Without a stack URL, the skip here skips every test in the class.
void TestDepStack::initTestCase() {
    FURL = qEnvironmentVariable("SILVA_STACK_URL");
    if (FURL.isEmpty())
        QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
}

// The recorder is created before the scope that points to it. The two card classes are registered
// by name so the lists can create their cards through the registry.
void TestDepStack::init() {
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmDepartmentsAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmDepartmentsAdd(a); });
    FResource->FormRegistry().RegisterClass(
        QStringLiteral("TfrmEmployeesAdd"),
        [](const TFormArgs& a) -> QWidget* { return new TfrmEmployeesAdd(a); });
}

// Background calls are awaited before the resource goes. The rest is released in reverse order of
// creation: the scope before the recorder it points to, and the folder after the resource that
// uses it.
void TestDepStack::cleanup() {
    if (FResource)
        FResource->WaitForBackgroundCalls();
    FResource.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

// The user name doubles as the password. A token of "ErrorResponse" counts as failure, and any
// failure shows the recorded messages.
void TestDepStack::Login(const QString& user) {
    const QString schema = QStringLiteral("silva");
    const QString token = TResource::Authorisation(user, user, FURL, schema);
    QVERIFY2(!token.isEmpty() && token != QLatin1String("ErrorResponse"),
             qPrintable(FRecorder->messages.join(u'\n')));
    FResource->SetGlobalInfo(token, user, FURL, schema);
    FResource->LoadFormSettings();
    QVERIFY(FResource->HasFormSettings());
}

void TestDepStack::departmentAddedMovedAndMarkedInactive() {
    Login(QStringLiteral("admin"));
    TDrivenDepartments list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDepartments")});
    list.show();
    list.cIsWork->setCurrentIndex(0); // every department, so that the one marked inactive stays in sight
    list.actGoFilter->trigger();
    const TTreeModel* m = list.tlBase->treeModel();
    QVERIFY(m->hasPseudoRoot());
    // 113 is the first-level department the new one is added under.
    QVERIFY(list.LocateTreeKey(113));
    QCOMPARE(list.tlBase->currentLevel(), 1);

    // Below the first-level department: the card starts on the second level.
    const QString name =
        QStringLiteral("Отдел проверки %1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    // The card should open as an add, one level below 113, showing 113's name as its path.
    list.fill = [&](TfrmDepartmentsAdd& card) {
        QCOMPARE(card.windowTitle(), QStringLiteral("Добавление"));
        QCOMPARE(card.cbLevel->currentText(), QStringLiteral("2"));
        QCOMPARE(card.lbDepInfo->text(), QStringLiteral("Минлесхоз"));
        card.edShortName->setText(name);
        card.edCode->setText(QStringLiteral("990"));
    };
    list.actAddChild->trigger();
    // After saving, the list is expected to select the new department. An id of 119 or less means
    // no new row, and the failure shows the recorded messages.
    const int id = list.tlBase->currentValue(QStringLiteral("department_id")).toInt();
    QVERIFY2(id > 119, qPrintable(FRecorder->messages.join(u'\n')));
    QCOMPARE(list.tlBase->currentValue(QStringLiteral("short_name")).toString(), name);
    QCOMPARE(m->value(m->indexOfKey(id).parent(), QStringLiteral("department_id")).toInt(), 113);
    QCOMPARE(list.tlBase->currentValue(QStringLiteral("level_parent")).toInt(), 2);

    // Moved under another branch by drag and drop.
    list.TreeDrop(m->indexOfKey(id), m->indexOfKey(114));
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Перемещение записи: Вы перемещаете ") + name +
                                             QStringLiteral(" в другую ветку! Вы согласны на перемещение?"));
    QCOMPARE(m->value(m->indexOfKey(id).parent(), QStringLiteral("department_id")).toInt(), 114);

    // Once an employee works there it cannot be deleted; it is marked inactive instead.
    const auto employee = list.ExecFunc(
        QStringLiteral("employees_set"),
        {QStringLiteral("~NULL"), FResource->SessionInfo.token_id,
         QStringLiteral(
             "last_name~first_name~middle_name~organization_id~department_id~post_id~date_recruitment"),
         QStringLiteral("Проверкин~Пётр~Ильич~4~%1~3~2026-01-05").arg(id)});
    QVERIFY(employee && employee->DataSet() && !employee->DataSet()->IsEmpty());
    QCOMPARE(employee->DataSet()->FieldByName(QStringLiteral("r_errcode"))->AsString(), QStringLiteral("0"));
    // Cleared so that indexes 0 and 2 below refer to the delete's own messages; the message at
    // index 1 is not checked.
    FRecorder->messages.clear();
    QVERIFY(list.LocateTreeKey(id));
    list.DeleteDepartment();
    QCOMPARE(FRecorder->messages.value(0), QStringLiteral("Удаление записи: Удалить запись? Вы уверены?"));
    QCOMPARE(FRecorder->messages.value(2),
             QStringLiteral("Удаление записи: Вы желаете пометить эту запись как \"недействующая\"?"));
    QVERIFY(list.LocateTreeKey(id));
    QCOMPARE(list.tlBase->currentValue(QStringLiteral("is_work")).toBool(), false);
    QVERIFY(!list.CurrentActive());
}

void TestDepStack::newEmployeeIsPicked() {
    Login(QStringLiteral("admin"));
    // The common loads are started and posts confirmed loaded before the card, whose post is then
    // set to 14.
    FResource->StartCommonLoads();
    QVERIFY(FResource->CheckCommonDbData({QStringLiteral("dbPost")}));
    TDrivenEmployees list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmEmployees")});
    list.show();
    const QString lastName =
        QStringLiteral("Новиченко%1").arg(QChar(char16_t(u'А' + QDateTime::currentMSecsSinceEpoch() % 30)));
    list.fill = [&](TfrmEmployeesAdd& card) {
        card.edLastName->setText(lastName);
        card.edFirstName->setText(QStringLiteral("Иван"));
        card.edMiddleName->setText(QStringLiteral("Петрович"));
        card.edTabNumber->setText(QStringLiteral("НВ77"));
        card.lcbOrganization->setEditValue(4);
        card.lcbPost->setEditValue(14);
        card.deRecruitment->setEditValue(QDate::currentDate().startOfDay());
    };
    // The new card runs through ExecCard with the fill above. Any recorded message means the save
    // did not go through cleanly.
    list.actNew->trigger();
    QVERIFY2(FRecorder->messages.isEmpty(), qPrintable(FRecorder->messages.join(u'\n')));

    // The lookup finds and returns the new employee.
    TfrmEmployees lookup(TFormArgs{nullptr, 0, false, true, QStringLiteral("frmEmployees")});
    lookup.show();
    lookup.edLastName->setEditValue(lastName);
    lookup.actGoFilter->trigger();
    QVERIFY(lookup.HasRows());
    QCOMPARE(lookup.CurrentValue(QStringLiteral("tab_number")).toString(), QStringLiteral("НВ77"));
    lookup.ModalSelect();
    // The returned id should be above 160 and the returned surname the new one.
    QVERIFY(lookup.ReturnId() > 160);
    QCOMPARE(lookup.ReturnValueByName(0, QStringLiteral("last_name")).toString(), lastName);
}

QTEST_MAIN(TestDepStack)
#include "tst_depstack.moc"
