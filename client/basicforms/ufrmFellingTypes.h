#pragma once

// The kinds of forest use with their kinds of felling below them, as a tree. The caller says
// before showing whether kinds of forest use may be chosen (IsGroup) and under which one the
// list is read (ParentID, 0 for all). Rows are active until their date_off.

#include "ufmBaseTree.h"

class TComboBox;
class TTextEdit;

class TfrmFellingTypes : public TfmBaseTree {
    Q_OBJECT
    Q_PROPERTY(bool IsGroup READ IsGroup WRITE SetIsGroup)
    Q_PROPERTY(int ParentID READ ParentID WRITE SetParentID)
public:
    explicit TfrmFellingTypes(const TFormArgs& args);

    bool IsGroup() const { return FIsGroup; }
    void SetIsGroup(bool value) { FIsGroup = value; }
    int ParentID() const { return FParentID; }
    void SetParentID(int value) { FParentID = value; }

    void ApplyFilter() override;
    void DataSetDelete() override;
    QString ChoiceRefusal(int sourceRow) const override;

    // The filter triple of felling_types_get for the panel's editors.
    TFilterParams FellingFilter() const;
    // The parameters of felling_types_get.
    QStringList LoadParams() const;

    TTextEdit* edFullName;
    TComboBox* cbShowRows;

private:
    bool FIsGroup = false;
    int FParentID = 0;
};
