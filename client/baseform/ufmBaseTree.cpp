/*
 * Turns the flat list form into a tree list: the constructor lays tlBase over the same dsBase
 * model as the hidden grid and keeps the tree's current node and the data set's current row
 * following each other, with FTreeSyncing stopping each side from echoing the other. DeclareTree
 * sets the key, parent and name fields, the pseudo root and the colour of deleted rows, and
 * ReadTreeDescription gives the tree its columns. UpdateActions recomputes the action states from
 * the permissions first and then from the current node. Adding and editing go through
 * OpenTreeCard, which stores the parent, level and parent name that ExecCard hands to the card. A
 * drop goes through TreeDrop, SaveParent and SaveRowFields, which re-reads the list and finds the
 * moved row again. ModalSelect and SetReturnValues fill the lookup result from the checked rows,
 * or else from the current row.
 */
#include "ufmBaseTree.h"

#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uDataTree.h"
#include "uEditors.h"
#include "uFormInfo.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QAction>
#include <QDateTime>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Field name of a check column: ReadTreeDescription drops columns under this name, because the
// tree adds its own check column in showEvent.
const QString sCheck = QStringLiteral("check");
const QString sNoChoice = QStringLiteral("Вы не выбрали ни одной записи!");

// An unknown field yields an invalid QVariant instead of reading a column, so the row tests below
// see it as an empty value.
QVariant fieldValue(const QAbstractItemModel& rows, int sourceRow, const QString& field) {
    const int c = findFieldColumn(rows, field);
    return c < 0 ? QVariant() : rows.index(sourceRow, c).data(Qt::EditRole);
}

// Accepts a date, a date-time or text. Text is cut to its first 10 characters, so an ISO timestamp
// keeps only its date part; it is tried as ISO first, then as dd.MM.yyyy. An unreadable value
// gives an invalid date.
QDate dateOf(const QVariant& v) {
    if (isNullValue(v))
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString t = v.toString().trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
    return d;
}

} // namespace

// Null, or a field the rows lack, counts as active. A bool is taken as it is; any other value goes
// through StrIsTrue, so text that StrIsTrue rejects makes the row inactive.
TTreeRowTest ActiveUnlessFalse(const QString& flagField) {
    return [flagField](const QAbstractItemModel& rows, int sourceRow) {
        const QVariant v = fieldValue(rows, sourceRow, flagField);
        if (isNullValue(v))
            return true;
        return v.typeId() == QMetaType::Bool ? v.toBool() : StrIsTrue(v.toString());
    };
}

TTreeRowTest ActiveWhileEmpty(const QString& dateField) {
    return [dateField](const QAbstractItemModel& rows, int sourceRow) {
        return isNullValue(fieldValue(rows, sourceRow, dateField));
    };
}

// An empty or unreadable date keeps the row active. A date equal to today is not later than today,
// so the row is already inactive on that day.
TTreeRowTest ActiveBeforeDate(const QString& dateField) {
    return [dateField](const QAbstractItemModel& rows, int sourceRow) {
        const QDate d = dateOf(fieldValue(rows, sourceRow, dateField));
        return !d.isValid() || d > QDate::currentDate();
    };
}

