// The grid's model layer: summaries, display formats and the grouping proxy (filter, sort,
// groups, group footers) over a small fixture of harvested wood lines.

#include "uGridSummary.h"
#include "uGroupingProxyModel.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Column positions in the fixture, in the same order that makeFixture fills each row and names the
// headers.
enum Col { Species, District, Volume, Date, Check };

// One fixture record. Volume and date are QVariant so that a default-constructed value can stand
// for a null cell.
struct Line {
    QString species;
    QString district;
    QVariant volume;
    QVariant date;
};

// Builds an 8×5 model that every later count and sum traces back to. Source rows 0, 2, 4 and 6 are
// Сосна, with volumes 10.5, null, 2.0 and 3.0. Row 2 has a null volume, row 3 a null date and row
// 7 an empty species. All the volumes add up to 32.75.
std::unique_ptr<QStandardItemModel> makeFixture() {
    const QList<Line> lines = {
        {"Сосна", "Бобруйский", 10.5, QDate(2026, 1, 5)},     {"Ель", "Бобруйский", 4.0, QDate(2026, 1, 3)},
        {"Сосна", "Глусский", QVariant(), QDate(2026, 2, 1)}, {"Береза", "Глусский", 7.25, QVariant()},
        {"Сосна", "Бобруйский", 2.0, QDate(2026, 1, 10)},     {"Ель", "Глусский", 1.0, QDate(2026, 3, 1)},
        {"Сосна", "Глусский", 3.0, QDate(2026, 1, 20)},       {"", "Бобруйский", 5, QDate(2026, 1, 1)},
    };
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    model->setHorizontalHeaderLabels({"species", "district", "volume", "date_doc", "check"});
    for (const auto& l : lines) {
        QList<QStandardItem*> row;
        for (const QVariant& v :
             {QVariant(l.species), QVariant(l.district), l.volume, l.date, QVariant(false)}) {
            auto* item = new QStandardItem;
            // An invalid QVariant leaves the item with no EditRole data at all, which is how rows
            // 2 and 3 get their null cells. An empty QString is still valid, so row 7's species is
            // an empty text rather than null.
            if (v.isValid())
                item->setData(v, Qt::EditRole);
            row.append(item);
        }
        model->appendRow(row);
    }
    return model;
}

// Reads the column 0 display text of each top-level proxy row. For a grouped proxy that text is
// the group caption.
QStringList topTexts(const GroupingProxyModel& proxy) {
    QStringList out;
    for (int r = 0; r < proxy.rowCount(); ++r)
        out.append(proxy.index(r, 0).data().toString());
    return out;
}

// Walks the tree depth first and returns the source rows of data rows in display order. Any other
// row kind is descended into rather than listed, so a group yields the data rows under all of its
// subgroups.
QList<int> dataRowsUnder(const GroupingProxyModel& proxy, const QModelIndex& parent) {
    QList<int> out;
    for (int r = 0; r < proxy.rowCount(parent); ++r) {
        const QModelIndex idx = proxy.index(r, 0, parent);
        if (proxy.rowKind(idx) == TRowKind::Data)
            out.append(idx.data(GridRoles::SourceRowRole).toInt());
        else
            out.append(dataRowsUnder(proxy, idx));
    }
    return out;
}

} // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void summaryKindNames_data();
    void summaryKindNames();
    void numberFormats_data();
    void numberFormats();
    void cellsWithoutFormat_data();
    void cellsWithoutFormat();
    void summaryKinds_data();
    void summaryKinds();
    void dateExtremes();
    void flatProxyMapsEveryRow();
    void groupsAndCounts();
    void twoLevelGroupsWithFooters();
    void regroupAfterDataChange();
    void rowsInsertedAppearInTheirGroup();
    void filterRow_data();
    void filterRow();
    void sortInsideAndAcrossGroups();
    void checkChangeKeepsRowsAndSummaries();
    void changesKeepTheOrderUntilAsked();
};

// Names are matched without regard to case, and an unknown or empty name gives the zero value.
void TestGridModel::summaryKindNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("sum") << "skSum" << 1;
    QTest::newRow("case") << "SKAVERAGE" << 5;
    QTest::newRow("count") << "skcount" << 4;
    QTest::newRow("unknown") << "skMedian" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestGridModel::summaryKindNames() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(int(summaryKindFromName(name)), kind);
}

