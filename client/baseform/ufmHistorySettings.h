#pragma once

// The logged objects: which tables the journal records, with their key column, view, whether
// logging is on, whether rights restrict reading, and the accounting period. New and edit open
// the card TfmHistorySettingsAdd; delete calls "silva.logobject_del" at once.

#include "ufmBaseGrid.h"

class TfmHistorySettings : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfmHistorySettings(const TFormArgs& args);
    ~TfmHistorySettings() override;

    // Reads the logged objects again.
    void LoadObjects();
    // Opens the card in mode 0 (new) or 1 (edit the current row); true when it closed with OK.
    bool OpenObjectCard(int mode);
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;

protected:
    void showEvent(QShowEvent* event) override;
};
