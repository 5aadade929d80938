#pragma once

// The register of program releases: the list of published versions with its card.

#include "ufmBaseGrid.h"

class TfrmVersionControl : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmVersionControl(const TFormArgs& args);

    static QStringList ListParams(const QString& token);

    void ApplyFilter() override;
    void DataSetRefresh() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;

protected:
    void showEvent(QShowEvent* event) override;
};