// tlBase shares dsBase with the hidden grid, so the tree's source rows are the data set's row
// numbers, which the row syncing below relies on.
TfmBaseTree::TfmBaseTree(const TFormArgs& args)
    : TfmBaseGrid(args)
    , tlBase(new TDataTree(gbGridBase)) {
    tlBase->setObjectName(QStringLiteral("tlBase"));
    tlBase->setAccessibleName(QStringLiteral("Дерево"));
    tlBase->view()->setAccessibleName(QStringLiteral("Дерево"));
    grBase->setVisible(false);
    gbGridBase->layout()->addWidget(tlBase);
    tlBase->setModel(dsBase);

    // Each action is tagged 1, the permit tag UpdateActions checks with PermitAllows, and
    // WidgetWithChildrenShortcut limits its shortcut to this form.
    const auto make = [this](const QString& text, auto handler) {
        auto* a = new QAction(text, this);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        FieldBinding::setTag(a, 1);
        addAction(a);
        connect(a, &QAction::triggered, this, [handler] { Guard(handler); });
        return a;
    };
    actAddChild = make(QStringLiteral("Уровнем ниже"), [this] { AddChild(); });
    actAddToHere = make(QStringLiteral("На текущий уровень"), [this] { AddToHere(); });
    // The two ways of adding take the place of the flat list's one.
    actNew->setVisible(false);
    barMain->insertAction(actEdit, actAddChild);
    barMain->insertAction(actEdit, actAddToHere);
    // widgetForAction only returns a button once the action has been inserted into the bar, so
    // these lines must follow the inserts.
    btAddChild = qobject_cast<QToolButton*>(barMain->widgetForAction(actAddChild));
    btAddToHere = qobject_cast<QToolButton*>(barMain->widgetForAction(actAddToHere));
    btAddChild->setAccessibleName(actAddChild->text());
    btAddToHere->setAccessibleName(actAddToHere->text());
    FieldBinding::setTag(btAddChild, 1);
    FieldBinding::setTag(btAddToHere, 1);
    pmGrid->insertActions(actEdit, {actAddChild, actAddToHere});
    mnFile->insertActions(actEdit, {actAddChild, actAddToHere});

    // The shared export action writes the tree, not the hidden flat grid.
    disconnect(actExcel, &QAction::triggered, nullptr, nullptr);
    connect(actExcel, &QAction::triggered, this,
            [this] { Guard([this] { ExportTreeToExcel(tlBase->view()); }); });

    QTreeView* view = tlBase->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The states are refreshed before the menu opens, so its items match the node that is current
    // right now.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        UpdateActions();
        pmGrid->popup(view->viewport()->mapToGlobal(pos));
    });
    // When the tree moves, the data set follows only for an in-range row that differs from its
    // current one. FTreeSyncing makes SyncFromDataSet ignore the resulting currentRowChanged, so
    // the tree is not moved back.
    connect(tlBase, &TDataTree::currentSourceRowChanged, this, [this](int row) {
        if (!FTreeSyncing) {
            TClientDataSet* ds = dsBase->dataSet();
            if (ds && ds->Active() && row >= 0 && row < ds->RecordCount() && ds->CurrentRow() != row) {
                FTreeSyncing = true;
                ds->MoveTo(row);
                FTreeSyncing = false;
            }
        }
        UpdateActions();
    });
    connect(dsBase, &TDataSetModel::currentRowChanged, this, [this] { SyncFromDataSet(); });
    connect(tlBase, &TDataTree::rowActivated, this,
            [this](int row) { Guard([this, row] { TreeRowActivated(row); }); });
    connect(tlBase, &TDataTree::nodeDropped, this,
            [this](const QModelIndex& dragged, const QModelIndex& target) {
                // The drop handler runs inside the drag's own loop: the decision waits until it is over.
                const QPersistentModelIndex d(dragged);
                // Persistent indexes follow model changes made before the queued call runs; a row
                // that disappears in the meantime leaves them invalid, and the drop is then
                // dropped.
                const QPersistentModelIndex t(target);
                QMetaObject::invokeMethod(
                    this,
                    [this, d, t] {
                        if (d.isValid() && t.isValid())
                            Guard([this, d, t] { TreeDrop(d, t); });
                    },
                    Qt::QueuedConnection);
            });
}

// The lambdas capture this; cutting the tree's and model's signals here keeps them from running
// while the base parts are torn down.
TfmBaseTree::~TfmBaseTree() {
    disconnect(tlBase, nullptr, this, nullptr);
    disconnect(dsBase, nullptr, this, nullptr);
}

