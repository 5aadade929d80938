/*
 * Shows species groups and their species as a tree that loads from wood_group_types_get, saves
 * through wood_group_types_set and deletes through wood_group_types_del, with
 * TfrmWoodGroupTypesAdd as the card. The constructor declares the tree and puts the name editor
 * and the show-rows combo on the filter panel. ApplyFilter builds its filter from those editors
 * and from pParentId. ChoiceRefusal turns down a row that RowActive reports as inactive.
 */
#include "ufrmWoodGroupTypes.h"

#include "uDataTree.h"
#include "uEditors.h"
#include "uForestTreeFilter.h"

TfrmWoodGroupTypes::TfrmWoodGroupTypes(const TFormArgs& args)
    : TfmBaseTree(args)
    , edFullName(new TTextEdit(this))
    , cbShowRows(CreateShowRowsCombo(this)) {
    setWindowTitle(QStringLiteral("Породы и группы пород древесины"));
    TTreeListDeclaration tree;
    tree.keyField = QStringLiteral("wood_group_type_id");
    tree.saveFunc = QStringLiteral("wood_group_types_set");
    tree.cardClass = QStringLiteral("TfrmWoodGroupTypesAdd");
    tree.cardForm = QStringLiteral("frmWoodGroupTypesAdd");
    // A row's activity is judged by its date_off column.
    tree.isActive = ActiveBeforeDate(QStringLiteral("date_off"));
    tree.checkDraggedActive = false;
    tree.texts.question = QStringLiteral("Вы перемещаете %1 в другую ветку! Вы солгасны на перемещение?");
    DeclareTree(tree);
    ReadTreeDescription();
    PutShownColumnsFirst(tlBase);
    edFullName->setObjectName(QStringLiteral("edFullName"));
    edFullName->setFieldName(QStringLiteral("A.full_name"));
    edFullName->setMinimumWidth(220);
    AddParamEditor(QStringLiteral("Наименование:"), edFullName);
    AddParamEditor(QStringLiteral("Отображать:"), cbShowRows);
    SetLoadOnDemand(true);
}

TFilterParams TfrmWoodGroupTypes::SpeciesFilter() const {
    TFilterParams f = BuildFilterParams(this);
    AddSpeciesShowFilter(f, ShowRowsOf(cbShowRows));
    // Any parent value other than the text "All" narrows the list. A key that reads as a positive
    // integer keeps that parent's children. Null, zero, a negative number or a non-number keeps
    // only the rows with no parent, through "A.parent_id is NULL".
    if (FParentId.toString() != QLatin1String("All")) {
        bool ok = false;
        const int parent = FParentId.toInt(&ok);
        if (ok && parent > 0)
            AppendFilterCondition(f, QStringLiteral("A.parent_id"), QString::number(parent),
                                  QStringLiteral("="));
        else
            AppendFilterCondition(f, QStringLiteral("A.parent_id"), QStringLiteral("NULL"),
                                  QStringLiteral("is"));
    }
    return f;
}

void TfrmWoodGroupTypes::ApplyFilter() {
    const TFilterParams f = SpeciesFilter();
    // AfterTreeLoad runs only when LoadList reports success, so a failed load skips it.
    if (LoadList(QStringLiteral("wood_group_types_get"), {Token(), f.fields, f.values, f.operators}))
        AfterTreeLoad();
}

void TfrmWoodGroupTypes::DataSetDelete() {
    DeleteCurrent(QStringLiteral("wood_group_types_del"));
}

// An empty text lets the choice through; a row that is not active gets the refusal message
// instead.
QString TfrmWoodGroupTypes::ChoiceRefusal(int sourceRow) const {
    return RowActive(sourceRow)
               ? QString()
               : QStringLiteral("Вы не можете выбрать \"недействующую\" породу! Повторите выбор!");
}
