/*
 * Cancels the storage document in the list's current row. The constructor builds the reason lookup
 * from basis_making_changes_get. InitCard takes the document's id and number from the list's
 * current row. Save asks for confirmation, checks the required editors, and sends the status
 * change through docs_storages_status_set. The card closes only when that answer carries no
 * errors.
 */
#include "ufrmReasonCancellationAdd.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "ufmBaseGrid.h"

namespace {

// Reads one cell of the current row as text. Any missing link gives an empty string: no data, no
// data set, no current row (-1), or no such field.
QString CurrentText(const TDBData* data, const QString& field) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    const TField* f = ds && ds->CurrentRow() >= 0 ? ds->FindField(field) : nullptr;
    return f ? ds->CellText(ds->CurrentRow(), f->Index()) : QString();
}

} // namespace

TfrmReasonCancellationAdd::TfrmReasonCancellationAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edNumberDoc(new TTextEdit(this))
    , lcbReason(new TLookupComboBox(this))
    , cbNumberDocReason(new TEnhancedComboBox(this))
    , cxdtdtDateDocReason(new TDateEdit(this))
    , FReasonsModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Аннулирование документа"));
    edNumberDoc->setObjectName(QStringLiteral("edNumberDoc"));
    lcbReason->setObjectName(QStringLiteral("lcbReason"));
    cbNumberDocReason->setObjectName(QStringLiteral("cbNumberDocReason"));
    cxdtdtDateDocReason->setObjectName(QStringLiteral("cxdtdtDateDocReason"));
    edNumberDoc->setReadOnly(true);
    lcbReason->setMinimumWidth(280);
    cbNumberDocReason->setMinimumWidth(160);
    cxdtdtDateDocReason->setMinimumWidth(130);
    // "бн" is offered as an item. The index is then cleared to -1 and the text emptied, so the
    // field starts blank and the required check still applies.
    cbNumberDocReason->addItem(QStringLiteral("бн"));
    cbNumberDocReason->setCurrentIndex(-1);
    cbNumberDocReason->setEditText(QString());
    // The basis number is free text of at most 50 characters.
    cbNumberDocReason->lineEdit()->setMaxLength(50);
    cbNumberDocReason->lineEdit()->setAccessibleName(QStringLiteral("Номер основания"));
    AddEditor(QStringLiteral("Складской документ"), edNumberDoc, QString());
    AddEditor(QStringLiteral("Основание аннулирования"), lcbReason, QStringLiteral("basis_making_changes_id"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Номер основания"), cbNumberDocReason,
              QStringLiteral("basis_making_changes_number"), TEditorUse::Required);
    AddEditor(QStringLiteral("Дата основания"), cxdtdtDateDocReason,
              QStringLiteral("basis_making_changes_date"), TEditorUse::Required);
    SetEditButtons(lcbReason, {TEditButtonKind::bkGlyph}, {CreateClearAction(lcbReason)});
    // No draft is kept for this card.
    Drafts().SetEnabled(false);

    // The reasons are read once, with the three filter parameters left empty.
    FReasons = ExecFunc(QStringLiteral("basis_making_changes_get"),
                        {TfmBaseGrid::Token(), QString(), QString(), QString()});
    TClientDataSet* reasons = FReasons ? FReasons->DataSet() : nullptr;
    // The reasons' key under either of the names the function has answered with.
    const QString key = reasons && reasons->FindField(QStringLiteral("basis_making_changes_id"))
                            ? QStringLiteral("basis_making_changes_id")
                            : QStringLiteral("basis_making_change_id");
    TfmBaseGrid::SetLookupRows(lcbReason, FReasonsModel, reasons, key, QStringLiteral("short_name"),
                               {QStringLiteral("short_name")}, {QStringLiteral("Основание")});
}

TfrmReasonCancellationAdd::~TfrmReasonCancellationAdd() {
    // The model is detached before the destructor body ends. FReasons, a unique_ptr member, is
    // then freed before the child model is destroyed, and the model no longer refers to its data
    // set.
    FReasonsModel->setDataSet(nullptr);
}

void TfrmReasonCancellationAdd::InitCard(int workMode, TDBData* listData) {
    // The passed work mode is ignored, and FWorkMode is always set to 1.
    Q_UNUSED(workMode)
    FListData = listData;
    FWorkMode = 1;
    // The document id is kept as text for SaveParams. A non-numeric id locates 0.
    FDocId = CurrentText(listData, QStringLiteral("doc_storage_id"));
    edNumberDoc->setText(CurrentText(listData, QStringLiteral("number_doc")));
    SetLocateID(FDocId.toInt());
    TakeEditorSnapshot();
}

QStringList TfrmReasonCancellationAdd::SaveParams() const {
    // The values line up with the field list below: status "0", reason key, number, date. A "~" in
    // the number becomes "-" because both lists are joined by "~". For example, "12~3" is sent as
    // "12-3".
    const QStringList values = {QStringLiteral("0"), lcbReason->editValue().toString(),
                                EditorText(cbNumberDocReason).replace(u'~', u'-'),
                                DateLiteral(cxdtdtDateDocReason)};
    // The document id is passed as the key of the status change.
    return {FDocId, TfmBaseGrid::Token(),
            QStringLiteral(
                "doc_storage_status_id~basis_making_changes_id~basis_making_changes_number~basis_making_"
                "changes_date"),
            values.join(u'~')};
}

bool TfrmReasonCancellationAdd::Save() {
    // Confirmation is asked first, so a refusal leaves the editors unchecked.
    if (!ShowQuestion(
            QStringLiteral("Вы действительно хотите аннулировать складской документ?\r\nОперация не может "
                           "быть отменена"),
            QStringLiteral("Внимание!")))
        return false;
    if (!CheckRequired())
        return false;
    const auto answer = ExecSave(QStringLiteral("docs_storages_status_set"), SaveParams(), false);
    // A missing answer, call errors, or the result-row check all keep the card open.
    if (!answer || CheckCallErrors(answer.get()) || CheckResultRows(answer.get(), true))
        return false;
    // FDataModify is cleared before accept.
    FDataModify = false;
    accept();
    return true;
}
