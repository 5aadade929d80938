#pragma once

// "Аналитические балансы": what came into and went out of the storages of each storage analytic
// in a period, narrowed by analytic, storage, owner, forest quarter and taxation unit.

#include "ufmBaseGrid.h"

class TDataSetModel;
class TDateEdit;
class TTextEdit;

class TfrmBalancesStorageAnalytics : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmBalancesStorageAnalytics(const TFormArgs& args);
    ~TfrmBalancesStorageAnalytics() override;

    void ApplyFilter() override;
    // The filter triple of balances_storage_analytics_get for the editors' values.
    TFilterParams AnalyticsFilter() const;

    TLookupComboBox* lcbAnalytic;
    TLookupComboBox* lcbStorage;
    TLookupComboBox* lcbOwner;
    TDateEdit* deFrom;
    TDateEdit* deTo;
    TTextEdit* edQuarter;
    TTextEdit* edOutlined;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TDBData> FAnalytics;
    std::unique_ptr<TDBData> FStorages;
    std::unique_ptr<TDBData> FOwners;
    TDataSetModel* FAnalyticsModel;
    TDataSetModel* FStoragesModel;
    TDataSetModel* FOwnersModel;
};
