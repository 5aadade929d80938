/*
 * Shows the employees list and its filter panel, and opens the employee card for adding or
 * editing. The list opens empty on first show and loads through employees_get each time
 * ApplyFilter runs, with the editors' conditions, the dismissal choice and the organisations in
 * FIdOrg. With a department set, EmployeesFilter reads that department's organisation, puts it
 * into lcbOrganization and can lock that editor. When the list is used to pick a row, ModalSelect
 * refuses an employee whose dismissal date has passed.
 */
#include "ufrmEmployees.h"

#include "uDataGrid.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uLookupBinding.h"
#include "uMessages.h"
#include "uResource.h"
#include "uTabNumberKeys.h"
#include "ufmBaseGridCard.h"

#include <QAction>
#include <QDateTime>

TfrmEmployees::TfrmEmployees(const TFormArgs& args)
    : TfmBaseGrid(args)
    , edLastName(new TTextEdit(this))
    , edFirstName(new TTextEdit(this))
    , edMiddleName(new TTextEdit(this))
    , edTabNumber(new TTextEdit(this))
    , lcbOrganization(new TLookupComboBox(this))
    , cIsDismissal(new TComboBox(this)) {
    setWindowTitle(QStringLiteral("Сотрудники"));
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("employee_id");
    const auto text = [](TTextEdit* e, const char* name, const QString& field, int length) {
        e->setObjectName(QLatin1String(name));
        e->setFieldName(field);
        e->setMaxLength(length);
    };
    text(edLastName, "edLastName", QStringLiteral("A.last_name"), 100);
    text(edFirstName, "edFirstName", QStringLiteral("A.first_name"), 100);
    text(edMiddleName, "edMiddleName", QStringLiteral("A.middle_name"), 100);
    text(edTabNumber, "edTabNumber", QStringLiteral("A.tab_number"), 10);
    new TTabNumberKeys(edTabNumber);
    lcbOrganization->setObjectName(QStringLiteral("lcbOrganization"));
    lcbOrganization->setFieldName(QStringLiteral("A.organization_id"));
    lcbOrganization->setMinimumWidth(220);
    // The lookup shows short_name and unp in its columns and stores organization_id as the value.
    BindLookup(lcbOrganization, CommonList(QStringLiteral("dbOrganization")),
               {QStringLiteral("organization_id"),
                QStringLiteral("short_name"),
                {QStringLiteral("short_name"), QStringLiteral("unp")},
                {QStringLiteral("Организация"), QStringLiteral("УНП")}},
               TLookupClear::Button);
    cIsDismissal->setObjectName(QStringLiteral("cIsDismissal"));
    cIsDismissal->addItems(
        {QStringLiteral("Все"), QStringLiteral("Действующие"), QStringLiteral("Уволенные")});
    // Index 1 ("Действующие") is the default, so the first load shows only employees who are still
    // working.
    cIsDismissal->setCurrentIndex(1);
    AddParamEditor(QStringLiteral("Фамилия:"), edLastName);
    AddParamEditor(QStringLiteral("Имя:"), edFirstName);
    AddParamEditor(QStringLiteral("Отчество:"), edMiddleName);
    AddParamEditor(QStringLiteral("Табельный номер:"), edTabNumber);
    AddParamEditor(QStringLiteral("Организация:"), lcbOrganization);
    AddParamEditor(QStringLiteral("Отображать:"), cIsDismissal);
    SetLoadOnDemand(true);
    // Removes every handler on the clear action, so the lambda below runs alone: it clears the
    // editors and then puts the display choice back to "Действующие".
    disconnect(actParamClear, &QAction::triggered, nullptr, nullptr);
    connect(actParamClear, &QAction::triggered, this, [this] {
        ClearParamControls(pnParam);
        cIsDismissal->setCurrentIndex(1);
    });
}

void TfrmEmployees::showEvent(QShowEvent* event) {
    // Read before the base call, which may set FShownOnce, so the empty load runs on the first
    // show only.
    const bool first = !FShownOnce;
    TfmBaseGrid::showEvent(event);
    if (!first)
        return;
    // Opens empty, with its columns.
    LoadList(QStringLiteral("employees_get"),
             {Token(), QStringLiteral("A.employee_id"), QStringLiteral("-1"), QStringLiteral("="), QString(),
              QStringLiteral("-1"), QStringLiteral("1")});
    // With a department given the list loads at once, through the same F7 action the user would
    // press.
    if (FDepartmentsId > 0)
        actGoFilter->trigger();
}

