/*
 * Turns a flat source model into the grid's row tree: source rows are filtered and sorted into
 * FShown, then, if group columns are set, nested Group entries are built level by level, with each
 * leaf group holding its data rows and every group optionally ending in one footer row that shows
 * its summaries. An index's internal id is its parent group's id plus one, so 0 means top level;
 * FSourcePos and FSourceGroup map each source row back to its proxy row and parent group. Source
 * signals either start one coalesced reset and rebuild, or, for a flat list, insert and remove
 * rows in place. Every rebuild and row change recomputes the footer and group summaries and emits
 * summariesChanged.
 */
#include "uGroupingProxyModel.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// Sort keys are read once per build so that sorting 100 000 rows compares plain values.
struct SortKey {
    // A missing value (see isNullValue); compareKeys places it before every present value.
    bool null = true;
    double number = 0;
    QString text;
};

// Which member of SortKey a column is compared by; one kind is chosen for all rows of a column.
enum class KeyKind { Number, Text };

// The first non-null value among the given rows decides the kind of the whole column: for example,
// a column whose first filled cell is an int sorts numerically.
KeyKind keyKindOf(const QAbstractItemModel& model, int column, const std::vector<int>& rows) {
    for (const int r : rows) {
        const QVariant v = model.index(r, column).data(Qt::EditRole);
        if (isNullValue(v))
            continue;
        switch (v.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::Bool:
            return KeyKind::Number;
        default:
            // A text that reads as a number still sorts as text, so "10" comes before "9".
            return numericValue(v) && v.typeId() != QMetaType::QString ? KeyKind::Number : KeyKind::Text;
        }
    }
    // With no non-null value at all (or no rows) the column sorts as text.
    return KeyKind::Text;
}

SortKey makeKey(const QVariant& v, KeyKind kind) {
    SortKey k;
    if (isNullValue(v))
        return k;
    k.null = false;
    if (kind == KeyKind::Number) {
        switch (v.typeId()) {
        case QMetaType::QDate:
            // Dates compare by Julian day number and date-times by milliseconds since the epoch,
            // so both order chronologically.
            k.number = double(v.toDate().toJulianDay());
            break;
        case QMetaType::QDateTime:
            k.number = double(v.toDateTime().toMSecsSinceEpoch());
            break;
        case QMetaType::Bool:
            k.number = v.toBool() ? 1 : 0;
            break;
        default:
            // A value that does not read as a number in a Number column compares as 0.
            k.number = numericValue(v).value_or(0);
            break;
        }
    } else {
        k.text = v.toString();
    }
    return k;
}

// Nulls come first, as empty cells do in the grid.
int compareKeys(const SortKey& a, const SortKey& b, KeyKind kind) {
    // With one null key the result is -1 when a is the null one and 1 when b is; two nulls compare
    // equal. Under a descending order the callers invert this, so nulls then come last.
    if (a.null || b.null)
        return int(!a.null) - int(!b.null);
    if (kind == KeyKind::Number)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    return QString::compare(a.text, b.text, Qt::CaseInsensitive);
}

} // namespace

GroupingProxyModel::GroupingProxyModel(QObject* parent)
    : QAbstractProxyModel(parent) {}

// The old source's connections to this proxy are dropped before the switch so that its signals
// stop reaching this object.
void GroupingProxyModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    connectSource();
    rebuild();
    endResetModel();
    emit summariesChanged();
}

