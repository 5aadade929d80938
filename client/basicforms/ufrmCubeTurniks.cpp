/*
 * Lists the cubature rows of one of two categories. They are read through cubeturniks_get or
 * cubeturniks_whips_get, as cbCategory selects, with the four lookups as filter editors.
 * ApplyFilter passes the token and the filter built from the editors. New and edit open
 * TfrmCubeTurniksAdd in mode 0 or 1. New first stores the category as the property "cubeCategory",
 * which the card looks up through its owners.
 */
#include "ufrmCubeTurniks.h"

#include "uCubeLookups.h"
#include "uEditors.h"
#include "uForestParams.h"
#include "uListFilter.h"

TfrmCubeTurniks::TfrmCubeTurniks(const TFormArgs& args)
    : TfmBaseGrid(args)
    , lcbLength(new TLookupComboBox(this))
    , lcbDiam(new TLookupComboBox(this))
    , lcbSpecies(new TLookupComboBox(this))
    , lcbWhipClass(new TLookupComboBox(this))
    , cbCategory(new TComboBox(this)) {
    setWindowTitle(QStringLiteral("Объемы лесоматериалов (кубатурник)"));
    ReadFormDescription();
    ShowThreeDecimals(grBase, QStringLiteral("volume_m3"));
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("cubeturnik_id");
    lcbLength->setObjectName(QStringLiteral("lcbLength"));
    lcbDiam->setObjectName(QStringLiteral("lcbDiam"));
    lcbSpecies->setObjectName(QStringLiteral("lcbSpecies"));
    lcbWhipClass->setObjectName(QStringLiteral("lcbWhipClass"));
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    // The lookups are bound first; the names below, with their "A." prefix, are the filter fields
    // of the list.
    BindCubeLookups(this, {lcbLength, lcbDiam, lcbSpecies, lcbWhipClass});
    lcbLength->setFieldName(QStringLiteral("A.length_id"));
    lcbDiam->setFieldName(QStringLiteral("A.wood_diam_id"));
    lcbSpecies->setFieldName(QStringLiteral("A.wood_group_type_id"));
    lcbWhipClass->setFieldName(QStringLiteral("A.wood_whip_class_id"));
    // The items' order matches TCategory: index 0 is round wood, index 1 whips.
    cbCategory->addItems({QStringLiteral("1 - Лесоматериалы круглые"), QStringLiteral("2 - Хлысты")});
    cbCategory->setCurrentIndex(ctRoundWood);
    AddParamEditor(QStringLiteral("Категория:"), cbCategory);
    AddParamEditor(QStringLiteral("Длина:"), lcbLength);
    AddParamEditor(QStringLiteral("Диаметр:"), lcbDiam);
    AddParamEditor(QStringLiteral("Порода:"), lcbSpecies);
    AddParamEditor(QStringLiteral("Разряд хлыста:"), lcbWhipClass);
    SetLoadOnDemand(true);
}

TfrmCubeTurniks::TCategory TfrmCubeTurniks::Category() const {
    // Any index but ctWhips, including -1 when nothing is selected, counts as round wood.
    return cbCategory->currentIndex() == ctWhips ? ctWhips : ctRoundWood;
}

QString TfrmCubeTurniks::ListFunction() const {
    return Category() == ctWhips ? QStringLiteral("cubeturniks_whips_get")
                                 : QStringLiteral("cubeturniks_get");
}

void TfrmCubeTurniks::ApplyFilter() {
    const TFilterParams f = BuildFilterParams(this);
    LoadList(ListFunction(), {Token(), f.fields, f.values, f.operators});
}

void TfrmCubeTurniks::DataSetInsert() {
    // The card starts in the category the list shows (it reads this from its owner).
    setProperty("cubeCategory", static_cast<int>(Category()));
    OpenCard(QStringLiteral("TfrmCubeTurniksAdd"), QStringLiteral("frmCubeTurniksAdd"), 0);
}

void TfrmCubeTurniks::DataSetEdit() {
    // Without rows there is no current row to edit, so nothing opens.
    if (HasRows())
        OpenCard(QStringLiteral("TfrmCubeTurniksAdd"), QStringLiteral("frmCubeTurniksAdd"), 1);
}

void TfrmCubeTurniks::DataSetDelete() {
    DeleteCurrent(QStringLiteral("cubeturniks_del"));
}
