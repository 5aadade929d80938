#pragma once

// The card of a storage analytic: names, code, the condition over the storage row (S) and the
// accounting period. The server accepts only one boolean expression as the condition.

#include "ufmBaseGridCard.h"

#include <memory>

class TDataSetModel;
class TLookupComboBox;
class TMemo;
class TTextEdit;

class TfrmAnalyticsForStorageAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmAnalyticsForStorageAdd(const TFormArgs& args);
    ~TfrmAnalyticsForStorageAdd() override;

    bool Save() override;
    QStringList SaveParams() const;

    TTextEdit* edFullName;
    TTextEdit* edShortName;
    TTextEdit* edCode;
    TMemo* meSqlWhere;
    TLookupComboBox* lcbPeriod;

private:
    std::unique_ptr<TDBData> FPeriods;
    TDataSetModel* FPeriodsModel;
};