// Does nothing without a source; setSourceModel calls it after every change of source.
void GroupingProxyModel::connectSource() {
    QAbstractItemModel* src = sourceModel();
    if (!src)
        return;
    // A change of shape starts one reset and the rows are rebuilt once it is over; rows added
    // to or taken from a flat list are inserted and removed in place instead, so that an open
    // editor and the current row stay on their records.
    connect(src, &QAbstractItemModel::modelAboutToBeReset, this, &GroupingProxyModel::beginSourceReset);
    connect(src, &QAbstractItemModel::modelReset, this, &GroupingProxyModel::endSourceReset);
    connect(src, &QAbstractItemModel::layoutAboutToBeChanged, this, &GroupingProxyModel::beginSourceReset);
    connect(src, &QAbstractItemModel::layoutChanged, this, &GroupingProxyModel::endSourceReset);
    connect(src, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &GroupingProxyModel::onRowsAboutToBeInserted);
    connect(src, &QAbstractItemModel::rowsInserted, this, &GroupingProxyModel::onRowsInserted);
    connect(src, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &GroupingProxyModel::onRowsAboutToBeRemoved);
    connect(src, &QAbstractItemModel::rowsRemoved, this, &GroupingProxyModel::onRowsRemoved);
    connect(src, &QAbstractItemModel::rowsAboutToBeMoved, this, &GroupingProxyModel::beginSourceReset);
    connect(src, &QAbstractItemModel::rowsMoved, this, &GroupingProxyModel::endSourceReset);
    connect(src, &QAbstractItemModel::columnsAboutToBeInserted, this, &GroupingProxyModel::beginSourceReset);
    connect(src, &QAbstractItemModel::columnsInserted, this, &GroupingProxyModel::endSourceReset);
    connect(src, &QAbstractItemModel::columnsAboutToBeRemoved, this, &GroupingProxyModel::beginSourceReset);
    connect(src, &QAbstractItemModel::columnsRemoved, this, &GroupingProxyModel::endSourceReset);
    connect(src, &QAbstractItemModel::columnsAboutToBeMoved, this, &GroupingProxyModel::beginSourceReset);
    connect(src, &QAbstractItemModel::columnsMoved, this, &GroupingProxyModel::endSourceReset);
    connect(src, &QAbstractItemModel::dataChanged, this, &GroupingProxyModel::onSourceDataChanged);
    connect(src, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

// FResetting makes paired source signals produce one proxy reset: a second begin while one is open
// is ignored, and row signals that arrive during it are skipped by their handlers.
void GroupingProxyModel::beginSourceReset() {
    if (!FResetting) {
        FResetting = true;
        beginResetModel();
    }
}

// Only an open reset is closed, so an end signal with no matching begin changes nothing.
void GroupingProxyModel::endSourceReset() {
    if (FResetting) {
        rebuild();
        FResetting = false;
        endResetModel();
        emit summariesChanged();
    }
}

// Runs before the source changes, so FSourcePos still describes the old source rows.
void GroupingProxyModel::onRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
    if (FResetting)
        return;
    // Rows under a source parent or inside a grouped view go through a full reset, which
    // onRowsInserted closes.
    if (parent.isValid() || !FGroupColumns.isEmpty()) {
        // A new row belongs under its group, which may not exist yet.
        beginSourceReset();
        return;
    }
    // New rows come where the source puts them: before the row that held their place, or last
    // when they are appended. Neither the order nor the filter is applied to them until asked,
    // so a new row does not hide or jump away while it is being filled.
    int at = int(FShown.size());
    // Example: with FShown [3, 1, 4], inserting at source row 1 finds FSourcePos[1] == 1, so the
    // new rows appear at proxy row 1. If the source row at first is filtered out, they go last
    // instead.
    if (first >= 0 && size_t(first) < FSourcePos.size() && FSourcePos[size_t(first)] >= 0)
        at = FSourcePos[size_t(first)];
    // Kept for onRowsInserted, which has only the source positions.
    FInsertAt = at;
    beginInsertRows({}, at, at + (last - first));
}

void GroupingProxyModel::onRowsInserted(const QModelIndex& parent, int first, int last) {
    Q_UNUSED(parent)
    if (FResetting) {
        // Closes the reset opened by onRowsAboutToBeInserted for a grouped or child insert,
        // rebuilding all rows.
        endSourceReset();
        return;
    }
    // No matching beginInsertRows was made, so there is nothing to finish.
    if (FInsertAt < 0)
        return;
    const int count = last - first + 1;
    // Source rows at or after first have moved down by count, so the stored row numbers are
    // shifted before the new rows are added.
    for (int& r : FShown)
        if (r >= first)
            r += count;
    std::vector<int> added;
    for (int r = first; r <= last; ++r)
        added.push_back(r);
    FShown.insert(FShown.begin() + FInsertAt, added.begin(), added.end());
    FInsertAt = -1;
    // The mapping and summaries must be current before endInsertRows lets views read the new rows.
    afterRowsChanged();
    endInsertRows();
    emit summariesChanged();
}

void GroupingProxyModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (FResetting)
        return;
    if (parent.isValid() || !FGroupColumns.isEmpty()) {
        beginSourceReset();
        return;
    }
    // Proxy positions of the removed rows that are currently shown; filtered-out rows have none.
    std::vector<int> positions;
    for (int r = first; r <= last && size_t(r) < FSourcePos.size(); ++r)
        if (FSourcePos[size_t(r)] >= 0)
            positions.push_back(FSourcePos[size_t(r)]);
    std::sort(positions.begin(), positions.end());
    FRemoveFrom = positions.empty() ? -1 : positions.front();
    FRemoveTo = positions.empty() ? -1 : positions.back();
    // Example: rows shown at positions 5 and 6 leave with beginRemoveRows(5, 6); rows shown at 1
    // and 4 would leave a gap, so a reset is used.
    if (!positions.empty() && FRemoveTo - FRemoveFrom + 1 != int(positions.size())) {
        // Rows scattered over the shown order cannot leave in one step.
        FRemoveFrom = FRemoveTo = -1;
        beginSourceReset();
        return;
    }
    // Set even when no removed row is shown, so onRowsRemoved still renumbers FShown.
    FRemovePending = true;
    if (FRemoveFrom >= 0)
        beginRemoveRows({}, FRemoveFrom, FRemoveTo);
}

