// The data grid as a widget: columns from descriptions, footers, the check column by mouse and
// keyboard, grouping that keeps opened groups, the filter row, customisation and view state.
// Set SILVA_GRID_SNAPSHOT to a file name to keep a picture of a grouped grid.

#include "uDataGrid.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

namespace {

// Source column positions of the model built by makeModel; the tests also index the view's model
// with them, because the grid's proxy keeps source column positions and reorders only through the
// header.
enum Col { Id, Species, District, Volume, Date, Check };

// Row i gets id 1000 + i, species i % 4, district i % 3, volume 1.25 * (i % 7 + 1), the base day
// plus i days, and an unchecked flag; for example, row 5 gets Ель, Осиповичский and 7.5.
std::unique_ptr<QStandardItemModel> makeModel(int rows) {
    auto model = std::make_unique<QStandardItemModel>(0, 6);
    model->setHorizontalHeaderLabels({"doc_id", "species", "district", "volume", "date_doc", "check"});
    const QStringList species = {"Сосна", "Ель", "Береза", "Дуб"};
    const QStringList districts = {"Бобруйский", "Глусский", "Осиповичский"};
    for (int i = 0; i < rows; ++i) {
        QList<QStandardItem*> row;
        for (const QVariant& v :
             {QVariant(1000 + i), QVariant(species[i % 4]), QVariant(districts[i % 3]),
              QVariant(1.25 * (i % 7 + 1)), QVariant(QDate(2026, 1, 1).addDays(i)), QVariant(false)}) {
            auto* item = new QStandardItem;
            // Values go in as typed QVariants (int, string, double, date, bool), so sums, maxima
            // and date formatting work on real types; QStandardItem serves the same value for the
            // display role.
            item->setData(v, Qt::EditRole);
            row.append(item);
        }
        model->appendRow(row);
    }
    return model;
}

// The descriptions come in a different order from the model: the check column is first here and
// last in the model, so visible order follows the descriptions. The last one names a field the
// model lacks, and the grid has to skip it.
QList<TGridColumn> makeColumns() {
    QList<TGridColumn> cols;
    TGridColumn check;
    check.fieldName = "check";
    check.isCheck = true;
    check.width = 24;
    cols.append(check);
    TGridColumn id;
    id.fieldName = "doc_id";
    id.caption = "Номер";
    cols.append(id);
    TGridColumn sp;
    sp.fieldName = "species";
    sp.caption = "Порода";
    cols.append(sp);
    TGridColumn d;
    d.fieldName = "district";
    d.caption = "Лесничество";
    cols.append(d);
    TGridColumn v;
    v.fieldName = "volume";
    v.caption = "Объем, м³";
    v.displayFormat = "0.000";
    v.footerKind = TSummaryKind::skSum;
    v.footerFormat = ",0.000";
    v.groupFooterKind = TSummaryKind::skSum;
    v.groupFooterFormat = "Σ 0.000";
    cols.append(v);
    TGridColumn dt;
    dt.fieldName = "date_doc";
    dt.caption = "Дата";
    dt.footerKind = TSummaryKind::skMax;
    cols.append(dt);
    TGridColumn ghost;
    ghost.fieldName = "not_in_model";
    ghost.caption = "Нет такого поля";
    cols.append(ghost);
    return cols;
}

// The model is declared before the grid, so the grid is destroyed first and never outlives the
// model it shows.
struct Fixture {
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<TDataGrid> grid;
    explicit Fixture(int rows = 12)
        : model(makeModel(rows))
        , grid(std::make_unique<TDataGrid>()) {
        grid->resize(900, 420);
        grid->setModel(model.get());
        grid->setColumns(makeColumns());
        // Turns on the automatic record count in the footer of the first visible column that is
        // not a check column.
        grid->setCountFooter(true);
    }
};

QModelIndex firstDataRow(QTreeView* view, const QModelIndex& parent = {}) {
    for (int r = 0; r < view->model()->rowCount(parent); ++r) {
        const QModelIndex idx = view->model()->index(r, 0, parent);
        if (TRowKind(idx.data(GridRoles::RowKindRole).toInt()) == TRowKind::Data)
            return idx;
        if (view->isExpanded(idx))
            if (const QModelIndex inner = firstDataRow(view, idx); inner.isValid())
                return inner;
    }
    return {};
}

} // namespace

