#pragma once

// The card of a kind of forest use or a kind of felling: code, names and the dates of validity,
// under the kind of forest use the list chose (shown, not edited). It reads the form description
// 100207 and saves through felling_types_set with a field list and a value list.

#include "ufmBaseGridCard.h"

class TDateEdit;
class TTextEdit;

class TfrmFellingTypesAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmFellingTypesAdd(const TFormArgs& args);

    bool Save() override;
    // The parameters of felling_types_set for the editors' current values.
    QStringList SaveParams() const;

    static constexpr int DescriptionId = 100207;

    TTextEdit* edParent;
    TTextEdit* edCode;
    TTextEdit* edShortName;
    TTextEdit* edFullName;
    TDateEdit* deDateOn;
    TDateEdit* deDateOff;

protected:
    void OnNewRecord() override;
    void showEvent(QShowEvent* event) override;
};
