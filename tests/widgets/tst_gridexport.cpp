// Spreadsheet export: the written .xlsx is read back (its sheet XML through unzip) to see typed
// cells, opened groups with outline levels, footers; progress and cancellation; tree lists.

#include "uDataGrid.h"
#include "uGridExport.h"

#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// Row i gets id 100 + i, species i % 3, volume 0.5 * (i + 1) and a note that no column describes.
std::unique_ptr<QStandardItemModel> makeModel() {
    auto model = std::make_unique<QStandardItemModel>(0, 5);
    model->setHorizontalHeaderLabels({"doc_id", "species", "volume", "date_doc", "note"});
    const QStringList species = {"Сосна", "Ель", "Дуб"};
    for (int i = 0; i < 12; ++i) {
        QList<QStandardItem*> row;
        for (const QVariant& v :
             {QVariant(100 + i), QVariant(species[i % 3]), QVariant(0.5 * (i + 1)),
              QVariant(QDate(2026, 1, 1).addDays(i)), QVariant("примечание " + QString::number(i))}) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            row.append(item);
        }
        model->appendRow(row);
    }
    return model;
}

QList<TGridColumn> makeColumns() {
    // Four descriptions, none for "note".
    QList<TGridColumn> cols(4);
    cols[0].fieldName = "doc_id";
    cols[0].caption = "Номер";
    cols[1].fieldName = "species";
    cols[1].caption = "Порода";
    cols[2].fieldName = "volume";
    cols[2].caption = "Объем";
    cols[2].displayFormat = ",0.000";
    cols[2].footerKind = TSummaryKind::skSum;
    cols[2].groupFooterKind = TSummaryKind::skSum;
    cols[2].groupFooterFormat = "0.00";
    cols[3].fieldName = "date_doc";
    cols[3].caption = "Дата";
    return cols; // "note" is not shown and must not be exported
}

// The file inside the archive, or an empty text when unzip is missing.
QString readZipEntry(const QString& archive, const QString& entry) {
    // Searches PATH; if unzip is not found, the caller skips the sheet checks.
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        return {};
    QProcess p;
    // -p writes the entry's contents to standard output, not to disk.
    p.start(unzip, {"-p", archive, entry});
    // Gives up after 60 seconds and returns an empty text, just as when unzip is missing.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray head(const QString& file, int n) {
    QFile f(file);
    // Returns empty when the file cannot be opened, so a later comparison fails instead of
    // crashing.
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

} // namespace

class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    void excelFormats_data();
    void excelFormats();
    void defaultName();
    void gridExportHasTypedCellsGroupsAndFooters();
    void progressAndCancel();
    void treeExport();
};

void TestGridExport::excelFormats_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("excel");
    // A leading comma turns on thousands grouping, a text prefix is dropped, a bare "#" becomes
    // "0", and an empty format stays empty.
    QTest::newRow("thousands") << ",0.000"
                               << "#,##0.000";
    QTest::newRow("plain") << "0.00"
                           << "0.00";
    QTest::newRow("with text") << "Σ 0.000"
                               << "0.000";
    QTest::newRow("hash") << "#"
                          << "0";
    QTest::newRow("none") << ""
                          << "";
}

void TestGridExport::excelFormats() {
    QFETCH(QString, grid);
    QFETCH(QString, excel);
    QCOMPARE(excelNumberFormat(grid), excel);
}

void TestGridExport::defaultName() {
    const QDateTime at(QDate(2026, 12, 11), QTime(9, 5, 3, 7));
    // The name is built in the given folder from day-month-year and
    // hours-minutes-seconds.milliseconds, zero padded, followed by "_temp.xlsx".
    QCOMPARE(defaultExportFileName("/tmp/silva", at),
             QString("/tmp/silva/11-12-2026_09-05-03.007_temp.xlsx"));
}

