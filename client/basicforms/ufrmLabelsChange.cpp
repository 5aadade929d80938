/*
 * A dialog that runs one status operation on a range of labels that starts at the list's label,
 * sent through labels_change_status. The constructor reads the organisations and the document
 * types. Choosing an organisation reads its users again. InitCard takes the status, organisation,
 * number and id from the list's current row and offers the operations LabelOperationsFor gives for
 * that status. OperationChanged shows or hides the placement rows and the basis-document rows and
 * keeps that state in two flags, which RowShown reads so that Save and ChangeParams check and send
 * only what the operation uses.
 */
#include "ufrmLabelsChange.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditors.h"
#include "uLabelLookups.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

#include <QFormLayout>
#include <QLabel>

namespace {

// This is sent in place of any parameter whose row is hidden or left empty.
const QString sNull = QStringLiteral("~NULL");

// The basis document of a change: the kind entered with the storage document itself is not
// for hand entry.
void DropUsedOnDocument(TClientDataSet* rows) {
    if (!rows || !rows->Active() || !rows->FindField(QStringLiteral("classifier_value_code")))
        return;
    const int column = rows->FieldDefs().IndexOf(QStringLiteral("classifier_value_code"));
    for (int r = rows->RecordCount() - 1; r >= 0; --r) {
        if (rows->CellValue(r, column).toString() == QLatin1String("D08")) {
            rows->MoveTo(r);
            rows->Delete();
        }
    }
    if (!rows->IsEmpty())
        rows->First();
}

} // namespace

// Both connections run inside Guard. A change of organisation reloads the user lookup through
// LoadUsers.
TfrmLabelsChange::TfrmLabelsChange(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lcbStatus(new TComboBox(this))
    , lcbDepartment(new TLookupComboBox(this))
    , lcbUser(new TLookupComboBox(this))
    , eNumberFrom(new TTextEdit(this))
    , eNumberTo(new TTextEdit(this))
    , lbBaseDoc(new QLabel(QStringLiteral("Документ-основание"), this))
    , lcbDocType(new TLookupComboBox(this))
    , eDocNum(new TTextEdit(this))
    , deDocDate(new TDateEdit(this))
    , FDepartmentsModel(new TDataSetModel(nullptr, this))
    , FUsersModel(new TDataSetModel(nullptr, this))
    , FDocTypesModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Операция с бирками"));
    Drafts().SetEnabled(false);
    lcbStatus->setObjectName(QStringLiteral("lcbStatus"));
    lcbDepartment->setObjectName(QStringLiteral("lcbDepartment"));
    lcbUser->setObjectName(QStringLiteral("lcbUser"));
    eNumberFrom->setObjectName(QStringLiteral("eNumberFrom"));
    eNumberTo->setObjectName(QStringLiteral("eNumberTo"));
    lbBaseDoc->setObjectName(QStringLiteral("lbBaseDoc"));
    lcbDocType->setObjectName(QStringLiteral("lcbDocType"));
    eDocNum->setObjectName(QStringLiteral("eDocNum"));
    deDocDate->setObjectName(QStringLiteral("deDocDate"));
    for (QWidget* e : std::initializer_list<QWidget*>{lcbStatus, lcbDepartment, lcbUser, lcbDocType})
        e->setMinimumWidth(300);
    for (TTextEdit* e : {eNumberFrom, eNumberTo})
        e->setMaxLength(12);
    // "с" is always read-only, because the range starts at the list's label. Only "по" is typed.
    eNumberFrom->setReadOnly(true);
    eDocNum->setMaxLength(50);
    QFont bold = lbBaseDoc->font();
    bold.setBold(true);
    lbBaseDoc->setFont(bold);

    AddEditor(QStringLiteral("Операция:"), lcbStatus, QStringLiteral("status_labels_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Структурное подразделение:"), lcbDepartment, QStringLiteral("organization_id"));
    AddEditor(QStringLiteral("Ответственный сотрудник:"), lcbUser, QStringLiteral("user_id"));
    AddEditor(QStringLiteral("Номер с:"), eNumberFrom, QStringLiteral("label_number_from"));
    AddEditor(QStringLiteral("Номер по:"), eNumberTo, QStringLiteral("label_number_to"));
    // The heading is a bare row with no field, placed above the three basis-document editors that
    // it groups.
    FEditors->addRow(lbBaseDoc);
    AddEditor(QStringLiteral("Тип:"), lcbDocType, QStringLiteral("basedoc_type_id"));
    AddEditor(QStringLiteral("Номер:"), eDocNum, QStringLiteral("basedoc_number"));
    AddEditor(QStringLiteral("Дата:"), deDocDate, QStringLiteral("basedoc_date"));

    connect(lcbStatus, &QComboBox::currentIndexChanged, this,
            [this] { Guard([this] { OperationChanged(); }); });
    connect(lcbDepartment, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { LoadUsers(); }); });
    LoadLookups();
    resize(540, 360);
}

