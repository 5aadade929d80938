#pragma once

// The cubature table: piece volumes of round wood or of whips, filtered by length, diameter,
// species and whip class. The category chooses which of the two lists is read. New and edit
// open the cubature card; deleting saves at once.

#include "ufmBaseGrid.h"

class TComboBox;
class TLookupComboBox;

class TfrmCubeTurniks : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmCubeTurniks(const TFormArgs& args);

    // The list's categories: the index of cbCategory.
    enum TCategory { ctRoundWood = 0, ctWhips = 1 };

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;

    // The function that reads the chosen category.
    QString ListFunction() const;
    TCategory Category() const;

    TLookupComboBox* lcbLength;
    TLookupComboBox* lcbDiam;
    TLookupComboBox* lcbSpecies;
    TLookupComboBox* lcbWhipClass;
    TComboBox* cbCategory;
};