// QTest runs each private slot as one test case, in declaration order.
class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsFollowDescriptions();
    void footersAndCountFooter();
    void describedCountIsTheOnlyCount();
    void checkColumnByMouseAndKeyboard();
    void checkAllKeepsCurrentRow();
    void groupingKeepsOpenedGroups();
    void filterRowFiltersAfterTyping();
    void customizationShowsHidesAndMoves();
    void stateRoundTrip();
    void reloadKeepsUserLayout();
    void rowStyleAndActivation();
    void emptyGridShowsNoData();
    void accessibleCellsAndHeaders();
    void editsReachTheirRowInASortedList();
    void snapshot();
};

void TestGrid::columnsFollowDescriptions() {
    Fixture f;
    // The tester checks the proxy's model contract on every change while it lives, which is this
    // whole test.
    QAbstractItemModelTester tester(f.grid->view()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The ghost column is absent, and the order is the description order, with the check column
    // first.
    QCOMPARE(f.grid->visibleSourceColumns(), QList<int>({Check, Id, Species, District, Volume, Date}));
    QCOMPARE(f.grid->view()->model()->headerData(Volume, Qt::Horizontal).toString(), QString("Объем, м³"));
    QCOMPARE(f.grid->sourceColumnOf("not_in_model"), -1);
    QList<TGridColumn> cols = makeColumns();
    // Index 1 is doc_id and index 4 is volume; setting the descriptions again replaces visibility
    // and width on the live grid.
    cols[1].visible = false;
    cols[4].width = 140;
    f.grid->setColumns(cols);
    QVERIFY(!f.grid->isColumnVisible("doc_id"));
    // The header section is addressed by the source column, since the proxy keeps source
    // positions.
    QCOMPARE(f.grid->view()->header()->sectionSize(Volume), 140);
}

void TestGrid::footersAndCountFooter() {
    Fixture f(10);
    GroupingProxyModel* proxy = f.grid->proxy();
    // The first visible column that is no check column counts the records.
    QCOMPARE(proxy->footerText(Id), QString("Записей: 10"));
    // For 10 rows, i % 7 + 1 runs 1..7 and then 1, 2, 3, which totals 34; times 1.25 that gives
    // 42.5.
    double sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += 1.25 * (i % 7 + 1);
    QCOMPARE(proxy->footerValue(Volume).toDouble(), sum);
    // The maximum footer of the date column is the last row's day, shown in day.month.year form.
    QCOMPARE(proxy->footerText(Date), QString("10.01.2026"));
    // With doc_id hidden, the count moves to species, the next shown column that is not a check
    // column.
    f.grid->setColumnVisible("doc_id", false);
    QCOMPARE(proxy->footerText(Species), QString("Записей: 10"));
    // Footers follow the model's own row removal without any call on the grid: 10 - 4 = 6.
    f.model->removeRows(0, 4);
    QCOMPARE(proxy->footerText(Species), QString("Записей: 6"));
}

void TestGrid::describedCountIsTheOnlyCount() {
    Fixture f(4);
    QList<TGridColumn> cols = makeColumns();
    // Index 2 is species; '#' in the footer format is replaced by the counted value.
    cols[2].footerKind = TSummaryKind::skCount; // the description counts under "Порода"
    cols[2].footerFormat = "Записей: #";
    f.grid->setColumns(cols);
    GroupingProxyModel* proxy = f.grid->proxy();
    QCOMPARE(proxy->footerText(Species), QString("Записей: 4"));
    // Once a description asks for a count, the automatic count in the first column is not added.
    QCOMPARE(proxy->footerText(Id), QString());
    // Hidden, the described count no longer shows: the first shown column counts again.
    f.grid->setColumnVisible("species", false);
    QCOMPARE(proxy->footerText(Id), QString("Записей: 4"));
}

void TestGrid::checkColumnByMouseAndKeyboard() {
    Fixture f;
    // The view must be shown and exposed before visualRect returns real geometry for clicks.
    f.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.grid.get()));
    QTreeView* view = f.grid->view();
    // Nothing is sorted or grouped, so proxy row 2 is source row 2.
    const QModelIndex row2 = view->model()->index(2, Check);
    const QRect cell = view->visualRect(row2);
    QVERIFY(cell.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.grid->checkedSourceRows(), QList<int>({2}));
    view->setCurrentIndex(view->model()->index(5, Species));
    // Space toggles the check of the current row even when the current cell is in another column.
    QTest::keyClick(view, Qt::Key_Space);
    // Checked rows come back as source rows in ascending order.
    QCOMPARE(f.grid->checkedSourceRows(), QList<int>({2, 5}));
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(f.grid->checkedSourceRows(), QList<int>({2}));
    // A click elsewhere in the row does not toggle.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(3, Species)).center());
    QCOMPARE(f.grid->checkedSourceRows(), QList<int>({2}));
}

