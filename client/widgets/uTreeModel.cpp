/*
 * Builds and serves a tree index over a flat source model. build() reads each source row's key and
 * parent through treeKey and links the rows into Node records in FNodes: source rows first, then
 * the optional pseudo root. The QAbstractItemModel methods answer from those records, and each
 * index carries its node number as its internal id. Any change of the source's rows or columns, or
 * of key and parent values, resets the whole tree through rebuild(); other value changes are
 * forwarded as dataChanged on the mapped rows. Check columns write back to the source, except on
 * the pseudo root, whose check state is held here.
 */
#include "uTreeModel.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QFont>

#include <optional>

// The text form is trimmed and parsed as a 64-bit integer, so 12, "12" and " 12 " all give 12,
// while "12.5" or "abc" give nothing.
std::optional<qint64> treeKey(const QVariant& value) {
    if (isNullValue(value))
        return std::nullopt;
    bool ok = false;
    const qint64 key = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(key) : std::nullopt;
}

namespace {

// The DisplayRole text: Null gives no text, booleans become the two words above, and dates are
// day.month.year; a date-time at exactly midnight is shown as its date alone.
QString displayText(const QVariant& v) {
    if (isNullValue(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    default:
        return v.toString();
    }
}

// A boolean is taken as it is; any other value counts as checked only when its trimmed text is
// "true" in any case or "1", so "yes", "0" and Null read as unchecked.
bool checkedValue(const QVariant& v) {
    if (isNullValue(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

} // namespace

TTreeModel::TTreeModel(QObject* parent)
    : QAbstractItemModel(parent) {}

void TTreeModel::setSourceModel(QAbstractItemModel* source) {
    // The reset brackets the whole swap, so views never see the old nodes paired with the new
    // source; the old connections are dropped so the previous source can no longer trigger a
    // rebuild.
    beginResetModel();
    for (const auto& c : std::as_const(FConnections))
        disconnect(c);
    FConnections.clear();
    FSource = source;
    connectSource();
    build();
    endResetModel();
}

void TTreeModel::connectSource() {
    if (!FSource)
        return;
    // Node numbers and parent links come from row positions, so every row, column or layout change
    // rebuilds the whole index instead of patching it.
    const auto reset = [this] { rebuild(); };
    FConnections << connect(FSource, &QAbstractItemModel::modelReset, this, reset)
                 << connect(FSource, &QAbstractItemModel::rowsInserted, this, reset)
                 << connect(FSource, &QAbstractItemModel::rowsRemoved, this, reset)
                 << connect(FSource, &QAbstractItemModel::rowsMoved, this, reset)
                 << connect(FSource, &QAbstractItemModel::columnsInserted, this, reset)
                 << connect(FSource, &QAbstractItemModel::columnsRemoved, this, reset)
                 << connect(FSource, &QAbstractItemModel::layoutChanged, this, reset)
                 << connect(FSource, &QAbstractItemModel::dataChanged, this, &TTreeModel::sourceDataChanged)
                 << connect(FSource, &QObject::destroyed, this, [this] {
                        // When the source is destroyed the tree is emptied inside a reset, so
                        // views stop holding indexes that point at its rows.
                        beginResetModel();
                        FSource = nullptr;
                        build();
                        endResetModel();
                    });
}

void TTreeModel::setTreeFields(const QString& keyField, const QString& parentField) {
    FKeyField = keyField;
    FParentField = parentField;
    rebuild();
}

void TTreeModel::setColumns(const QList<TGridColumn>& columns) {
    // Columns change columnCount and FSourceColumns, so they need a reset rather than dataChanged.
    beginResetModel();
    FColumns = columns;
    build();
    endResetModel();
}

int TTreeModel::columnOf(const QString& fieldName) const {
    // Field names match without regard to case, and the first matching column wins.
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TTreeModel::setPseudoRoot(const TPseudoRoot& root) {
    FRoot = root;
    rebuild();
}

void TTreeModel::setRowStyle(TRowStyleFunc style) {
    FRowStyle = std::move(style);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TTreeModel::rebuild() {
    beginResetModel();
    build();
    endResetModel();
}

// Each model column and the key and parent fields are mapped to source columns by header lookup.
// An empty key or parent field leaves its column at -1.
void TTreeModel::indexSourceColumns() {
    FSourceColumns.clear();
    FKeyColumn = FParentColumn = -1;
    if (!FSource)
        return;
    for (const TGridColumn& c : std::as_const(FColumns))
        FSourceColumns.append(findFieldColumn(*FSource, c.fieldName));
    if (!FKeyField.isEmpty())
        FKeyColumn = findFieldColumn(*FSource, FKeyField);
    if (!FParentField.isEmpty())
        FParentColumn = findFieldColumn(*FSource, FParentField);
}

// Runs only between beginResetModel and endResetModel. Node i for i below rows is source row i,
// and the pseudo root, when present, is the node right after them.
void TTreeModel::build() {
    FNodes.clear();
    FTop.clear();
    FNodeOfSourceRow.clear();
    FRootNode = -1;
    indexSourceColumns();
    const int rows = FSource ? FSource->rowCount() : 0;
    const bool withRoot = FRoot.removal != TPseudoRootRemoval::Off;
    FNodes.reserve(rows + (withRoot ? 1 : 0));
    FNodeOfSourceRow.fill(-1, rows);
    // QHash::insert replaces an existing entry, so when two rows share a key, children naming that
    // key hang under the later row.
    QHash<qint64, int> nodeOfKey;
    nodeOfKey.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        Node n;
        n.sourceRow = r;
        FNodeOfSourceRow[r] = static_cast<int>(FNodes.size());
        FNodes.append(n);
        if (FKeyColumn >= 0)
            if (const auto key = treeKey(FSource->index(r, FKeyColumn).data(Qt::EditRole)))
                nodeOfKey.insert(*key, FNodeOfSourceRow[r]);
    }
    if (withRoot) {
        FRootNode = static_cast<int>(FNodes.size());
        FNodes.append(Node{});
    }
    // Parents first by key; a Null parent is the pseudo root's child, an unknown one the top's.
    QVector<int> parentOf(FNodes.size(), -1);
    // Without a key column nodeOfKey stays empty, so any non-Null parent resolves to -1 and its
    // row stands at the top. Without a parent column every parent reads Null, so rows go under the
    // pseudo root, or to the top when FRootNode is -1.
    for (int r = 0; r < rows; ++r) {
        const QVariant p =
            FParentColumn >= 0 ? FSource->index(r, FParentColumn).data(Qt::EditRole) : QVariant();
        const auto key = treeKey(p);
        if (!key)
            parentOf[r] = FRootNode;
        else
            parentOf[r] = nodeOfKey.value(*key, -1);
    }
    // A cycle of parents has no way up to the top: every node of it is put at the top.
    QVector<char> state(FNodes.size(), 0); // 0 unknown, 1 on the current walk, 2 reaches the top
    // Each walk follows parent links from a row until it leaves the source rows (the top or the
    // pseudo root) or meets a node already seen. A node marked 1 means the walk closed on itself,
    // and cutting that node's link lifts the loop to the top. Example: row 4 whose parent key is
    // its own key has parentOf[4] = 4; the walk marks 4, steps back to 4, finds state 1 and sets
    // parentOf[4] to -1.
    for (int start = 0; start < rows; ++start) {
        QVector<int> walk;
        int n = start;
        while (n >= 0 && n < rows && state[n] == 0) {
            state[n] = 1;
            walk.append(n);
            n = parentOf[n];
        }
        if (n >= 0 && n < rows && state[n] == 1) // back on this walk: a cycle
            parentOf[n] = -1;
        // Nodes of a finished walk now reach the top, so later walks stop on them instead of
        // walking them again, which keeps the pass linear in the number of rows.
        for (const int w : std::as_const(walk))
            state[w] = 2;
    }
    // Appends the node to its parent's children, or to FTop, and records the position that
    // parent(), pseudoRootIndex() and indexOfSourceRow() use as the row number.
    const auto attach = [this](int node, int parent) {
        FNodes[node].parent = parent;
        QVector<int>& list = parent < 0 ? FTop : FNodes[parent].children;
        FNodes[node].rowInParent = static_cast<int>(list.size());
        list.append(node);
    };
    // The pseudo root is attached before any source row, so it is row 0 at the top.
    if (FRootNode >= 0)
        attach(FRootNode, -1);
    for (int r = 0; r < rows; ++r)
        attach(r, parentOf[r]);
    if (FRootNode >= 0 && FNodes[FRootNode].children.isEmpty()) {
        const bool remove = FRoot.removal == TPseudoRootRemoval::WhenChildless ||
                            (FRoot.removal == TPseudoRootRemoval::WhenChildlessAndNotEmpty && rows > 0);
        // The root is FTop's first entry and FNodes' last, so both pop without renumbering any
        // node; only the top rows' positions shift down by one. A childless root is no node's
        // parent, so no link changes.
        if (remove) {
            FTop.removeFirst();
            for (int i = 0; i < FTop.size(); ++i)
                FNodes[FTop[i]].rowInParent = i;
            FNodes.removeLast();
            FRootNode = -1;
        }
    }
}

// A change touching the key or parent column can move rows, so it rebuilds. Otherwise each changed
// row is reported across all model columns, because model columns do not follow the source's
// column order.
void TTreeModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!topLeft.isValid())
        return;
    const bool structural = (FKeyColumn >= topLeft.column() && FKeyColumn <= bottomRight.column()) ||
                            (FParentColumn >= topLeft.column() && FParentColumn <= bottomRight.column());
    if (structural) {
        rebuild();
        return;
    }
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QModelIndex first = indexOfSourceRow(r, 0);
        if (first.isValid())
            emit dataChanged(first, indexOfSourceRow(r, columnCount() - 1));
    }
}

// The internal id carries the node number; indexes of other models, and numbers outside FNodes,
// give -1.
int TTreeModel::nodeOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return -1;
    const int n = static_cast<int>(index.internalId());
    return n >= 0 && n < FNodes.size() ? n : -1;
}

// The created index stores the child's node number, not the parent's; the row is checked against
// the parent's child list.
QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= columnCount())
        return {};
    const int p = parent.isValid() ? nodeOf(parent) : -1;
    if (parent.isValid() && p < 0)
        return {};
    const QVector<int>& list = childrenOf(p);
    if (row < 0 || row >= list.size())
        return {};
    return createIndex(row, column, static_cast<quintptr>(list[row]));
}

