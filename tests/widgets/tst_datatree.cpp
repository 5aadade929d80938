// The tree list: rows hung by key and parent under the pseudo root, the subtree walk, what a
// drop comes to, who may drag, the check column and the export of the tree.

#include "uDataTree.h"
#include "uGridExport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// One source row as the tests describe it. An invalid parent marks a top-level row. makeRows
// writes the four fields into the columns department_id, parent_id, short_name and is_work.
struct Row {
    QVariant key;
    QVariant parent;
    QString name;
    bool active = true;
};

// 1 ─ 2 ─ 4 ─ 6
//   └ 3 └ 5
// 7 (inactive) ─ 8
const QList<Row> sample = {
    {1, {}, "Лесхоз"},   {2, 1, "Лесничество А"}, {3, 1, "Лесничество Б"},    {4, 2, "Участок 1"},
    {5, 2, "Участок 2"}, {6, 4, "Бригада"},       {7, {}, "Закрытый", false}, {8, 7, "Цех"},
};

// Builds a five-column source model with one row per Row, each value stored under EditRole, and
// every fifth "check" cell false. The caller owns the model. Each test declares it before the tree
// so the tree is destroyed first and never outlives the rows it reads.
std::unique_ptr<QStandardItemModel> makeRows(const QList<Row>& rows) {
    auto m = std::make_unique<QStandardItemModel>(0, 5);
    m->setHorizontalHeaderLabels({"department_id", "parent_id", "short_name", "is_work", "check"});
    for (const Row& r : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : {r.key, r.parent, QVariant(r.name), QVariant(r.active), QVariant(false)}) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            items.append(item);
        }
        m->appendRow(items);
    }
    return m;
}

// Reduces rows to key/parent pairs, so the pure functions SubtreeKeys and DecideTreeMove can be
// tested without any model or widget.
QList<TTreeLink> linksOf(const QList<Row>& rows) {
    QList<TTreeLink> out;
    for (const Row& r : rows)
        out.append({r.key, r.parent});
    return out;
}

// The visible name column (200 wide) comes first and the hidden key column second.
// checkColumnWritesTheRows swaps the two, and the export test expects only the name to survive.
QList<TGridColumn> columns() {
    TGridColumn name;
    name.fieldName = "short_name";
    name.caption = "Наименование";
    name.width = 200;
    TGridColumn key;
    key.fieldName = "department_id";
    key.caption = "Код";
    key.visible = false;
    return {name, key};
}

// The pseudo root carries only a short_name and an is_work value. It has no department_id, so its
// key reads as invalid and its source row as -1.
TPseudoRoot root(TPseudoRootRemoval removal) {
    return {removal, {{"short_name", QStringLiteral("Структура")}, {"is_work", true}}};
}

// Names of the tree, depth first, each with its depth: "0:Структура", "1:Лесхоз", ...
QStringList outline(const QAbstractItemModel& m, const QModelIndex& parent = {}, int depth = 0) {
    // Each row is listed before its children, so a parent always precedes its whole branch in the
    // result.
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        // Column 0 is read, so after a check column is added this would read the check cell rather
        // than the name; outline is used only before that.
        out << QString::number(depth) + u':' + i.data().toString();
        out << outline(m, i, depth + 1);
    }
    return out;
}

// Converting to qint64 lets integer and text keys compare alike: a key stored as "7" becomes 7.
QList<qint64> keys(const QList<QVariant>& list) {
    QList<qint64> out;
    for (const QVariant& v : list)
        out << v.toLongLong();
    return out;
}

} // namespace

// The three declarations let QTest::addColumn and QFETCH carry Row lists and both enums as data
// columns.
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(TTreeMoveOutcome)
Q_DECLARE_METATYPE(TPseudoRootRemoval)

class TestDataTree : public QObject {
    Q_OBJECT
private slots:
    void subtreeIsBreadthFirst_data();
    void subtreeIsBreadthFirst();
    void dropOutcomes_data();
    void dropOutcomes();
    void dragNeedsCreateOrEditRight_data();
    void dragNeedsCreateOrEditRight();
    void rowsHangUnderThePseudoRoot();
    void pseudoRootRemoval_data();
    void pseudoRootRemoval();
    void parentChangeRebuildsTheTree();
    void dropIsReportedOnlyWhenDragIsAllowed();
    void checkColumnWritesTheRows();
    void exportHasEveryNodeWithItsLevel();
};