TfrmLabelsChange::~TfrmLabelsChange() {
    for (TDataSetModel* m : {FDepartmentsModel, FUsersModel, FDocTypesModel})
        m->setDataSet(nullptr);
}

void TfrmLabelsChange::LoadLookups() {
    FDepartments = ExecFunc(QStringLiteral("departments_get"),
                            {TfmBaseGrid::Token(), QStringLiteral("o.is_blocked <> a.is_work and a.is_work"),
                             QStringLiteral("true"), QStringLiteral("=")});
    ShowOrganizationRows(lcbDepartment, FDepartmentsModel, FDepartments ? FDepartments->DataSet() : nullptr);
    FDocTypes = ExecFunc(QStringLiteral("classifier_value_get"),
                         {QStringLiteral("label_status_basedoc_type"), QStringLiteral("~True")});
    DropUsedOnDocument(FDocTypes ? FDocTypes->DataSet() : nullptr);
    TfmBaseGrid::SetLookupRows(lcbDocType, FDocTypesModel, FDocTypes ? FDocTypes->DataSet() : nullptr,
                               QStringLiteral("classifier_value_id"), QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("full_name")},
                               {QStringLiteral("Тип"), QStringLiteral("Наименование")});
}

// The model is detached before the old data set is freed. With no organisation chosen, no call is
// made and the user lookup is left empty.
void TfrmLabelsChange::LoadUsers() {
    FUsersModel->setDataSet(nullptr);
    FUsers.reset();
    const QVariant org = lcbDepartment->editValue();
    if (!isNullValue(org))
        FUsers = ExecFunc(QStringLiteral("silva.users_get"), {TfmBaseGrid::Token(), LabelUsersFields,
                                                              LabelUsersValues(org), LabelUsersOperators});
    TfmBaseGrid::SetLookupRows(lcbUser, FUsersModel, FUsers ? FUsers->DataSet() : nullptr,
                               QStringLiteral("user_id"), QStringLiteral("full_name"),
                               {QStringLiteral("full_name"), QStringLiteral("login")},
                               {QStringLiteral("Сотрудник"), QStringLiteral("Логин")});
}

// In mode 0, or when there is no current row, the status stays 0 and the operations are those
// LabelOperationsFor gives for 0.
void TfrmLabelsChange::InitCard(int workMode, TDBData* listData) {
    if (workMode != 0 && workMode != 1)
        throw std::runtime_error("Unknown workMode");
    FListData = listData;
    FWorkMode = workMode;
    int status = 0;
    const TClientDataSet* row = listData ? listData->DataSet() : nullptr;
    if (workMode == 1 && row && row->Active() && row->CurrentRow() >= 0) {
        if (const TField* f = row->FindField(QStringLiteral("status_labels_id")); f && !f->IsNull())
            status = f->AsInteger();
        if (const TField* f = row->FindField(QStringLiteral("organization_id")); f && !f->IsNull())
            FLabelOrganization = f->Value();
        if (const TField* f = row->FindField(QStringLiteral("label_number")); f) {
            eNumberFrom->setText(f->AsString());
            eNumberTo->setText(f->AsString());
        }
        if (const TField* f = row->FindField(QStringLiteral("labels_id")); f && !f->IsNull())
            SetLocateID(f->Value());
    }
    FOffered = LabelOperationsFor(status);
    {
        const QSignalBlocker block(lcbStatus);
        lcbStatus->clear();
        for (const TLabelOperation& op : std::as_const(FOffered))
            lcbStatus->addItem(op.name);
        lcbStatus->setCurrentIndex(FOffered.isEmpty() ? -1 : 0);
    }
    // Setting the organisation fires currentIndexChanged, which loads that organisation's users
    // before the snapshot is taken.
    if (!isNullValue(FLabelOrganization))
        lcbDepartment->setEditValue(FLabelOrganization);
    deDocDate->setEditValue(ServerToday().startOfDay());
    OperationChanged();
    TakeEditorSnapshot();
}

// An index of -1, or one outside FOffered, gives 0. Save reads 0 as "no operation chosen".
int TfrmLabelsChange::ChosenTarget() const {
    const int i = lcbStatus->currentIndex();
    return i >= 0 && i < FOffered.size() ? FOffered.at(i).target : 0;
}

