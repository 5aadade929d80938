#pragma once

// The news card: title, text, period of validity and the type of application. It saves by
// itself through news_set.

#include "ufmBaseGridCard.h"

class TDateEdit;
class TLookupComboBox;
class TMemo;
class TTextEdit;

class TfrmNewsAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmNewsAdd(const TFormArgs& args);

    bool Save() override;
    // The parameters of news_set for the editors' current values.
    QStringList SaveParams() const;
    // A free text as a call parameter: a leading "~" would make the gateway read the text as an
    // SQL expression, so such a text is sent after a blank, which news_set trims away again.
    static QString TextParam(const QString& text);

    TTextEdit* edTitle;
    TMemo* meText;
    TDateEdit* deDateStart;
    TDateEdit* deDateEnd;
    TLookupComboBox* lcbApplicationType;

protected:
    void OnNewRecord() override;
};