void TestGrid::checkAllKeepsCurrentRow() {
    Fixture f(30);
    // Grouping leaves every group collapsed, so checkAll must reach rows that are not visible too.
    f.grid->groupBy({"species"});
    f.grid->setCurrentSourceRow(17);
    f.grid->checkAll(true);
    QCOMPARE(f.grid->checkedSourceRows().size(), 30);
    // Checking all must not move the current record, for example to a group row.
    QCOMPARE(f.grid->currentSourceRow(), 17);
    f.grid->checkAll(false);
    QVERIFY(f.grid->checkedSourceRows().isEmpty());
}

void TestGrid::groupingKeepsOpenedGroups() {
    Fixture f(24);
    QTreeView* view = f.grid->view();
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.grid->groupBy({"species", "district"});
    QCOMPARE(f.grid->groupedFields(), QStringList({"species", "district"}));
    // 24 rows hold four species, so there are four top-level groups.
    QCOMPARE(view->model()->rowCount(), 4);
    // Groups are ordered by value: Береза, Дуб, Ель, Сосна, which puts Сосна at row 3. The caption
    // is the column caption, " : " and the value.
    const QModelIndex pine = view->model()->index(3, 0);
    QVERIFY(pine.data().toString().startsWith("Порода : Сосна"));
    view->expand(pine);
    // Opens the first district subgroup under Сосна.
    view->expand(view->model()->index(0, 0, pine));
    // A sort rebuilds the groups; the opened ones stay open.
    f.grid->sortBy("volume", Qt::DescendingOrder);
    const QModelIndex pineAgain = view->model()->index(3, 0);
    QVERIFY(view->isExpanded(pineAgain));
    QVERIFY(view->isExpanded(view->model()->index(0, 0, pineAgain)));
    // Береза was never opened, so expansion follows the group's value and not its row position.
    QVERIFY(!view->isExpanded(view->model()->index(0, 0)));
    // Group footer rows carry the group sums.
    const QModelIndex inner = view->model()->index(0, 0, pineAgain);
    // The last child of a group is its footer row. It carries the group sum formatted by
    // groupFooterFormat, whose text prefix stays in the result.
    const int footerRow = view->model()->rowCount(inner) - 1;
    QVERIFY(view->model()
                ->index(footerRow, Volume, inner)
                .data(GridRoles::SummaryTextRole)
                .toString()
                .startsWith("Σ "));
    // An empty field list removes grouping, which brings back the 24 flat rows.
    f.grid->groupBy({});
    QCOMPARE(view->model()->rowCount(), 24);
}

