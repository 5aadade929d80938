// The storage document card's entry table, without dialogs: the operations of each type code,
// the consolidation numbers drawn among those the document does not use, the number of a new
// document and the two history panes of a log_data text.

#include "uDocSpecOperations.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Consolidation numbers 100, 101, ... in the order they are drawn.
std::function<int()> Counter() {
    // The counter sits in a shared_ptr, so every copy of the returned std::function advances the
    // same value. A copy made when the callable is passed on therefore continues the sequence
    // instead of starting again at 100.
    auto next = std::make_shared<int>(100);
    return [next] { return (*next)++; };
}

// Builds the expected form of one produced row. The name follows the same N<id> pattern as Line,
// Conversion and Source, so an expected row and its input agree on the name for the same id. Tag
// and transport default to empty and 0.
TSpecOperationRow Row(int id, int quantity, double volume, int visible, int consolidation, int rank,
                      const QString& tag = {}, int transport = 0) {
    TSpecOperationRow r;
    r.nomenclatureId = id;
    r.nomenclatureName = QStringLiteral("N%1").arg(id);
    r.quantity = quantity;
    r.volume = volume;
    r.visible = visible;
    r.consolidation = consolidation;
    r.rank = rank;
    r.tag = tag;
    r.transportType = transport;
    return r;
}

// One entry line moving quantity and volume from nomenclature src to dst.
// missingNomenclatureAddsNothingOfIt uses a dst of 0 for a target without nomenclature.
TSpecEntryLine Line(int src, int dst, int quantity, double volume, const QString& tag = {},
                    int transport = 0) {
    TSpecEntryLine l;
    l.nomenclSrcId = src;
    l.nomenclSrcName = QStringLiteral("N%1").arg(src);
    l.nomenclDstId = dst;
    l.nomenclDstName = QStringLiteral("N%1").arg(dst);
    l.quantity = quantity;
    l.volume = volume;
    l.tag = tag;
    l.transportType = transport;
    return l;
}

// A conversion that makes the given quantity and volume of one product from the listed sources.
// Product 0 is the case without nomenclature.
TSpecConversion Conversion(int product, int quantity, double volume,
                           const QVector<TSpecConversionSource>& sources) {
    TSpecConversion c;
    c.nomenclatureId = product;
    c.nomenclatureName = QStringLiteral("N%1").arg(product);
    c.quantity = quantity;
    c.volume = volume;
    c.sources = sources;
    return c;
}

// Aggregate-initialised in the field order id, name, quantity, volume.
TSpecConversionSource Source(int id, int quantity, double volume) {
    return {id, QStringLiteral("N%1").arg(id), quantity, volume};
}

} // namespace

// Registers these types with the meta-type system, which QTest::addColumn and QFETCH need for
// custom column types.
Q_DECLARE_METATYPE(TSpecConversion)
Q_DECLARE_METATYPE(QVector<TSpecEntryLine>)
Q_DECLARE_METATYPE(QVector<TSpecOperationRow>)

class TestDocSpecOperations : public QObject {
    Q_OBJECT
private slots:
    // Data-driven: QtTest runs operationsPerCode once for each row that operationsPerCode_data
    // adds.
    void operationsPerCode_data();
    void operationsPerCode();
    void missingNomenclatureAddsNothingOfIt();
    void consolidationNumbersAvoidThoseInUse();
    void newNumberHasItsForm();
    void historyPanes();
    void historyThatIsNotJsonIsRefused();
};

