#pragma once
// The item-model face of a dataset, so that grids, editors and proxies bind to the same rows the
// forms read. Lives on the UI thread; the bound dataset must only change there.

#include "TClientDataSet.h"

#include <QAbstractTableModel>

class TDataSetModel : public QAbstractTableModel, private IDataSetObserver {
    Q_OBJECT
public:
    explicit TDataSetModel(TClientDataSet* dataSet = nullptr, QObject* parent = nullptr);
    ~TDataSetModel() override;

    void setDataSet(TClientDataSet* dataSet);
    TClientDataSet* dataSet() const { return FDataSet; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Column of a field name, -1 when the dataset has no such field.
    int fieldColumn(const QString& name) const;

signals:
    // The dataset's cursor moved (grids follow it with their current index).
    void currentRowChanged(int row);

private:
    void DataSetBeginReset() override;
    void DataSetEndReset() override;
    void DataSetControlsDisabled() override;
    void DataSetRowsAboutToBeInserted(int first, int last) override;
    void DataSetRowsInserted() override;
    void DataSetRowsAboutToBeRemoved(int first, int last) override;
    void DataSetRowsRemoved() override;
    void DataSetCellsChanged(int row, int firstColumn, int lastColumn) override;
    void DataSetCurrentChanged(int row) override;
    void DataSetDestroyed() override;

    int liveRows() const;
    int liveColumns() const;

    TClientDataSet* FDataSet = nullptr;
    // While the dataset's controls are detached (a bulk load) the model goes on reporting the
    // shape it last announced; the one reset at re-attachment brings the views up to date.
    bool FFrozen = false;
    int FFrozenRows = 0;
    int FFrozenColumns = 0;
};