// keyfield is taken from the declaration only when the form description has not already set one.
void TfmBaseTree::DeclareTree(const TTreeListDeclaration& tree) {
    FTree = tree;
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = tree.keyField;
    tlBase->setTreeFields(tree.keyField, tree.parentField);
    TPseudoRoot root;
    root.removal = tree.rootRemoval;
    root.values = tree.rootValues;
    root.values.insert(tree.nameField, QStringLiteral("Структура"));
    tlBase->setPseudoRoot(root);
    // Deleted rows: isDeleted when it is given, otherwise the negation of isActive. With neither,
    // no row style is installed at all.
    const TTreeRowTest deleted =
        tree.isDeleted  ? tree.isDeleted
        : tree.isActive ? TTreeRowTest([active = tree.isActive](const QAbstractItemModel& rows, int r) {
              return !active(rows, r);
          })
                        : TTreeRowTest();
    if (deleted)
        tlBase->setRowStyle([deleted](const QAbstractItemModel& rows, int r) -> std::optional<TGridStyle> {
            if (!deleted(rows, r))
                return std::nullopt;
            TResource* res = TResource::Instance();
            if (!res)
                return TGridStyle{QColor(0xFA, 0xDB, 0xD8), QColor(0x7A, 0x1C, 0x14), std::nullopt};
            const TcxStyle& s = res->Styles().cxStyleDeleted;
            TGridStyle out;
            if (s.HasColor())
                out.background = s.color;
            if (s.HasTextColor())
                out.foreground = s.textColor;
            out.font = s.font;
            return out;
        });
}

// Returns ReadFormDescription's result, but the columns are set even when it fails, so the tree
// can still show names.
bool TfmBaseTree::ReadTreeDescription() {
    const bool ok = ReadFormDescription();
    if (FFormInfo.keyfield.isEmpty())
        FFormInfo.keyfield = FTree.keyField;
    QList<TGridColumn> columns = grBase->columns();
    if (columns.isEmpty()) {
        // Without a description the tree still shows its rows by name.
        TGridColumn name;
        name.fieldName = FTree.nameField;
        name.caption = QStringLiteral("Наименование");
        name.width = 300;
        columns << name;
    }
    // Check columns from the description are removed so they do not clash with the tree's own
    // check column.
    columns.erase(std::remove_if(columns.begin(), columns.end(),
                                 [](const TGridColumn& c) { return c.isCheck || c.fieldName == sCheck; }),
                  columns.end());
    tlBase->setColumns(columns);
    return ok;
}

// ---- the current node --------------------------------------------------------------------------

bool TfmBaseTree::CurrentIsRoot() const {
    return tlBase->currentIsPseudoRoot();
}

// A negative row (no current node), a declaration without isActive, or no model all count as
// active.
bool TfmBaseTree::RowActive(int sourceRow) const {
    const QAbstractItemModel* rows = tlBase->sourceModel();
    return sourceRow < 0 || !FTree.isActive || !rows || FTree.isActive(*rows, sourceRow);
}

bool TfmBaseTree::CurrentActive() const {
    return CurrentIsRoot() || RowActive(tlBase->currentSourceRow());
}

bool TfmBaseTree::ParentActive() const {
    const QModelIndex parent = tlBase->view()->currentIndex().parent();
    if (!parent.isValid())
        return true;
    return RowActive(tlBase->treeModel()->sourceRow(parent));
}

bool TfmBaseTree::LocateTreeKey(const QVariant& key) {
    tlBase->expandAll();
    return tlBase->locateKey(key);
}

// Skipped while the tree is the one moving the data set. It also does nothing while the pseudo
// root is current, so a data set move does not take the selection off the root.
void TfmBaseTree::SyncFromDataSet() {
    if (FTreeSyncing)
        return;
    const TClientDataSet* ds = dsBase->dataSet();
    if (!ds || !ds->Active() || ds->CurrentRow() < 0 || CurrentIsRoot())
        return;
    FTreeSyncing = true;
    tlBase->setCurrentSourceRow(ds->CurrentRow());
    FTreeSyncing = false;
}

// A LocateID key above 0 that is found in the tree wins. Otherwise the first top-level node
// becomes current, if there is one.
void TfmBaseTree::AfterTreeLoad() {
    tlBase->expandAll();
    const QVariant key = LocateID();
    if (!(treeKey(key).value_or(0) > 0 && tlBase->locateKey(key))) {
        const QModelIndex first = tlBase->treeModel()->index(0, 0);
        if (first.isValid())
            tlBase->view()->setCurrentIndex(first);
    }
    UpdateActions();
}

// ---- actions -----------------------------------------------------------------------------------

void TfmBaseTree::ApplyPermits() {
    TfmBaseGrid::ApplyPermits();
    // From here on, UpdateActions consults PermitAllows; before this point, every tagged action
    // counts as allowed.
    FPermitsApplied = true;
    UpdateActions();
}