// A parent index is made in column 0 at the parent's position in its own list.
QModelIndex TTreeModel::parent(const QModelIndex& child) const {
    const int n = nodeOf(child);
    if (n < 0)
        return {};
    const int p = FNodes[n].parent;
    if (p < 0)
        return {};
    return createIndex(FNodes[p].rowInParent, 0, static_cast<quintptr>(p));
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, matching parent(), which builds column-0 parents.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int p = parent.isValid() ? nodeOf(parent) : -1;
    if (parent.isValid() && p < 0)
        return 0;
    return static_cast<int>(childrenOf(p).size());
}

int TTreeModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(FColumns.size());
}

// Out-of-range rows and columns, and rows without a node, give an invalid index.
QModelIndex TTreeModel::indexOfSourceRow(int sourceRow, int column) const {
    if (sourceRow < 0 || sourceRow >= FNodeOfSourceRow.size() || column < 0 || column >= columnCount())
        return {};
    const int n = FNodeOfSourceRow[sourceRow];
    return n < 0 ? QModelIndex() : createIndex(FNodes[n].rowInParent, column, static_cast<quintptr>(n));
}

int TTreeModel::sourceRow(const QModelIndex& index) const {
    const int n = nodeOf(index);
    return n < 0 ? -1 : FNodes[n].sourceRow;
}

