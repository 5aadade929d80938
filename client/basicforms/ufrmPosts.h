#pragma once

// The posts tree ("Должности"): job titles under the local pseudo root, filtered by name and by
// blocking. A post is added below or beside the current one, moved by drag and drop, deleted at
// once. In a lookup a blocked post cannot be chosen. pExists is passed to the list function.

#include "ufmBaseTree.h"

class TComboBox;
class TTextEdit;

class TfrmPosts : public TfmBaseTree {
    Q_OBJECT
    Q_PROPERTY(bool pExists READ pExists WRITE SetpExists)
public:
    explicit TfrmPosts(const TFormArgs& args);

    bool pExists() const { return FExists; }
    void SetpExists(bool value) { FExists = value; }

    // The parameters of posts_get for the editors now.
    QStringList LoadParams() const;
    void ApplyFilter() override;
    void DataSetDelete() override;
    QString ChoiceRefusal(int sourceRow) const override;

    TTextEdit* edFullName;
    TComboBox* cDateBlock;

private:
    bool FExists = false;
};