// The walk goes level by level. From key 1 it yields the children 2 and 3, then the grandchildren
// 4 and 5, then 6; a depth-first walk would give 1, 2, 4, 6, 5, 3.
void TestDataTree::subtreeIsBreadthFirst_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QVariant>("rootKey");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("whole branch, level by level") << sample << QVariant(1) << QList<qint64>{1, 2, 3, 4, 5, 6};
    QTest::newRow("inner node") << sample << QVariant(2) << QList<qint64>{2, 4, 5, 6};
    QTest::newRow("leaf") << sample << QVariant(6) << QList<qint64>{6};
    QTest::newRow("keys as texts") << sample << QVariant("7") << QList<qint64>{7, 8};
    QTest::newRow("Null: no subtree") << sample << QVariant() << QList<qint64>{};
    // Here 1 hangs under 3, 3 under 2 and 2 under 1. Starting at 1, the walk visits 1, 2 and 3,
    // then stops instead of coming back to 1.
    const QList<Row> cycle = {{1, 3, "a"}, {2, 1, "b"}, {3, 2, "c"}};
    QTest::newRow("a cycle ends") << cycle << QVariant(1) << QList<qint64>{1, 2, 3};
}

void TestDataTree::subtreeIsBreadthFirst() {
    QFETCH(QList<Row>, rows);
    QFETCH(QVariant, rootKey);
    QFETCH(QList<qint64>, expected);
    QCOMPARE(keys(SubtreeKeys(linksOf(rows), rootKey)), expected);
}

void TestDataTree::dropOutcomes_data() {
    QTest::addColumn<QVariant>("dragged");
    QTest::addColumn<bool>("draggedActive");
    QTest::addColumn<QVariant>("target");
    QTest::addColumn<bool>("targetActive");
    QTest::addColumn<bool>("checkDragged");
    QTest::addColumn<TTreeMoveOutcome>("expected");
    using O = TTreeMoveOutcome;
    // The case order fixes the precedence: self, then descendant, then inactive source (only when
    // checkDragged is true), then inactive target. A null target is the pseudo root and gives Move
    // even though its active flag is false. A null dragged key gives NoRow.
    QTest::newRow("onto itself") << QVariant(2) << true << QVariant(2) << true << true << O::Self;
    QTest::newRow("onto a child") << QVariant(2) << true << QVariant(4) << true << true << O::Descendant;
    QTest::newRow("onto a grandchild") << QVariant(1) << true << QVariant(6) << true << true << O::Descendant;
    // Key 7 is inactive, yet a drop onto its own child 8 reports Descendant. The subtree test
    // therefore runs before the activity test.
    QTest::newRow("inactive row into its own subtree: subtree first")
        << QVariant(7) << false << QVariant(8) << true << true << O::Descendant;
    QTest::newRow("inactive row") << QVariant(7) << false << QVariant(1) << true << true << O::InactiveSource;
    QTest::newRow("inactive row where not checked")
        << QVariant(7) << false << QVariant(1) << true << false << O::Move;
    QTest::newRow("into an inactive row")
        << QVariant(4) << true << QVariant(7) << false << true << O::InactiveTarget;
    QTest::newRow("onto the pseudo root") << QVariant(4) << true << QVariant() << false << true << O::Move;
    QTest::newRow("to another branch") << QVariant(4) << true << QVariant(3) << true << true << O::Move;
    QTest::newRow("up to its grandparent") << QVariant(6) << true << QVariant(1) << true << true << O::Move;
    QTest::newRow("the pseudo root dragged") << QVariant() << true << QVariant(3) << true << true << O::NoRow;
}