bool TTreeModel::isPseudoRoot(const QModelIndex& index) const {
    const int n = nodeOf(index);
    return n >= 0 && n == FRootNode;
}

QModelIndex TTreeModel::pseudoRootIndex() const {
    return FRootNode < 0 ? QModelIndex() : createIndex(FNodes[FRootNode].rowInParent, 0, FRootNode);
}

// Counts parent links up to the top. build() cut every cycle, so the walk ends.
int TTreeModel::level(const QModelIndex& index) const {
    int n = nodeOf(index);
    if (n < 0)
        return -1;
    int depth = 0;
    while (FNodes[n].parent >= 0) {
        n = FNodes[n].parent;
        ++depth;
    }
    return depth;
}

// The column is looked up by header on each call, whereas data() uses the columns cached by
// build().
QVariant TTreeModel::sourceValue(int sourceRow, const QString& fieldName) const {
    if (!FSource || sourceRow < 0 || sourceRow >= FSource->rowCount())
        return {};
    const int c = findFieldColumn(*FSource, fieldName);
    return c < 0 ? QVariant() : FSource->index(sourceRow, c).data(Qt::EditRole);
}

QVariant TTreeModel::value(const QModelIndex& index, const QString& fieldName) const {
    const int n = nodeOf(index);
    if (n < 0)
        return {};
    // The pseudo root's values are matched by field name without case; a field it was not given
    // reads as invalid.
    if (n == FRootNode) {
        for (auto it = FRoot.values.cbegin(); it != FRoot.values.cend(); ++it)
            if (it.key().compare(fieldName, Qt::CaseInsensitive) == 0)
                return it.value();
        return {};
    }
    return sourceValue(FNodes[n].sourceRow, fieldName);
}