void TfmBaseTree::UpdateActions() {
    // Without a tree, only the base states apply.
    if (!tlBase) {
        TfmBaseGrid::UpdateActions();
        return;
    }
    // The row states below disable per row: each update starts again from the permissions.
    for (QAction* a : {actAddChild, actAddToHere, actEdit, actDel})
        a->setEnabled(!FPermitsApplied || PermitAllows(FPermitsStr, FieldBinding::tag(a)));
    TfmBaseGrid::UpdateActions();
    // Node-state rules: with no rows or no current node, edit and delete are off, and adding a
    // child stays on only when the tree is entirely empty. On the pseudo root, only adding a child
    // stays on. Under an active parent, an inactive node loses add-child and delete but keeps edit
    // and add-here. Under an inactive parent, all four are off.
    const bool rows = tlBase->treeModel()->rowCount() > 0 && tlBase->hasCurrent();
    actAddChild->setEnabled(actAddChild->isEnabled() && CanInsert());
    actAddToHere->setEnabled(actAddToHere->isEnabled() && CanInsert() && rows);
    if (!rows) {
        actEdit->setEnabled(false);
        actDel->setEnabled(false);
        actAddChild->setEnabled(actAddChild->isEnabled() && tlBase->treeModel()->rowCount() == 0);
    } else if (CurrentIsRoot()) {
        for (QAction* a : {actAddToHere, actEdit, actDel})
            a->setEnabled(false);
    } else if (ParentActive() && !CurrentActive()) {
        for (QAction* a : {actAddChild, actDel})
            a->setEnabled(false);
    } else if (!ParentActive()) {
        for (QAction* a : {actAddChild, actAddToHere, actEdit, actDel})
            a->setEnabled(false);
    }
    // The mark actions are shown and enabled only when the tree has a check column and at least
    // one row.
    const bool marks = tlBase->hasCheckColumn() && tlBase->treeModel()->rowCount() > 0;
    for (QAction* a : {actSelectAll, actUnselectAll, N100Select}) {
        a->setVisible(marks);
        a->setEnabled(marks);
    }
}

// The current key is read before the reload, because the reload rebuilds the tree. Afterwards, a
// LocateID above 0 wins over it: for example, LocateID 0 and current key 15 locate 15. If neither
// is found, AfterTreeLoad picks the first node.
void TfmBaseTree::DataSetRefresh() {
    const QVariant current = CurrentIsRoot() ? QVariant() : tlBase->currentValue(FTree.keyField);
    TfmBaseGrid::DataSetRefresh();
    tlBase->expandAll();
    if (!tlBase->locateKey(treeKey(LocateID()).value_or(0) > 0 ? LocateID() : current))
        AfterTreeLoad();
}

// The base list's insert path becomes adding below the current node.
void TfmBaseTree::DataSetInsert() {
    AddChild();
}

void TfmBaseTree::DataSetEdit() {
    // The pseudo root and rows whose key is not above 0 are not edited. The card gets the row's
    // own parent key and level, and "Отсутствует" as the parent name at the top or directly under
    // the pseudo root.
    if (!HasRows() || CurrentIsRoot() || treeKey(tlBase->currentValue(FTree.keyField)).value_or(0) <= 0)
        return;
    const QModelIndex parent = tlBase->view()->currentIndex().parent();
    const TTreeModel* m = tlBase->treeModel();
    const bool top = !parent.isValid() || m->isPseudoRoot(parent);
    const QString parentName =
        top ? QStringLiteral("Отсутствует") : m->value(parent, FTree.nameField).toString();
    OpenTreeCard(1, tlBase->currentValue(FTree.parentField), tlBase->currentLevel(), parentName);
}

void TfmBaseTree::AddChild() {
    // With no current node, for example in an empty tree, the card opens at the top with level
    // item 0.
    if (!tlBase->hasCurrent()) {
        OpenTreeCard(0, QVariant(), 0, QStringLiteral("Отсутствует"));
        return;
    }
    const QString name =
        CurrentIsRoot() ? QStringLiteral("Отсутствует") : tlBase->currentValue(FTree.nameField).toString();
    OpenTreeCard(0, tlBase->currentValue(FTree.keyField), tlBase->currentLevel(), name);
}

