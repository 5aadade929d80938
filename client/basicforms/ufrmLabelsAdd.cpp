/*
 * A dialog that registers a range of label numbers for a forestry organisation or deletes one,
 * sending labels_ins or labels_del itself. The constructor builds the editors and fills both
 * lookups at once, so they are ready before InitCard. InitCard picks the mode and, when deleting,
 * presets the organisation and number from the list's current row. Save runs the checks in order
 * and sends the call only when all of them pass.
 */
#include "ufrmLabelsAdd.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditors.h"
#include "uLabelLookups.h"
#include "uLabelRules.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

#include <QAction>
#include <QFormLayout>
#include <QPushButton>

#include <stdexcept>

// Every editor is created with this as its parent. The lookups are read here, so InitCard only
// presets values in them.
TfrmLabelsAdd::TfrmLabelsAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lcbDepartment(new TLookupComboBox(this))
    , lcbSupplier(new TLookupComboBox(this))
    , eNumberFrom(new TTextEdit(this))
    , eNumberTo(new TTextEdit(this))
    , FDepartmentsModel(new TDataSetModel(nullptr, this))
    , FSuppliersModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Создание"));
    // A half-typed range is no draft worth offering again: the dialog is short.
    Drafts().SetEnabled(false);
    lcbDepartment->setObjectName(QStringLiteral("lcbDepartment"));
    lcbSupplier->setObjectName(QStringLiteral("lcbSupplier"));
    eNumberFrom->setObjectName(QStringLiteral("eNumberFrom"));
    eNumberTo->setObjectName(QStringLiteral("eNumberTo"));
    for (TLookupComboBox* e : {lcbDepartment, lcbSupplier})
        e->setMinimumWidth(300);
    for (TTextEdit* e : {eNumberFrom, eNumberTo})
        e->setMaxLength(12);
    AddEditor(QStringLiteral("Лесопользователь:"), lcbDepartment, QStringLiteral("organization_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Поставщик бирок:"), lcbSupplier, QStringLiteral("label_supplier_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Номер с:"), eNumberFrom, QStringLiteral("label_number_from"));
    AddEditor(QStringLiteral("Номер по:"), eNumberTo, QStringLiteral("label_number_to"));
    LoadLookups();
    resize(520, 200);
}

// The models are children of this dialog and outlive the unique_ptr members that own the data
// sets, so they are detached first and never point at a data set that is already freed.
TfrmLabelsAdd::~TfrmLabelsAdd() {
    FDepartmentsModel->setDataSet(nullptr);
    FSuppliersModel->setDataSet(nullptr);
}

// A failed call leaves the unique_ptr null, which is handed on as a null data set, so the lookup
// shows no rows and the dialog still opens.
void TfrmLabelsAdd::LoadLookups() {
    FDepartments =
        ExecFunc(QStringLiteral("departments_get"), {TfmBaseGrid::Token(), LabelForestUsersFields,
                                                     LabelForestUsersValues, LabelForestUsersOperators});
    ShowOrganizationRows(lcbDepartment, FDepartmentsModel, FDepartments ? FDepartments->DataSet() : nullptr);
    FSuppliers = ExecFunc(QStringLiteral("label_supplier_get"), {TfmBaseGrid::Token(), QString(), QString()});
    TfmBaseGrid::SetLookupRows(lcbSupplier, FSuppliersModel, FSuppliers ? FSuppliers->DataSet() : nullptr,
                               QStringLiteral("label_supplier_id"), QStringLiteral("label_supplier_name"),
                               {QStringLiteral("label_supplier_name"), QStringLiteral("label_supplier_code")},
                               {QStringLiteral("Наименование поставщика"), QStringLiteral("УНП поставщика")});
}

// The mode is checked before anything is stored, so a bad mode throws and leaves the dialog as it
// was.
void TfrmLabelsAdd::InitCard(int workMode, TDBData* listData) {
    if (workMode != ModeCreate && workMode != ModeDelete)
        throw std::runtime_error("Неизвестный решим работы с бирками");
    FListData = listData;
    FWorkMode = workMode;
    const bool deleting = workMode == ModeDelete;
    setWindowTitle(deleting ? QStringLiteral("Удаление") : QStringLiteral("Создание"));
    FEditors->setRowVisible(lcbSupplier, !deleting);
    eNumberFrom->setReadOnly(deleting);
    // In delete mode the list's label fills both numbers, so the range is that single label until
    // "по" is changed.
    if (deleting) {
        actSaveClose->setText(QStringLiteral("Удалить и закрыть"));
        btnSave->setText(actSaveClose->text());
        const TClientDataSet* row = listData ? listData->DataSet() : nullptr;
        // With no active data set or no current row the editors stay empty, and the required
        // checks in Save catch them.
        if (row && row->Active() && row->CurrentRow() >= 0) {
            if (const TField* org = row->FindField(QStringLiteral("organization_id")); org && !org->IsNull())
                lcbDepartment->setEditValue(org->Value());
            if (const TField* number = row->FindField(QStringLiteral("label_number")); number) {
                eNumberFrom->setText(number->AsString());
                eNumberTo->setText(number->AsString());
            }
        }
    }
    // The snapshot is taken after the presets, so it holds the values from the row.
    SetLocateID(0);
    TakeEditorSnapshot();
}

QString TfrmLabelsAdd::NumberFrom() const {
    return eNumberFrom->text().trimmed();
}

// An empty "по" falls back to "с": " 100 " and "" are sent as "100" and "100".
QString TfrmLabelsAdd::NumberTo() const {
    const QString to = eNumberTo->text().trimmed();
    return to.isEmpty() ? NumberFrom() : to;
}

QStringList TfrmLabelsAdd::InsertParams() const {
    return {TfmBaseGrid::Token(), GetParamDB(lcbDepartment), GetParamDB(lcbSupplier), NumberFrom(),
            NumberTo()};
}

QStringList TfrmLabelsAdd::DeleteParams() const {
    return {TfmBaseGrid::Token(), GetParamDB(lcbDepartment), NumberFrom(), NumberTo()};
}

// A range with no fault but an empty "с" still fails, with LabelNumberMessage instead of a range
// message. The focus goes to "по" only when "по" is not a number, and to "с" in every other case.
bool TfrmLabelsAdd::CheckNumbers() {
    const TLabelRangeFault fault = CheckLabelRange(eNumberFrom->text(), eNumberTo->text(), true);
    if (fault == TLabelRangeFault::None && !NumberFrom().isEmpty())
        return true;
    ShowInfo(fault == TLabelRangeFault::None ? LabelNumberMessage : LabelRangeMessage(fault),
             QStringLiteral("Информация"));
    QWidget* wrong = fault == TLabelRangeFault::ToNotNumber ? eNumberTo : eNumberFrom;
    wrong->setFocus();
    return false;
}

// The checks stop at the first failure, so the clerk sees one message at a time. The supplier is
// required only when creating, because its row is hidden when deleting.
bool TfrmLabelsAdd::Save() {
    if (!RequireFilled(lcbDepartment))
        return false;
    if (FWorkMode == ModeCreate && !RequireFilled(lcbSupplier))
        return false;
    if (!CheckNumbers())
        return false;
    // The parameter lists differ: labels_del takes no supplier.
    return FWorkMode == ModeDelete ? SaveThrough(QStringLiteral("labels_del"), DeleteParams())
                                   : SaveThrough(QStringLiteral("labels_ins"), InsertParams());
}