void GroupingProxyModel::onRowsRemoved(const QModelIndex& parent, int first, int last) {
    Q_UNUSED(parent)
    if (FResetting) {
        endSourceReset();
        return;
    }
    if (!FRemovePending)
        return;
    FRemovePending = false;
    const int count = last - first + 1;
    // Removed rows leave FShown, and later source rows move up by count to match the source.
    std::erase_if(FShown, [first, last](int r) { return r >= first && r <= last; });
    for (int& r : FShown)
        if (r > last)
            r -= count;
    afterRowsChanged();
    if (FRemoveFrom >= 0)
        endRemoveRows();
    FRemoveFrom = FRemoveTo = -1;
    emit summariesChanged();
}

// Rebuilds the source-to-proxy map for a flat list only: every FSourceGroup entry becomes -1,
// meaning top level. Row insert and remove handlers call it only when no group columns are set.
void GroupingProxyModel::indexShownRows() {
    const int count = sourceModel() ? sourceModel()->rowCount() : 0;
    FSourceGroup.assign(size_t(count), -1);
    FSourcePos.assign(size_t(count), -1);
    for (size_t i = 0; i < FShown.size(); ++i)
        if (FShown[i] >= 0 && FShown[i] < count)
            FSourcePos[size_t(FShown[i])] = int(i);
}

void GroupingProxyModel::afterRowsChanged() {
    indexShownRows();
    computeSummaryValues();
}

// Applies the current sort and filters again, including to rows that were inserted or edited since
// the last build.
void GroupingProxyModel::resort() {
    if (sourceModel())
        resetAndRebuild();
}

// While held, a change in a group column only marks the regroup as pending; releasing the hold
// performs it once.
void GroupingProxyModel::setLayoutHeld(bool held) {
    FLayoutHeld = held;
    if (!held && FRegroupPending) {
        FRegroupPending = false;
        resetAndRebuild();
    }
}

void GroupingProxyModel::resetAndRebuild() {
    beginResetModel();
    rebuild();
    endResetModel();
    emit summariesChanged();
}

// An unchanged list causes no reset.
void GroupingProxyModel::setGroupColumns(const QList<int>& sourceColumns) {
    if (sourceColumns == FGroupColumns)
        return;
    FGroupColumns = sourceColumns;
    resetAndRebuild();
}

// An empty text removes the column's filter; FFilters.value gives an empty string for an absent
// column, so clearing an absent filter does nothing.
void GroupingProxyModel::setFilterText(int sourceColumn, const QString& text) {
    if (FFilters.value(sourceColumn) == text)
        return;
    if (text.isEmpty())
        FFilters.remove(sourceColumn);
    else
        FFilters.insert(sourceColumn, text);
    resetAndRebuild();
}

// Any function that is set, even the same one again, causes a rebuild, because its answers may
// have changed.
void GroupingProxyModel::setRowFilter(std::function<bool(int)> filter) {
    if (!filter && !FRowFilter)
        return;
    FRowFilter = std::move(filter);
    resetAndRebuild();
}

void GroupingProxyModel::clearFilters() {
    if (FFilters.isEmpty())
        return;
    FFilters.clear();
    resetAndRebuild();
}

// The caption overrides the source header in headerData and groupRowText, even when it is empty.
void GroupingProxyModel::setColumnCaption(int sourceColumn, const QString& caption) {
    FCaptions.insert(sourceColumn, caption);
    emit headerDataChanged(Qt::Horizontal, sourceColumn, sourceColumn);
}

// Nothing is rebuilt here; the format is read by sourceText the next time filters, groups or
// accessible texts are evaluated.
void GroupingProxyModel::setColumnFormat(int sourceColumn, const QString& format) {
    FFormats.insert(sourceColumn, format);
}