// In these formats # is replaced by the number, 0 forces a digit, ## drops trailing zeros, a
// leading comma groups thousands with a space, and any other text is kept around the number.
void TestGridModel::numberFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("records") << "Записей: #" << 42.0 << "Записей: 42";
    QTest::newRow("no records still reads 0") << "Записей: #" << 0.0 << "Записей: 0";
    QTest::newRow("two decimals") << "0.00" << 3.14159 << "3.14";
    // 2.675 has no exact double and the stored value lies just below it, so two decimals give
    // 2.67, not 2.68.
    QTest::newRow("rounding") << "0.00" << 2.675 << "2.67";
    QTest::newRow("thousands") << ",0.000" << 1234567.5 << "1 234 567.500";
    QTest::newRow("negative with text") << "Итого: ,0.00" << -1234.5 << "Итого: -1 234.50";
    QTest::newRow("optional decimals") << "0.##" << 2.0 << "2";
    QTest::newRow("optional decimals kept") << "0.##" << 2.5 << "2.5";
    // An empty format still groups thousands, unlike formatCellValue, which writes 1234567 with no
    // separator.
    QTest::newRow("no format") << "" << 1500.25 << "1 500.25";
    // A format with no picture characters at all keeps its text and appends the value after it.
    QTest::newRow("text without picture keeps the value") << "Сумма = " << 7.0 << "Сумма = 7";
}

void TestGridModel::numberFormats() {
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, format), expected);
}

void TestGridModel::cellsWithoutFormat_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole float") << QVariant(26.0) << "26";
    QTest::newRow("fraction") << QVariant(2.5) << "2.5";
    QTest::newRow("binary noise") << QVariant(0.1 + 0.2) << "0.3";
    QTest::newRow("many places kept") << QVariant(53.1234567) << "53.1234567";
    QTest::newRow("negative") << QVariant(-4.75) << "-4.75";
    QTest::newRow("negative zero") << QVariant(-0.0) << "0";
    QTest::newRow("large") << QVariant(1234567.0) << "1234567";
    QTest::newRow("integer") << QVariant(26) << "26";
    QTest::newRow("long integer") << QVariant(qlonglong(9000000000)) << "9000000000";
}

void TestGridModel::cellsWithoutFormat() {
    QFETCH(QVariant, value);
    // QTEST fetches "expected" from the current data row itself, so no QFETCH is needed for it.
    QTEST(formatCellValue(value, QString()), "expected");
}

void TestGridModel::summaryKinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("expected");
    // Values: 10, null, 5, "", 2.5, "4" → numbers 10, 5, 2.5, 4; five records besides the nulls.
    QTest::newRow("sum ignores nulls") << int(TSummaryKind::skSum) << QVariant(21.5);
    QTest::newRow("min") << int(TSummaryKind::skMin) << QVariant(2.5);
    QTest::newRow("max") << int(TSummaryKind::skMax) << QVariant(10);
    // Count is 6 because every added value is counted, the null and the empty string included.
    // Average divides 21.5 by the 4 numeric values only, giving 5.375.
    QTest::newRow("count counts records") << int(TSummaryKind::skCount) << QVariant(qint64(6));
    QTest::newRow("average over values only") << int(TSummaryKind::skAverage) << QVariant(21.5 / 4);
}

// Each kind runs over the same six values, then over a second accumulator fed a single null.
void TestGridModel::summaryKinds() {
    QFETCH(int, kind);
    QFETCH(QVariant, expected);
    TSummaryAccumulator acc{TSummaryKind(kind)};
    for (const QVariant& v :
         {QVariant(10), QVariant(), QVariant(5), QVariant(QString()), QVariant(2.5), QVariant("4")})
        acc.add(v);
    QCOMPARE(acc.result().toDouble(), expected.toDouble());
    // An accumulator that saw only a null still counts that one record for count. Every other kind
    // has no result and returns an invalid QVariant.
    TSummaryAccumulator empty{TSummaryKind(kind)};
    empty.add(QVariant());
    if (TSummaryKind(kind) == TSummaryKind::skCount)
        QCOMPARE(empty.result().toInt(), 1);
    else
        QVERIFY(!empty.result().isValid());
}

// Min and max over the date column skip row 3's null date. The earliest is row 7's 1 January and
// the latest is row 5's 1 March, and the # in "по #" takes the date as dd.MM.yyyy.
void TestGridModel::dateExtremes() {
    const auto model = makeFixture();
    const auto values = computeSummaries(
        *model, {{Date, TSummaryKind::skMin, {}}, {Date, TSummaryKind::skMax, "по #"}}, {}, true);
    QCOMPARE(values[0].toDate(), QDate(2026, 1, 1));
    QCOMPARE(formatSummary(TSummaryKind::skMax, values[1], "по #"), QString("по 01.03.2026"));
    // An invalid summary value formats to an empty string whatever the format.
    QCOMPARE(formatSummary(TSummaryKind::skSum, QVariant(), "0.00"), QString());
}