void TfmBaseTree::AddToHere() {
    if (!tlBase->hasCurrent() || CurrentIsRoot())
        return;
    const QModelIndex parent = tlBase->view()->currentIndex().parent();
    const TTreeModel* m = tlBase->treeModel();
    const bool top = !parent.isValid() || m->isPseudoRoot(parent);
    // A sibling: the current row's parent becomes the parent, and the level item is one less than
    // the current level, never below 0.
    OpenTreeCard(0, tlBase->currentValue(FTree.parentField), std::max(0, tlBase->currentLevel() - 1),
                 top ? QStringLiteral("Отсутствует") : m->value(parent, FTree.nameField).toString());
}

bool TfmBaseTree::OpenTreeCard(int workMode, const QVariant& parentKey, int levelItem,
                               const QString& parentName) {
    // A parent key that treeKey cannot read is stored as -1. These members are filled before
    // OpenCard because ExecCard, reached from inside it, passes them to the card.
    FCardParent = treeKey(parentKey) ? QVariant(*treeKey(parentKey)) : QVariant(-1);
    FCardLevel = levelItem;
    FCardParentName = parentName;
    const bool ok = OpenCard(FTree.cardClass, FTree.cardForm, workMode);
    // Runs whatever OpenCard returns, so the tree is reopened and a node selected even after a
    // cancelled card.
    AfterTreeLoad();
    return ok;
}

int TfmBaseTree::ExecCard(TfmBaseGridCard* card) {
    // The card must have its parent properties and caption before the base shows it.
    PrepareTreeCard(card);
    return TfmBaseGrid::ExecCard(card);
}

void TfmBaseTree::PrepareTreeCard(TfmBaseGridCard* card) const {
    card->setProperty("pParentId", FCardParent);
    card->setProperty("pLevel", FCardLevel);
    card->setProperty("pParentName", FCardParentName);
    card->setWindowTitle(card->WorkMode() == 0 ? QStringLiteral("Добавление")
                                               : QStringLiteral("Редактирование"));
}

void TfmBaseTree::TreeRowActivated(int sourceRow) {
    // Inside a lookup dialog, activation chooses the row. Otherwise it edits, but only through an
    // enabled actEdit, so the permission and node-state rules still hold.
    if (sourceRow < 0)
        return;
    if (FIsModal) {
        ModalSelect();
        return;
    }
    if (actEdit->isEnabled())
        actEdit->trigger();
}

void TfmBaseTree::showEvent(QShowEvent* event) {
    // FShownOnce is read before the base call. The check column and drag permission are set up
    // only on the first show, and dragging stays off in modal lookups.
    const bool first = !FShownOnce;
    TfmBaseGrid::showEvent(event);
    if (first) {
        if (FMultiSelect)
            tlBase->addCheckColumn();
        tlBase->setDragAllowed(TreeDragAllowed(FPermitsStr) && !FIsModal);
    }
}

// ---- moving ------------------------------------------------------------------------------------

void TfmBaseTree::TreeMessage(const QString& text, const QString& caption) const {
    // With asErrors set, every refusal uses warningCaption and the given caption is ignored.
    if (FTree.texts.asErrors)
        ShowError(text, FTree.texts.warningCaption);
    else
        ShowInfo(text, caption);
}

void TfmBaseTree::TreeDrop(const QModelIndex& dragged, const QModelIndex& target) {
    const TTreeModel* m = tlBase->treeModel();
    const auto active = [this, m](const QModelIndex& i) { return RowActive(m->sourceRow(i)); };
    const TTreeMoveTexts& t = FTree.texts;
    // The drop is decided by decideMove, with the row-active test and, when checkDraggedActive is
    // set, a check of the dragged row too.
    switch (tlBase->decideMove(dragged, target, active, FTree.checkDraggedActive)) {
    case TTreeMoveOutcome::NoRow:
        return;
    case TTreeMoveOutcome::Self:
        TreeMessage(t.self, t.selfCaption);
        return;
    case TTreeMoveOutcome::Descendant:
        TreeMessage(t.descendant, t.warningCaption);
        return;
    case TTreeMoveOutcome::InactiveSource:
        TreeMessage(t.inactiveSource, t.warningCaption);
        DataSetRefresh();
        return;
    case TTreeMoveOutcome::InactiveTarget:
        TreeMessage(t.inactiveTarget, t.warningCaption);
        DataSetRefresh();
        return;
    // Only here does the move go ahead: the user is asked with the dragged row's name, and the
    // target's key becomes its new parent.
    case TTreeMoveOutcome::Move:
        break;
    }
    const QVariant key = m->value(dragged, FTree.keyField);
    const QString name = m->value(dragged, FTree.nameField).toString();
    if (!ShowQuestion(t.question.arg(name), t.questionCaption))
        return;
    SaveParent(key, m->value(target, FTree.keyField));
}

