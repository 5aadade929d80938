#pragma once

// A label's history in two levels: its operations on storage documents (label_operational_get)
// and the statuses it was given (label_status_hist_get). The status history comes first when it
// has rows; the tabs that switch the levels show only when both have rows.

#include "ufmBaseForm.h"

#include <memory>

class QTabWidget;
class TDataGrid;
class TDataSetModel;

class TfrmLabelsHistory : public TfmBaseForm {
    Q_OBJECT
public:
    // The label is the form's key (pLocateID); Load reads it at once when it is given.
    explicit TfrmLabelsHistory(const TFormArgs& args);
    ~TfrmLabelsHistory() override;

    // Reads both levels of the label labelsId.
    void Load(const QVariant& labelsId);
    int OperationCount() const;
    int StatusCount() const;

    QTabWidget* tcLevels;
    TDataGrid* grOperations;
    TDataGrid* grStatusHist;

private:
    std::unique_ptr<TDBData> FOperations;
    std::unique_ptr<TDBData> FStatusHist;
    TDataSetModel* FOperationsModel;
    TDataSetModel* FStatusHistModel;
};
