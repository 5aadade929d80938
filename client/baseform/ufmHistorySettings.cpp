/*
 * Lists the logged objects and lets the user add, edit or delete them. The constructor reads the
 * form settings for the title and key field, then hides the parameter panel and the save,
 * get-data, filter and clear actions. The first show builds the columns from the grid fields and
 * loads the list through "silva.logobject_get". Insert and edit open the card
 * TfmHistorySettingsAdd modally over this same list data, then reload and move to the saved key
 * when it closes with OK. Delete calls "silva.logobject_del" and reloads only when the call
 * succeeds.
 */
#include "ufmHistorySettings.h"

#include "uDataGrid.h"
#include "uFormFactory.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmHistorySettingsAdd.h"

#include <QAction>
#include <QFrame>
#include <QSplitter>

TfmHistorySettings::TfmHistorySettings(const TFormArgs& args)
    : TfmBaseGrid(args) {
    setWindowTitle(QStringLiteral("Объекты журналирования"));
    const TResource* r = TResource::Instance();
    const QString xml =
        r ? r->GetFormSettings(FormName().isEmpty() ? QStringLiteral("fmHistorySettings") : FormName())
          : QString();
    if (!xml.isEmpty() && GetSettingForm(xml) && !FFormInfo.name.isEmpty())
        setWindowTitle(FFormInfo.name);
    // Locating after a save and the delete call both use this key field, so it falls back to
    // logobject_id when the settings name none.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("logobject_id");
    pnParam->setVisible(false);
    for (QAction* a : {actSave, actGetData, actFilter, actParamClear}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
}

TfmHistorySettings::~TfmHistorySettings() = default;

void TfmHistorySettings::showEvent(QShowEvent* event) {
    // Read before the base handler runs, so the column setup and first load below happen on the
    // first show only.
    const bool first = !FShownOnce;
    TfmBaseGrid::showEvent(event);
    if (!first)
        return;
    grBase->setColumns(GridColumnsFromFields(FGridFields, grBase->isFooterVisible()));
    grBase->setCountFooter(grBase->isFooterVisible());
    LoadObjects();
}

void TfmHistorySettings::LoadObjects() {
    LoadList(QStringLiteral("silva.logobject_get"), {Token(), QString(), QString()});
    // Disabled again after each load, as in the constructor.
    for (QAction* a : {actSave, actGetData, actFilter, actParamClear})
        a->setEnabled(false);
}

bool TfmHistorySettings::OpenObjectCard(int mode) {
    // Editing with no current row returns false without opening the card.
    if (mode == 1 && !HasRows())
        return false;
    const QVariant key = mode == 0 ? QVariant() : CurrentValue(FFormInfo.keyfield);
    std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfmHistorySettingsAdd"),
                                                   QStringLiteral("fmHistorySettingsAdd"), this, {}, key,
                                                   false, false));
    auto* card = dynamic_cast<TfmHistorySettingsAdd*>(form.get());
    if (!card)
        return false;
    card->SetData(dbBase.get(), mode, key);
    if (card->exec() != QDialog::Accepted)
        return false;
    const QVariant saved = card->ObjectKey();
    // The card is destroyed before the reload because it holds a pointer to this list's data.
    form.reset();
    LoadObjects();
    // The list moves to the row only when a key came back and the data is active; for example, a
    // saved key of 7 makes the row whose logobject_id is 7 current.
    if (TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr; ds && ds->Active() && saved.isValid())
        ds->Locate(FFormInfo.keyfield, saved);
    return true;
}

void TfmHistorySettings::DataSetInsert() {
    OpenObjectCard(0);
}

void TfmHistorySettings::DataSetEdit() {
    OpenObjectCard(1);
}

void TfmHistorySettings::DataSetDelete() {
    if (!HasRows())
        return;
    const auto answer = ExecFunc(QStringLiteral("silva.logobject_del"),
                                 {CurrentValue(FFormInfo.keyfield).toString(), Token()});
    if (CheckCallErrors(answer.get()))
        return;
    // A true result here counts as "not deleted": the message is shown and the list is not
    // reloaded.
    if (CheckResultRows(answer.get(), true)) {
        MessageShow(QStringLiteral("Запись не удалена!"), QStringLiteral("Внимание!"), miError, mfOk);
        return;
    }
    LoadObjects();
}