void TestGrid::filterRowFiltersAfterTyping() {
    Fixture f(12);
    f.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.grid.get()));
    f.grid->setFilterRowVisible(true);
    QLineEdit* speciesFilter = nullptr;
    // The filter row makes one line edit per column, named "Фильтр: " followed by the caption.
    for (QLineEdit* e : f.grid->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Фильтр: Порода")
            speciesFilter = e;
    QVERIFY(speciesFilter);
    QVERIFY(speciesFilter->isVisible());
    speciesFilter->setFocus();
    // QTest::keyClicks knows Latin-1 only; Cyrillic is typed key by key with its text.
    for (const QChar c : QString("ель")) {
        // Key_unknown with the character as text still makes QLineEdit insert the character.
        QTest::sendKeyEvent(QTest::Press, speciesFilter, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, speciesFilter, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(speciesFilter->text(), QString("ель"));
    // QTRY retries until the filter applies after typing. Species i % 4 == 1 gives rows 1, 5 and
    // 9, so 3 rows remain, and the lowercase "ель" matches "Ель".
    QTRY_COMPARE(f.grid->view()->model()->rowCount(), 3);
    QCOMPARE(f.grid->proxy()->footerText(Id), QString("Записей: 3"));
    f.grid->setFilterRowVisible(false);
    // Hiding the filter row also drops its filter.
    QCOMPARE(f.grid->view()->model()->rowCount(), 12);
}

void TestGrid::customizationShowsHidesAndMoves() {
    Fixture f;
    f.grid->setColumnVisible("district", false);
    QVERIFY(!f.grid->visibleSourceColumns().contains(District));
    // Moves the field to position 0 of the visible order.
    f.grid->moveColumn("date_doc", 0);
    QCOMPARE(f.grid->visibleSourceColumns().first(), int(Date));
    f.grid->setCustomizationVisible(true);
    QVERIFY(f.grid->isCustomizationVisible());
    // The spy starts after the panel is opened, so it counts only the close.
    QSignalSpy closed(f.grid.get(), &TDataGrid::customizationClosed);
    f.grid->setCustomizationVisible(false);
    QCOMPARE(closed.count(), 1);
}

void TestGrid::stateRoundTrip() {
    Fixture f;
    f.grid->moveColumn("volume", 1);
    f.grid->setColumnVisible("district", false);
    // Widths are set by source section and saved under the field name.
    f.grid->view()->header()->resizeSection(Species, 177);
    f.grid->sortBy("date_doc", Qt::DescendingOrder);
    f.grid->groupBy({"species"});
    f.grid->setGroupByBoxVisible(true);
    const TGridViewState saved = f.grid->saveState();
    QCOMPARE(saved.groupFields, QStringList({"species"}));
    QCOMPARE(saved.widths.value("species"), 177);

    Fixture other;
    other.grid->restoreState(saved);
    // TGridViewState is compared as a whole, so a restore on a fresh grid must reproduce every
    // saved field.
    QCOMPARE(other.grid->saveState(), saved);
    QCOMPARE(other.grid->visibleSourceColumns(), f.grid->visibleSourceColumns());
    // The proxy reports the sort column as a source column.
    QCOMPARE(other.grid->proxy()->sortColumn(), int(Date));

    // A layout naming a field the view no longer has is applied without it.
    TGridViewState stale = saved;
    stale.columnOrder.prepend("removed_field");
    // The unknown field is appended to grouping and prepended to the order; restoring drops it and
    // keeps the rest.
    stale.groupFields.append("removed_field");
    Fixture third;
    third.grid->restoreState(stale);
    QCOMPARE(third.grid->groupedFields(), QStringList({"species"}));
}

void TestGrid::reloadKeepsUserLayout() {
    Fixture f(8);
    f.grid->moveColumn("date_doc", 1);
    f.grid->setColumnVisible("district", false);
    f.grid->view()->header()->resizeSection(Species, 190);
    const QList<int> before = f.grid->visibleSourceColumns();
    // The dataset is queried again and comes back with one more field in front.
    const auto fresh = makeModel(5);
    // clear() removes columns and header labels too. The new header puts "extra" first, so every
    // known field moves one source column to the right, and the grid has to find fields by name
    // again.
    f.model->clear();
    f.model->setHorizontalHeaderLabels(
        {"extra", "doc_id", "species", "district", "volume", "date_doc", "check"});
    for (int r = 0; r < fresh->rowCount(); ++r) {
        // The first cell fills "extra", and the rest are clones of the fresh model's cells in
        // their original order.
        QList<QStandardItem*> row{new QStandardItem("x")};
        for (int c = 0; c < fresh->columnCount(); ++c)
            row.append(fresh->item(r, c)->clone());
        f.model->appendRow(row);
    }
    QList<int> shifted;
    for (const int c : before)
        shifted.append(c + 1);
    // The user's order, hidden column and width survive the reload and are expressed in shifted
    // source numbers.
    QCOMPARE(f.grid->visibleSourceColumns(), shifted);
    QCOMPARE(f.grid->view()->header()->sectionSize(Species + 1), 190);
    // The visible order before the reload was Check, Date, Id, Species, Volume, so Date is the
    // first column that counts, now source column 6.
    QCOMPARE(f.grid->proxy()->footerText(Date + 1), QString("Записей: 5")); // the first shown column counts
}

void TestGrid::rowStyleAndActivation() {
    Fixture f(6);
    QList<int> styled;
    // The callback gets the source model and row, so Species is a source column here. Row 3 has 3
    // % 4 = 3, which is Дуб.
    f.grid->setRowStyle([&styled](const QAbstractItemModel& m, int row) -> std::optional<TGridStyle> {
        styled.append(row);
        if (m.index(row, Species).data().toString() == "Дуб")
            return TGridStyle{QColor(255, 210, 210), QColor(Qt::darkRed), std::nullopt};
        return std::nullopt;
    });
    f.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.grid.get()));
    // Painting for the grab is what calls the style callback, so styled is filled only after this
    // line.
    const QImage image = f.grid->grab().toImage();
    QVERIFY(styled.contains(3));
    QTreeView* view = f.grid->view();
    const QRect oakCell = view->visualRect(view->model()->index(3, Species));
    // The grabbed image covers the whole grid, so viewport points are mapped into grid
    // coordinates.
    const QPoint probe = view->viewport()->mapTo(f.grid.get(), oakCell.topLeft() + QPoint(2, 2));
    QCOMPARE(image.pixelColor(probe), QColor(255, 210, 210));
    // The row background also fills the check column's cell.
    const QRect oakCheck = view->visualRect(view->model()->index(3, Check));
    QCOMPARE(image.pixelColor(view->viewport()->mapTo(f.grid.get(), oakCheck.topLeft() + QPoint(1, 2))),
             QColor(255, 210, 210));
    QSignalSpy activated(f.grid.get(), &TDataGrid::rowActivated);
    view->setCurrentIndex(view->model()->index(4, Species));
    // Return on the current row emits rowActivated with its source row, which is row 4 here
    // because the view is neither sorted nor grouped.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().at(0).toInt(), 4);
}

