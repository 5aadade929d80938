#pragma once

// A supplier's number range: created (mode 0, "Создание", always actual), changed (mode 1,
// "Редактирование") or deleted (mode 2, "Удаление": fields locked, "Удалить и закрыть"). Any
// other mode throws "Unknown workMode". It reads the description of application form 100328.

#include "ufmBaseGridCard.h"

#include <memory>

class TCheckEdit;
class TDataSetModel;
class TLookupComboBox;
class TTextEdit;

class TfrmLabelSupplierRangeAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    static constexpr int FormId = 100328;
    static constexpr int ModeDelete = 2;

    explicit TfrmLabelSupplierRangeAdd(const TFormArgs& args);
    ~TfrmLabelSupplierRangeAdd() override;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The fields and values of label_supplier_range_set; the key is added when editing.
    QStringList SaveParams() const;

    TLookupComboBox* lcbSupplier;
    TTextEdit* eNumberFrom;
    TTextEdit* eNumberTo;
    TCheckEdit* cbIsAct;

private:
    bool CheckNumbers();
    bool DeleteRange();

    std::unique_ptr<TDBData> FSuppliers;
    TDataSetModel* FSuppliersModel;
};
