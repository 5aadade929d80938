#pragma once

// Cancels the storage document of the list's current row with a stated reason: the reason, the
// number (a free text, "бн" offered) and the date of its basis, all required. The user is asked
// once more, since a cancellation cannot be undone.

#include "ufmBaseGridCard.h"

#include <memory>

class TDataSetModel;
class TDateEdit;
class TEnhancedComboBox;
class TLookupComboBox;
class TTextEdit;

class TfrmReasonCancellationAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmReasonCancellationAdd(const TFormArgs& args);
    ~TfrmReasonCancellationAdd() override;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The parameters of docs_storages_status_set that cancel the document.
    QStringList SaveParams() const;

    TTextEdit* edNumberDoc;
    TLookupComboBox* lcbReason;
    TEnhancedComboBox* cbNumberDocReason;
    TDateEdit* cxdtdtDateDocReason;

private:
    QString FDocId;
    std::unique_ptr<TDBData> FReasons;
    TDataSetModel* FReasonsModel;
};
