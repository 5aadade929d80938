/*
 * Filters the rows of a flat source model by a TRowFilter condition. setFilterExpression parses
 * the text and, only when it is valid, stores the filter; Rebind turns that filter into a row
 * predicate bound to the current source columns; filterAcceptsRow then calls the predicate for
 * each top-level source row.
 */
#include "uRowFilterProxyModel.h"

TRowFilterProxyModel::TRowFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent) {}

void TRowFilterProxyModel::setSourceModel(QAbstractItemModel* source) {
    // The previous source's signals are dropped first, so its resets and header changes no longer
    // rebind this proxy.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(source);
    if (source) {
        // Columns are found by the header, which a reloaded source may change.
        connect(source, &QAbstractItemModel::modelReset, this, &TRowFilterProxyModel::Rebind);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &TRowFilterProxyModel::Rebind);
    }
    Rebind();
}

bool TRowFilterProxyModel::setFilterExpression(const QString& expression) {
    TRowFilter filter = TRowFilter::Parse(expression);
    if (!filter.IsValid()) {
        qWarning("TRowFilterProxyModel: filter \"%s\" ignored: %s", qPrintable(expression),
                 qPrintable(filter.Error()));
        return false;
    }
    FExpression = filter.IsEmpty() ? QString() : expression;
    FFilter = std::move(filter);
    Rebind();
    return true;
}

void TRowFilterProxyModel::Rebind() {
    // An empty filter or a missing source leaves the predicate empty, which accepts every row;
    // invalidateFilter reruns filterAcceptsRow against the newly bound columns.
    FPredicate = FFilter.IsEmpty() || !sourceModel() ? std::function<bool(int)>()
                                                     : FFilter.RowPredicate(*sourceModel());
    invalidateFilter();
}

QVariant TRowFilterProxyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && sourceModel())
        return sourceModel()->headerData(section, orientation, role);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool TRowFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // Child rows under a valid parent are never filtered out; the predicate only tests top-level
    // rows, by row number.
    return sourceParent.isValid() || !FPredicate || FPredicate(sourceRow);
}
