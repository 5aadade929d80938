#pragma once

// The grid's view of a flat source model: rows that pass the filter row, in the chosen order,
// under collapsible group rows (optionally closed by group footer rows). Everything is built in
// one pass per change of the source or of the settings, never on paint; footer and group
// summaries are computed in the same pass.

#include "uGridSummary.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

class GroupingProxyModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit GroupingProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // Source columns to group by, outermost first; an empty list shows a flat list.
    void setGroupColumns(const QList<int>& sourceColumns);
    QList<int> groupColumns() const { return FGroupColumns; }

    // Filter row: a row stays when, for every column with a text, its shown text contains that
    // text (without case). A text beginning with "=" asks for the whole shown text.
    void setFilterText(int sourceColumn, const QString& text);
    QString filterText(int sourceColumn) const { return FFilters.value(sourceColumn); }
    void clearFilters();
    bool hasFilters() const { return !FFilters.isEmpty() || bool(FRowFilter); }
    // A condition of the form's own over source rows, kept besides the filter row (empty: none).
    void setRowFilter(std::function<bool(int sourceRow)> filter);

    // Captions and display formats of source columns, used for group row texts and shown texts.
    void setColumnCaption(int sourceColumn, const QString& caption);
    void setColumnFormat(int sourceColumn, const QString& format);
    void setThousandSeparator(QChar separator);
    QChar thousandSeparator() const { return FThousandSeparator; }

    // Summaries: the footer over all shown rows, group footers over each group's rows.
    void setFooterSummaries(const QList<TSummarySpec>& specs);
    void setGroupSummaries(const QList<TSummarySpec>& specs);
    QList<TSummarySpec> footerSpecs() const { return FFooterSpecs; }
    QList<TSummarySpec> groupSpecs() const { return FGroupSpecs; }
    // Runs after the summaries are computed, once for the footer and once for every group row,
    // with the specs and the values computed for them; it may replace values that are not a
    // plain aggregate of one column (a ratio of two sums).
    using TSummaryAdjuster = std::function<void(const QList<TSummarySpec>& specs, QList<QVariant>& values)>;
    void setSummaryAdjuster(TSummaryAdjuster adjuster);
    // Formatted footer text of a source column; empty when it has no summary.
    QString footerText(int sourceColumn) const;
    QVariant footerValue(int sourceColumn) const;
    // Shown data rows (after the filter), in shown order, as source rows.
    const std::vector<int>& shownSourceRows() const { return FShown; }

    // Sorting by a source column (-1: source order); group rows of that column follow the order.
    // The order is made when asked (sort, a filter, a reload of the source): a changed value or a
    // new row moves no row, so that what the user edits stays where he sees it. orderStale()
    // tells that values changed since, and resort() orders the rows again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool orderStale() const { return FOrderStale; }
    void resort();

    // While held (an editor is open in a view of this model), a changed grouping value does not
    // regroup at once; releaseLayout() regroups when one changed meanwhile.
    void setLayoutHeld(bool held);
    // True while a reset that the source started is in progress (its rows may be others now).
    bool resettingFromSource() const { return FResetting; }
    int sortColumn() const { return FSortColumn; }
    Qt::SortOrder sortOrder() const { return FSortOrder; }

    // A stable name of a group row (its values from the outermost level), to keep a group's
    // expanded state across rebuilds.
    QString groupPath(const QModelIndex& index) const;
    TRowKind rowKind(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;

    // The shown text of a source cell: the column format applied to its raw value.
    QString sourceText(int sourceRow, int sourceColumn) const;

signals:
    // Footer values were recomputed.
    void summariesChanged();

private:
    struct Group {
        int parent = -1; // group id, -1 = top level
        int row = 0;     // row under its parent
        int level = 0;
        QVariant value; // raw value of the grouping column
        QString text;   // shown value
        QList<int> childGroups;
        std::vector<int> dataRows; // source rows, last level only
        int records = 0;
        QList<QVariant> summaries;
    };

    void connectSource();
    void rebuild();
    void resetAndRebuild();
    void buildShownRows();
    void buildGroups(int parentGroup, const std::vector<int>& rows, int level);
    void computeSummaryValues();
    void collectRows(int group, std::vector<int>& out) const;
    void onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    bool touchesGroups(int firstColumn, int lastColumn) const;
    bool touchesOrder(int firstColumn, int lastColumn) const;
    void beginSourceReset();
    void endSourceReset();
    void onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void indexShownRows();
    void afterRowsChanged();

    int childCountOf(int group) const; // -1 = top level
    bool hasFooterRows() const;
    QString groupRowText(const Group& g) const;

    QList<int> FGroupColumns;
    QHash<int, QString> FFilters;
    std::function<bool(int)> FRowFilter;
    QHash<int, QString> FCaptions;
    QHash<int, QString> FFormats;
    QChar FThousandSeparator = QChar(' ');
    QList<TSummarySpec> FFooterSpecs;
    QList<TSummarySpec> FGroupSpecs;
    TSummaryAdjuster FAdjuster;
    QList<QVariant> FFooterValues;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;

    std::vector<int> FShown; // shown source rows in order
    std::vector<Group> FGroups;
    QList<int> FTopGroups;
    std::vector<int> FSourceGroup; // source row → its group (-1: top level or hidden)
    std::vector<int> FSourcePos;   // source row → row under that group (-1: hidden)
    bool FResetting = false;
    bool FOrderStale = false;
    bool FLayoutHeld = false;
    bool FRegroupPending = false;
    // A flat change of rows in progress: where the inserted rows go, or which shown positions
    // the removed rows leave (-1: none of them shown).
    int FInsertAt = -1;
    int FRemoveFrom = -1;
    int FRemoveTo = -1;
    bool FRemovePending = false;
};
