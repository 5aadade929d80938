/*
 * Lookup list of organisations for the contract card. SetData records the keys of the contract's
 * executors, ChosenParam turns them into an array literal, and GetData sends that literal with the
 * token to user_contract_executor_get. Every editing action is hidden, as are cancel, export and
 * parameter clearing, along with the parameter panel, so the list only loads and selects.
 */
#include "ufrmOrgExecutor.h"

#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"

#include <QAction>
#include <QPushButton>

TfrmOrgExecutor::TfrmOrgExecutor(const TFormArgs& args)
    : TfmBaseGrid(args) {
    setWindowTitle(QStringLiteral("Организации"));
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("organization_id");
    // A list of the contract card only: nothing to create, edit or delete here, and no
    // parameters to clear.
    for (QAction* a : {actNew, actEdit, actDel}) {
        FieldBinding::setTag(a, 0);
        a->setVisible(false);
    }
    for (QAction* a : {actCancel, actExcel, actParamClear})
        a->setVisible(false);
    pnParam->setVisible(false);
}

void TfrmOrgExecutor::SetData(const TClientDataSet* shippers) {
    // The keys are cleared first. A missing or inactive set, or one without the column, therefore
    // leaves no keys rather than the previous ones.
    FChosen.clear();
    if (!shippers || !shippers->Active())
        return;
    const int column = shippers->FieldDefs().IndexOf(QStringLiteral("organization_id"));
    if (column < 0)
        return;
    for (int row = 0; row < shippers->RecordCount(); ++row) {
        bool ok = false;
        // A cell that does not parse as an integer, such as an empty one, is skipped without
        // notice. Duplicate keys are kept.
        const int key = shippers->CellText(row, column).toInt(&ok);
        if (ok)
            FChosen << key;
    }
}

QString TfrmOrgExecutor::ChosenParam() const {
    if (FChosen.isEmpty())
        return QStringLiteral("~Null");
    QStringList keys;
    for (const int key : FChosen)
        keys << QString::number(key);
    // For example, keys 5 and 12 give "~array[5,12]".
    return QStringLiteral("~array[") + keys.join(u',') + u']';
}

bool TfrmOrgExecutor::GetData() {
    return LoadList(QStringLiteral("user_contract_executor_get"), {Token(), ChosenParam()});
}

void TfrmOrgExecutor::ModalSelect() {
    if (!HasRows()) {
        ShowInfo(QStringLiteral("Вы не выбрали ни одной записи!"), QStringLiteral("Информация"));
        return;
    }
    // The return values are taken from the current row before the base finishes the modal choice.
    SetReturnValues();
    TfmBaseGrid::ModalSelect();
}
