#pragma once

// Species groups with their species, as a tree. The caller may narrow it to the rows under one
// parent before showing (pParentId: a key, Null for the top level, "All" for every row, the
// default). Rows are active until their date_off.

#include "ufmBaseTree.h"

class TComboBox;
class TTextEdit;

class TfrmWoodGroupTypes : public TfmBaseTree {
    Q_OBJECT
    Q_PROPERTY(QVariant pParentId READ pParentId WRITE SetpParentId)
public:
    explicit TfrmWoodGroupTypes(const TFormArgs& args);

    QVariant pParentId() const { return FParentId; }
    void SetpParentId(const QVariant& value) { FParentId = value; }

    void ApplyFilter() override;
    void DataSetDelete() override;
    QString ChoiceRefusal(int sourceRow) const override;

    // The filter triple of wood_group_types_get for the panel's editors and the parent.
    TFilterParams SpeciesFilter() const;

    TTextEdit* edFullName;
    TComboBox* cbShowRows;

private:
    QVariant FParentId = QStringLiteral("All");
};
