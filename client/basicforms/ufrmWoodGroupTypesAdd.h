#pragma once

// The card of a species group or a species: codes, names, dates of validity, the piece method
// and the weight coefficient, under the group the list chose (shown, not edited). It saves
// through wood_group_types_set with a field list and a value list.

#include "ufmBaseGridCard.h"

class TComboBox;
class TDateEdit;
class TSpinEdit;
class TTextEdit;

class TfrmWoodGroupTypesAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmWoodGroupTypesAdd(const TFormArgs& args);

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;
    // The parameters of wood_group_types_set for the editors' current values.
    QStringList SaveParams() const;

    TTextEdit* edParent;
    TTextEdit* edProductCode;
    TTextEdit* edCode;
    TTextEdit* edShortName;
    TTextEdit* edFullName;
    TDateEdit* deDateOn;
    TDateEdit* deDateOff;
    TComboBox* cbPieceMethod;
    TSpinEdit* seKoefWeight;

protected:
    void OnNewRecord() override;
    void showEvent(QShowEvent* event) override;
};
