/*
 * Opens a balance correction for the storage in the list's current row. The constructor sets the
 * lookups, the date limits and the reasons. InitCard reads the storage, loads that storage's
 * employees and defaults the document date. Save checks in order: the user's group posts through
 * MayCorrect, the required editors, then the expected date through ExpectedDateAllowed. It then
 * sends SaveParams to balances_operations_storages_main_set and, on success, reports the blocking
 * date and locates the storage.
 */
#include "ufrmReasonEditingBalanceAdd.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uEditors.h"
#include "uListFilter.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGrid.h"

#include <QLabel>

namespace {
// "~NULL" marks an unset parameter. It is also the key of the new record.
const QString sNullParam = QStringLiteral("~NULL");
}

TfrmReasonEditingBalanceAdd::TfrmReasonEditingBalanceAdd(const TFormArgs& args)
    : TfmBaseGridCard(args)
    , lbStorage(new QLabel(this))
    , lcbEmployee(new TLookupComboBox(this))
    , edNumberDoc(new TTextEdit(this))
    , deDateDoc(new TDateEdit(this))
    , lcbReason(new TLookupComboBox(this))
    , deDateExpected(new TDateEdit(this))
    , FEmployeesModel(new TDataSetModel(nullptr, this))
    , FReasonsModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Корректировка остатков склада"));
    lbStorage->setObjectName(QStringLiteral("lbStorage"));
    lcbEmployee->setObjectName(QStringLiteral("lcbEmployee"));
    edNumberDoc->setObjectName(QStringLiteral("edNumberDoc"));
    deDateDoc->setObjectName(QStringLiteral("deDateDoc"));
    lcbReason->setObjectName(QStringLiteral("lcbReason"));
    deDateExpected->setObjectName(QStringLiteral("deDateExpected"));
    lcbEmployee->setMinimumWidth(280);
    // The employee lookup is only configured here. Its rows depend on the storage and arrive in
    // InitCard.
    lcbEmployee->setLookup(FEmployeesModel, QStringLiteral("employee_id"), QStringLiteral("full_name"),
                           {QStringLiteral("full_name"), QStringLiteral("post_name")},
                           {QStringLiteral("Ф.И.О."), QStringLiteral("Должность")});
    lcbReason->setLookup(FReasonsModel, QStringLiteral("reason_id"), QStringLiteral("short_name"),
                         {QStringLiteral("short_name"), QStringLiteral("full_name")},
                         {QStringLiteral("Причина"), QStringLiteral("Полное наименование")});
    AddEditor(QStringLiteral("Склад:"), lbStorage, QString());
    AddEditor(QStringLiteral("Дата документа основания:"), deDateDoc, QStringLiteral("date_doc_reason"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Номер документа основания:"), edNumberDoc, QStringLiteral("number_doc_reason"),
              TEditorUse::Required);
    AddEditor(QStringLiteral("Сотрудник:"), lcbEmployee, QStringLiteral("employee_id"), TEditorUse::Required);
    AddEditor(QStringLiteral("Ожидаемая дата баланса:"), deDateExpected,
              QStringLiteral("date_expected_balance"), TEditorUse::Required);
    AddEditor(QStringLiteral("Причина корректировки:"), lcbReason, QStringLiteral("reason_id"),
              TEditorUse::Required);
    const QDate today = ServerToday();
    // The document date may lie up to a year back and no later than the server's today. The
    // expected date is limited to tomorrow through seven days ahead, the same range that
    // ExpectedDateAllowed checks again in Save.
    deDateDoc->setLimits(today.addYears(-1).startOfDay(), today.startOfDay());
    deDateExpected->setLimits(today.addDays(1).startOfDay(), today.addDays(7).startOfDay());
    FReasons = ExecFunc(QStringLiteral("basis_making_changes_get"),
                        {TfmBaseGrid::Token(), QString(), QString(), QString()});
    TfmBaseGrid::SetLookupRows(lcbReason, FReasonsModel, FReasons ? FReasons->DataSet() : nullptr,
                               QStringLiteral("reason_id"), QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("full_name")},
                               {QStringLiteral("Причина"), QStringLiteral("Полное наименование")});
}

TfrmReasonEditingBalanceAdd::~TfrmReasonEditingBalanceAdd() {
    // Both models are detached before the unique_ptr data sets they show are freed with the
    // members.
    FEmployeesModel->setDataSet(nullptr);
    FReasonsModel->setDataSet(nullptr);
}