void TestDocSpecOperations::operationsPerCode_data() {
    // The lines column feeds the move-type codes and the conversion column feeds 011 and 012; each
    // row leaves the other one empty.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVector<TSpecEntryLine>>("lines");
    QTest::addColumn<TSpecConversion>("conversion");
    QTest::addColumn<QVector<TSpecOperationRow>>("expected");
    // rankAfter is the entry counter the call hands back: r plus the number of entries the action
    // made.
    QTest::addColumn<int>("rankAfter");
    // Must equal the starting rank passed to SpecEntryOperations in operationsPerCode, since
    // expected ranks are written as r + 1 and r + 2. Each entry takes the next number from Counter
    // and the next rank. In the 005 row the equal-nomenclature line becomes entry 100 at rank 5
    // and the other line entry 101 at rank 6, so the counter ends at 6.
    const int r = 4; // the card's entry counter before the action

    // One product from two sources, one of them at 0: the product in, the used source out.
    QTest::newRow("011 with a zero source")
        << QStringLiteral("011") << QVector<TSpecEntryLine>{}
        << Conversion(5, 10, 7.5, {Source(1, 12, 9.0), Source(2, 0, 0.0)})
        << QVector<TSpecOperationRow>{Row(5, 10, 7.5, 1, 100, r + 1), Row(1, -12, -9.0, 0, 100, r + 1)}
        << r + 1;
    // Cross-cutting: the product goes out, each used source in and out again.
    QTest::newRow("012") << QStringLiteral("012") << QVector<TSpecEntryLine>{}
                         << Conversion(6, 1, 2.0, {Source(1, 3, 1.5), Source(2, 0, 0.5)})
                         << QVector<TSpecOperationRow>{Row(6, -1, -2.0, 1, 100, r + 1),
                                                       Row(1, 3, 1.5, 0, 100, r + 1),
                                                       Row(1, -3, -1.5, 0, 100, r + 1)}
                         << r + 1;
    // In the 011 row the source with quantity 0 gives no row. In the 012 row source 2 gives none
    // either, although its volume is 0.5. The receipt gives one visible incoming row that keeps
    // the tag, while its expected transport type is 0 although the line carries 1.
    QTest::newRow("003 receipt") << QStringLiteral("003")
                                 << QVector<TSpecEntryLine>{Line(2, 0, 7, 3.5, "Б-1", 1)} << TSpecConversion{}
                                 << QVector<TSpecOperationRow>{Row(2, 7, 3.5, 1, 100, r + 1, "Б-1")} << r + 1;
    // Each returned row is its own entry with its own number and rank.
    QTest::newRow("005 equal and different")
        << QStringLiteral("005")
        << QVector<TSpecEntryLine>{Line(1, 1, 5, 4.0, "Б-7", 1), Line(1, 3, 2, 1.25, {}, 2)}
        << TSpecConversion{}
        << QVector<TSpecOperationRow>{Row(1, -5, -4.0, 1, 100, r + 1, "Б-7", 1),
                                      Row(1, -2, -1.25, 0, 101, r + 2, {}, 2),
                                      Row(3, 2, 1.25, 0, 101, r + 2, {}, 2),
                                      Row(3, -2, -1.25, 1, 101, r + 2, {}, 2)}
        << r + 2;
    // Re-sorting: nothing for equal nomenclature, the target shown for a different one.
    QTest::newRow("007") << QStringLiteral("007")
                         << QVector<TSpecEntryLine>{Line(1, 1, 5, 4.0), Line(1, 3, 2, 1.0, "Б-2", 1)}
                         << TSpecConversion{}
                         << QVector<TSpecOperationRow>{Row(1, -2, -1.0, 0, 101, r + 2, "Б-2"),
                                                       Row(3, 2, 1.0, 1, 101, r + 2, "Б-2")}
                         << r + 2;
    // In the 007 row above, the equal-nomenclature line adds no rows, yet the other line's rows
    // carry 101 and r + 2, so the first line still used up 100 and r + 1. The write-off gives one
    // visible outgoing row of the source only; neither the target 9 nor the transport type 1
    // appears in it.
    QTest::newRow("008 write-off") << QStringLiteral("008")
                                   << QVector<TSpecEntryLine>{Line(4, 9, 3, 2.5, {}, 1)} << TSpecConversion{}
                                   << QVector<TSpecOperationRow>{Row(4, -3, -2.5, 1, 100, r + 1)} << r + 1;
    // Code 010 produces nothing: no rows, and the rank stays at r.
    QTest::newRow("010 has no dialog") << QStringLiteral("010") << QVector<TSpecEntryLine>{Line(4, 4, 3, 2.5)}
                                       << TSpecConversion{} << QVector<TSpecOperationRow>{} << r;
}

