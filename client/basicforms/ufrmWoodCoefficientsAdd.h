#pragma once

// The card of a stacking coefficient: names, the coefficient (never above 100, kept to three
// decimals) and the species in force it holds for. It saves through wood_coefficients_set.

#include "ufmBaseGridCard.h"

class TLookupComboBox;
class TSpinEdit;
class TTextEdit;

class TfrmWoodCoefficientsAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmWoodCoefficientsAdd(const TFormArgs& args);

    bool Save() override;
    // The parameters of wood_coefficients_set for the editors' current values.
    QStringList SaveParams() const;

    TTextEdit* edShortName;
    TTextEdit* edFullName;
    TSpinEdit* seCoefficient;
    TLookupComboBox* lcbSpecies;
};