bool TfmBaseTree::SaveParent(const QVariant& key, const QVariant& parentKey) {
    // A parent key that treeKey cannot read is sent as an empty value, which stands for Null, the
    // top level.
    const auto parent = treeKey(parentKey);
    return SaveRowFields(FTree.saveFunc, key, {FTree.parentField},
                         {parent ? QString::number(*parent) : QString()});
}

bool TfmBaseTree::SaveRowFields(const QString& func, const QVariant& key, const QStringList& fields,
                                const QStringList& values) {
    // A key that treeKey cannot read saves nothing.
    const auto k = treeKey(key);
    if (!k)
        return false;
    // Fields and values are joined with '~'. For example, key 15, fields {parent_id} and values
    // {"7"} are sent as {"15", token, "parent_id", "7"}.
    const auto answer =
        ExecSave(func, {QString::number(*k), Token(), fields.join(u'~'), values.join(u'~')}, false);
    if (!answer)
        return false;
    // A result that CheckResultRows flags is shown as "Запись не изменена!" and counts as a
    // failure.
    if (CheckResultRows(answer.get(), true)) {
        ShowError(QStringLiteral("Запись не изменена!"), QStringLiteral("Ошибка изменения"));
        return false;
    }
    // LocateID is set first so that DataSetRefresh finds the saved row. LocateTreeKey then opens
    // the branches down to it.
    SetLocateID(static_cast<int>(*k));
    DataSetRefresh();
    LocateTreeKey(*k);
    return true;
}

// ---- lookup ------------------------------------------------------------------------------------

QString TfmBaseTree::ChoiceRefusal(int) const {
    return {};
}

void TfmBaseTree::SetReturnValues(TDataGrid* view, QTreeView* tree) {
    Q_UNUSED(view)
    Q_UNUSED(tree)
    TClientDataSet* ds = dbBase ? dbBase->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    FRetValue->Clear();
    const auto putRow = [this, ds](int entry, int row) {
        const IMultiArrayPtr item = FRetValue->Item(entry);
        for (const TGridField& f : FGridFields) {
            const int col = ds->FieldDefs().IndexOf(f.name);
            if (col >= 0)
                item->Item(f.name)->SetAsVariant(ds->CellIsNull(row, col) ? QVariant()
                                                                          : ds->CellValue(row, col));
        }
    };
    // Checked rows fill entries 0, 1, 2 and so on. Only when none is checked is the current row
    // returned alone, as entry 0.
    if (tlBase->hasCheckColumn()) {
        int entry = 0;
        for (const int row : tlBase->checkedSourceRows())
            putRow(entry++, row);
        if (entry > 0)
            return;
    }
    const int row = tlBase->currentSourceRow();
    if (row >= 0 && row < ds->RecordCount())
        putRow(0, row);
}

void TfmBaseTree::ModalSelect() {
    // Nothing is chosen on an empty list, without a current node, or on the pseudo root.
    if (!HasRows() || !tlBase->hasCurrent() || CurrentIsRoot()) {
        ShowInfo(sNoChoice, QStringLiteral("Информация"));
        return;
    }
    // A descendant's ChoiceRefusal can block the row. It is shown as an error or as information,
    // and nothing is returned.
    const QString refusal = ChoiceRefusal(tlBase->currentSourceRow());
    if (!refusal.isEmpty()) {
        if (ChoiceRefusalIsError())
            ShowError(refusal, ChoiceRefusalCaption());
        else
            ShowInfo(refusal, ChoiceRefusalCaption());
        return;
    }
    SetReturnValues();
    TfmBaseGrid::ModalSelect();
}