// Every case starts from rank 4 and a fresh counter, so consolidation numbers begin at 100.
void TestDocSpecOperations::operationsPerCode() {
    QFETCH(QString, code);
    QFETCH(QVector<TSpecEntryLine>, lines);
    QFETCH(TSpecConversion, conversion);
    QFETCH(QVector<TSpecOperationRow>, expected);
    QFETCH(int, rankAfter);
    const TSpecEntryOperations out = SpecEntryOperations(code, lines, conversion, 4, Counter());
    // Sizes are compared first, so the loop below never indexes past the end of out.rows.
    QCOMPARE(out.rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const TSpecOperationRow& a = out.rows[i];
        const TSpecOperationRow& e = expected[i];
        // The formatted message prints the actual row's fields on failure, which a bare struct
        // comparison would not show.
        QVERIFY2(a == e,
                 qPrintable(QStringLiteral("row %1: %2 %3 %4 visible %5 cons %6 rank %7 tag %8 transport %9")
                                .arg(i)
                                .arg(a.nomenclatureId)
                                .arg(a.quantity)
                                .arg(a.volume)
                                .arg(a.visible)
                                .arg(a.consolidation)
                                .arg(a.rank)
                                .arg(a.tag)
                                .arg(a.transportType)));
    }
    QCOMPARE(out.rank, rankAfter);
    // No case here lacks a nomenclature, so the flag must stay clear.
    QVERIFY(!out.missingNomenclature);
}

void TestDocSpecOperations::missingNomenclatureAddsNothingOfIt() {
    // A product without nomenclature: no product, so no sources either, and the counter stays.
    const TSpecEntryOperations product = SpecEntryOperations(
        QStringLiteral("011"), {}, Conversion(0, 1, 1.0, {Source(1, 2, 2.0)}), 2, Counter());
    QVERIFY(product.rows.isEmpty());
    QVERIFY(product.missingNomenclature);
    QCOMPARE(product.rank, 2);
    // A move to an unknown target keeps the source's operation only.
    const TSpecEntryOperations move =
        SpecEntryOperations(QStringLiteral("005"), {Line(1, 0, 2, 1.0)}, {}, 2, Counter());
    // Of the three rows a different-nomenclature move gives in the 005 case, only the source's
    // outgoing row is left. The flag reports the missing target without throwing.
    QCOMPARE(move.rows.size(), 1);
    QCOMPARE(move.rows[0].nomenclatureId, 1);
    QVERIFY(move.missingNomenclature);
}

// DrawConsolidation takes values from the random source until one is free and in range, then
// records it in the given set. Trace: 42 and 7 are in use, 100000 is out of range, 42 is in use
// again, and 9 is taken. The next call goes on with 9, now in use, and takes 11.
void TestDocSpecOperations::consolidationNumbersAvoidThoseInUse() {
    // The random source first offers numbers the document holds (and one out of range).
    QSet<int> used{7, 42};
    const QList<int> offers{42, 7, 100000, 42, 9, 9, 11};
    int i = 0;
    // The index is captured by reference, so the second draw continues through offers where the
    // first stopped, wrapping at the end.
    const auto random = [&] { return offers[i++ % offers.size()]; };
    QCOMPARE(DrawConsolidation(used, random), 9);
    QCOMPARE(DrawConsolidation(used, random), 11);
    // Each drawn number is inserted into used, which is why the second call passed over 9.
    QVERIFY(used.contains(9) && used.contains(11));
    // A source that only repeats itself still ends on a free number.
    QSet<int> crowded{5};
    // A source that only returns 5, which is in use, leaves the function returning 0, a value not
    // in the set.
    QCOMPARE(DrawConsolidation(crowded, [] { return 5; }), 0);
}

