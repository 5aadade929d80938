#pragma once

// The stacking coefficients: a flat list with the name filter. New and edit open the
// coefficient card; deleting saves at once.

#include "ufmBaseGrid.h"

class TTextEdit;

class TfrmWoodCoefficients : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmWoodCoefficients(const TFormArgs& args);

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;

    TTextEdit* edFullName;
};