void TestDataTree::dropOutcomes() {
    QFETCH(QVariant, dragged);
    QFETCH(bool, draggedActive);
    QFETCH(QVariant, target);
    QFETCH(bool, targetActive);
    QFETCH(bool, checkDragged);
    QFETCH(TTreeMoveOutcome, expected);
    QCOMPARE(DecideTreeMove(linksOf(sample), {dragged, draggedActive, target, targetActive, checkDragged}),
             expected);

    // The same decision through the widget, which reads keys and activity from the tree itself.
    if (!dragged.isValid() || !checkDragged)
        return;
    // Only cases the widget can reproduce reach this point. The widget call below always passes
    // true for the check, and a null dragged key has no row to mark. The copy rewrites activity so
    // the model holds the same flags DecideTreeMove was given.
    QList<Row> rows = sample;
    for (Row& r : rows) {
        if (treeKey(r.key) == treeKey(dragged))
            r.active = draggedActive;
        // The target is skipped when it equals the dragged key, so its flag cannot overwrite the
        // dragged row's own flag.
        if (treeKey(r.key) == treeKey(target) && treeKey(target) != treeKey(dragged))
            r.active = targetActive;
    }
    const auto model = makeRows(rows);
    TDataTree tree;
    tree.setTreeFields("department_id", "parent_id");
    tree.setPseudoRoot(root(TPseudoRootRemoval::WhenChildless));
    tree.setModel(model.get());
    tree.setColumns(columns());
    const TTreeModel* m = tree.treeModel();
    // The widget path judges activity by the is_work value the tree model reports for each index,
    // not by flags passed in.
    const auto active = [m](const QModelIndex& i) { return m->value(i, "is_work").toBool(); };
    QCOMPARE(tree.decideMove(m->indexOfKey(dragged), m->indexOfKey(target), active, true), expected);
}

// The permit list is comma separated. Going by the row names, a list holding "1" (create) or "2"
// (edit) allows dragging. An empty list does not, and neither does "4,5,6".
void TestDataTree::dragNeedsCreateOrEditRight_data() {
    QTest::addColumn<QString>("permits");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("create") << "1" << true;
    QTest::newRow("edit") << "2" << true;
    QTest::newRow("delete and export only") << "4,5,6" << false;
    QTest::newRow("all") << "1,2,4,5,6" << true;
}

void TestDataTree::dragNeedsCreateOrEditRight() {
    QFETCH(QString, permits);
    QFETCH(bool, allowed);
    QCOMPARE(TreeDragAllowed(permits), allowed);
}

// Inactive rows stay in the tree: Закрытый and its child Цех appear under the pseudo root. Orphans
// and broken cycles stand beside the pseudo root at depth 0, not under it.
void TestDataTree::rowsHangUnderThePseudoRoot() {
    // An orphan (parent not among the rows) stands at the top; a cycle is broken at its first row,
    // which goes to the top.
    QList<Row> rows = sample;
    // Key 20 names the parent 99, which is absent, so 20 goes to the top. Keys 30 and 31 point at
    // each other; 30 comes first in the rows, so it goes to the top and 31 hangs under it.
    rows << Row{20, 99, "Чужой"} << Row{30, 31, "Круг А"} << Row{31, 30, "Круг Б"};
    const auto model = makeRows(rows);
    TTreeModel m;
    // The tester is attached before any field is set, so every reset and insert made while the
    // tree is built gets checked.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setTreeFields("department_id", "parent_id");
    m.setPseudoRoot(root(TPseudoRootRemoval::WhenChildless));
    m.setSourceModel(model.get());
    m.setColumns(columns());
    // Siblings keep the order of the source rows: Лесничество А (row 1) comes before Лесничество Б
    // (row 2).
    QCOMPARE(outline(m), (QStringList{"0:Структура", "1:Лесхоз", "2:Лесничество А", "3:Участок 1",
                                      "4:Бригада", "3:Участок 2", "2:Лесничество Б", "1:Закрытый", "2:Цех",
                                      "0:Чужой", "0:Круг А", "1:Круг Б"}));
    const QModelIndex rootIndex = m.pseudoRootIndex();
    QVERIFY(m.isPseudoRoot(rootIndex));
    QCOMPARE(m.value(rootIndex, "is_work"), QVariant(true));
    QVERIFY(!m.value(rootIndex, "department_id").isValid());
    QCOMPARE(m.sourceRow(rootIndex), -1);
    // Levels count from the pseudo root at 0, matching the outline depths. Key 6 is reached as
    // root, 1, 2, 4, 6, which gives 4.
    QCOMPARE(m.level(m.indexOfKey(6)), 4);
    QCOMPARE(m.level(m.indexOfKey(1)), 1);
    // The pseudo root lives only in the tree: the rows are as they were.
    QCOMPARE(model->rowCount(), rows.size());
}

