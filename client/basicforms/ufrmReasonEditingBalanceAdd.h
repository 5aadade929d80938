#pragma once

// Opens a balance correction of the storage of the list's current row: the reason and its
// document, the responsible person and the day the correction is expected to end. Until it is
// carried out or cancelled the storage takes no operations. Only foresters, forest use engineers
// and system engineers may open one.

#include "ufmBaseGridCard.h"

#include <QDate>

#include <memory>

class QLabel;
class TDataSetModel;
class TDateEdit;
class TLookupComboBox;
class TTextEdit;

class TfrmReasonEditingBalanceAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmReasonEditingBalanceAdd(const TFormArgs& args);
    ~TfrmReasonEditingBalanceAdd() override;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;

    // The group posts that may open a correction: 33, 36, 37, 40.
    static bool MayCorrect(const QList<int>& groupPosts);
    // The expected end lies 24 to 168 hours after today: tomorrow up to a week ahead.
    static bool ExpectedDateAllowed(const QDate& date, const QDate& today);
    // The parameters of balances_operations_storages_main_set for the editors' values.
    QStringList SaveParams() const;

    QLabel* lbStorage;
    TLookupComboBox* lcbEmployee;
    TTextEdit* edNumberDoc;
    TDateEdit* deDateDoc;
    TLookupComboBox* lcbReason;
    TDateEdit* deDateExpected;

private:
    int FStorageId = 0;
    std::unique_ptr<TDBData> FEmployees;
    std::unique_ptr<TDBData> FReasons;
    TDataSetModel* FEmployeesModel;
    TDataSetModel* FReasonsModel;
};
