#pragma once

// A tree over a flat list of rows that name their parent: each row is a node under the row whose
// key equals its parent value. The rows stay in the flat source (the dataset of a list form); the
// tree only indexes them, so a change of a row's parent rebuilds the index and nothing else.
//
// A pseudo root may be shown above the top-level rows: a local node with a Null key whose values
// the owner gives ("Структура" and the flags a form reads). It exists only here, never in the
// source, so it can never reach a saving call.
//
// Rows whose parent is Null hang under the pseudo root (or at the top without one); rows whose
// parent is not among the rows (a list limited to part of a tree) stand at the top; rows whose
// parents form a cycle are put at the top as well, so that no row disappears.

#include "uGridTypes.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QVector>

// When the pseudo root goes away again after a load.
enum class TPseudoRootRemoval {
    // Never shown.
    Off,
    // Removed when no row hangs under it.
    WhenChildless,
    // Removed when no row hangs under it and there are rows at all (an empty list keeps it, so
    // that the user has a node to add the first row to).
    WhenChildlessAndNotEmpty,
};

struct TPseudoRoot {
    TPseudoRootRemoval removal = TPseudoRootRemoval::Off;
    // Field name → value the pseudo root shows and answers for (its key is always Null).
    QHash<QString, QVariant> values;
};

class TTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The source row behind an index (int), -1 for the pseudo root.
    static constexpr int SourceRowRole = GridRoles::SourceRowRole;

    explicit TTreeModel(QObject* parent = nullptr);

    // The model does not own the source; its horizontal header names the fields.
    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return FSource; }
    void setTreeFields(const QString& keyField, const QString& parentField);
    const QString& keyField() const { return FKeyField; }
    const QString& parentField() const { return FParentField; }
    // The columns in model order; invisible ones are kept (the view hides them).
    void setColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& columns() const { return FColumns; }
    int columnOf(const QString& fieldName) const;
    void setPseudoRoot(const TPseudoRoot& root);
    const TPseudoRoot& pseudoRoot() const { return FRoot; }
    void setRowStyle(TRowStyleFunc style);

    // --- the tree
    QModelIndex indexOfSourceRow(int sourceRow, int column = 0) const;
    int sourceRow(const QModelIndex& index) const;
    bool isPseudoRoot(const QModelIndex& index) const;
    QModelIndex pseudoRootIndex() const;
    bool hasPseudoRoot() const { return FRootNode >= 0; }
    // Depth of a node: the top level is 0, so the rows under the pseudo root are on level 1.
    int level(const QModelIndex& index) const;
    // The value of a field of a node: the source row's, or the pseudo root's own.
    QVariant value(const QModelIndex& index, const QString& fieldName) const;
    QVariant sourceValue(int sourceRow, const QString& fieldName) const;
    // The index of the row whose key is key; invalid when none (a Null key: the pseudo root).
    QModelIndex indexOfKey(const QVariant& key) const;

    // --- QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // Rebuilds the index from the source (done by itself on every change of the source's rows).
    void rebuild();

private:
    struct Node {
        int sourceRow = -1; // -1: the pseudo root
        int parent = -1;    // node number, -1 at the top
        int rowInParent = 0;
        QVector<int> children;
    };
    void connectSource();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void indexSourceColumns();
    void build();
    const QVector<int>& childrenOf(int node) const { return node < 0 ? FTop : FNodes[node].children; }
    int nodeOf(const QModelIndex& index) const;

    QPointer<QAbstractItemModel> FSource;
    QList<QMetaObject::Connection> FConnections;
    QString FKeyField;
    QString FParentField;
    QList<TGridColumn> FColumns;
    QVector<int> FSourceColumns; // model column → source column, -1 when the source lacks it
    int FKeyColumn = -1;
    int FParentColumn = -1;
    TPseudoRoot FRoot;
    TRowStyleFunc FRowStyle;
    QVector<Node> FNodes;
    QVector<int> FTop;
    QVector<int> FNodeOfSourceRow;
    int FRootNode = -1;
    bool FRootChecked = false;
};

// A key as a number, so that "12" and 12 name the same row; nothing for Null or a non-number.
std::optional<qint64> treeKey(const QVariant& value);
