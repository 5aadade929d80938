/*
 * Marks one storage document as delivered at a chosen time. InitCard must run before Save. It
 * takes the document id and number from the current row of the list's data, shows the number
 * read-only and proposes the current time. Save checks the required time and calls
 * docs_storages_delivery_status_set with SaveParams. It accepts the dialog only when the answer
 * passes the error and row checks.
 */
#include "ufrmChangeDeliveryStatus.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "uEditors.h"
#include "ufmBaseGrid.h"

namespace {

// Gives an empty string when the data, its data set, a current row or the field is missing, so a
// list with no current row leaves the card blank.
QString CurrentText(const TDBData* data, const QString& field) {
    const TClientDataSet* ds = data ? data->DataSet() : nullptr;
    const TField* f = ds && ds->CurrentRow() >= 0 ? ds->FindField(field) : nullptr;
    return f ? ds->CellText(ds->CurrentRow(), f->Index()) : QString();
}

} // namespace

TfrmChangeDeliveryStatus::TfrmChangeDeliveryStatus(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , edNumberDoc(new TTextEdit(this))
    , deDeliveryDateTime(new TDateTimeEdit(this)) {
    setWindowTitle(QStringLiteral("Отметка доставки"));
    edNumberDoc->setObjectName(QStringLiteral("edNumberDoc"));
    deDeliveryDateTime->setObjectName(QStringLiteral("deDeliveryDateTime"));
    edNumberDoc->setReadOnly(true);
    AddEditor(QStringLiteral("Складской документ"), edNumberDoc, QString());
    AddEditor(QStringLiteral("Дата и время доставки "), deDeliveryDateTime,
              QStringLiteral("delivery_datetime"), TEditorUse::Required);
    // Nothing of it is worth a draft: the number is the row's, the time is now.
    Drafts().SetEnabled(false);
}

void TfrmChangeDeliveryStatus::InitCard(int workMode, TDBData* listData) {
    Q_UNUSED(workMode)
    FListData = listData;
    // The caller's mode is ignored; the card always works in mode 1.
    FWorkMode = 1;
    FDocId = CurrentText(listData, QStringLiteral("doc_storage_id"));
    edNumberDoc->setText(CurrentText(listData, QStringLiteral("number_doc")));
    deDeliveryDateTime->setEditValue(QDateTime::currentDateTime());
    // An empty or non-numeric id becomes 0 through toInt.
    SetLocateID(FDocId.toInt());
    TakeEditorSnapshot();
}

QStringList TfrmChangeDeliveryStatus::SaveParams(const QString& docId, const QDateTime& delivered) {
    // The status is fixed at 1, and the time is sent with milliseconds inside doubled quotes, as
    // 1~''yyyy-MM-dd hh:mm:ss.zzz''.
    return {docId, TfmBaseGrid::Token(), QStringLiteral("delivery_status~delivery_datetime"),
            QStringLiteral("1~''") + delivered.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                QStringLiteral("''")};
}

bool TfrmChangeDeliveryStatus::Save() {
    if (!CheckRequired())
        return false;
    const auto answer = ExecSave(QStringLiteral("docs_storages_delivery_status_set"),
                                 SaveParams(FDocId, deDeliveryDateTime->editValue().toDateTime()), false);
    // A missing answer, a reported error or a failed row check keeps the dialog open with
    // FDataModify untouched.
    if (!answer || CheckCallErrors(answer.get()) || CheckResultRows(answer.get(), true))
        return false;
    // The modified flag is cleared before accept, so the card is marked as saved by the time it
    // closes.
    FDataModify = false;
    accept();
    return true;
}