void GroupingProxyModel::setThousandSeparator(QChar separator) {
    FThousandSeparator = separator;
}

// Footer summaries change no rows, so only the values are recomputed.
void GroupingProxyModel::setFooterSummaries(const QList<TSummarySpec>& specs) {
    FFooterSpecs = specs;
    computeSummaryValues();
    emit summariesChanged();
}

void GroupingProxyModel::setGroupSummaries(const QList<TSummarySpec>& specs) {
    // Footer rows come and go with the specs, so the row set changes.
    beginResetModel();
    FGroupSpecs = specs;
    rebuild();
    endResetModel();
    emit summariesChanged();
}

// A column outside the source (such as -1) leaves the filtered rows in source order; see
// buildShownRows.
void GroupingProxyModel::sort(int column, Qt::SortOrder order) {
    FSortColumn = column;
    FSortOrder = order;
    // Children move between group rows, which a layout change cannot express: one reset.
    if (sourceModel())
        resetAndRebuild();
}

// The text a cell shows, used for filtering, grouping and screen readers. Dates, floating numbers
// and booleans always go through formatCellValue; integers only when the column has a format;
// everything else uses the source's display text.
QString GroupingProxyModel::sourceText(int sourceRow, int sourceColumn) const {
    const QModelIndex idx = sourceModel()->index(sourceRow, sourceColumn);
    const QVariant raw = idx.data(Qt::EditRole);
    const QString format = FFormats.value(sourceColumn);
    switch (raw.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return formatCellValue(raw, format, FThousandSeparator);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (!format.isEmpty())
            return formatCellValue(raw, format, FThousandSeparator);
        break;
    default:
        break;
    }
    return idx.data(Qt::DisplayRole).toString();
}

// Fills FShown with the source rows that pass the row filter and every column filter, then orders
// them by FSortColumn when it is a source column.
void GroupingProxyModel::buildShownRows() {
    FShown.clear();
    const QAbstractItemModel* src = sourceModel();
    if (!src)
        return;
    const int count = src->rowCount();
    FShown.reserve(size_t(count));
    struct Cond {
        int column;
        QString text;
        bool exact;
    };
    QList<Cond> conds;
    for (auto it = FFilters.cbegin(); it != FFilters.cend(); ++it) {
        // Filters on columns the source no longer has are ignored.
        if (it.key() < 0 || it.key() >= src->columnCount())
            continue;
        // A filter starting with "=" is an exact match of the trimmed rest, so "= abc" keeps only
        // cells showing "abc" in any case; any other text keeps cells that contain it.
        const bool exact = it.value().startsWith(QLatin1Char('='));
        conds.append({it.key(), exact ? it.value().mid(1).trimmed() : it.value(), exact});
    }
    for (int r = 0; r < count; ++r) {
        // The row filter is asked first; column filters are read only for rows it keeps.
        bool keep = !FRowFilter || FRowFilter(r);
        for (const auto& c : conds) {
            if (!keep)
                break;
            const QString text = sourceText(r, c.column);
            keep = c.exact ? text.compare(c.text, Qt::CaseInsensitive) == 0
                           : text.contains(c.text, Qt::CaseInsensitive);
            if (!keep)
                break;
        }
        if (keep)
            FShown.push_back(r);
    }
    if (FSortColumn < 0 || FSortColumn >= src->columnCount())
        return;
    const KeyKind kind = keyKindOf(*src, FSortColumn, FShown);
    // Keys are indexed by source row and read once per row, so the comparator only compares stored
    // values.
    std::vector<SortKey> keys(static_cast<size_t>(count));
    for (const int r : FShown)
        keys[size_t(r)] = makeKey(src->index(r, FSortColumn).data(Qt::EditRole), kind);
    const bool desc = FSortOrder == Qt::DescendingOrder;
    // stable_sort keeps source order among rows with equal keys.
    std::stable_sort(FShown.begin(), FShown.end(), [&](int a, int b) {
        const int c = compareKeys(keys[size_t(a)], keys[size_t(b)], kind);
        return desc ? c > 0 : c < 0;
    });
}

