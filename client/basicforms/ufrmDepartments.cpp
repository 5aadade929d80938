/*
 * Shows the departments tree declared for departments_set and the card TfrmDepartmentsAdd,
 * filtered by name, registration number and activity. LoadCall builds the list function and its
 * parameters from the editors and the three properties, and ApplyFilter loads it and calls
 * AfterTreeLoad. The delete action is rerouted to DeleteDepartment, which deletes on confirmation
 * and otherwise can mark the department inactive.
 */
#include "ufrmDepartments.h"

#include "uDataTree.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uMessages.h"

#include <QAction>

namespace {
const QString sKey = QStringLiteral("department_id");
} // namespace

TfrmDepartments::TfrmDepartments(const TFormArgs& args)
    : TfmBaseTree(args)
    , edFullName(new TTextEdit(this))
    , edUnp(new TTextEdit(this))
    , cIsWork(new TComboBox(this)) {
    setWindowTitle(QStringLiteral("Структура подразделений"));
    TTreeListDeclaration tree;
    tree.keyField = sKey;
    tree.saveFunc = QStringLiteral("departments_set");
    tree.cardClass = QStringLiteral("TfrmDepartmentsAdd");
    tree.cardForm = QStringLiteral("frmDepartmentsAdd");
    // A row counts as active unless its is_work is false; the pseudo root is given as active and
    // as no forest fund holder.
    tree.isActive = ActiveUnlessFalse(QStringLiteral("is_work"));
    tree.rootValues = {{QStringLiteral("is_work"), true}, {QStringLiteral("is_forest_owner"), false}};
    DeclareTree(tree);
    ReadTreeDescription();

    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setFieldName(QStringLiteral("A.full_name"));
    edFullName->setMaxLength(50);
    edFullName->setMinimumWidth(200);
    edUnp->setObjectName(QStringLiteral("edUnp"));
    edUnp->setFieldName(QStringLiteral("O.unp"));
    edUnp->setMaxLength(9);
    cIsWork->setObjectName(QStringLiteral("cIsWork"));
    cIsWork->addItems(
        {QStringLiteral("Все"), QStringLiteral("Действующие"), QStringLiteral("Недействующие")});
    // Index 1 shows only active departments by default; the clear action below sets it again after
    // the other editors are emptied.
    cIsWork->setCurrentIndex(1);
    AddParamEditor(QStringLiteral("Наименование подразделения"), edFullName);
    AddParamEditor(QStringLiteral("УНП организации:"), edUnp);
    AddParamEditor(QStringLiteral("Отображать:"), cIsWork);

    // Delete has its own sequence here: the question, then the offer to mark inactive.
    disconnect(actDel, &QAction::triggered, nullptr, nullptr);
    connect(actDel, &QAction::triggered, this, [this] { Guard([this] { DeleteDepartment(); }); });
    disconnect(actParamClear, &QAction::triggered, nullptr, nullptr);
    connect(actParamClear, &QAction::triggered, this, [this] {
        ClearParamControls(pnParam);
        cIsWork->setCurrentIndex(1);
    });
}

QPair<QString, QStringList> TfrmDepartments::LoadCall() const {
    TFilterParams f = BuildFilterParams(this);
    // Index 0 adds no condition, index 1 asks for active departments and index 2 for inactive
    // ones.
    if (cIsWork->currentIndex() > 0)
        AppendFilterCondition(f, QStringLiteral("A.is_work"),
                              cIsWork->currentIndex() == 1 ? QStringLiteral("True") : QStringLiteral("False"),
                              QStringLiteral("="));
    if (FIsForestOwner)
        AppendFilterCondition(f, QStringLiteral("A.is_forest_owner"), QStringLiteral("True"),
                              QStringLiteral("="));
    // A given department limits the list to the ids of that department's tree and takes precedence
    // over FIsPermits. Its fifth parameter is "False", while the logger call at the end passes
    // "~False".
    if (!FListDepId.isEmpty()) {
        AppendFilterCondition(
            f, QStringLiteral("A.department_id"),
            QStringLiteral("ANY(string_to_array((select * from department_tree_subject_get(") + FListDepId +
                QStringLiteral(")), '','')::int[])"),
            QStringLiteral("="));
        return {QStringLiteral("departments_logger_get"),
                {Token(), f.fields, f.values, f.operators, QStringLiteral("False")}};
    }
    if (FIsPermits)
        return {QStringLiteral("departments_get"), {Token(), f.fields, f.values, f.operators}};
    return {QStringLiteral("departments_logger_get"),
            {Token(), f.fields, f.values, f.operators, QStringLiteral("~False")}};
}

void TfrmDepartments::ApplyFilter() {
    const auto [func, params] = LoadCall();
    LoadList(func, params);
    AfterTreeLoad();
}

void TfrmDepartments::DeleteDepartment() {
    if (!HasRows() || CurrentIsRoot() || !tlBase->hasCurrent())
        return;
    // The key and the child count are read first: after the delete the row is found again only by
    // its key.
    const QVariant key = tlBase->currentValue(sKey);
    const int children = tlBase->childCount(tlBase->currentSourceRow());
    if (ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
        DeleteCurrent(QStringLiteral("departments_del"));
    tlBase->expandAll();
    // If the key is gone from the tree, the delete went through. A refused question or a row that
    // stayed reaches the offer to mark it inactive.
    if (!LocateTreeKey(key) || CurrentIsRoot())
        return; // deleted
    if (!ShowQuestion(QStringLiteral("Вы желаете пометить эту запись как \"недействующая\"?"),
                      QStringLiteral("Удаление записи")))
        return;
    // A department with subordinates is neither deleted nor marked; the count is the one read
    // before the delete.
    if (children > 0) {
        ShowInfo(
            QStringLiteral("Вы не можете убрать выбранную Вами запись, т.к. она имеет подчиненные записи! "
                           "Переподчините записи!"),
            QStringLiteral("Внимание"));
        return;
    }
    // Marking inactive saves only is_work, as false, for this key.
    SaveRowFields(QStringLiteral("departments_set"), key, {QStringLiteral("is_work")},
                  {QStringLiteral("false")});
}