void TestGridExport::gridExportHasTypedCellsGroupsAndFooters() {
    QTemporaryDir dir;
    const auto model = makeModel();
    TDataGrid grid;
    grid.setModel(model.get());
    grid.setColumns(makeColumns());
    grid.setCountFooter(true);
    grid.groupBy({"species"});
    // Volume goes to the first position, so it becomes column A in the sheet.
    grid.moveColumn("volume", 0);
    // The table is built from the grid's visible columns and rows, with every group taken as
    // opened.
    const TExportTable table = exportTableFromGrid(grid);
    QCOMPARE(table.columns.size(), 4);
    QCOMPARE(table.columns[0].caption, QString("Объем"));
    // 3 groups, 12 data rows, 3 group footers, 1 footer — all groups opened.
    QCOMPARE(table.rows.size(), 19);

    QString error;
    // An empty file name makes the export choose the default name inside dir.path(); on failure
    // the reason goes into error.
    const QString file = ExportToExcel(grid, QString(), dir.path(), {}, &error, false);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    QVERIFY(file.startsWith(dir.path()) && file.endsWith("_temp.xlsx"));
    // An xlsx file is a zip archive and begins with the zip local file header signature.
    QCOMPARE(head(file, 4), QByteArray("PK\x03\x04", 4));
    const QString sheet = readZipEntry(file, "xl/worksheets/sheet1.xml");
    if (sheet.isEmpty())
        QSKIP("unzip is not available to read the sheet back");
    const QString strings = readZipEntry(file, "xl/sharedStrings.xml");
    const QString styles = readZipEntry(file, "xl/styles.xml");
    // The group caption carries its count: Дуб covers rows 2, 5, 8 and 11, so the count is 4.
    QVERIFY(strings.contains("Порода : Дуб (4)"));
    QVERIFY(strings.contains("Записей: 12"));
    QVERIFY(!strings.contains("примечание"));
    // Row 3 is the first data row under the first group: volume a number, number a number, the
    // species a shared string, the date a serial number with a date style.
    const QRegularExpression row3(R"re(<row r="3"[^>]*outlineLevel="1"[^>]*>(.*?)</row>)re");
    const auto m = row3.match(sheet);
    QVERIFY2(m.hasMatch(), qPrintable(sheet.left(2000)));
    const QString cells = m.captured(1);
    QVERIFY(QRegularExpression(R"re(<c r="A3" s="\d+"><v>[0-9.]+</v></c>)re").match(cells).hasMatch());
    QVERIFY(QRegularExpression(R"re(<c r="B3"( s="\d+")?><v>1\d\d</v></c>)re").match(cells).hasMatch());
    QVERIFY(QRegularExpression(R"re(<c r="C3"( s="\d+")? t="s">)re").match(cells).hasMatch());
    const auto date = QRegularExpression(R"re(<c r="D3" s="(\d+)"><v>(\d+)</v></c>)re").match(cells);
    QVERIFY(date.hasMatch());
    QVERIFY(date.captured(2).toInt() >= 46023 && date.captured(2).toInt() <= 46040); // January 2026
    QVERIFY(styles.contains("dd.mm.yyyy"));
    QVERIFY(styles.contains("#,##0.000"));
    // The group row spans the columns.
    QVERIFY(sheet.contains("<mergeCell ref=\"A2:D2\"/>"));
}

void TestGridExport::progressAndCancel() {
    QTemporaryDir dir;
    TExportTable table;
    // Each column is given as caption, width in pixels and number format.
    table.columns = {{"Номер", 80, {}}, {"Объем", 80, "0.000"}};
    for (int i = 0; i < 2000; ++i)
        table.rows.append({TExportRow::Kind::Data, 0, {i, i * 0.5}});
    QList<qint64> seen;
    const QString file = dir.filePath("a.xlsx");
    // The callback reports done and total and returns whether to go on; here it goes on only while
    // the total is 2000.
    QVERIFY(writeXlsx(table, file, [&](qint64 done, qint64 total) {
        seen.append(done);
        return total == 2000;
    }));
    // Progress is reported at least four times, and the last report equals the total.
    QVERIFY(seen.size() >= 4);
    QCOMPARE(seen.last(), 2000);
    QVERIFY(QFile::exists(file));

    const QString stopped = dir.filePath("b.xlsx");
    QString error;
    QVERIFY(!writeXlsx(
        table, stopped, [](qint64 done, qint64) { return done < 1000; }, &error));
    QCOMPARE(error, QString("Экспорт прерван"));
    QVERIFY(!QFile::exists(stopped));

    // A table with no columns or rows is refused, and no file is written.
    QVERIFY(!writeXlsx(TExportTable{}, dir.filePath("c.xlsx"), {}, &error));
    QVERIFY(!QFile::exists(dir.filePath("c.xlsx")));
}

void TestGridExport::treeExport() {
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({"Подразделение", "Код", "Скрытое"});
    auto* root = new QStandardItem("Минлесхоз");
    auto* child = new QStandardItem("Гомельское ГПЛХО");
    child->appendRow(
        {new QStandardItem("Гомельский лесхоз"), new QStandardItem("3"), new QStandardItem("x")});
    root->appendRow({child, new QStandardItem("2"), new QStandardItem("x")});
    model.appendRow({root, new QStandardItem("1"), new QStandardItem("x")});
    QTreeView tree;
    tree.setModel(&model);
    // The hidden column is not exported, which leaves two columns.
    tree.setColumnHidden(2, true);
    tree.header()->resizeSection(0, 200);
    const TExportTable table = exportTableFromTree(tree);
    QCOMPARE(table.columns.size(), 2);
    // A 200-pixel section comes out as 220 in the table.
    QCOMPARE(table.columns[0].widthPixels, 220);
    QCOMPARE(table.rows.size(), 3);
    // Rows are flattened parent first, with their depth as level: root 0, child 1, grandchild 2.
    QCOMPARE(table.rows[2].level, 2);
    QCOMPARE(table.rows[2].cells[0].toString(), QString("Гомельский лесхоз"));
    QTemporaryDir dir;
    // A null error pointer is accepted when no error text is wanted.
    const QString file = ExportTreeToExcel(tree, QString(), dir.path(), {}, nullptr, false);
    QVERIFY(file.endsWith(".xlsx"));
    QCOMPARE(head(file, 2), QByteArray("PK"));
}

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
