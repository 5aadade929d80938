#pragma once

// The tree list of the forms that keep a hierarchy (departments, posts, felling types, species
// groups): the rows of a flat list shown by key and parent under a local pseudo root, with the
// grid's row styles, a check column for multiple selection, drag and drop of one row onto
// another and the spreadsheet export. The widget only shows and reports: what a drop means and
// what is saved is the form's decision (see uTreeMoves.h for the rules).
//
// A list form declares it in a few lines:
//
//     tlBase->setTreeFields("department_id", "parent_id");
//     tlBase->setPseudoRoot({TPseudoRootRemoval::WhenChildless, {{"short_name", "Структура"}}});
//     tlBase->setModel(dsBase);
//     tlBase->setColumns(columns);

#include "uGridTypes.h"
#include "uTreeModel.h"
#include "uTreeMoves.h"

#include <QWidget>

class QTreeView;
class TTreeListView;

class TDataTree : public QWidget {
    Q_OBJECT
public:
    explicit TDataTree(QWidget* parent = nullptr);
    ~TDataTree() override;

    // The flat rows (the widget does not own them); its header names the fields.
    void setModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const;
    void setTreeFields(const QString& keyField, const QString& parentField);
    // Columns in shown order; invisible ones stay hidden.
    void setColumns(const QList<TGridColumn>& columns);
    const QList<TGridColumn>& columns() const;
    void setPseudoRoot(const TPseudoRoot& root);
    void setRowStyle(TRowStyleFunc style);
    // Makes multiple selection possible: a column bound to "check", captioned "Выбор", a check box
    // 20 pixels wide, first and visible; the tree then selects several rows. Nothing when the
    // columns already have one.
    void addCheckColumn();
    bool hasCheckColumn() const;
    // Source rows whose check mark is set.
    QList<int> checkedSourceRows() const;

    TTreeModel* treeModel() const { return FModel; }
    QTreeView* view() const;

    // --- the current node
    int currentSourceRow() const; // -1 on the pseudo root or without a current node
    bool currentIsPseudoRoot() const;
    bool hasCurrent() const;
    // Depth of the current node (the pseudo root and rows without one above them: 0); -1 without one.
    int currentLevel() const;
    QVariant currentValue(const QString& fieldName) const;
    void setCurrentSourceRow(int sourceRow);
    // Makes the row with that key current (a Null key: the pseudo root); false when none has it.
    bool locateKey(const QVariant& key);
    void expandAll();
    // The number of nodes below a node (its direct children).
    int childCount(int sourceRow) const;

    // --- moving rows
    void setDragAllowed(bool on);
    bool dragAllowed() const { return FDragAllowed; }
    // The key and parent of every row, for the subtree walk.
    QList<TTreeLink> links() const;
    // What a drop of the row dragged onto target comes to; isActive says which rows are active.
    TTreeMoveOutcome decideMove(const QModelIndex& dragged, const QModelIndex& target,
                                const std::function<bool(const QModelIndex&)>& isActive,
                                bool checkDraggedActive) const;
    // The drop of a dragged node onto a target node (an invalid target drops nothing); the view
    // calls it at the end of a drag, tests call it directly.
    void dropNode(const QModelIndex& dragged, const QModelIndex& target);

    // --- export: every node, shown columns in shown order; the written file, empty on failure.
    QString exportToExcel(const QString& fileName, const QString& tempDir, QString* error = nullptr,
                          bool open = true) const;

signals:
    void currentSourceRowChanged(int sourceRow);
    // Double click or Enter on a node (-1: the pseudo root).
    void rowActivated(int sourceRow);
    // A row was dropped onto another node; the form decides (uTreeMoves.h) and saves.
    void nodeDropped(const QModelIndex& dragged, const QModelIndex& target);

private:
    void applyColumns();
    TTreeModel* FModel;
    TTreeListView* FView;
    bool FDragAllowed = false;
};