void TestGridModel::flatProxyMapsEveryRow() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    // The tester is attached before setSourceModel so that it checks the signals the proxy emits
    // while taking the source.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    // With no group columns the proxy is flat: one top-level row per source row, and mapping an
    // index there and back returns the same cell and value.
    QCOMPARE(proxy.rowCount(), model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex p = proxy.mapFromSource(model->index(r, Volume));
        QCOMPARE(proxy.mapToSource(p), model->index(r, Volume));
        QCOMPARE(p.data(Qt::EditRole), model->index(r, Volume).data(Qt::EditRole));
    }
}

// Groups appear in ascending order, with the empty species first shown as <пусто>. Each caption is
// the column caption, the value and the row count in parentheses.
void TestGridModel::groupsAndCounts() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    // Without this call the caption would be the header label "species", as the later cases show.
    proxy.setColumnCaption(Species, "Порода");
    proxy.setGroupColumns({Species});
    QCOMPARE(topTexts(proxy), QStringList({"Порода : <пусто> (1)", "Порода : Береза (1)", "Порода : Ель (2)",
                                           "Порода : Сосна (4)"}));
    // Сосна is the fourth group and holds source rows 0, 2, 4 and 6. Each of those rows maps to a
    // child of this group row.
    const QModelIndex pine = proxy.index(3, 0);
    QCOMPARE(proxy.rowKind(pine), TRowKind::Group);
    QCOMPARE(pine.data(GridRoles::GroupCountRole).toInt(), 4);
    QCOMPARE(dataRowsUnder(proxy, pine), QList<int>({0, 2, 4, 6}));
    for (const int r : {0, 2, 4, 6})
        QCOMPARE(proxy.mapFromSource(model->index(r, 0)).parent(), pine);
    // Clearing the group columns returns to the flat list of all 8 rows.
    proxy.setGroupColumns({});
    QCOMPARE(proxy.rowCount(), 8);
}

// Groups by species, then district. Each group ends with a footer row carrying the group
// summaries, and the grid-wide footer keeps its own summaries.
void TestGridModel::twoLevelGroupsWithFooters() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    proxy.setGroupSummaries(
        {{Volume, TSummaryKind::skSum, "0.00"}, {Date, TSummaryKind::skCount, "Записей: #"}});
    proxy.setFooterSummaries({{Volume, TSummaryKind::skSum, ",0.00"}, {Volume, TSummaryKind::skAverage, {}}});
    proxy.setGroupColumns({Species, District});
    // Сосна is top row 3, after <пусто>, Береза and Ель.
    const QModelIndex pine = proxy.index(3, 0);
    // Two district groups and the footer row of the species.
    QCOMPARE(proxy.rowCount(pine), 3);
    const QModelIndex pineFooter = proxy.index(2, 0, pine);
    QCOMPARE(proxy.rowKind(pineFooter), TRowKind::GroupFooter);
    // Сосна's volumes 10.5, 2.0 and 3.0 (row 2 is null) sum to 15.50 in the "0.00" format. The
    // count on the date column is 4, one for each pine row.
    QCOMPARE(pineFooter.siblingAtColumn(Volume).data(GridRoles::SummaryTextRole).toString(),
             QString("15.50"));
    QCOMPARE(pineFooter.siblingAtColumn(Date).data(GridRoles::SummaryTextRole).toString(),
             QString("Записей: 4"));
    // Under Сосна, Бобруйский sorts before Глусский, so Глусский is child 1, holding rows 2 and 6.
    const QModelIndex pineGlusk = proxy.index(1, 0, pine);
    QVERIFY(pineGlusk.data().toString().contains("Глусский (2)"));
    QCOMPARE(dataRowsUnder(proxy, pineGlusk), QList<int>({2, 6}));
    // Глусский's footer is its third child, after its two data rows. Only row 6 has a volume, so
    // the sum is 3.00.
    const QModelIndex gluskFooter = proxy.index(2, Volume, pineGlusk);
    QCOMPARE(gluskFooter.data(GridRoles::SummaryTextRole).toString(), QString("3.00"));
    // The grid footer sums all eight rows to 32.75, and the ",0.00" format has nothing to group
    // below a thousand.
    QCOMPARE(proxy.footerText(Volume), QString("32.75"));
    QCOMPARE(proxy.footerValue(Volume).toDouble(), 32.75);
}

