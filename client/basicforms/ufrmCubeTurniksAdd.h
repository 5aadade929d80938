#pragma once

// The card of a cubature row. The category decides what the row needs: round wood its length,
// whips their species and whip class; species and whip class are filled both or neither. The
// volume is sent to three decimals through cubeturniks_set.

#include "ufmBaseGridCard.h"

class QRadioButton;
class TLookupComboBox;
class TSpinEdit;

class TfrmCubeTurniksAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmCubeTurniksAdd(const TFormArgs& args);

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;
    // The parameters of cubeturniks_set for the editors' current values.
    QStringList SaveParams() const;
    bool IsWhips() const;
    void SetWhips(bool whips);

    QRadioButton* rbRoundWood;
    QRadioButton* rbWhips;
    TSpinEdit* seVolume;
    TLookupComboBox* lcbSpecies;
    TLookupComboBox* lcbLength;
    TLookupComboBox* lcbDiam;
    TLookupComboBox* lcbWhipClass;
    TSpinEdit* seMinLength;
    TSpinEdit* seMaxLength;

protected:
    void OnNewRecord() override;
};