void TfrmReasonEditingBalanceAdd::InitCard(int workMode, TDBData* listData) {
    FListData = listData;
    // The passed work mode is ignored, and FWorkMode is always set to 0.
    FWorkMode = 0;
    Q_UNUSED(workMode)
    const TClientDataSet* ds = listData ? listData->DataSet() : nullptr;
    const int row = ds ? ds->CurrentRow() : -1;
    // Any missing data set, field or current row (-1) gives an empty text. FStorageId then becomes
    // 0.
    const auto cell = [ds, row](const QString& f) {
        const TField* field = ds ? ds->FindField(f) : nullptr;
        return field && row >= 0 ? ds->CellText(row, field->Index()) : QString();
    };
    FStorageId = cell(QStringLiteral("storage_id")).toInt();
    lbStorage->setText(cell(QStringLiteral("full_name")));
    // Only the employees of this storage are listed. The four remaining filters are "~NULL".
    FEmployees =
        ExecFunc(QStringLiteral("storage_employees_get"), {TfmBaseGrid::Token(), QString::number(FStorageId),
                                                           sNullParam, sNullParam, sNullParam, sNullParam});
    TfmBaseGrid::SetLookupRows(lcbEmployee, FEmployeesModel, FEmployees ? FEmployees->DataSet() : nullptr,
                               QStringLiteral("employee_id"), QStringLiteral("full_name"),
                               {QStringLiteral("full_name"), QStringLiteral("post_name")},
                               {QStringLiteral("Ф.И.О."), QStringLiteral("Должность")});
    // The document date starts at the server's today.
    deDateDoc->setEditValue(ServerToday().startOfDay());
    TakeEditorSnapshot();
}

bool TfrmReasonEditingBalanceAdd::MayCorrect(const QList<int>& groupPosts) {
    // True as soon as any one of the four listed group posts is present. An empty list gives
    // false.
    for (const int post : {33, 36, 37, 40})
        if (groupPosts.contains(post))
            return true;
    return false;
}

bool TfrmReasonEditingBalanceAdd::ExpectedDateAllowed(const QDate& date, const QDate& today) {
    // Example with today the 10th: the 11th and the 17th pass, while the 10th and the 18th fail.
    // An invalid date always fails.
    return date.isValid() && date >= today.addDays(1) && date <= today.addDays(7);
}

QStringList TfrmReasonEditingBalanceAdd::SaveParams() const {
    // The values follow the order of the field list. A "~" in the document number becomes "-" so
    // the "~"-joined list keeps its length. The status is always "1".
    const QStringList values{QString::number(FStorageId),
                             lcbEmployee->editValue().toString(),
                             EditorText(edNumberDoc).replace(u'~', u'-'),
                             DateLiteral(deDateDoc),
                             lcbReason->editValue().toString(),
                             DateLiteral(deDateExpected),
                             QStringLiteral("1")};
    return {sNullParam, TfmBaseGrid::Token(),
            QStringLiteral("storage_id~employee_id~number_doc_reason~date_doc_reason~reason_id~date_expected_"
                           "balance~balances_operations_storages_main_status_id"),
            values.join(u'~')};
}

bool TfrmReasonEditingBalanceAdd::Save() {
    const TResource* r = TResource::Instance();
    // A missing TResource counts as a refusal, just like lacking the posts.
    if (!r || !MayCorrect(r->SessionInfo.GroupPosts)) {
        ShowError(
            QStringLiteral(" Выполнять операцию может Лесничий, Инженер по лесоспользованию, Иженер АСУП"),
            QStringLiteral("Ошибка"));
        return false;
    }
    if (!CheckRequired())
        return false;
    // The expected date is read once. It is used both for the check and for the final message.
    const QDate expected = deDateExpected->editValue().toDateTime().date();
    if (!ExpectedDateAllowed(expected, ServerToday())) {
        ShowInfo(QStringLiteral(
                     "Ожидаемая дата баланса должна быть не ранее чем через сутки и не позднее чем через "
                     "семь суток"),
                 QStringLiteral("Неверный ввод"));
        deDateExpected->setFocus();
        return false;
    }
    const auto answer = ExecFunc(QStringLiteral("balances_operations_storages_main_set"), SaveParams());
    // With no answer there is nothing to show, so only an error answer is reported.
    if (!answer || answer->IsError()) {
        if (answer)
            ShowCallErrors(*answer);
        return false;
    }
    // The result-row check failing means the correction was not added. The card stays open.
    if (CheckResultRows(answer.get(), false)) {
        ShowError(QStringLiteral("Запись не добавлена."), QStringLiteral("Ошибка добавления"));
        return false;
    }
    ShowInfo(
        QStringLiteral("Склад будет заблокирован с ") + expected.toString(QStringLiteral("dd.MM.yyyy")) +
            QStringLiteral("\r\n") +
            QStringLiteral("Складские операции будут доступны после проведения корректировки остатков, либо "
                           "отмены блокировки."),
        QStringLiteral("Информация"));
    // The list is asked to locate the storage row again.
    SetLocateID(FStorageId);
    FDataModify = false;
    accept();
    return true;
}
