#pragma once

// The storage analytics: named conditions over the storage row by which the analytic balances
// group storages. A list filtered by name, with its card; in selection mode the analytic chooser
// of the analytic balances.

#include "ufmBaseGrid.h"

class TTextEdit;

class TfrmAnalyticsForStorage : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmAnalyticsForStorage(const TFormArgs& args);

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;
    TFilterParams AnalyticsFilter() const;

    TTextEdit* edName;

protected:
    void showEvent(QShowEvent* event) override;
};
