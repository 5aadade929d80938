/*
 * Shows a flat row model as a hierarchy by putting a TTreeModel between the source and a private
 * TTreeListView, and turns view events into the widget's signals. Column settings go into the
 * model, and applyColumns copies their visibility, widths and branch column onto the view, so
 * setModel and setColumns both reapply them. Drag and drop never changes the model: the view hands
 * each drop to dropNode, which emits nodeDropped only while dragging is allowed, and decideMove
 * gives the form the outcome of a move.
 */
#include "uDataTree.h"

#include "uGridExport.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Name of the check column's field; hasCheckColumn, addCheckColumn and checkedSourceRows all find
// the column through the model by this name.
const QString sCheck = QStringLiteral("check");
} // namespace

// The view: drops are reported to the tree widget and never change the model themselves, so a
// refused move leaves the rows exactly as they were.
class TTreeListView : public QTreeView {
public:
    TTreeListView(TDataTree* owner)
        : QTreeView(owner)
        , FOwner(owner) {}

protected:
    // Drags from other widgets are refused. The base handler runs first so auto-scroll and the
    // drop indicator update; the event is then accepted over any valid row, whatever the base
    // handler decided for the pointer's position within the row.
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTreeView::dragMoveEvent(event);
        // Every node is a target, wherever on its row the pointer is.
        if (indexAt(event->position().toPoint()).isValid())
            event->acceptProposedAction();
    }
    // Setting IgnoreAction and accepting keeps QAbstractItemView from moving rows itself. Because
    // the base handler never runs, auto-scroll, the drag state and the painted indicator are
    // cleared here. Both indexes are read first and taken to column 0, so dropNode gets nodes
    // rather than cells.
    void dropEvent(QDropEvent* event) override {
        const QModelIndex target = indexAt(event->position().toPoint());
        const QModelIndex dragged = currentIndex();
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
        if (event->source() == this && dragged.isValid() && target.isValid())
            FOwner->dropNode(dragged.siblingAtColumn(0), target.siblingAtColumn(0));
    }
    // Enter on a current node reports its source row, which is -1 on the pseudo root. The key is
    // not taken while an editor is open, so the editor still gets it; every other key goes to the
    // base view.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
            state() != EditingState) {
            emit FOwner->rowActivated(static_cast<const TTreeModel*>(model())->sourceRow(currentIndex()));
            return;
        }
        QTreeView::keyPressEvent(event);
    }

private:
    TDataTree* FOwner;
};

// The currentChanged connection below needs the view's selection model, which exists only after
// setModel, so that order must stay. setFocusProxy sends focus given to the widget on to the view,
// and setDragAllowed(false) starts with drag and drop off.
TDataTree::TDataTree(QWidget* parent)
    : QWidget(parent)
    , FModel(new TTreeModel(this))
    , FView(new TTreeListView(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(FView);
    FView->setObjectName(QStringLiteral("tlView"));
    FView->setModel(FModel);
    FView->setUniformRowHeights(true);
    FView->setAlternatingRowColors(false);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->header()->setSectionsMovable(true);
    FView->header()->setStretchLastSection(true);
    setFocusProxy(FView);
    setDragAllowed(false);
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { emit currentSourceRowChanged(FModel->sourceRow(current)); });
    connect(FView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowActivated(FModel->sourceRow(index)); });
    // A reload shows the whole tree opened, as the forms expect after every load.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { FView->expandAll(); });
}

TDataTree::~TDataTree() = default;

// The view's column settings are reapplied after the source changes so they match the model's
// columns again.
void TDataTree::setModel(QAbstractItemModel* source) {
    FModel->setSourceModel(source);
    applyColumns();
}

QAbstractItemModel* TDataTree::sourceModel() const {
    return FModel->sourceModel();
}

void TDataTree::setTreeFields(const QString& keyField, const QString& parentField) {
    FModel->setTreeFields(keyField, parentField);
}

void TDataTree::setColumns(const QList<TGridColumn>& columns) {
    FModel->setColumns(columns);
    applyColumns();
}

const QList<TGridColumn>& TDataTree::columns() const {
    return FModel->columns();
}

// View column i is the i-th TGridColumn. A width of 0 or less keeps the view's width. Example:
// check (visible), key (hidden), name (visible) puts the branches in column 2.
void TDataTree::applyColumns() {
    const QList<TGridColumn>& cols = FModel->columns();
    int treeColumn = -1;
    for (int i = 0; i < cols.size(); ++i) {
        FView->setColumnHidden(i, !cols[i].visible);
        if (cols[i].width > 0)
            FView->setColumnWidth(i, cols[i].width);
        // The branches go into the first shown column that is not the check box: a description
        // usually starts with the hidden key.
        if (treeColumn < 0 && cols[i].visible && !cols[i].isCheck)
            treeColumn = i;
    }
    FView->setTreePosition(treeColumn);
}

void TDataTree::setPseudoRoot(const TPseudoRoot& root) {
    FModel->setPseudoRoot(root);
}

void TDataTree::setRowStyle(TRowStyleFunc style) {
    FModel->setRowStyle(std::move(style));
}

bool TDataTree::hasCheckColumn() const {
    return FModel->columnOf(sCheck) >= 0;
}

