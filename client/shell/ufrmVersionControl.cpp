/*
 * Shows the list of program versions as a grid form without its parameter panel. The list loads
 * through "application_versions_get" on the first show and on refresh. Adding and editing open the
 * "TfrmVersionControlAdd" card in work mode 0 or 1. Deletion calls the server and reloads the list
 * only when the server reports error code "0".
 */
#include "ufrmVersionControl.h"

#include "TAccessibleNames.h"
#include "uMessages.h"

#include <QAction>
#include <QFrame>
#include <QToolButton>

TfrmVersionControl::TfrmVersionControl(const TFormArgs& args)
    : TfmBaseGrid(args) {
    setWindowTitle(QStringLiteral("Версии программы"));
    // Captions, widths and the visible columns come from the form's description; without it the
    // list would show nothing but the raw names of the fields.
    ReadFormDescription();
    // The form description may leave out the key; deletion reads the current row's value of this
    // field.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("application_version_id");
    // The register is short and has no parameters: no panel, filter, saving or clearing.
    pnParam->setVisible(false);
    for (QAction* a : {actFilter, actSave, actCancel, actParamClear, actGoFilter})
        a->setVisible(false);
    for (QToolButton* b : {btSave, btFilter, btParamClear})
        b->setVisible(false);
    actNew->setText(QStringLiteral("Добавить"));
    // The buttons are heard by the captions they show.
    TAccessibleNames::NameToolButtons(this);
}

QStringList TfrmVersionControl::ListParams(const QString& token) {
    // The token is the second of five parameters; the other four are fixed.
    return {QStringLiteral("0"), token, QStringLiteral("0"), QStringLiteral("0"),
            QStringLiteral("~NULL::silva.application_versions")};
}

void TfrmVersionControl::showEvent(QShowEvent* event) {
    const bool first = !FShownOnce;
    TfmBaseGrid::showEvent(event);
    // The list loads on the first show only; after that it reloads through refresh or after a
    // deletion.
    if (first)
        ApplyFilter();
}

void TfrmVersionControl::ApplyFilter() {
    LoadList(QStringLiteral("application_versions_get"), ListParams(Token()));
}

void TfrmVersionControl::DataSetRefresh() {
    ApplyFilter();
}

void TfrmVersionControl::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmVersionControlAdd"), QStringLiteral("frmVersionControlAdd"), 0);
}

void TfrmVersionControl::DataSetEdit() {
    // With no rows there is no record to open.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmVersionControlAdd"), QStringLiteral("frmVersionControlAdd"), 1);
}

void TfrmVersionControl::DataSetDelete() {
    if (!HasRows() ||
        !ShowQuestion(QStringLiteral("Удалить запись? Вы уверены?"), QStringLiteral("Удаление записи")))
        return;
    const QString key = CurrentValue(FFormInfo.keyfield).toString();
    const auto answer = ExecFunc(QStringLiteral("silva.application_versions_del"), {key, Token()});
    const TClientDataSet* ds = answer ? answer->DataSet() : nullptr;
    const TField* code =
        ds && ds->Active() && !ds->IsEmpty() ? ds->FindField(QStringLiteral("r_errcode")) : nullptr;
    // Success needs an answer without error whose dataset is active, not empty and has "r_errcode"
    // reading "0". A missing field or any other code counts as a failure.
    if (answer && !answer->IsError() && code && code->AsString() == QLatin1String("0")) {
        ApplyFilter();
        return;
    }
    MessageShow(QStringLiteral("Запись не удалена!"), QStringLiteral("Внимание!"), miNone, mfOk);
}