void TestGridModel::regroupAfterDataChange() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    proxy.setGroupSummaries({{Volume, TSummaryKind::skSum, {}}});
    proxy.setGroupColumns({Species});
    // Row 1 becomes Сосна, so that group grows to 5 rows and Ель keeps only row 5.
    model->setData(model->index(1, Species), "Сосна");
    QCOMPARE(topTexts(proxy).last(), QString("species : Сосна (5)"));
    QCOMPARE(proxy.index(2, 0).data().toString(), QString("species : Ель (1)"));
    // Сосна's sum is 10.5 + 4.0 + 2.0 + 3.0 = 19.5, and with an empty format no fixed decimals are
    // added. The footer is the group's last child.
    const QModelIndex pine = proxy.index(3, 0);
    QCOMPARE(proxy.index(proxy.rowCount(pine) - 1, Volume, pine).data(GridRoles::SummaryTextRole).toString(),
             QString("19.5"));
    // A value change outside the grouping columns moves nothing but updates the group footer.
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    // Row 0's volume goes from 10.5 to 20.5, so the group sum rises by 10 to 29.5.
    model->setData(model->index(0, Volume), 20.5);
    // With no reset, the pine index taken before the edit still points at the same group.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(proxy.index(proxy.rowCount(pine) - 1, Volume, pine).data(GridRoles::SummaryTextRole).toString(),
             QString("29.5"));
}

void TestGridModel::rowsInsertedAppearInTheirGroup() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    proxy.setGroupColumns({Species});
    // The appended row joins Ель, raising its count from 2 to 3.
    model->appendRow({new QStandardItem("Ель"), new QStandardItem("Глусский"), new QStandardItem("1"),
                      new QStandardItem, new QStandardItem});
    QCOMPARE(proxy.index(2, 0).data(GridRoles::GroupCountRole).toInt(), 3);
    // Removing source rows 0 to 2 takes two Сосна rows and one Ель row. That leaves Сосна 2, Ель 2
    // (row 5 and the appended one), Береза 1 and the empty species 1.
    model->removeRows(0, 3);
    QCOMPARE(topTexts(proxy), QStringList({"species : <пусто> (1)", "species : Береза (1)",
                                           "species : Ель (2)", "species : Сосна (2)"}));
    // clear() removes every row, so the proxy has no groups left.
    model->clear();
    QCOMPARE(proxy.rowCount(), 0);
}

// Filter texts match as a case-insensitive substring unless they start with =, which asks for the
// whole value. Filters on several columns must all match.
void TestGridModel::filterRow_data() {
    QTest::addColumn<QString>("speciesFilter");
    QTest::addColumn<QString>("districtFilter");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("sum");
    QTest::newRow("contains, any case") << "сосн"
                                        << "" << QList<int>{0, 2, 4, 6} << "15.5";
    QTest::newRow("exact") << "=ель"
                           << "" << QList<int>{1, 5} << "5";
    QTest::newRow("two columns") << "СОСНА"
                                 << "глус" << QList<int>{2, 6} << "3";
    QTest::newRow("nothing matches") << "дуб"
                                     << "" << QList<int>{} << "";
    QTest::newRow("no filter") << ""
                               << "" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "32.75";
}

void TestGridModel::filterRow() {
    QFETCH(QString, speciesFilter);
    QFETCH(QString, districtFilter);
    QFETCH(QList<int>, rows);
    QFETCH(QString, sum);
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    // The footer sum follows only the rows the filter keeps, for example 4.0 + 1.0 = 5 for the two
    // Ель rows.
    proxy.setFooterSummaries({{Volume, TSummaryKind::skSum, {}}});
    proxy.setFilterText(Species, speciesFilter);
    proxy.setFilterText(District, districtFilter);
    QCOMPARE(dataRowsUnder(proxy, {}), rows);
    QCOMPARE(proxy.footerText(Volume), sum);
    // shownSourceRows holds data rows only, so grouping by district adds group rows without
    // changing its size.
    proxy.setGroupColumns({District});
    QCOMPARE(int(proxy.shownSourceRows().size()), rows.size());
}