// WhenChildless drops the root whenever nothing hangs under it, empty list included.
// WhenChildlessAndNotEmpty keeps it for an empty list but drops it when rows exist yet all stand
// outside it. Off never shows it.
void TestDataTree::pseudoRootRemoval_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<TPseudoRootRemoval>("removal");
    QTest::addColumn<bool>("rootShown");
    const QList<Row> orphans = {{20, 99, "Чужой"}};
    using R = TPseudoRootRemoval;
    QTest::newRow("departments, rows under it") << sample << R::WhenChildless << true;
    QTest::newRow("departments, only a limited branch") << orphans << R::WhenChildless << false;
    QTest::newRow("departments, empty list") << QList<Row>{} << R::WhenChildless << false;
    QTest::newRow("posts, only a limited branch") << orphans << R::WhenChildlessAndNotEmpty << false;
    QTest::newRow("posts, empty list") << QList<Row>{} << R::WhenChildlessAndNotEmpty << true;
    QTest::newRow("no pseudo root") << sample << R::Off << false;
}

void TestDataTree::pseudoRootRemoval() {
    QFETCH(QList<Row>, rows);
    QFETCH(TPseudoRootRemoval, removal);
    QFETCH(bool, rootShown);
    const auto model = makeRows(rows);
    TTreeModel m;
    m.setTreeFields("department_id", "parent_id");
    m.setPseudoRoot(root(removal));
    m.setSourceModel(model.get());
    m.setColumns(columns());
    QCOMPARE(m.hasPseudoRoot(), rootShown);
    // When shown, the pseudo root is the first top-level row.
    QCOMPARE(m.rowCount() > 0 && m.isPseudoRoot(m.index(0, 0)), rootShown);
}

// Editing parent_id in the source rebuilds the tree at once, with no call from the test.
void TestDataTree::parentChangeRebuildsTheTree() {
    const auto model = makeRows(sample);
    TDataTree tree;
    tree.setTreeFields("department_id", "parent_id");
    tree.setPseudoRoot(root(TPseudoRootRemoval::WhenChildless));
    tree.setModel(model.get());
    tree.setColumns(columns());
    // Row 3 (Участок 1, key 4) moves under Лесничество Б (key 3).
    model->setData(model->index(3, 1), 3, Qt::EditRole);
    const TTreeModel* m = tree.treeModel();
    QCOMPARE(m->value(m->indexOfKey(4).parent(), "short_name").toString(), QStringLiteral("Лесничество Б"));
    // Key 6 stays at level 4 after the move: root 0, key 1 at 1, key 3 at 2, key 4 at 3, key 6 at
    // 4.
    QCOMPARE(m->level(m->indexOfKey(6)), 4);
    QVERIFY(tree.locateKey(6));
    // Key 6 is the sixth sample row, so its source row is 5.
    QCOMPARE(tree.currentSourceRow(), 5);
    QCOMPARE(tree.currentLevel(), 4);
    // A null key locates the pseudo root, whose source row is -1.
    QVERIFY(tree.locateKey(QVariant()));
    QVERIFY(tree.currentIsPseudoRoot());
    QCOMPARE(tree.currentSourceRow(), -1);
}