void TestGrid::emptyGridShowsNoData() {
    Fixture f(0);
    QCOMPARE(f.grid->noDataText(), QString("<нет данных>"));
    // With no rows, the count footer still shows, with zero.
    QCOMPARE(f.grid->proxy()->footerText(Id), QString("Записей: 0"));
    f.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.grid.get()));
    QVERIFY(!f.grid->grab().isNull());
}

void TestGrid::accessibleCellsAndHeaders() {
    Fixture f(4);
    f.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.grid.get()));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.grid->view());
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QString("Таблица"));
    QAccessibleTableInterface* table = iface->tableInterface();
    QVERIFY(table);
    QVERIFY(table->rowCount() >= 4);
    bool sawCaption = false;
    bool sawCell = false;
    bool sawDate = false;
    // Children cover header sections and cells; a child can be null, so it is checked before
    // reading its name.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        const QString text = child ? child->text(QAccessible::Name) : QString();
        sawCaption = sawCaption || text == "Порода";
        sawCell = sawCell || text == "Сосна";
        // Date cells expose their formatted text, here the second row's day.
        sawDate = sawDate || text == "02.01.2026";
    }
    QVERIFY(sawCaption);
    QVERIFY(sawCell);
    QVERIFY(sawDate);
}

void TestGrid::snapshot() {
    Fixture f(40);
    f.grid->resize(860, 460);
    f.grid->setGroupByBoxVisible(true);
    f.grid->setFilterRowVisible(true);
    f.grid->groupBy({"species", "district"});
    f.grid->fitColumnsToValues();
    // Volume exceeds 8 only when i % 7 == 6 (8.75), so every seventh row is coloured.
    f.grid->setRowStyle([](const QAbstractItemModel& m, int row) -> std::optional<TGridStyle> {
        if (m.index(row, Volume).data(Qt::EditRole).toDouble() > 8)
            return TGridStyle{QColor(0xFF, 0xE4, 0xE1), QColor(0x9B, 0x1C, 0x1C), std::nullopt};
        return std::nullopt;
    });
    f.grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.grid.get()));
    QTreeView* view = f.grid->view();
    // Top-level row 1 is the Дуб group, by value order.
    const QModelIndex oak = view->model()->index(1, 0);
    view->expand(oak);
    view->expand(view->model()->index(0, 0, oak));
    // Checks source row 1 through the model directly, not through the grid.
    f.model->setData(f.model->index(1, Check), true);
    f.grid->setCurrentSourceRow(5);
    const QPixmap pixmap = f.grid->grab();
    QVERIFY(!pixmap.isNull());
    // The picture is saved only when the variable is set and not empty.
    if (const QByteArray path = qgetenv("SILVA_GRID_SNAPSHOT"); !path.isEmpty())
        QVERIFY(pixmap.save(QString::fromLocal8Bit(path)));
}

