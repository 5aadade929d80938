/*
 * Presents a TClientDataSet as a Qt table model: row and column counts come from the dataset's
 * record and field counts, cells from CellValue, and edits go through SetCellValue. The model
 * registers as the dataset's observer and turns each dataset notice into the matching Qt begin/end
 * insert, remove or reset call. While the dataset's controls are disabled, the model is frozen and
 * keeps reporting the counts it captured then. The end-reset sent on re-enabling unfreezes it.
 * setDataSet and the destructor unregister the observer, and DataSetDestroyed drops the pointer.
 */
#include "TDataSetModel.h"

TDataSetModel::TDataSetModel(TClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent) {
    setDataSet(dataSet);
}

TDataSetModel::~TDataSetModel() {
    if (FDataSet)
        FDataSet->RemoveObserver(this);
}

void TDataSetModel::setDataSet(TClientDataSet* dataSet) {
    if (dataSet == FDataSet)
        return;
    // The reset is begun before the observer is swapped, so views see the old shape turn into the
    // new one as a single change.
    beginResetModel();
    if (FDataSet)
        FDataSet->RemoveObserver(this);
    FDataSet = dataSet;
    FFrozen = false;
    if (FDataSet) {
        FDataSet->AddObserver(this);
        // A dataset attached in the middle of a load will not send its disabled notice again, so
        // the model freezes at zero rows and columns until the reset that comes with re-enabling.
        if (FDataSet->ControlsDisabled()) {
            FFrozen = true;
            FFrozenRows = 0;
            FFrozenColumns = 0;
        }
    }
    endResetModel();
}

int TDataSetModel::liveRows() const {
    return FDataSet && FDataSet->Active() ? FDataSet->RecordCount() : 0;
}
int TDataSetModel::liveColumns() const {
    return FDataSet && FDataSet->Active() ? FDataSet->FieldCount() : 0;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // While frozen, views keep the counts they were last told, even if a load has since grown or
    // emptied the dataset.
    return FFrozen ? FFrozenRows : liveRows();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return FFrozen ? FFrozenColumns : liveColumns();
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // During a detached load the rows behind an announced index may be gone.
    if (index.row() >= liveRows() || index.column() >= liveColumns())
        return {};
    return FDataSet->CellValue(index.row(), index.column());
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= liveColumns())
        return {};
    return FDataSet->Fields(section)->FieldName();
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Edits are refused while frozen, because the row a view addresses may no longer be the
    // dataset's row.
    if (role != Qt::EditRole || !index.isValid() || FFrozen)
        return false;
    if (index.row() >= liveRows() || index.column() >= liveColumns())
        return false;
    try {
        FDataSet->SetCellValue(index.row(), index.column(), value);
    } catch (const EDatabaseError&) {
        // An editor's text that does not convert stays in the editor; the cell keeps its value.
        return false;
    }
    return true;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell claims to be editable; setData alone decides whether a value is taken.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

int TDataSetModel::fieldColumn(const QString& name) const {
    if (!FDataSet || !FDataSet->Active())
        return -1;
    const TField* f = FDataSet->FindField(name);
    return f ? f->Index() : -1;
}

void TDataSetModel::DataSetBeginReset() {
    beginResetModel();
}

void TDataSetModel::DataSetEndReset() {
    // The model unfreezes before endResetModel, so views asking for counts after the reset get the
    // live ones.
    FFrozen = false;
    endResetModel();
}

void TDataSetModel::DataSetControlsDisabled() {
    FFrozen = true;
    FFrozenRows = liveRows();
    FFrozenColumns = liveColumns();
}

void TDataSetModel::DataSetRowsAboutToBeInserted(int first, int last) {
    beginInsertRows({}, first, last);
}
void TDataSetModel::DataSetRowsInserted() {
    endInsertRows();
}
void TDataSetModel::DataSetRowsAboutToBeRemoved(int first, int last) {
    beginRemoveRows({}, first, last);
}
void TDataSetModel::DataSetRowsRemoved() {
    endRemoveRows();
}

void TDataSetModel::DataSetCellsChanged(int row, int firstColumn, int lastColumn) {
    emit dataChanged(index(row, firstColumn), index(row, lastColumn), {Qt::DisplayRole, Qt::EditRole});
}

void TDataSetModel::DataSetCurrentChanged(int row) {
    emit currentRowChanged(row);
}

void TDataSetModel::DataSetDestroyed() {
    beginResetModel();
    // Clearing the pointer keeps the destructor from calling RemoveObserver on a dataset that is
    // already gone.
    FDataSet = nullptr;
    FFrozen = false;
    endResetModel();
}