// NewDocNumber writes twelve digits of the time, two each for year, month, day, hour, minute and
// second. Then come a dash, the second argument as two digits and the third argument after it. A
// third argument of 0 adds nothing, as the call with 98 shows.
void TestDocSpecOperations::newNumberHasItsForm() {
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 4));
    QCOMPARE(NewDocNumber(at, 17, 123), QStringLiteral("260307090504-17123"));
    QCOMPARE(NewDocNumber(at, 98, 0), QStringLiteral("260307090504-98"));
    // With the current time the same shape holds: twelve digits, a dash, two digits and any
    // further digits.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{12}-\\d{2}\\d*$"))
                .match(NewDocNumber(QDateTime::currentDateTime(), 10, 5))
                .hasMatch());
}

void TestDocSpecOperations::historyPanes() {
    // Keys differ in case from the lowercase key used at the end, one key is unknown, and values
    // come as JSON null, the string "null", numbers, numeric strings and a comma decimal.
    const QString log = QStringLiteral(
        R"({"IS_ACCEPTED": "0", "activity_kind": "Заготовка", "number_machine": null, "unknown": 1,)"
        R"( "basic_document_number": "null", "employee_drive": "Ковалёв П. С.",)"
        R"( "operation_storages": [{"nomenclature_name": "Сосна", "quantity": -18, "volume": -14.4,)"
        R"( "transport_type": "1", "label_tag": "Б-1"}, {"nomenclature_name": "Ель", "quantity": "5",)"
        R"( "volume": "2,5", "transport_type": "2", "label_tag": "null"}, {"nomenclature_name": "Дуб",)"
        R"( "quantity": 1, "volume": 1, "transport_type": null, "label_tag": null}]})");
    const THistoryPanes p = ParseHistoryPanes(log);
    // The attribute pane lists these five names in this order, not in the order of the keys in the
    // text. JSON null and the string "null" both show as empty, the unknown key is dropped, and
    // status "0" shows under the name the status list gives id 0.
    const QVector<THistoryAttr> attrs{{QStringLiteral("Вид деятельности"), QStringLiteral("Заготовка")},
                                      {QStringLiteral("Номер основания"), QString()},
                                      {QStringLiteral("Госномер транспорта"), QString()},
                                      {QStringLiteral("ФИО водителя"), QStringLiteral("Ковалёв П. С.")},
                                      {QStringLiteral("Статус"), QStringLiteral("Аннулирован")}};
    QCOMPARE(p.attrs, attrs);
    // Specification rows keep the text's order. "5" and "2,5" become 5 and 2.5, transport types
    // "1" and "2" become their names, and a null transport or a label tag of null or "null" is
    // empty.
    const QVector<THistorySpecRow> spec{
        {QStringLiteral("Сосна"), -18, -14.4, QStringLiteral("Машина"), QStringLiteral("Б-1")},
        {QStringLiteral("Ель"), 5, 2.5, QStringLiteral("Прицеп"), QString()},
        {QStringLiteral("Дуб"), 1, 1.0, QString(), QString()}};
    QCOMPARE(p.spec, spec);
    // An integer status under a lowercase key also works, and 2 gives the accepted name. With only
    // this key present the status is the first attribute, so absent keys add no attribute.
    QCOMPARE(ParseHistoryPanes(QStringLiteral(R"({"is_accepted": 2})")).attrs.value(0).valName,
             QStringLiteral("Проведен"));
}

void TestDocSpecOperations::historyThatIsNotJsonIsRefused() {
    // Truncated JSON, a top-level array and an empty string all raise std::runtime_error instead
    // of yielding empty panes.
    for (const QString& text : {QStringLiteral("{\"is_accepted\": "), QStringLiteral("[1, 2]"), QString()})
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ParseHistoryPanes(text));
}

// No widgets are created here, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestDocSpecOperations)
#include "tst_docspecoperations.moc"