void TestGrid::editsReachTheirRowInASortedList() {
    // Sorted by species, a new row (no species yet) is filled in its cells: it stays where it
    // appeared until the order is asked for again, every key reaches it, and no other row
    // changes; the editor never outlives its row.
    QTest::failOnWarning(QRegularExpression("closeEditor"));
    Fixture f(6);
    QList<TGridColumn> cols = makeColumns();
    for (TGridColumn& c : cols)
        c.readOnly = !(c.fieldName == "species" || c.fieldName == "district");
    f.grid->setColumns(cols);
    f.grid->sortBy("species");
    QTreeView* view = f.grid->view();
    // AnyKeyPressed lets the first typed key open the editor.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    f.grid->show();
    // Key events reach the focus widget only in the active window.
    QApplication::setActiveWindow(f.grid.get());
    QVERIFY(QTest::qWaitForWindowActive(f.grid.get()));
    // Reads source cells directly as "species|district", for comparison with the source model.
    const auto rowTexts = [&f](int row) {
        return f.model->index(row, Species).data().toString() + '|' +
               f.model->index(row, District).data().toString();
    };
    QStringList before;
    for (int r = 0; r < f.model->rowCount(); ++r)
        before << rowTexts(r);
    QList<QStandardItem*> added;
    for (int c = 0; c < f.model->columnCount(); ++c)
        added << new QStandardItem;
    f.model->appendRow(added);
    // With 6 rows before, the new row is source row 6.
    const int newRow = f.model->rowCount() - 1;
    // As a list form does with a new record: the whole row current and selected, then cells.
    f.grid->setCurrentSourceRow(newRow);
    // After the whole row is made current, selection is switched to single cells, so each click
    // picks one cell.
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    GroupingProxyModel* proxy = f.grid->proxy();
    const auto cell = [&](int column) {
        return view->visualRect(proxy->mapFromSource(f.model->index(newRow, column))).center();
    };
    // Appended last, not among the sorted rows (where an empty species would come first).
    QCOMPARE(proxy->mapFromSource(f.model->index(newRow, Species)).row(), newRow);
    const auto typeText = [](const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            // The focus widget is looked up for each key, because the first key opens the editor
            // and takes focus.
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
    };
    const QPoint speciesCell = cell(Species);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, speciesCell);
    typeText("Акация");
    // Enter writes the value once the editor has handled the key (a queued commit).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The editor is gone once no index widget is left on the current cell.
    QTRY_VERIFY(!view->indexWidget(view->currentIndex()));
    QCOMPARE(cell(Species), speciesCell);
    QCOMPARE(rowTexts(newRow), QString("Акация|"));
    // The proxy marks its order stale instead of moving the edited row.
    QVERIFY(proxy->orderStale());
    // Uses the district column's x and the species cell's y, which is the same row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(cell(District).x(), speciesCell.y()));
    typeText("Новое");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!view->indexWidget(view->currentIndex()));
    QCOMPARE(rowTexts(newRow), QString("Акация|Новое"));
    for (int r = 0; r < before.size(); ++r)
        QCOMPARE(rowTexts(r), before[r]);
    // Ordered again on request, the row takes its sorted place and stays the current one.
    proxy->resort();
    QVERIFY(!proxy->orderStale());
    // "Акация" sorts before Береза, Дуб, Ель and Сосна, so after resort the row is proxy row 0.
    QCOMPARE(proxy->mapFromSource(f.model->index(newRow, Species)).row(), 0);
    QCOMPARE(f.grid->currentSourceRow(), newRow);
    // A row taken away leaves the current record where it is.
    f.grid->setCurrentSourceRow(2);
    const QString current = rowTexts(2);
    // The current record moves from source row 2 to row 1, and its unique text shows the grid
    // tracked it.
    f.model->removeRow(0);
    QCOMPARE(rowTexts(f.grid->currentSourceRow()), current);
}

// Creates the application object and runs every slot; the moc include is needed because Q_OBJECT
// is declared in this file.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
