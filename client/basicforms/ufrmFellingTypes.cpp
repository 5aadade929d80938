/*
 * Shows the kinds of forest use, with their kinds of felling under them, as a tree read through
 * felling_types_get. The constructor declares the tree's key, save function, card class and
 * activity rule, then reads its description and builds a name editor and a show-rows choice.
 * ApplyFilter sends the panel's filter together with the IsGroup and ParentID properties.
 * ChoiceRefusal decides whether a picked row may go back to the caller.
 */
#include "ufrmFellingTypes.h"

#include "uDataTree.h"
#include "uEditors.h"
#include "uForestTreeFilter.h"
#include "uGridTypes.h"
#include "uTreeModel.h"

TfrmFellingTypes::TfrmFellingTypes(const TFormArgs& args)
    : TfmBaseTree(args)
    , edFullName(new TTextEdit(this))
    , cbShowRows(CreateShowRowsCombo(this)) {
    setWindowTitle(QStringLiteral("Виды пользования и виды рубки"));
    TTreeListDeclaration tree;
    tree.keyField = QStringLiteral("felling_type_id");
    tree.saveFunc = QStringLiteral("felling_types_set");
    tree.cardClass = QStringLiteral("TfrmFellingTypesAdd");
    tree.cardForm = QStringLiteral("frmFellingTypesAdd");
    // A row counts as active according to its date_off field.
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

TFilterParams TfrmFellingTypes::FellingFilter() const {
    TFilterParams f = BuildFilterParams(this);
    // The show-rows choice adds its own condition on top of the editor filter built from the
    // panel.
    AddFellingShowFilter(f, ShowRowsOf(cbShowRows));
    return f;
}

QStringList TfrmFellingTypes::LoadParams() const {
    const TFilterParams f = FellingFilter();
    return {Token(),
            f.fields,
            f.values,
            f.operators,
            FIsGroup ? QStringLiteral("True") : QStringLiteral("False"),
            QString::number(FParentID)};
}

void TfrmFellingTypes::ApplyFilter() {
    // AfterTreeLoad runs only when the list actually loaded.
    if (LoadList(QStringLiteral("felling_types_get"), LoadParams()))
        AfterTreeLoad();
}

void TfrmFellingTypes::DataSetDelete() {
    DeleteCurrent(QStringLiteral("felling_types_del"));
}

QString TfrmFellingTypes::ChoiceRefusal(int sourceRow) const {
    if (!RowActive(sourceRow))
        return QStringLiteral("Вы не можете выбрать \"недействующий\" вид рубки! Повторите выбор!");
    const QAbstractItemModel* rows = tlBase->sourceModel();
    // When there is no source model, parent stays -1 and the short-circuit below never touches
    // rows.
    const int parent = rows ? findFieldColumn(*rows, TreeDeclaration().parentField) : -1;
    // A row is top level when the tree has no parent column or its parent value is null. Such a
    // row is refused unless IsGroup is set, and an inactive row is refused before the level is
    // even looked at.
    const bool top = parent < 0 || isNullValue(rows->index(sourceRow, parent).data(Qt::EditRole));
    if (top && !FIsGroup)
        return QStringLiteral("Вы не можете выбрать вид лесопользования! Повторите выбор!");
    // An empty string lets the choice through.
    return {};
}