bool TfrmLabelsChange::ChooseTarget(int target) {
    for (int i = 0; i < FOffered.size(); ++i)
        if (FOffered.at(i).target == target) {
            lcbStatus->setCurrentIndex(i);
            return true;
        }
    return false;
}

// The flags are kept because RowShown answers from them, not from the widgets. When a placement
// row appears empty, the label's own organisation is filled back in.
void TfrmLabelsChange::OperationChanged() {
    const int target = ChosenTarget();
    // Fixing or distributing names where the labels go and to whom; a cancellation names its
    // basis; a reservation neither.
    const bool placed = target == LabelStatus::Fixed || target == LabelStatus::Distributed;
    const bool cancelled = target == LabelStatus::Cancelled;
    FPlacedShown = placed;
    FDocShown = cancelled;
    FEditors->setRowVisible(lcbDepartment, placed);
    FEditors->setRowVisible(lcbUser, placed);
    FEditors->setRowVisible(lbBaseDoc, cancelled);
    for (QWidget* e : std::initializer_list<QWidget*>{lcbDocType, eDocNum, deDocDate})
        FEditors->setRowVisible(e, cancelled);
    if (placed && isNullValue(lcbDepartment->editValue()) && !isNullValue(FLabelOrganization))
        lcbDepartment->setEditValue(FLabelOrganization);
}

bool TfrmLabelsChange::RowShown(QWidget* editor) const {
    if (editor == lcbDepartment || editor == lcbUser)
        return FPlacedShown;
    if (editor == lcbDocType || editor == eDocNum || editor == deDocDate)
        return FDocShown;
    return true;
}

// This matches the Add dialog's check except for the third argument. Here an Incomplete range also
// sends the focus to "по", since "с" cannot be edited.
bool TfrmLabelsChange::CheckNumbers() {
    const TLabelRangeFault fault = CheckLabelRange(eNumberFrom->text(), eNumberTo->text(), false);
    if (fault == TLabelRangeFault::None && !eNumberFrom->text().trimmed().isEmpty())
        return true;
    ShowInfo(fault == TLabelRangeFault::None ? LabelNumberMessage : LabelRangeMessage(fault),
             QStringLiteral("Информация"));
    (fault == TLabelRangeFault::ToNotNumber || fault == TLabelRangeFault::Incomplete ? eNumberTo
                                                                                     : eNumberFrom)
        ->setFocus();
    return false;
}

// The organisation comes from the editor when its row is shown. When the row is hidden, a
// reservation, or a label with no organisation, sends sNull, and any other operation sends the
// label's organisation: cancelling a label of organisation 42 sends "42". The date is sent as
// yyyy-MM-dd. "по" is sent as typed, with no fallback to "с".
QStringList TfrmLabelsChange::ChangeParams() const {
    const int target = ChosenTarget();
    QString org;
    if (RowShown(lcbDepartment))
        org = GetParamDB(lcbDepartment);
    else if (target == LabelStatus::Reserved || isNullValue(FLabelOrganization))
        org = sNull;
    else
        org = FLabelOrganization.toString();
    const bool doc = RowShown(lcbDocType);
    const QDate date = deDocDate->editValue().toDate();
    const QString to = eNumberTo->text().trimmed();
    return {TfmBaseGrid::Token(),
            QString::number(target),
            org,
            RowShown(lcbUser) ? GetParamDB(lcbUser) : sNull,
            doc ? GetParamDB(lcbDocType) : sNull,
            doc && !eDocNum->text().trimmed().isEmpty() ? eDocNum->text().trimmed() : sNull,
            doc && date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : sNull,
            eNumberFrom->text().trimmed(),
            to};
}

// With no operation chosen, nothing is sent. The checks follow the form from top to bottom: the
// placement rows, the range, then the basis document, and the first failure stops them.
bool TfrmLabelsChange::Save() {
    if (ChosenTarget() == 0)
        return RequireFilled(lcbStatus);
    for (QWidget* e : std::initializer_list<QWidget*>{lcbDepartment, lcbUser})
        if (RowShown(e) && !RequireFilled(e))
            return false;
    if (!CheckNumbers())
        return false;
    if (RowShown(lcbDocType))
        for (QWidget* e : std::initializer_list<QWidget*>{lcbDocType, eDocNum, deDocDate})
            if (!RequireFilled(e))
                return false;
    return SaveThrough(QStringLiteral("labels_change_status"), ChangeParams());
}
