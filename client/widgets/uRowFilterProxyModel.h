#pragma once

// The rows of a flat model that satisfy a condition (TRowFilter), for the drop-down lists and
// grids that narrow a list they were given: the lengths of an assortment, the values present in
// a filtered stock.

#include "uRowFilter.h"

#include <QSortFilterProxyModel>

class TRowFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TRowFilterProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    // An empty text keeps every row. False, and the rows left as they were, when the text is no
    // condition.
    bool setFilterExpression(const QString& expression);
    const QString& filterExpression() const { return FExpression; }

    // The header of the source: the lookups find their fields by it.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    void Rebind();

    QString FExpression;
    TRowFilter FFilter;
    std::function<bool(int)> FPredicate;
};
