// The acceptance act: the act built from the card's rows (signs turned, "б/н" and "0" for what
// is missing, dispatched rows paired with accepted ones by position and the rest appended, the
// totals), and its PDF, which must hold the title and the totals.

#include "uAcceptanceAct.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using TRows = QVector<TAcceptanceActRow>;
Q_DECLARE_METATYPE(TRows)

namespace {

// Builds a stored row with both empty flags cleared, so its quantity and volume count as given;
// the cases that need a missing value set the flag on the returned copy.
TAcceptanceActRow Row(const QString& name, double quantity, double volume) {
    return {name, quantity, volume, false, false};
}

// A line as "previous name|q|v || current name|q|v".
QString LineText(const TAcceptanceActLine& l) {
    // The previous side's three fields are joined by '|', then " || ", then the current side's
    // fields. An absent side joins three empty strings into "||", so a line with only a current
    // row reads "|| || Дрова|0|2.25", and one with only a previous row ends in " || ||".
    return QStringList{l.previousName, l.previousQuantity, l.previousVolume}.join(u'|') +
           QStringLiteral(" || ") + QStringList{l.currentName, l.currentQuantity, l.currentVolume}.join(u'|');
}

// Head fields all filled and no rows. The tests expect dateDoc back as dateShipment and printDate
// as dateAcceptance, both as dd.MM.yyyy, and the basis number and date as the contract ones.
TAcceptanceActInput Filled() {
    TAcceptanceActInput in;
    in.numberDoc = QStringLiteral("ТТН-0300");
    in.dateDoc = QDate(2026, 11, 19);
    in.basisDocumentNumber = QStringLiteral("Д-17");
    in.basisDocumentDate = QDate(2026, 1, 10);
    in.orgLeaveShortName = QStringLiteral("ГЛХУ \"Борковский лесхоз\"");
    in.organizationConsigneeName = QStringLiteral("ГЛХУ \"Дубравский лесхоз\"");
    in.printDate = QDate(2026, 12, 13);
    return in;
}

} // namespace

class TestAcceptanceAct : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void emptyHeadPrintsNoNumber();
    void pdfHoldsTitleAndTotals();
};

// Rows are stored with negative signs and the expected lines show them turned. The totals column
// runs previous quantity, previous volume, current quantity, current volume.
void TestAcceptanceAct::lines_data() {
    QTest::addColumn<TRows>("current");
    QTest::addColumn<TRows>("previous");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("totals"); // previous q, v, current q, v

    // The volume is kept but the quantity is flagged missing: it is expected to print 0 and add
    // nothing to the quantity total, while 2.25 still goes into the current volume.
    TAcceptanceActRow noQuantity = Row(QStringLiteral("Дрова"), 0, -2.25);
    noQuantity.emptyQuantity = true;
    TAcceptanceActRow nothing = Row(QStringLiteral("Щепа"), 0, 0);
    nothing.emptyQuantity = nothing.emptyVolume = true;

    // Worked totals: previous 12+4=16 and 9+3.125=12.125; current 10+4=14 and 8.5+3.125=11.625.
    QTest::newRow("signs turned, paired by position")
        << TRows{Row(QStringLiteral("Сосна"), -10, -8.5), Row(QStringLiteral("Ель"), -4, -3.125)}
        << TRows{Row(QStringLiteral("Сосна"), -12, -9), Row(QStringLiteral("Ель"), -4, -3.125)}
        << QStringList{QStringLiteral("Сосна|12|9 || Сосна|10|8.5"),
                       QStringLiteral("Ель|4|3.125 || Ель|4|3.125")}
        << QStringList{QStringLiteral("16"), QStringLiteral("12.125"), QStringLiteral("14"),
                       QStringLiteral("11.625")};
    // No previous rows, so both lines start with "|| || ". Only the volume of Дрова counts, which
    // gives the current volume total 2.25 and zero everywhere else.
    QTest::newRow("empties print 0 and count nothing")
        << TRows{noQuantity, nothing} << TRows{}
        << QStringList{QStringLiteral("|| || Дрова|0|2.25"), QStringLiteral("|| || Щепа|0|0")}
        << QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2.25")};
    // The single current row pairs with the first previous row, and the other two previous rows
    // follow with an empty current side. Previous totals: 10+3+1=14 and 8+1.5+0.75=10.25.
    QTest::newRow("dispatched rows left over are appended")
        << TRows{Row(QStringLiteral("Сосна"), -10, -8)}
        << TRows{Row(QStringLiteral("Сосна"), -10, -8), Row(QStringLiteral("Берёза"), -3, -1.5),
                 Row(QStringLiteral("Дуб"), -1, -0.75)}
        << QStringList{QStringLiteral("Сосна|10|8 || Сосна|10|8"), QStringLiteral("Берёза|3|1.5 || ||"),
                       QStringLiteral("Дуб|1|0.75 || ||")}
        << QStringList{QStringLiteral("14"), QStringLiteral("10.25"), QStringLiteral("10"),
                       QStringLiteral("8")};
    // A stored zero turned must not print as "-0"; a positive stored row (a correction) prints
    // negative.
    QTest::newRow("zero and positive rows")
        << TRows{Row(QStringLiteral("Сосна"), 0, 0), Row(QStringLiteral("Ель"), 5, 1.5)} << TRows{}
        << QStringList{QStringLiteral("|| || Сосна|0|0"), QStringLiteral("|| || Ель|-5|-1.5")}
        << QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-5"),
                       QStringLiteral("-1.5")};
    // No rows gives no lines, and every total still prints as "0".
    QTest::newRow("nothing at all") << TRows{} << TRows{} << QStringList{}
                                    << QStringList{QStringLiteral("0"), QStringLiteral("0"),
                                                   QStringLiteral("0"), QStringLiteral("0")};
}