// A Null or non-numeric key gives the pseudo root's index, which is invalid when there is none.
// Otherwise the source is scanned in row order and the first row with an equal key wins.
QModelIndex TTreeModel::indexOfKey(const QVariant& key) const {
    const auto wanted = treeKey(key);
    if (!wanted)
        return pseudoRootIndex();
    if (!FSource || FKeyColumn < 0)
        return {};
    for (int r = 0; r < FSource->rowCount(); ++r)
        if (treeKey(FSource->index(r, FKeyColumn).data(Qt::EditRole)) == wanted)
            return indexOfSourceRow(r);
    return {};
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    const int n = nodeOf(index);
    if (n < 0)
        return {};
    // SourceRowRole is answered before any column is read and gives -1 for the pseudo root.
    if (role == SourceRowRole)
        return FNodes[n].sourceRow;
    const TGridColumn& col = FColumns[index.column()];
    const bool root = n == FRootNode;
    // On the pseudo root a check column shows FRootChecked and the other columns show its own
    // values. A source row is read in EditRole from the cached source column, or reads Null when
    // the source lacks the field.
    const QVariant v =
        root ? (col.isCheck ? QVariant(FRootChecked) : value(index, col.fieldName))
             : (FSourceColumns.value(index.column(), -1) >= 0
                    ? FSource->index(FNodes[n].sourceRow, FSourceColumns[index.column()]).data(Qt::EditRole)
                    : QVariant());
    // Check columns answer only CheckStateRole and EditRole, so no text is drawn beside the box.
    if (col.isCheck) {
        if (role == Qt::CheckStateRole)
            return checkedValue(v) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return checkedValue(v);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayText(v);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        // An explicit column alignment wins. Otherwise values that numericValue accepts are
        // right-aligned unless they are strings or booleans, so a numeric text stays at the
        // default alignment.
        if (col.alignment)
            return QVariant::fromValue(col.alignment);
        return numericValue(v) && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool
                   ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // Styles come from the row-style callback for each source row; the pseudo root is never
        // styled.
        if (root || !FRowStyle || !FSource)
            return {};
        const std::optional<TGridStyle> style = FRowStyle(*FSource, FNodes[n].sourceRow);
        if (!style)
            return {};
        if (role == Qt::BackgroundRole && style->background)
            return QBrush(*style->background);
        if (role == Qt::ForegroundRole && style->foreground)
            return QBrush(*style->foreground);
        if (role == Qt::FontRole && style->font)
            return *style->font;
        return {};
    }
    default:
        return {};
    }
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int n = nodeOf(index);
    // Only check columns that are not read-only accept edits.
    if (n < 0 || !FColumns[index.column()].isCheck || FColumns[index.column()].readOnly)
        return false;
    if (role != Qt::CheckStateRole && role != Qt::EditRole)
        return false;
    // CheckStateRole carries a Qt::CheckState as an int; an EditRole value goes through
    // checkedValue, so "1" or "true" check the box.
    const bool on = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : checkedValue(value);
    // The pseudo root's check state lives only here and is never written to the source.
    if (n == FRootNode) {
        FRootChecked = on;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    const int sc = FSourceColumns.value(index.column(), -1);
    if (!FSource || sc < 0)
        return false;
    // Returns the source's own setData result; a successful write comes back through the source's
    // dataChanged, which this model forwards.
    return FSource->setData(FSource->index(FNodes[n].sourceRow, sc), on, Qt::EditRole);
}

// An empty caption falls back to the field name, except on check columns; EditRole gives the field
// name.
QVariant TTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= FColumns.size())
        return {};
    if (role == Qt::DisplayRole)
        return FColumns[section].caption.isEmpty() && !FColumns[section].isCheck ? FColumns[section].fieldName
                                                                                 : FColumns[section].caption;
    if (role == Qt::EditRole)
        return FColumns[section].fieldName;
    return {};
}

// The invalid index, the area outside any row, accepts drops so a row can be dropped at the top.
// Every node accepts drops, and every node except the pseudo root can be dragged.
Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
    const int n = nodeOf(index);
    if (n < 0)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (n != FRootNode)
        f |= Qt::ItemIsDragEnabled;
    const TGridColumn& col = FColumns[index.column()];
    if (col.isCheck && !col.readOnly)
        f |= Qt::ItemIsUserCheckable;
    return f;
}