// The check column goes first. The header's minimum section size is lowered to 20 when larger, so
// the column can be that narrow, and setColumns then reapplies the whole list.
void TDataTree::addCheckColumn() {
    if (hasCheckColumn())
        return;
    QList<TGridColumn> cols = FModel->columns();
    TGridColumn check;
    check.fieldName = sCheck;
    check.caption = QStringLiteral("Выбор");
    check.isCheck = true;
    check.readOnly = false;
    check.visible = true;
    check.width = 20;
    cols.prepend(check);
    FView->header()->setMinimumSectionSize(std::min(FView->header()->minimumSectionSize(), check.width));
    setColumns(cols);
    // The check box answers a click at once, and several rows may be selected.
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Walks every source row and reads its check state through the tree model. Rows the tree has no
// index for are skipped. The list is empty without a check column or a source.
QList<int> TDataTree::checkedSourceRows() const {
    QList<int> out;
    const int col = FModel->columnOf(sCheck);
    const QAbstractItemModel* src = FModel->sourceModel();
    if (col < 0 || !src)
        return out;
    for (int r = 0; r < src->rowCount(); ++r) {
        const QModelIndex i = FModel->indexOfSourceRow(r, col);
        if (i.isValid() && i.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            out.append(r);
    }
    return out;
}

QTreeView* TDataTree::view() const {
    return FView;
}

int TDataTree::currentSourceRow() const {
    return FModel->sourceRow(FView->currentIndex());
}

bool TDataTree::currentIsPseudoRoot() const {
    return FModel->isPseudoRoot(FView->currentIndex());
}

bool TDataTree::hasCurrent() const {
    return FView->currentIndex().isValid();
}

int TDataTree::currentLevel() const {
    return FModel->level(FView->currentIndex());
}

QVariant TDataTree::currentValue(const QString& fieldName) const {
    return FModel->value(FView->currentIndex(), fieldName);
}

// Nothing happens for a row the tree lacks, or for the row already current. The comparison is at
// column 0 because the current index may be another cell of that row; this avoids another
// currentChanged and scroll.
void TDataTree::setCurrentSourceRow(int sourceRow) {
    const QModelIndex i = FModel->indexOfSourceRow(sourceRow);
    if (!i.isValid() || FView->currentIndex().siblingAtColumn(0) == i)
        return;
    FView->setCurrentIndex(i);
    FView->scrollTo(i);
}

// Unlike setCurrentSourceRow, this sets the node current and scrolls even when it is current
// already.
bool TDataTree::locateKey(const QVariant& key) {
    const QModelIndex i = FModel->indexOfKey(key);
    if (!i.isValid())
        return false;
    FView->setCurrentIndex(i);
    FView->scrollTo(i);
    return true;
}

void TDataTree::expandAll() {
    FView->expandAll();
}

int TDataTree::childCount(int sourceRow) const {
    return FModel->rowCount(FModel->indexOfSourceRow(sourceRow));
}

// One flag drives every drag setting. The viewport must accept drops as well, since drop events
// arrive there. InternalMove keeps drags inside this view, and TTreeListView checks the same
// thing.
void TDataTree::setDragAllowed(bool on) {
    FDragAllowed = on;
    FView->setDragEnabled(on);
    FView->setAcceptDrops(on);
    FView->viewport()->setAcceptDrops(on);
    FView->setDropIndicatorShown(on);
    FView->setDragDropMode(on ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

// One link per source row, with key and parent read by EditRole straight from the source. The list
// is empty when either field is missing, so a walk over it finds no relations.
QList<TTreeLink> TDataTree::links() const {
    QList<TTreeLink> out;
    const QAbstractItemModel* src = FModel->sourceModel();
    if (!src)
        return out;
    const int k = findFieldColumn(*src, FModel->keyField());
    const int p = findFieldColumn(*src, FModel->parentField());
    if (k < 0 || p < 0)
        return out;
    out.reserve(src->rowCount());
    for (int r = 0; r < src->rowCount(); ++r)
        out.append({src->index(r, k).data(Qt::EditRole), src->index(r, p).data(Qt::EditRole)});
    return out;
}

// A null isActive counts every row as active. The keys come from the tree model, so a target on
// the pseudo root gives whatever value the model holds there. The decision itself is
// DecideTreeMove's, made over every link.
TTreeMoveOutcome TDataTree::decideMove(const QModelIndex& dragged, const QModelIndex& target,
                                       const std::function<bool(const QModelIndex&)>& isActive,
                                       bool checkDraggedActive) const {
    TTreeMove m;
    m.draggedKey = FModel->value(dragged, FModel->keyField());
    m.draggedActive = !isActive || isActive(dragged);
    m.targetKey = FModel->value(target, FModel->keyField());
    // The pseudo root takes any row: it is never inactive.
    m.targetActive = FModel->isPseudoRoot(target) || !isActive || isActive(target);
    m.checkDraggedActive = checkDraggedActive;
    return DecideTreeMove(links(), m);
}

// Checks again because tests call this directly, outside the view's own guard.
void TDataTree::dropNode(const QModelIndex& dragged, const QModelIndex& target) {
    if (!FDragAllowed || !dragged.isValid() || !target.isValid())
        return;
    emit nodeDropped(dragged, target);
}

// Exports from the view rather than the source, so the header's column order and hidden columns
// decide what is written.
QString TDataTree::exportToExcel(const QString& fileName, const QString& tempDir, QString* error,
                                 bool open) const {
    return ::ExportTreeToExcel(*FView, fileName, tempDir, {}, error, open);
}
