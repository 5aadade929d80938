/*
 * Presents a source table model unchanged and appends one name column for each registered lookup
 * field. Each name cell reads the code from its field's source column and shows that code's name.
 * Row inserts and removals are passed on one-to-one as begin/end pairs. Column and layout changes
 * in the source, and any change to the lookups, reset the whole model. Writes and flags on a name
 * column go to its source code column.
 */
#include "ufmSpravLookupModel.h"

#include "ufmSpravFields.h"

TSpravLookupModel::TSpravLookupModel(QAbstractItemModel* source, QObject* parent)
    : QAbstractTableModel(parent)
    , FSource(source) {
    // Any change of shape is passed on as a reset: a book is small, and the name columns have to
    // follow the source's columns anyway.
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::modelReset, this, reset);
    connect(source, &QAbstractItemModel::layoutChanged, this, reset);
    connect(source, &QAbstractItemModel::columnsInserted, this, reset);
    connect(source, &QAbstractItemModel::columnsRemoved, this, reset);
    // The source's row numbers are reused as they are, because the rows of the two models map
    // one-to-one.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(source, &QAbstractItemModel::dataChanged, this, &TSpravLookupModel::sourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

void TSpravLookupModel::SetLookup(const QString& fieldName, const TSpravCodeList& items) {
    TLookup lookup{fieldName, items, {}};
    for (const TSpravCodeItem& i : items)
        lookup.names.insert(i.code, i.name);
    beginResetModel();
    // Matching by field name is case-sensitive here. A replaced lookup keeps its place and its
    // column index, and a new lookup adds a column at the end.
    auto it = std::find_if(FLookups.begin(), FLookups.end(),
                           [&fieldName](const TLookup& l) { return l.field == fieldName; });
    if (it == FLookups.end())
        FLookups.append(lookup);
    else
        *it = lookup;
    endResetModel();
}

void TSpravLookupModel::ClearLookups() {
    beginResetModel();
    FLookups.clear();
    endResetModel();
}

const TSpravCodeList* TSpravLookupModel::CodeList(const QString& fieldName) const {
    for (const TLookup& l : FLookups)
        if (l.field.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &l.items;
    return nullptr;
}

int TSpravLookupModel::sourceColumns() const {
    return FSource ? FSource->columnCount() : 0;
}

// The column is found by its header text, compared without regard to case. -1 means no header
// matches, and the name column then shows nothing.
int TSpravLookupModel::sourceColumnOfField(const QString& field) const {
    for (int c = 0; c < sourceColumns(); ++c)
        if (FSource->headerData(c, Qt::Horizontal, Qt::DisplayRole)
                .toString()
                .compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// With 5 source columns and 2 lookups, columns 0–4 map to themselves, column 5 maps to the first
// lookup's code column, column 6 to the second's, and column 7 gives -1.
int TSpravLookupModel::SourceColumn(int column) const {
    if (column < 0)
        return -1;
    if (column < sourceColumns())
        return column;
    const int lookup = column - sourceColumns();
    return lookup < FLookups.size() ? sourceColumnOfField(FLookups[lookup].field) : -1;
}

int TSpravLookupModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !FSource ? 0 : FSource->rowCount();
}

int TSpravLookupModel::columnCount(const QModelIndex& parent) const {
    // Name columns only next to a source that has columns: an empty book shows nothing.
    return parent.isValid() || sourceColumns() == 0 ? 0 : sourceColumns() + static_cast<int>(FLookups.size());
}

QVariant TSpravLookupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !FSource)
        return {};
    const int column = SourceColumn(index.column());
    if (column < 0)
        return {};
    // The code is read in EditRole for display, so the name is looked up by the raw value rather
    // than by its formatted text.
    const QVariant value =
        FSource->index(index.row(), column).data(role == Qt::DisplayRole ? Qt::EditRole : role);
    if (!IsNameColumn(index.column()))
        return FSource->index(index.row(), column).data(role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const TLookup& l = FLookups[index.column() - sourceColumns()];
        // A null code shows nothing, and a code missing from the list shows an empty name.
        return value.isNull() ? QVariant() : QVariant(l.names.value(value.toString()));
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    // Any other role of a name column, EditRole included, returns the code itself, so an editor on
    // that column edits the code.
    return value;
}

bool TSpravLookupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !FSource)
        return false;
    const int column = SourceColumn(index.column());
    // A name column writes to its code column in the source.
    return column >= 0 && FSource->setData(FSource->index(index.row(), column), value, role);
}

QVariant TSpravLookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= sourceColumns() && section < columnCount()) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return SpravLookupNameField(FLookups[section - sourceColumns()].field);
        return {};
    }
    return FSource ? FSource->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags TSpravLookupModel::flags(const QModelIndex& index) const {
    const int column = SourceColumn(index.column());
    if (!index.isValid() || !FSource || column < 0)
        return Qt::NoItemFlags;
    // A name column takes the flags of its code column.
    return FSource->flags(FSource->index(index.row(), column));
}

void TSpravLookupModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()));
    // The name column of a changed code changes with it.
    if (!FLookups.isEmpty())
        emit dataChanged(index(topLeft.row(), sourceColumns()), index(bottomRight.row(), columnCount() - 1));
}