// Splits rows into groups by the column of this level and recurses until the last level, whose
// groups own the data rows. Group ids are assigned depth first, so a group's id is smaller than
// the ids of all its descendants.
void GroupingProxyModel::buildGroups(int parentGroup, const std::vector<int>& rows, int level) {
    const QAbstractItemModel* src = sourceModel();
    const int column = FGroupColumns[level];
    struct Bucket {
        QVariant value;
        QString text;
        SortKey key;
        std::vector<int> rows;
    };
    const KeyKind kind = keyKindOf(*src, column, rows);
    QHash<QString, int> byText;
    std::vector<Bucket> buckets;
    for (const int r : rows) {
        // Rows are grouped by the text they show, not by raw value: with format "0.00", 1.004 and
        // 1.0049 both show "1.00" and share one group.
        const QString text = sourceText(r, column);
        auto it = byText.find(text);
        if (it == byText.end()) {
            // The group keeps the first row's raw value, which also decides the group's sort
            // position.
            const QVariant value = src->index(r, column).data(Qt::EditRole);
            it = byText.insert(text, int(buckets.size()));
            buckets.push_back({value, text, makeKey(value, kind), {}});
        }
        buckets[size_t(*it)].rows.push_back(r);
    }
    // Groups follow the sort order only when the sort column is this group column; otherwise they
    // are ascending. Rows keep their order from the input.
    const bool desc = FSortColumn == column && FSortOrder == Qt::DescendingOrder;
    std::stable_sort(buckets.begin(), buckets.end(), [&](const Bucket& a, const Bucket& b) {
        const int c = compareKeys(a.key, b.key, kind);
        return desc ? c > 0 : c < 0;
    });
    const bool last = level + 1 == FGroupColumns.size();
    for (auto& b : buckets) {
        const int id = int(FGroups.size());
        Group g;
        g.parent = parentGroup;
        g.level = level;
        g.value = b.value;
        g.text = b.text;
        g.records = int(b.rows.size());
        if (parentGroup < 0) {
            g.row = int(FTopGroups.size());
            FTopGroups.append(id);
        } else {
            // g.row is the group's row among its siblings, which parent() returns.
            g.row = int(FGroups[size_t(parentGroup)].childGroups.size());
            FGroups[size_t(parentGroup)].childGroups.append(id);
        }
        FGroups.push_back(std::move(g));
        if (last) {
            for (size_t i = 0; i < b.rows.size(); ++i) {
                // Data rows are numbered from 0 inside their leaf group; the footer row, if any,
                // follows them.
                FSourceGroup[size_t(b.rows[i])] = id;
                FSourcePos[size_t(b.rows[i])] = int(i);
            }
            FGroups[size_t(id)].dataRows = std::move(b.rows);
        } else {
            buildGroups(id, b.rows, level + 1);
        }
    }
}

// Recomputes everything from the source: filtered and sorted rows, groups, the source-to-proxy map
// and the summaries. Callers wrap it in a model reset.
void GroupingProxyModel::rebuild() {
    FGroups.clear();
    FTopGroups.clear();
    const QAbstractItemModel* src = sourceModel();
    const int count = src ? src->rowCount() : 0;
    FSourceGroup.assign(size_t(count), -1);
    FSourcePos.assign(size_t(count), -1);
    // Group columns that no longer exist in the source are dropped rather than crashing later.
    const int columns = src ? src->columnCount() : 0;
    // The removal is permanent: FGroupColumns no longer holds the dropped columns afterwards.
    FGroupColumns.removeIf([columns](int c) { return c < 0 || c >= columns; });
    buildShownRows();
    // A full build applies order, filters and grouping again, so neither stale mark stays set.
    FOrderStale = false;
    FRegroupPending = false;
    if (FGroupColumns.isEmpty()) {
        for (size_t i = 0; i < FShown.size(); ++i)
            FSourcePos[size_t(FShown[i])] = int(i);
    } else {
        buildGroups(-1, FShown, 0);
    }
    computeSummaryValues();
}

// Appends every data row below a group; only leaf groups hold rows, so the child groups are walked
// recursively.
void GroupingProxyModel::collectRows(int group, std::vector<int>& out) const {
    const Group& g = FGroups[size_t(group)];
    out.insert(out.end(), g.dataRows.begin(), g.dataRows.end());
    for (const int child : g.childGroups)
        collectRows(child, out);
}

