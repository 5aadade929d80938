#include "uSpeciesLookup.h"

#include "TDataSetModel.h"
#include "uEditors.h"
#include "uExchDBData.h"
#include "ufmBaseGrid.h"

TSpeciesLookup::TSpeciesLookup(TfmBaseForm* form, TLookupComboBox* editor)
    : QObject(editor)
    , FForm(form)
    , FEditor(editor)
    , FModel(new TDataSetModel(nullptr, this)) {
    Reload();
}

TSpeciesLookup::~TSpeciesLookup() {
    // The model lets go of the rows before the call that owns them goes; the editor is being
    // torn down around this object, so nothing may hear of it.
    FModel->blockSignals(true);
    FModel->setDataSet(nullptr);
}

TFilterParams TSpeciesLookup::ActiveFilter() {
    return {QStringLiteral("(A.date_off is NULL) or A.date_off"), QStringLiteral("current_date"),
            QStringLiteral(">")};
}

void TSpeciesLookup::Reload() {
    if (!FForm || TfmBaseGrid::Token().isEmpty())
        return;
    const QVariant chosen = FEditor->editValue();
    const TFilterParams f = ActiveFilter();
    std::unique_ptr<TDBData> rows = FForm->ExecFunc(QStringLiteral("wood_group_types_get"),
                                                    {TfmBaseGrid::Token(), f.fields, f.values, f.operators});
    FModel->setDataSet(nullptr);
    FRows = std::move(rows);
    TfmBaseGrid::SetLookupRows(FEditor, FModel, FRows ? FRows->DataSet() : nullptr,
                               QStringLiteral("wood_group_type_id"), QStringLiteral("short_name"),
                               {QStringLiteral("short_name"), QStringLiteral("full_name")},
                               {QStringLiteral("Порода"), QStringLiteral("Полное наименование")});
    FEditor->setEditValue(chosen);
}
