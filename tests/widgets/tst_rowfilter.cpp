// The in-memory row condition: what each expression keeps of a small stock, the texts it
// refuses, and the grid that filters its rows by one.

#include "uDataGrid.h"
#include "uRowFilter.h"

#include <QStandardItemModel>
#include <QTest>

#include <memory>

namespace {

// wood_class_id, wood_group_type_id, length_value, wood_sort_name, type_standard (null in row 3)
const QList<QVariantList> kRows = {
    {3, 11, 4.0, QStringLiteral("сорт 2"), 1},
    {5, 12, 2.5, QStringLiteral("Сорт 3"), 0},
    {3, 12, 6.5, QStringLiteral("сорт 1"), 1},
    {7, 31, 3.0, QStringLiteral("o'k"), QVariant()},
};
// Field names in the column order of kRows. The filter asks for values by name, and keptRows maps
// each name to its column.
const QStringList kFields = {QStringLiteral("wood_class_id"), QStringLiteral("wood_group_type_id"),
                             QStringLiteral("length_value"), QStringLiteral("wood_sort_name"),
                             QStringLiteral("type_standard")};

// Builds a model with the same four rows. Row 3's type_standard gets an invalid QVariant, so it
// reads as null.
std::unique_ptr<QStandardItemModel> makeModel() {
    auto model = std::make_unique<QStandardItemModel>(0, int(kFields.size()));
    model->setHorizontalHeaderLabels(kFields);
    for (const auto& values : kRows) {
        QList<QStandardItem*> row;
        for (const QVariant& v : values) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::EditRole);
            row.append(item);
        }
        model->appendRow(row);
    }
    return model;
}

// Evaluates the filter on kRows directly, without a model. The lookup returns the row's value for
// a known field and an invalid QVariant for any other name, and the indices of matching rows are
// joined with commas.
QString keptRows(const TRowFilter& filter) {
    QStringList kept;
    for (qsizetype r = 0; r < kRows.size(); ++r) {
        const bool match = filter.Matches([r](const QString& field) {
            const qsizetype c = kFields.indexOf(field);
            return c < 0 ? QVariant() : kRows[r][c];
        });
        if (match)
            kept << QString::number(r);
    }
    return kept.join(u',');
}

} // namespace

class TestRowFilter : public QObject {
    Q_OBJECT
private slots:
    void expressions_data();
    void expressions();
    void refusedTexts_data();
    void refusedTexts();
    void gridKeepsMatchingRows();
};

void TestRowFilter::expressions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::newRow("empty keeps all") << ""
                                     << "0,1,2,3";
    QTest::newRow("equal number") << "wood_class_id = 3"
                                  << "0,2";
    QTest::newRow("not equal") << "wood_class_id <> 3"
                               << "1,3";
    QTest::newRow("bang equal") << "wood_class_id != 3"
                                << "1,3";
    // Field names and keywords such as AND, IN and IS NOT NULL match regardless of case. The
    // decimal bounds include both ends, keeping the 2.5 and 4.0 rows.
    QTest::newRow("decimal bounds") << "(length_value >= 2.5 AND length_value <= 4)"
                                    << "0,1,3";
    QTest::newRow("strict bounds") << "length_value > 2.5 and length_value < 6.5"
                                   << "0,3";
    QTest::newRow("and of parentheses") << "(wood_class_id = 3) and (wood_group_type_id = 12)"
                                        << "2";
    QTest::newRow("or") << "wood_class_id = 5 OR wood_group_type_id = 31"
                        << "1,3";
    // AND binds tighter, so this reads as class 5, or class 3 with length above 5, keeping rows 1
    // and 2.
    QTest::newRow("and binds before or") << "wood_class_id = 5 or wood_class_id = 3 and length_value > 5"
                                         << "1,2";
    // With parentheses, class 5 or 3 comes first and keeps rows 0, 1 and 2. Length above 3 then
    // drops row 1 (2.5).
    QTest::newRow("parentheses change it") << "(wood_class_id = 5 or wood_class_id = 3) and length_value > 3"
                                           << "0,2";
    // No row has class 0, so the trailing zero adds nothing; 3 and 7 keep rows 0, 2 and 3.
    QTest::newRow("in list with the closing zero") << "wood_class_id in (3,7,0)"
                                                   << "0,2,3";
    QTest::newRow("diameter-group list") << "(wood_group_type_id in (0))"
                                         << "";
    // An empty list is accepted and matches no row.
    QTest::newRow("empty in list") << "wood_class_id in ()"
                                   << "";
    QTest::newRow("not in") << "wood_class_id not in (3)"
                            << "1,3";
    QTest::newRow("not") << "not (wood_class_id = 3)"
                         << "1,3";
    // Text compares without regard to case, and a doubled quote inside a literal stands for one
    // quote.
    QTest::newRow("text without case") << "wood_sort_name = 'СОРТ 3'"
                                       << "1";
    QTest::newRow("doubled quote") << "wood_sort_name = 'o''k'"
                                   << "3";
    // Row 3's null type_standard equals neither 0 nor 1 and is not unequal to 1 either, so <> 1
    // keeps only row 1.
    QTest::newRow("null satisfies no comparison") << "type_standard = 0 or type_standard = 1"
                                                  << "0,1,2";
    QTest::newRow("null is not equal either") << "type_standard <> 1"
                                              << "1";
    QTest::newRow("is null") << "type_standard is null"
                             << "3";
    QTest::newRow("is not null") << "type_standard IS NOT NULL"
                                 << "0,1,2";
    // The prefix before the dot is dropped and the name after it is looked up.
    QTest::newRow("qualified name") << "a.wood_class_id = 5"
                                    << "1";
    // An unknown name yields null, so the comparison holds for no row, yet the text is still
    // accepted.
    QTest::newRow("missing field") << "no_such_field = 1"
                                   << "";
    // A quoted '3' still equals the number 3.
    QTest::newRow("number as text") << "wood_class_id = '3'"
                                    << "0,2";
    QTest::newRow("negative number") << "wood_class_id > -1"
                                     << "0,1,2,3";
    QTest::newRow("all four stock conditions")
        << "(wood_class_id = 3) and (wood_group_type_id = 11) and (length_value = 4) and (type_standard = 1)"
        << "0";
}