void GroupingProxyModel::computeSummaryValues() {
    const QAbstractItemModel* src = sourceModel();
    if (!src) {
        FFooterValues.clear();
        return;
    }
    const QList<int> shown(FShown.begin(), FShown.end());
    // allRows is false, so an empty FShown sums no rows rather than all source rows.
    FFooterValues =
        FFooterSpecs.isEmpty() ? QList<QVariant>() : computeSummaries(*src, FFooterSpecs, shown, false);
    // The adjuster may rewrite the computed values in place before they are shown.
    if (FAdjuster && !FFooterSpecs.isEmpty())
        FAdjuster(FFooterSpecs, FFooterValues);
    if (FGroupSpecs.isEmpty())
        return;
    // Every group collects all rows below it, so each data row is summed once per grouping level.
    for (size_t id = 0; id < FGroups.size(); ++id) {
        std::vector<int> rows;
        collectRows(int(id), rows);
        FGroups[id].summaries =
            computeSummaries(*src, FGroupSpecs, QList<int>(rows.begin(), rows.end()), false);
        if (FAdjuster)
            FAdjuster(FGroupSpecs, FGroups[id].summaries);
    }
}

void GroupingProxyModel::setSummaryAdjuster(TSummaryAdjuster adjuster) {
    FAdjuster = std::move(adjuster);
    if (sourceModel())
        resetAndRebuild();
}

// True when a changed column range holds any group column.
bool GroupingProxyModel::touchesGroups(int firstColumn, int lastColumn) const {
    return std::any_of(FGroupColumns.begin(), FGroupColumns.end(),
                       [&](int c) { return c >= firstColumn && c <= lastColumn; });
}

bool GroupingProxyModel::touchesOrder(int firstColumn, int lastColumn) const {
    const auto inRange = [&](int c) { return c >= firstColumn && c <= lastColumn; };
    // Any row filter counts as touched, since its answer may depend on any column.
    if (inRange(FSortColumn) || FRowFilter)
        return true;
    for (auto it = FFilters.cbegin(); it != FFilters.cend(); ++it)
        if (inRange(it.key()))
            return true;
    return false;
}

// Changes never move rows here; only a group change is rebuilt, now or when the layout hold ends.
void GroupingProxyModel::onSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (FResetting || !topLeft.isValid())
        return;
    if (touchesGroups(topLeft.column(), bottomRight.column())) {
        // A row whose group changed belongs under another group row; while an editor is open
        // that waits until it closes, so the editor never loses its row.
        if (FLayoutHeld) {
            FRegroupPending = true;
        } else {
            resetAndRebuild();
            return;
        }
    }
    // Records that the shown order or filter may no longer fit the data; only rebuild clears the
    // mark.
    if (touchesOrder(topLeft.column(), bottomRight.column()))
        FOrderStale = true;
    // A changed value moves no row: the cells are repainted and the summaries recomputed.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        // Rows that are filtered out map to an invalid index and are skipped.
        const QModelIndex first = mapFromSource(sourceModel()->index(r, topLeft.column()));
        if (first.isValid())
            emit dataChanged(first, first.siblingAtColumn(bottomRight.column()));
    }
    const auto touched = [&](const QList<TSummarySpec>& specs) {
        return std::any_of(specs.begin(), specs.end(), [&](const TSummarySpec& s) {
            return s.column >= topLeft.column() && s.column <= bottomRight.column();
        });
    };
    // Summaries are recomputed only when a changed column carries a footer or group summary.
    if (touched(FFooterSpecs) || touched(FGroupSpecs)) {
        computeSummaryValues();
        emit summariesChanged();
        if (hasFooterRows()) {
            // Group footer rows show the new values.
            const int last = columnCount() - 1;
            for (size_t id = 0; id < FGroups.size(); ++id) {
                // Every group, leaf or not, ends in its footer row, whose index has the group's id
                // plus one as internal id.
                const int footerRow = childCountOf(int(id)) - 1;
                const QModelIndex f = createIndex(footerRow, 0, quintptr(id + 1));
                emit dataChanged(f, f.siblingAtColumn(last));
            }
        }
    }
}

// The first footer spec for the column decides the text; a column without one gives an empty
// string.
QString GroupingProxyModel::footerText(int sourceColumn) const {
    for (qsizetype i = 0; i < FFooterSpecs.size() && i < FFooterValues.size(); ++i) {
        if (FFooterSpecs[i].column == sourceColumn)
            return formatSummary(FFooterSpecs[i].kind, FFooterValues[i], FFooterSpecs[i].format,
                                 FThousandSeparator);
    }
    return {};
}

QVariant GroupingProxyModel::footerValue(int sourceColumn) const {
    for (qsizetype i = 0; i < FFooterSpecs.size() && i < FFooterValues.size(); ++i) {
        if (FFooterSpecs[i].column == sourceColumn)
            return FFooterValues[i];
    }
    return {};
}