// A null sorts below every number: it comes last when descending and first when ascending.
void TestGridModel::sortInsideAndAcrossGroups() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    proxy.sort(Volume, Qt::DescendingOrder);
    // Volumes descending are 10.5, 7.25, 5, 4, 3, 2 and 1, followed by row 2's null.
    QCOMPARE(dataRowsUnder(proxy, {}), QList<int>({0, 3, 7, 1, 6, 4, 5, 2}));
    proxy.sort(Date, Qt::AscendingOrder);
    QCOMPARE(dataRowsUnder(proxy, {}).first(), 3); // the null date first
    // Once grouped, a sort on another column orders the rows inside each group, while a sort on
    // the group column reorders the groups themselves.
    proxy.setGroupColumns({Species});
    proxy.sort(Volume, Qt::AscendingOrder);
    // Within Сосна by volume ascending: null (row 2), then 2.0, 3.0 and 10.5.
    QCOMPARE(dataRowsUnder(proxy, proxy.index(3, 0)), QList<int>({2, 4, 6, 0}));
    proxy.sort(Species, Qt::DescendingOrder);
    QCOMPARE(topTexts(proxy).first(), QString("species : Сосна (4)"));
}

// Edits, inserts and removals update shownSourceRows in place without sorting again or resetting.
// Only resort() restores the order, and orderStale reports that it no longer holds.
void TestGridModel::changesKeepTheOrderUntilAsked() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    proxy.setFooterSummaries({{Volume, TSummaryKind::skSum, {}}});
    proxy.sort(Volume, Qt::AscendingOrder);
    // Copies the proxy's list, so each call gives a snapshot that later changes do not alter.
    const auto shown = [&proxy] {
        return QList<int>(proxy.shownSourceRows().begin(), proxy.shownSourceRows().end());
    };
    const QList<int> sorted = shown();
    QCOMPARE(sorted, (QList<int>{2, 5, 4, 6, 1, 7, 3, 0})); // the null volume first
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    // A changed sort value moves nothing; the footer follows at once.
    model->setData(model->index(5, Volume), 100.0);
    QCOMPARE(shown(), sorted);
    QVERIFY(proxy.orderStale());
    // The footer is recomputed at once: 32.75 - 1.0 + 100.0 = 131.75.
    QCOMPARE(proxy.footerValue(Volume).toDouble(), 131.75);
    // An appended row comes last; one inserted before source row 4 takes that row's place.
    model->appendRow({new QStandardItem("Дуб"), new QStandardItem, new QStandardItem, new QStandardItem,
                      new QStandardItem});
    QCOMPARE(shown(), (QList<int>{2, 5, 4, 6, 1, 7, 3, 0, 8}));
    model->insertRow(4, {new QStandardItem("Клен"), new QStandardItem, new QStandardItem, new QStandardItem,
                         new QStandardItem});
    // Source rows from 4 up shift by one. The new row 4 takes position 2, where the old row 4 (now
    // 5) had been, and that row follows right after it.
    QCOMPARE(shown(), (QList<int>{2, 6, 4, 5, 7, 1, 8, 3, 0, 9}));
    QCOMPARE(proxy.mapToSource(proxy.index(2, Species)).data().toString(), QString("Клен"));
    // Rows leave in place, and the source rows after them are renumbered.
    model->removeRows(4, 2); // shown one after the other
    // Rows 4 (Клен) and 5 (the old row 4) leave positions 2 and 3, and rows 6 to 9 become 4 to 7.
    QCOMPARE(shown(), (QList<int>{2, 4, 5, 1, 6, 3, 0, 7}));
    QCOMPARE(resets.count(), 0);
    // Asked for, the order is made again and the stale mark goes.
    proxy.resort();
    QVERIFY(!proxy.orderStale());
    QCOMPARE(proxy.mapToSource(proxy.index(proxy.rowCount() - 1, Volume)).data(Qt::EditRole).toDouble(),
             100.0);
}

// Editing a column that neither groups nor sorts emits exactly one dataChanged, for that cell
// only.
void TestGridModel::checkChangeKeepsRowsAndSummaries() {
    const auto model = makeFixture();
    GroupingProxyModel proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(model.get());
    proxy.setGroupColumns({Species});
    QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&proxy, &QAbstractItemModel::dataChanged);
    model->setData(model->index(4, Check), true);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    // The signal carries the proxy's own cell, whose SourceRowRole names source row 4.
    const QModelIndex changed = changes.first().at(0).value<QModelIndex>();
    QCOMPARE(changed.data(GridRoles::SourceRowRole).toInt(), 4);
    QCOMPARE(changed.column(), int(Check));
}

QTEST_MAIN(TestGridModel)
#include "tst_gridmodel.moc"