// Each case takes the filled head and swaps in its own rows. The test checks the line text, then
// the totals through AcceptanceActNumber, then the printed report built from the same act.
void TestAcceptanceAct::lines() {
    QFETCH(TRows, current);
    QFETCH(TRows, previous);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, totals);
    TAcceptanceActInput in = Filled();
    in.current = current;
    in.previous = previous;
    const TAcceptanceAct act = BuildAcceptanceAct(in);
    QStringList got;
    for (const TAcceptanceActLine& l : act.lines)
        got << LineText(l);
    QCOMPARE(got, lines);
    QCOMPARE((QStringList{
                 AcceptanceActNumber(act.totalPreviousQuantity), AcceptanceActNumber(act.totalPreviousVolume),
                 AcceptanceActNumber(act.totalCurrentQuantity), AcceptanceActNumber(act.totalCurrentVolume)}),
             totals);
    // The printed form carries the same totals under "Итого:" in both bands.
    const TReportDocument report = AcceptanceActReport(act);
    // The report's totals band puts a label before each side's pair, giving six cells in all.
    QCOMPARE(report.totals, (QStringList{QStringLiteral("Итого:"), totals[0], totals[1],
                                         QStringLiteral("Итого:"), totals[2], totals[3]}));
    // The report is expected to have one row per act line, with no extra header or totals rows
    // among them.
    QCOMPARE(report.rows.size(), lines.size());
}

// The filled head must come back as given. A default input must then give "б/н" in every head
// field.
void TestAcceptanceAct::emptyHeadPrintsNoNumber() {
    const TAcceptanceAct filled = BuildAcceptanceAct(Filled());
    QCOMPARE(
        (QStringList{filled.numberDoc, filled.dateShipment, filled.dateAcceptance, filled.shipper,
                     filled.contractNumber, filled.contractDate, filled.consignee}),
        (QStringList{QStringLiteral("ТТН-0300"), QStringLiteral("19.11.2026"), QStringLiteral("13.12.2026"),
                     QStringLiteral("ГЛХУ \"Борковский лесхоз\""), QStringLiteral("Д-17"),
                     QStringLiteral("10.01.2026"), QStringLiteral("ГЛХУ \"Дубравский лесхоз\"")}));
    TAcceptanceActInput empty;
    // A basis number of spaces alone is expected to count as missing, so the contract number also
    // prints "б/н".
    empty.basisDocumentNumber = QStringLiteral("  ");
    const TAcceptanceAct act = BuildAcceptanceAct(empty);
    for (const QString& v : {act.numberDoc, act.dateShipment, act.dateAcceptance, act.shipper,
                             act.contractNumber, act.contractDate, act.consignee})
        QCOMPARE(v, QStringLiteral("б/н"));
    // The title does not depend on the input: even an empty head gets it.
    QCOMPARE(act.title, QStringLiteral("Акт приемки лесопродукции"));
}

// Skipped where pdftotext is absent. "-layout" keeps a row's cells on one text line, and "-" sends
// the text to standard output.
void TestAcceptanceAct::pdfHoldsTitleAndTotals() {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    TAcceptanceActInput in = Filled();
    in.current = {Row(QStringLiteral("Сосна пиловочник"), -10, -8.5), Row(QStringLiteral("Ель"), -4, -3.125)};
    // Two accepted rows against one dispatched row, so Ель pairs with an empty dispatched side.
    in.previous = {Row(QStringLiteral("Сосна пиловочник"), -12, -9)};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("act.pdf"));
    QVERIFY(SaveAcceptanceActPdf(BuildAcceptanceAct(in), pdf));
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The wait is capped at 60 seconds, so a stuck converter fails the test instead of hanging it.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& part :
         {QStringLiteral("Акт приемки лесопродукции"), QStringLiteral("Номенклатура по отпуску"),
          QStringLiteral("Номенклатура по приемке"), QStringLiteral("Итого:"), QStringLiteral("11.625"),
          QStringLiteral("ТТН-0300"), QStringLiteral("Д-17 от 10.01.2026")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + text));
    // The totals row: dispatched 12 and 9, accepted 14 and 11.625.
    const QString totals = text.section(QStringLiteral("Итого:"), 1);
    // Only the text after the first "Итого:" is searched. Each regex needs a side's quantity and
    // volume next to each other, with only whitespace between them.
    QVERIFY2(totals.contains(QRegularExpression(QStringLiteral("\\b12\\s+9\\b"))), qPrintable(totals));
    QVERIFY2(totals.contains(QRegularExpression(QStringLiteral("\\b14\\s+11\\.625\\b"))), qPrintable(totals));
}

// QTEST_MAIN builds the application object that the report and PDF code runs under, then runs
// every private slot in order.
QTEST_MAIN(TestAcceptanceAct)
#include "tst_acceptanceact.moc"
