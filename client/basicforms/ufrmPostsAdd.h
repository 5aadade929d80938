#pragma once

// The card of a post: code, names and blocking date, under the higher post the list chose
// ("pParentId", -1 for none; "pParentName" for its label).

#include "ufmBaseGridCard.h"

class QLabel;
class TDateEdit;
class TTextEdit;

class TfrmPostsAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmPostsAdd(const TFormArgs& args);

    bool Save() override;
    // key, token, field list, value list of posts_set; empty when a value cannot be sent.
    QStringList SaveParams() const;

    QLabel* lbParent;
    TTextEdit* edCode;
    TTextEdit* edFullName;
    TTextEdit* edShortName;
    TDateEdit* deDateBlock;
    QLabel* LCreate;
    QLabel* LUpdate;

protected:
    void showEvent(QShowEvent* event) override;
};
