/*
 * Lists stacking coefficients, loaded on demand through wood_coefficients_get with the conditions
 * BuildFilterParams collects from the name editor. Insert and edit open the
 * TfrmWoodCoefficientsAdd card in mode 0 and 1, and delete calls wood_coefficients_del for the
 * current row.
 */
#include "ufrmWoodCoefficients.h"

#include "uEditors.h"
#include "uForestParams.h"
#include "uListFilter.h"

TfrmWoodCoefficients::TfrmWoodCoefficients(const TFormArgs& args)
    : TfmBaseGrid(args)
    , edFullName(new TTextEdit(this)) {
    setWindowTitle(QStringLiteral("Коэффициенты полнодревесности"));
    ReadFormDescription();
    // Shown with three decimals, the same precision the card edits and saves.
    ShowThreeDecimals(grBase, QStringLiteral("value_coefficient"));
    // Falls back to wood_coefficient_id when the form description names no key field.
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("wood_coefficient_id");
    edFullName->setObjectName(QStringLiteral("edFullName"));
    // The typed name filters on the A.full_name column.
    edFullName->setFieldName(QStringLiteral("A.full_name"));
    edFullName->setMinimumWidth(220);
    AddParamEditor(QStringLiteral("Наименование:"), edFullName);
    SetLoadOnDemand(true);
}

void TfrmWoodCoefficients::ApplyFilter() {
    const TFilterParams f = BuildFilterParams(this);
    LoadList(QStringLiteral("wood_coefficients_get"), {Token(), f.fields, f.values, f.operators});
}

void TfrmWoodCoefficients::DataSetInsert() {
    OpenCard(QStringLiteral("TfrmWoodCoefficientsAdd"), QStringLiteral("frmWoodCoefficientsAdd"), 0);
}

void TfrmWoodCoefficients::DataSetEdit() {
    // Edit does nothing on an empty list.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmWoodCoefficientsAdd"), QStringLiteral("frmWoodCoefficientsAdd"), 1);
}

void TfrmWoodCoefficients::DataSetDelete() {
    DeleteCurrent(QStringLiteral("wood_coefficients_del"));
}
