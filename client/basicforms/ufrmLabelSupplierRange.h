#pragma once

// The number ranges of the label suppliers: by supplier, the supplier's and the range's state,
// the bounds, and the range a number falls into ("Вхождение номера"). New, edit and delete open
// the range dialog in modes 0, 1 and 2; the list reads again when it closed with OK.

#include "ufmBaseGrid.h"

#include <memory>

class TComboBox;
class TDataSetModel;
class TTextEdit;

class TfrmLabelSupplierRange : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmLabelSupplierRange(const TFormArgs& args);
    ~TfrmLabelSupplierRange() override;

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;

    // The filter triple of label_supplier_range_get for the editors' values.
    TFilterParams RangeFilter() const;
    // A number takes part only as a non-negative integer.
    static bool IsRangeNumber(const QString& text);

    TLookupComboBox* lcbSupplier;
    TComboBox* cbSupplierState;
    TComboBox* cbRangeState;
    TTextEdit* eNumberFrom;
    TTextEdit* eNumberTo;
    TTextEdit* eNumberIn;

private:
    void OpenRange(int workMode);

    std::unique_ptr<TDBData> FSuppliers;
    TDataSetModel* FSuppliersModel;
};