// dropNode only reports the drop through nodeDropped, and only once dragging is allowed. Until
// then the same call emits nothing.
void TestDataTree::dropIsReportedOnlyWhenDragIsAllowed() {
    const auto model = makeRows(sample);
    TDataTree tree;
    tree.setTreeFields("department_id", "parent_id");
    tree.setPseudoRoot(root(TPseudoRootRemoval::WhenChildless));
    tree.setModel(model.get());
    tree.setColumns(columns());
    QSignalSpy dropped(&tree, &TDataTree::nodeDropped);
    const TTreeModel* m = tree.treeModel();
    tree.dropNode(m->indexOfKey(4), m->indexOfKey(3));
    QCOMPARE(dropped.count(), 0);
    tree.setDragAllowed(true);
    QVERIFY(tree.view()->dragEnabled());
    tree.dropNode(m->indexOfKey(4), m->indexOfKey(3));
    QCOMPARE(dropped.count(), 1);
    // Nothing moves by itself: the form decides and saves.
    QCOMPARE(model->index(3, 1).data(Qt::EditRole), QVariant(2));
}

// Calling addCheckColumn a second time adds nothing. The tree then has three columns: the check
// column first, then the name and the key.
void TestDataTree::checkColumnWritesTheRows() {
    const auto model = makeRows(sample);
    TDataTree tree;
    tree.setTreeFields("department_id", "parent_id");
    tree.setPseudoRoot(root(TPseudoRootRemoval::WhenChildless));
    tree.setModel(model.get());
    tree.setColumns(columns());
    tree.addCheckColumn();
    tree.addCheckColumn();
    const TTreeModel* m = tree.treeModel();
    QCOMPARE(m->columnCount(), 3);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Выбор"));
    QCOMPARE(tree.view()->columnWidth(0), 20);
    QVERIFY(!tree.view()->isColumnHidden(0));
    QVERIFY(m->flags(m->indexOfKey(5).siblingAtColumn(0)) & Qt::ItemIsUserCheckable);
    // Checking key 5 writes true into the check cell of source row 4.
    QVERIFY(tree.treeModel()->setData(m->indexOfKey(5).siblingAtColumn(0), Qt::Checked, Qt::CheckStateRole));
    // Checking the pseudo root is accepted, but it has no source row, so the checked list still
    // holds only row 4.
    QVERIFY(tree.treeModel()->setData(m->pseudoRootIndex(), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model->index(4, 4).data(Qt::EditRole).toBool(), true);
    QCOMPARE(tree.checkedSourceRows(), QList<int>{4});
    // After the check column is added, the view allows extended selection.
    QCOMPARE(tree.view()->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The branches stay in the name column, not in the check box.
    QCOMPARE(tree.view()->treePosition(), 1);
    // A description that starts with its hidden key still shows the branches in the name.
    QList<TGridColumn> keyFirst = columns();
    // The hidden key column is put first, and the branches must still not move into the check
    // column.
    std::swap(keyFirst[0], keyFirst[1]);
    tree.setColumns(keyFirst);
    QCOMPARE(tree.view()->treePosition(), 1);
}

// The export follows the view. Hidden columns are left out, and rows are listed depth first, the
// pseudo root included.
void TestDataTree::exportHasEveryNodeWithItsLevel() {
    const auto model = makeRows(sample);
    TDataTree tree;
    tree.setTreeFields("department_id", "parent_id");
    tree.setPseudoRoot(root(TPseudoRootRemoval::WhenChildless));
    tree.setModel(model.get());
    tree.setColumns(columns());
    const TExportTable t = exportTableFromTree(*tree.view());
    QCOMPARE(t.columns.size(), 1); // the hidden key column stays out
    QCOMPARE(t.columns[0].caption, QStringLiteral("Наименование"));
    // The six departments plus 7 and 8 make eight rows, and the pseudo root adds one, giving nine.
    QCOMPARE(t.rows.size(), sample.size() + 1);
    // Depth-first order puts Структура at index 0, Лесхоз at 1, Лесничество А at 2, Участок 1 at 3
    // and Бригада at 4, with level 4 as in the outline.
    QCOMPARE(t.rows[4].cells[0].toString(), QStringLiteral("Бригада"));
    QCOMPARE(t.rows[4].level, 4);
}

// Creates the application object and runs every private slot, with each _data slot feeding its
// test.
QTEST_MAIN(TestDataTree)
#include "tst_datatree.moc"
