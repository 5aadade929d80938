/*
 * Edits one responsible person of a storage in a modal card. Prepare must run first. It stores the
 * storage's organisation and fills the employee lookup from employees_get. The list covers that
 * organisation plus, when a cutting area is given, each organisation there flagged both felling
 * and shipping. SetPerson switches to edit mode and loads an existing person. Each employee change
 * re-runs EmployeeChanged, which unchecks and disables the release and responsibility boxes for an
 * employee of another organisation. Save checks the dates, looks up the organisation and post
 * names, fills FPerson and accepts; Person then returns the result.
 */
#include "ufrmStoragesAddMol.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uCommonDbData.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

TfrmStoragesAddMol::TfrmStoragesAddMol(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lcbEmployee(new TLookupComboBox(this))
    , chbUchet(new TCheckEdit(this))
    , chbOtpusk(new TCheckEdit(this))
    , chbMol(new TCheckEdit(this))
    , deDateStart(new TDateEdit(this))
    , deDateEnd(new TDateEdit(this))
    , FModel(new TDataSetModel(nullptr, this)) {
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Ответственное лицо склада"));
    lcbEmployee->setObjectName(QStringLiteral("lcbEmployee"));
    chbUchet->setObjectName(QStringLiteral("chbUchet"));
    chbOtpusk->setObjectName(QStringLiteral("chbOtpusk"));
    chbMol->setObjectName(QStringLiteral("chbMol"));
    deDateStart->setObjectName(QStringLiteral("deDateStart"));
    deDateEnd->setObjectName(QStringLiteral("deDateEnd"));
    lcbEmployee->setMinimumWidth(320);
    lcbEmployee->setLookup(
        FModel, QStringLiteral("employee_id"), QStringLiteral("short_name"),
        {QStringLiteral("short_name"), QStringLiteral("organization_name"), QStringLiteral("post_name")},
        {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация"), QStringLiteral("Должность")});
    // The employee and the start date are marked required; Save checks them first through
    // CheckRequired.
    AddEditor(QStringLiteral("Сотрудник:"), lcbEmployee, QStringLiteral("employee_id"), TEditorUse::Required);
    AddEditor(QStringLiteral("Учет продкуции на складе"), chbUchet, QStringLiteral("isUchet"));
    AddEditor(QStringLiteral("Отпуск продкуции со склада"), chbOtpusk, QStringLiteral("isOtpusk"));
    AddEditor(QStringLiteral("Материально ответственное лицо"), chbMol, QStringLiteral("isMol"));
    AddEditor(QStringLiteral("Дата назначения"), deDateStart, QStringLiteral("date_start"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Дата завершения"), deDateEnd, QStringLiteral("date_end"));
    // Every change of the combo's index re-applies the own-organisation rule to the two boxes.
    connect(lcbEmployee, &QComboBox::currentIndexChanged, this, [this] { EmployeeChanged(); });
    FWorkMode = 0;
    // Presets the start date of a new record.
    OnNewRecord();
}

TfrmStoragesAddMol::~TfrmStoragesAddMol() {
    FModel->setDataSet(nullptr);
}

// The default start is the server's today at the start of the day, not the local clock.
void TfrmStoragesAddMol::OnNewRecord() {
    deDateStart->setEditValue(ServerToday().startOfDay());
}

void TfrmStoragesAddMol::Prepare(int storageOrganization, int cuttingArea) {
    FStorageOrganization = storageOrganization;
    // The storage's own organisation is always the first entry.
    QStringList organizations{QString::number(storageOrganization)};
    if (cuttingArea > 0) {
        const auto areaOrgs = ExecFunc(QStringLiteral("cutting_area_organizations_get"),
                                       {TfmBaseGrid::Token(), QString::number(cuttingArea)});
        const TClientDataSet* ds = areaOrgs ? areaOrgs->DataSet() : nullptr;
        // The loop stops at once if the call failed or its set is not active. The flags are
        // compared as lowercase text, so "True" and "true" both count.
        for (int r = 0; ds && ds->Active() && r < ds->RecordCount(); ++r) {
            // A missing field reads as empty text, which never equals "true", so that row is not
            // added.
            const auto cell = [ds, r](const QString& f) {
                const TField* field = ds->FindField(f);
                return field ? ds->CellText(r, field->Index()) : QString();
            };
            const bool both = cell(QStringLiteral("is_felling")).toLower() == QLatin1String("true") &&
                              cell(QStringLiteral("is_shipping")).toLower() == QLatin1String("true");
            const QString org = cell(QStringLiteral("organization_id"));
            // Duplicates are skipped. Storage organisation 5 with area rows for 5, 7 and 7, all
            // felling and shipping, gives the list 5,7.
            if (both && !organizations.contains(org))
                organizations << org;
        }
    }
    // The model is detached before FEmployees is replaced, since the assignment frees the set the
    // model may still show.
    FModel->setDataSet(nullptr);
    // The organisations are sent comma-joined as the fifth parameter.
    FEmployees = ExecFunc(QStringLiteral("employees_get"),
                          {TfmBaseGrid::Token(), QString(), QString(), QString(), organizations.join(u','),
                           QStringLiteral("~NULL"), QString()});
    TfmBaseGrid::SetLookupRows(
        lcbEmployee, FModel, FEmployees ? FEmployees->DataSet() : nullptr, QStringLiteral("employee_id"),
        QStringLiteral("short_name"),
        {QStringLiteral("short_name"), QStringLiteral("organization_name"), QStringLiteral("post_name")},
        {QStringLiteral("Фамилия И.О."), QStringLiteral("Организация"), QStringLiteral("Должность")});
    TakeEditorSnapshot();
}

// Puts the card in edit mode with its own title; invalid dates become null editor values.
void TfrmStoragesAddMol::SetPerson(const TStoragePerson& person) {
    FWorkMode = 1;
    setWindowTitle(QStringLiteral("Редактирование"));
    lcbEmployee->setEditValue(person.employeeId);
    chbUchet->setChecked(person.uchet);
    chbOtpusk->setChecked(person.otpusk);
    chbMol->setChecked(person.mol);
    deDateStart->setEditValue(person.dateStart.isValid() ? QVariant(person.dateStart.startOfDay())
                                                         : QVariant());
    deDateEnd->setEditValue(person.dateEnd.isValid() ? QVariant(person.dateEnd.startOfDay()) : QVariant());
    // Runs after the boxes are loaded, so a contractor's stored release or responsibility flags
    // are unchecked on opening, before the snapshot is taken.
    EmployeeChanged();
    TakeEditorSnapshot();
}

// Finds the chosen employee's row in FEmployees by employee_id and returns the given field as
// text. No data, no such field, no choice, no matching row or a null cell all give an empty
// string.
QString TfrmStoragesAddMol::EmployeeCell(const QString& field) const {
    const TClientDataSet* ds = FEmployees ? FEmployees->DataSet() : nullptr;
    const QVariant id = lcbEmployee->editValue();
    const TField* key = ds ? ds->FindField(QStringLiteral("employee_id")) : nullptr;
    const TField* f = ds ? ds->FindField(field) : nullptr;
    if (!key || !f || isNullValue(id))
        return {};
    const int row = ds->FindRow(key->Index(), id);
    return row < 0 || ds->CellIsNull(row, f->Index()) ? QString() : ds->CellText(row, f->Index());
}

int TfrmStoragesAddMol::EmployeeOrganization() const {
    // Empty text converts to 0, so no choice or an unknown employee yields organisation 0.
    return EmployeeCell(QStringLiteral("organization_id")).toInt();
}

void TfrmStoragesAddMol::EmployeeChanged() {
    // Another organisation's employee (a contractor's) only accounts.
    const bool own = isNullValue(lcbEmployee->editValue()) || EmployeeOrganization() == FStorageOrganization;
    if (!own) {
        chbOtpusk->setChecked(false);
        chbMol->setChecked(false);
    }
    chbOtpusk->setEnabled(own);
    chbMol->setEnabled(own);
}

// The checks run in order: required fields, date order, organisation name, post name. Each failure
// shows its message and returns false with the dialog still open.
bool TfrmStoragesAddMol::Save() {
    if (!CheckRequired())
        return false;
    const QVariant start = deDateStart->editValue();
    const QVariant end = deDateEnd->editValue();
    // Only the dates are compared, so an end on the same day as the start passes; an empty end
    // skips the check.
    if (!isNullValue(end) && end.toDateTime().date() < start.toDateTime().date()) {
        ShowInfo(QStringLiteral("Дата завершения не может быть меньше даты назначения!"),
                 QStringLiteral("Информация"));
        deDateEnd->setFocus();
        return false;
    }
    // Asks cmb_organizations_get for the chosen employee's organisation by id; an inactive, empty
    // or name-less result stops the save.
    const auto org = ExecFunc(QStringLiteral("cmb_organizations_get"),
                              {TfmBaseGrid::Token(), QStringLiteral("a.organization_id"),
                               QString::number(EmployeeOrganization()), QStringLiteral("="),
                               QStringLiteral("~False"), QStringLiteral("~False"), QStringLiteral("~NULL")});
    const TClientDataSet* orgs = org ? org->DataSet() : nullptr;
    const TField* orgName = orgs ? orgs->FindField(QStringLiteral("short_name")) : nullptr;
    if (!orgName || !orgs->Active() || orgs->IsEmpty()) {
        ShowError(QStringLiteral("Наименование организации для выбранного работника не найдено"),
                  QStringLiteral("Ошибка"));
        return false;
    }
    // The post name from the employee list is the fallback; a matching post_id row in the shared
    // post list replaces it.
    QString postName = EmployeeCell(QStringLiteral("post_name"));
    const int postId = EmployeeCell(QStringLiteral("post_id")).toInt();
    // Each step of the shared resource chain is checked for null before it is used.
    if (TResource* r = TResource::Instance(); r && r->CommonDbData() && r->CommonDbData()->PdbPost()) {
        const TClientDataSet* posts = r->CommonDbData()->PdbPost()->DataSet();
        const TField* key = posts ? posts->FindField(QStringLiteral("post_id")) : nullptr;
        const TField* name = posts ? posts->FindField(QStringLiteral("short_name")) : nullptr;
        // A post id of 0, from an unreadable cell, is still looked up and matches only a row with
        // id 0.
        const int row = key ? posts->FindRow(key->Index(), postId) : -1;
        if (row >= 0 && name)
            postName = posts->CellText(row, name->Index());
    }
    if (postName.isEmpty()) {
        ShowError(QStringLiteral("Наименование должности для выбранного работника не найдено"),
                  QStringLiteral("Ошибка"));
        return false;
    }
    FPerson.employeeId = lcbEmployee->editValue().toInt();
    FPerson.fullName = EmployeeCell(QStringLiteral("full_name"));
    // Falls back to the combo's shown text when the employee list gives no full_name.
    if (FPerson.fullName.isEmpty())
        FPerson.fullName = lcbEmployee->currentText();
    FPerson.postId = postId;
    FPerson.postName = postName;
    // The organisation name is taken from the first row of the result.
    FPerson.orgName = orgs->CellText(0, orgName->Index());
    FPerson.uchet = chbUchet->isChecked();
    FPerson.otpusk = chbOtpusk->isChecked();
    FPerson.mol = chbMol->isChecked();
    FPerson.dateStart = start.toDateTime().date();
    // An empty end date is stored as an invalid QDate.
    FPerson.dateEnd = isNullValue(end) ? QDate() : end.toDateTime().date();
    FDataModify = false;
    accept();
    return true;
}