// Footer rows exist only in a grouped view with at least one group summary of a real kind.
bool GroupingProxyModel::hasFooterRows() const {
    return !FGroupColumns.isEmpty() &&
           std::any_of(FGroupSpecs.begin(), FGroupSpecs.end(),
                       [](const TSummarySpec& s) { return s.kind != TSummaryKind::skNone; });
}

// group -1 is the root: the shown rows when flat, the top groups when grouped; the root never gets
// a footer row.
int GroupingProxyModel::childCountOf(int group) const {
    if (group < 0)
        return FGroupColumns.isEmpty() ? int(FShown.size()) : int(FTopGroups.size());
    const Group& g = FGroups[size_t(group)];
    const int n = g.childGroups.isEmpty() ? int(g.dataRows.size()) : int(g.childGroups.size());
    return n + (hasFooterRows() ? 1 : 0);
}

TRowKind GroupingProxyModel::rowKind(const QModelIndex& index) const {
    if (!index.isValid())
        return TRowKind::Data;
    // The internal id stores the parent group plus one, so -1 here means a top-level row.
    const int parentGroup = int(index.internalId()) - 1;
    if (parentGroup < 0)
        return FGroupColumns.isEmpty() ? TRowKind::Data : TRowKind::Group;
    const Group& g = FGroups[size_t(parentGroup)];
    if (!g.childGroups.isEmpty())
        return index.row() < g.childGroups.size() ? TRowKind::Group : TRowKind::GroupFooter;
    return index.row() < int(g.dataRows.size()) ? TRowKind::Data : TRowKind::GroupFooter;
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount(parent) || parent.column() > 0)
        return {};
    int parentGroup = -1;
    if (parent.isValid()) {
        if (rowKind(parent) != TRowKind::Group)
            return {};
        // The parent's own parent decides whether its group id is found in FTopGroups or in a
        // group's childGroups.
        const int grand = int(parent.internalId()) - 1;
        parentGroup = grand < 0 ? FTopGroups[parent.row()] : FGroups[size_t(grand)].childGroups[parent.row()];
    }
    if (row >= childCountOf(parentGroup))
        return {};
    // Children of any row are reached only through column 0, as the parent.column() check above
    // requires.
    return createIndex(row, column, quintptr(parentGroup + 1));
}

QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const int parentGroup = int(child.internalId()) - 1;
    if (parentGroup < 0)
        return {};
    const Group& g = FGroups[size_t(parentGroup)];
    // The parent index is always made in column 0, with its own parent's id plus one.
    return createIndex(g.row, 0, quintptr(g.parent + 1));
}

// Rows of the tree are resolved through index() rather than the default, so sibling rows stay
// within the same group.
QModelIndex GroupingProxyModel::sibling(int row, int column, const QModelIndex& idx) const {
    return index(row, column, parent(idx));
}

int GroupingProxyModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (!sourceModel() || parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return childCountOf(-1);
    if (rowKind(parent) != TRowKind::Group)
        return 0;
    const int grand = int(parent.internalId()) - 1;
    const int group = grand < 0 ? FTopGroups[parent.row()] : FGroups[size_t(grand)].childGroups[parent.row()];
    return childCountOf(group);
}

int GroupingProxyModel::columnCount(const QModelIndex& parent) const {
    Q_UNUSED(parent)
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool GroupingProxyModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

// Group and footer rows have no source row and map to an invalid index.
QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || rowKind(proxyIndex) != TRowKind::Data)
        return {};
    const int parentGroup = int(proxyIndex.internalId()) - 1;
    const int sourceRow = parentGroup < 0 ? FShown[size_t(proxyIndex.row())]
                                          : FGroups[size_t(parentGroup)].dataRows[size_t(proxyIndex.row())];
    return sourceModel()->index(sourceRow, proxyIndex.column());
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || size_t(sourceIndex.row()) >= FSourcePos.size())
        return {};
    const int pos = FSourcePos[size_t(sourceIndex.row())];
    if (pos < 0)
        return {};
    const int group = FSourceGroup[size_t(sourceIndex.row())];
    // For a flat list FSourceGroup is -1, giving a top-level index.
    return createIndex(pos, sourceIndex.column(), quintptr(group + 1));
}