QVariant TfrmEmployees::DepartmentOrganization(int departmentId) {
    const TResource* r = TResource::Instance();
    const auto data = CreateDBData(
        r ? r->SessionInfo : TSessionInfo(), QStringLiteral("request"), true, false, nullptr, {},
        QStringLiteral(
            "select d.organization_id as organization_id   from departments d  where d.department_id = '") +
            QString::number(departmentId) + QStringLiteral("' "),
        QStringLiteral("sql"));
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    const TField* f =
        ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QStringLiteral("organization_id")) : nullptr;
    // Invalid when the request fails, its data set is inactive or empty, or organization_id is
    // missing or NULL.
    return f && !f->IsNull() ? f->Value() : QVariant();
}

TFilterParams TfrmEmployees::EmployeesFilter() {
    const int mode = cIsDismissal->currentIndex();
    QVariant organization;
    // Mode 0 ("Все") skips the department lookup, so the organisation editor is neither filled nor
    // locked.
    if (mode > 0 && FDepartmentsId > 0) {
        organization = DepartmentOrganization(FDepartmentsId);
        if (organization.isValid())
            lcbOrganization->setEditValue(organization);
        if (FDepartmentsBl)
            lcbOrganization->setEnabled(false);
    }
    // Built after the department's organisation has been put into lcbOrganization, so that value
    // is among the editor conditions read here.
    TFilterParams f = BuildFilterParams(this);
    if (mode > 0) {
        // Dismissed means a dismissal date that has passed: both parts must hold, or an employee
        // leaving next month would count as dismissed already.
        if (mode == 1)
            AppendFilterCondition(f, QStringLiteral("(A.date_dismissal >= current_date) or A.date_dismissal"),
                                  QStringLiteral("NULL"), QStringLiteral("is"));
        else
            AppendFilterCondition(f, QStringLiteral("(A.date_dismissal < current_date) and A.date_dismissal"),
                                  QStringLiteral("NULL"), QStringLiteral("is not"));
        // The department's organisation is added as a separate condition on O.organization_id.
        if (organization.isValid())
            AppendFilterCondition(f, QStringLiteral("O.organization_id"),
                                  QStringLiteral("''") + organization.toString() + QStringLiteral("''"),
                                  QStringLiteral("="));
    }
    return f;
}

void TfrmEmployees::ApplyFilter() {
    const TFilterParams f = EmployeesFilter();
    // Same parameter order as the empty load in showEvent: token, fields, values, operators, then
    // FIdOrg to limit the organisations.
    LoadList(QStringLiteral("employees_get"), {Token(), f.fields, f.values, f.operators, FIdOrg,
                                               QStringLiteral("~NULL"), QStringLiteral("1")});
}

void TfrmEmployees::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmEmployeesAdd"), QStringLiteral("frmEmployeesAdd"), 0);
}

void TfrmEmployees::DataSetEdit() {
    // Edits only when a row is current and its key is positive.
    if (HasRows() && CurrentValue(FFormInfo.keyfield).toInt() > 0)
        OpenCard(QStringLiteral("TfrmEmployeesAdd"), QStringLiteral("frmEmployeesAdd"), 1);
}

void TfrmEmployees::DataSetDelete() {
    DeleteCurrent(QStringLiteral("employees_del"));
}

int TfrmEmployees::ExecCard(TfmBaseGridCard* card) {
    // The card uses pIdOrg to limit its organisation list. Work mode 0 is add and 1 is edit, as
    // passed by OpenCard above.
    card->setProperty("pIdOrg", FIdOrg);
    card->setWindowTitle(card->WorkMode() == 0 ? QStringLiteral("Добавление")
                                               : QStringLiteral("Редактирование"));
    return TfmBaseGrid::ExecCard(card);
}

void TfrmEmployees::ModalSelect() {
    if (!HasRows() || grBase->currentSourceRow() < 0) {
        ShowInfo(QStringLiteral("Вы не выбрали ни одной записи!"), QStringLiteral("Информация"));
        return;
    }
    const QVariant dismissal = CurrentValue(QStringLiteral("date_dismissal"));
    // date_dismissal may come back as a date-time or as a plain date. If the date-time conversion
    // fails, the date's midnight is used. A NULL date stays invalid and the row can be selected.
    QDateTime when = dismissal.toDateTime();
    if (!when.isValid())
        when = dismissal.toDate().startOfDay();
    // A dismissal dated today starts at midnight, which is already before now, so that employee is
    // refused as well.
    if (when.isValid() && when < QDateTime::currentDateTime()) {
        ShowError(QStringLiteral("Вы не можете выбрать уволенного сотрудника! Повторите выбор!"),
                  QStringLiteral("Ошибка"));
        return;
    }
    SetReturnValues();
    TfmBaseGrid::ModalSelect();
}
