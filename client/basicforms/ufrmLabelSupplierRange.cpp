/*
 * Lists the number ranges of label suppliers through label_supplier_range_get. The parameter panel
 * has a supplier lookup, two state choices and three number editors. The constructor reads all
 * suppliers once with label_supplier_get and keeps the rows in FSuppliers, which FSuppliersModel
 * shows in the lookup. RangeFilter turns each filled editor into one condition and quietly drops
 * number text that fails IsRangeNumber. Insert, edit and delete all open the same range card,
 * differing only in work mode.
 */
#include "ufrmLabelSupplierRange.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uListFilter.h"

namespace {

// "Все", "Действующий", "Недействующий": nothing, True, False.
void AddState(TFilterParams& f, const QString& field, const TComboBox* editor) {
    // Index 0 ("Все") adds no condition, and so does -1 for a combo with no current item.
    const int item = editor->currentIndex();
    if (item == 1 || item == 2)
        AppendFilterCondition(f, field, item == 1 ? QStringLiteral("True") : QStringLiteral("False"),
                              QStringLiteral("="));
}

} // namespace

TfrmLabelSupplierRange::TfrmLabelSupplierRange(const TFormArgs& args)
    : TfmBaseGrid(args)
    , lcbSupplier(new TLookupComboBox(this))
    , cbSupplierState(new TComboBox(this))
    , cbRangeState(new TComboBox(this))
    , eNumberFrom(new TTextEdit(this))
    , eNumberTo(new TTextEdit(this))
    , eNumberIn(new TTextEdit(this))
    , FSuppliersModel(new TDataSetModel(nullptr, this)) {
    setWindowTitle(QStringLiteral("Диапазоны номеров бирок поставщиков"));
    ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = QStringLiteral("label_supplier_range_id");
    lcbSupplier->setObjectName(QStringLiteral("lcbSupplier"));
    cbSupplierState->setObjectName(QStringLiteral("cbSupplierState"));
    cbRangeState->setObjectName(QStringLiteral("cbRangeState"));
    eNumberFrom->setObjectName(QStringLiteral("eNumberFrom"));
    eNumberTo->setObjectName(QStringLiteral("eNumberTo"));
    eNumberIn->setObjectName(QStringLiteral("eNumberIn"));
    lcbSupplier->setMinimumWidth(220);
    for (TComboBox* c : {cbSupplierState, cbRangeState}) {
        // The item order must match AddState: index 1 maps to True and index 2 to False.
        c->addItems({QStringLiteral("Все"), QStringLiteral("Действующий"), QStringLiteral("Недействующий")});
        c->setCurrentIndex(0);
    }
    for (TTextEdit* e : {eNumberFrom, eNumberTo, eNumberIn})
        e->setMaxLength(12);
    // The field and value lists are empty, so no filter condition is sent for the suppliers.
    FSuppliers = ExecFunc(QStringLiteral("label_supplier_get"), {Token(), QString(), QString()});
    SetLookupRows(lcbSupplier, FSuppliersModel, FSuppliers ? FSuppliers->DataSet() : nullptr,
                  QStringLiteral("label_supplier_id"), QStringLiteral("label_supplier_name"),
                  {QStringLiteral("label_supplier_name"), QStringLiteral("label_supplier_code")},
                  {QStringLiteral("Наименование поставщика"), QStringLiteral("УНП поставщика")});
    CreateClearAction(lcbSupplier);
    AddParamEditor(QStringLiteral("Поставщик бирок"), lcbSupplier);
    AddParamEditor(QStringLiteral("Состояние поставщика"), cbSupplierState);
    AddParamEditor(QStringLiteral("Актуальность"), cbRangeState);
    AddParamEditor(QStringLiteral("Номер с"), eNumberFrom);
    AddParamEditor(QStringLiteral("Номер по"), eNumberTo);
    AddParamEditor(QStringLiteral("Вхождение номера"), eNumberIn);
    SetLoadOnDemand(true);
}

TfrmLabelSupplierRange::~TfrmLabelSupplierRange() {
    // FSuppliers is destroyed with the members, before the QObject base deletes its child model.
    // Detaching here keeps the model from holding a pointer into freed rows in between.
    FSuppliersModel->setDataSet(nullptr);
}

bool TfrmLabelSupplierRange::IsRangeNumber(const QString& text) {
    const QString t = text.trimmed();
    // Example: " 0042 " passes as "0042". "12a", "-5" and a thirteen-digit number fail, and an
    // empty field returns false, so that bound is skipped.
    if (t.isEmpty() || t.size() > 12)
        return false;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

TFilterParams TfrmLabelSupplierRange::RangeFilter() const {
    TFilterParams f;
    // A cleared supplier gives a null value and no supplier condition.
    if (!isNullValue(lcbSupplier->editValue()))
        AppendFilterCondition(f, QStringLiteral("ls.label_supplier_id"), lcbSupplier->editValue().toString(),
                              QStringLiteral("="));
    AddState(f, QStringLiteral("ls.label_supplier_is_act"), cbSupplierState);
    AddState(f, QStringLiteral("lr.label_supplier_range_is_act"), cbRangeState);
    // Both bounds match exactly, using the trimmed text.
    if (IsRangeNumber(eNumberFrom->text()))
        AppendFilterCondition(f, QStringLiteral("lr.label_supplier_range_from"),
                              eNumberFrom->text().trimmed(), QStringLiteral("="));
    if (IsRangeNumber(eNumberTo->text()))
        AppendFilterCondition(f, QStringLiteral("lr.label_supplier_range_to"), eNumberTo->text().trimmed(),
                              QStringLiteral("="));
    if (IsRangeNumber(eNumberIn->text()))
        AppendFilterCondition(f, eNumberIn->text().trimmed(),
                              QStringLiteral("lr.label_supplier_range_from and lr.label_supplier_range_to"),
                              QStringLiteral("between"));
    return f;
}

void TfrmLabelSupplierRange::ApplyFilter() {
    const TFilterParams f = RangeFilter();
    // The filter triple follows the token in the call.
    LoadList(QStringLiteral("label_supplier_range_get"), {Token(), f.fields, f.values, f.operators});
}

void TfrmLabelSupplierRange::OpenRange(int workMode) {
    // All three actions use this one card class; only workMode tells it whether to create, edit or
    // delete.
    OpenCard(QStringLiteral("TfrmLabelSupplierRangeAdd"), QStringLiteral("frmLabelSupplierRangeAdd"),
             workMode);
}

void TfrmLabelSupplierRange::DataSetInsert() {
    OpenRange(0);
}

void TfrmLabelSupplierRange::DataSetEdit() {
    // Edit and delete need a current row, while insert does not.
    if (HasRows())
        OpenRange(1);
}

void TfrmLabelSupplierRange::DataSetDelete() {
    if (HasRows())
        OpenRange(2);
}