QString GroupingProxyModel::groupRowText(const Group& g) const {
    const int column = FGroupColumns[g.level];
    QString caption = FCaptions.value(column);
    if (caption.isEmpty())
        caption = sourceModel()->headerData(column, Qt::Horizontal).toString();
    // Example: caption "Kind", an empty value and 3 records give "Kind : <пусто> (3)".
    const QString value = g.text.isEmpty() ? QStringLiteral("<пусто>") : g.text;
    return QStringLiteral("%1 : %2 (%3)").arg(caption, value).arg(g.records);
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !sourceModel())
        return {};
    const TRowKind kind = rowKind(index);
    // The row kind is answered for every row and column, so delegates can style group and footer
    // rows.
    if (role == GridRoles::RowKindRole)
        return int(kind);
    const int parentGroup = int(index.internalId()) - 1;
    if (kind == TRowKind::Data) {
        const QModelIndex src = mapToSource(index);
        // The source row for data rows; group and footer rows give -1 below.
        if (role == GridRoles::SourceRowRole)
            return src.row();
        // Screen readers read a cell as the grid shows it (formatted numbers and dates).
        if (role == Qt::AccessibleTextRole)
            return sourceText(src.row(), src.column());
        return src.data(role);
    }
    if (role == GridRoles::SourceRowRole)
        return -1;
    if (kind == TRowKind::Group) {
        const int id =
            parentGroup < 0 ? FTopGroups[index.row()] : FGroups[size_t(parentGroup)].childGroups[index.row()];
        const Group& g = FGroups[size_t(id)];
        switch (role) {
        case Qt::DisplayRole:
            // A group row shows its text in column 0 only; the other cells are empty.
            return index.column() == 0 ? QVariant(groupRowText(g)) : QVariant();
        case Qt::EditRole:
            return index.column() == 0 ? g.value : QVariant();
        case GridRoles::GroupLevelRole:
            return g.level;
        case GridRoles::GroupCountRole:
            return g.records;
        case Qt::AccessibleTextRole:
            return groupRowText(g);
        default:
            return {};
        }
    }
    // A group footer row: the summaries of its group under their columns.
    const Group& g = FGroups[size_t(parentGroup)];
    // Display, summary and accessible roles all give the formatted summary of the first group spec
    // on this column; other columns show an empty text.
    if (role == Qt::DisplayRole || role == GridRoles::SummaryTextRole || role == Qt::AccessibleTextRole) {
        for (qsizetype i = 0; i < FGroupSpecs.size() && i < g.summaries.size(); ++i) {
            if (FGroupSpecs[i].column == index.column())
                return formatSummary(FGroupSpecs[i].kind, g.summaries[i], FGroupSpecs[i].format,
                                     FThousandSeparator);
        }
        return QString();
    }
    if (role == GridRoles::GroupLevelRole)
        return g.level;
    if (role == Qt::EditRole) {
        // The edit role gives the raw summary value, which callers can use for further
        // computation.
        for (qsizetype i = 0; i < FGroupSpecs.size() && i < g.summaries.size(); ++i)
            if (FGroupSpecs[i].column == index.column())
                return g.summaries[i];
    }
    return {};
}

bool GroupingProxyModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only data rows have a source index, so edits of group and footer rows fail.
    const QModelIndex src = mapToSource(index);
    return src.isValid() && sourceModel()->setData(src, value, role);
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (rowKind(index) == TRowKind::Data)
        return sourceModel()->flags(mapToSource(index)) | Qt::ItemNeverHasChildren;
    if (rowKind(index) == TRowKind::GroupFooter)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Group rows can be selected but not edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display and accessible texts are overridden; other roles and vertical
    // headers come from the source.
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        // A described column shows its own caption, even an empty one (the check column).
        if (const auto it = FCaptions.constFind(section); it != FCaptions.cend())
            return *it;
    }
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

// Identifies a group row by the level and text of it and each of its ancestors, from the outermost
// one; the path is empty for data and footer rows.
QString GroupingProxyModel::groupPath(const QModelIndex& index) const {
    QStringList parts;
    for (QModelIndex i = index.siblingAtColumn(0); i.isValid(); i = i.parent()) {
        if (rowKind(i) != TRowKind::Group)
            return {};
        const int parentGroup = int(i.internalId()) - 1;
        const int id =
            parentGroup < 0 ? FTopGroups[i.row()] : FGroups[size_t(parentGroup)].childGroups[i.row()];
        parts.prepend(QString::number(FGroups[size_t(id)].level) + QLatin1Char(':') +
                      FGroups[size_t(id)].text);
    }
    // Example: a group "B" inside a group "A" gives "0:A", then QChar(0x1F), then "1:B".
    return parts.join(QChar(0x1F));
}