void TestRowFilter::expressions() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    const TRowFilter filter = TRowFilter::Parse(text);
    // Every text here must parse; if one does not, its error message is printed.
    QVERIFY2(filter.IsValid(), qPrintable(filter.Error()));
    QCOMPARE(keptRows(filter), kept);
}

void TestRowFilter::refusedTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("unclosed parenthesis") << "(wood_class_id = 3";
    QTest::newRow("unclosed text") << "wood_sort_name = 'сорт";
    QTest::newRow("dangling and") << "wood_class_id = 3 and";
    QTest::newRow("no operator") << "wood_class_id 3";
    QTest::newRow("unknown operator") << "wood_class_id => 3";
    QTest::newRow("bare field") << "wood_class_id";
    // Only a single expression is accepted, so text after a semicolon is refused.
    QTest::newRow("statement") << "1 = 1; drop table x";
    QTest::newRow("not without in") << "wood_class_id not 3";
    QTest::newRow("unclosed list") << "wood_class_id in (1, 2";
}

void TestRowFilter::refusedTexts() {
    QFETCH(QString, text);
    const TRowFilter filter = TRowFilter::Parse(text);
    // Each text must be refused and must give a non-empty error.
    QVERIFY(!filter.IsValid());
    QVERIFY(!filter.Error().isEmpty());
}

void TestRowFilter::gridKeepsMatchingRows() {
    const auto model = makeModel();
    TDataGrid grid;
    grid.setModel(model.get());
    const auto shown = [&grid] {
        const auto& rows = grid.proxy()->shownSourceRows();
        return QList<int>(rows.begin(), rows.end());
    };
    // Only row 2 has class 3 and length above 5.
    QVERIFY(grid.setFilterExpression(QStringLiteral("wood_class_id in (3,0) and length_value > 5")));
    QCOMPARE(shown(), QList<int>({2}));
    // A refused text leaves the rows as they were.
    QVERIFY(!grid.setFilterExpression(QStringLiteral("wood_class_id in (3")));
    // The grid refuses a field that is not one of the model's columns, although Parse alone
    // accepts it. After both refusals the shown rows stay as they were.
    QVERIFY(!grid.setFilterExpression(QStringLiteral("nomenclature_id = 1")));
    QCOMPARE(shown(), QList<int>({2}));
    // The condition and the filter row both apply.
    QVERIFY(grid.setFilterExpression(QStringLiteral("wood_class_id = 3")));
    // The filter-row text "1" on wood_sort_name keeps only "сорт 1" of the class-3 rows 0 and 2.
    grid.setFilterText(QStringLiteral("wood_sort_name"), QStringLiteral("1"));
    QCOMPARE(shown(), QList<int>({2}));
    // A changed value is tested again at the next rebuild.
    model->item(0, 0)->setData(5, Qt::EditRole);
    grid.setFilterText(QStringLiteral("wood_sort_name"), QString());
    QCOMPARE(shown(), QList<int>({2}));
    // An empty expression is accepted and removes the condition, showing all 4 rows.
    QVERIFY(grid.setFilterExpression(QString()));
    QCOMPARE(shown().size(), 4);
    QVERIFY(grid.setFilterExpression(QStringLiteral("wood_group_type_id = 12")));
    // clearFilter drops the condition and its text as well as any filter-row text.
    grid.clearFilter();
    QCOMPARE(shown().size(), 4);
    QVERIFY(grid.filterExpression().isEmpty());
}

QTEST_MAIN(TestRowFilter)
#include "tst_rowfilter.moc"
