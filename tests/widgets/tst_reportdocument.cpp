// The printed-form layer: the RTF writer's escapes (Cyrillic, characters beyond the basic plane,
// RTF's own special characters) and a small two-band report written as RTF, spreadsheet and
// text document, each holding the same title, cells and totals.

#include "TReportDocument.h"
#include "TReportPreview.h"
#include "TRtfWriter.h"
#include "uGridExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Two bands, Было and Стало, each have a text and a numeric column, so one data row spans four
// cells. The title holds braces to exercise RTF escaping.
TReportDocument SmallReport() {
    TReportDocument r;
    r.title = QStringLiteral("Акт {проверки}");
    r.fields = {{QStringLiteral("Дата:"), QStringLiteral("01.02.2026")}};
    const QList<TReportColumn> columns = {{QStringLiteral("Наименование"), false, 30},
                                          {QStringLiteral("Объем"), true, 10}};
    r.bands = {{QStringLiteral("Было"), columns}, {QStringLiteral("Стало"), columns}};
    r.rows = {
        {QStringLiteral("Сосна"), QStringLiteral("8.5"), QStringLiteral("Ель"), QStringLiteral("2.25")}};
    r.totals = {QStringLiteral("Итого:"), QStringLiteral("8.5"), QStringLiteral("Итого:"),
                QStringLiteral("2.25")};
    r.closing = {QStringLiteral("Принял:")};
    return r;
}

} // namespace

class TestReportDocument : public QObject {
    Q_OBJECT
private slots:
    void escapes_data();
    void escapes();
    void rtfHoldsTheTableInRtfRows();
    void spreadsheetAndTextHoldTheSameCells();
    void previewSavesEachFormat();
};

void TestReportDocument::escapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    // ASCII passes through unchanged.
    QTest::newRow("ascii as it is") << QStringLiteral("Total: 12.5") << QByteArray("Total: 12.5");
    QTest::newRow("cyrillic as unicode escapes")
        << QStringLiteral("Акт ё") << QByteArray("\\u1040?\\u1082?\\u1090? \\u1105?");
    // Braces and backslash are RTF syntax, so each one gets a backslash in front.
    QTest::newRow("rtf's own characters") << QStringLiteral("{a}\\b") << QByteArray("\\{a\\}\\\\b");
    // A CR LF pair yields a single \line. Each control word is followed by a space so that the
    // next letter is not read as part of it.
    QTest::newRow("line breaks and tabs") << QStringLiteral("a\r\nb\tc") << QByteArray("a\\line b\\tab c");
    // N is read as a signed 16-bit number: units above 32767 are written negative.
    QTest::newRow("beyond the basic plane")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("\\u-10179?\\u-8704?");
    // The literal is split so that \x01 is not followed by b, which would otherwise be read as
    // part of the hex escape.
    QTest::newRow("other control characters dropped") << QStringLiteral("a\x01"
                                                                        "b")
                                                      << QByteArray("ab");
}

void TestReportDocument::escapes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(TRtfWriter::Escape(text), rtf);
}

void TestReportDocument::rtfHoldsTheTableInRtfRows() {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("r.rtf"));
    QVERIFY(SmallReport().WriteRtf(name));
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
    QVERIFY(rtf.trimmed().endsWith('}'));
    // Seven-bit text: nothing a reader would decode in its own code page.
    QVERIFY(
        std::all_of(rtf.cbegin(), rtf.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The escaped title must appear as written by Escape, braces included.
    QVERIFY(rtf.contains(TRtfWriter::Escape(QStringLiteral("Акт {проверки}"))));
    // Band row, caption row, one data row and the totals: four table rows, two of them bands.
    QCOMPARE(rtf.count("\\row"), 4);
    QCOMPARE(rtf.count("\\trowd"), 4);
    // \b0 right before \cell ends the bold run inside the totals cell.
    QVERIFY(rtf.contains(TRtfWriter::Escape(QStringLiteral("Итого:")) + "\\b0\\cell"));
    // Braces balance, or a reader rejects the file.
    int depth = 0;
    // Tracks brace depth, skipping the character after each backslash so that escaped \{ and \} do
    // not count. Depth must never go negative and must end at 0.
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        QVERIFY(depth >= 0);
    }
    QCOMPARE(depth, 0);
}

void TestReportDocument::spreadsheetAndTextHoldTheSameCells() {
    const TReportDocument r = SmallReport();
    // The export table flattens the two bands into four columns captioned "band: column". Numeric
    // cells become doubles while text stays text.
    const TExportTable t = r.ToExportTable();
    QCOMPARE(t.columns.size(), 4);
    QCOMPARE(t.columns[3].caption, QStringLiteral("Стало: Объем"));
    QCOMPARE(t.rows[0].cells, (QList<QVariant>{QStringLiteral("Сосна"), 8.5, QStringLiteral("Ель"), 2.25}));
    // The totals follow the data row as a footer row holding the same values.
    QCOMPARE(t.rows[1].kind, TExportRow::Kind::Footer);
    QCOMPARE(t.rows[1].cells.value(3), QVariant(2.25));

    const std::unique_ptr<QTextDocument> doc = r.ToTextDocument();
    // The plain text must hold the title, the field as label and value joined by a space, both
    // band captions, cells, totals and the closing line.
    const QString text = doc->toPlainText();
    for (const QString& part : {QStringLiteral("Акт {проверки}"), QStringLiteral("Дата: 01.02.2026"),
                                QStringLiteral("Было"), QStringLiteral("Стало"), QStringLiteral("Сосна"),
                                QStringLiteral("2.25"), QStringLiteral("Итого:"), QStringLiteral("Принял:")})
        QVERIFY2(text.contains(part), qPrintable(part));

    QTemporaryDir dir;
    // Only a non-empty file is checked here. Its signature is checked in previewSavesEachFormat.
    QVERIFY(r.WriteXlsx(dir.filePath(QStringLiteral("r.xlsx"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("r.xlsx"))).size() > 0);
}

void TestReportDocument::previewSavesEachFormat() {
    QTemporaryDir dir;
    TReportPreview preview(SmallReport());
    QStringList asked;
    QString answer;
    // The chooser replaces the file dialog. It records the suggested file name and filter of each
    // call and returns answer, which is empty at first so the first call acts as a cancel.
    preview.SetFileChooser([&](const QString& suggested, const QString& filter) {
        asked << QFileInfo(suggested).fileName() + u' ' + filter;
        return answer;
    });
    // Cancelled: nothing written.
    QCOMPARE(preview.SaveAs(TReportPreview::TFormat::Pdf), QString());
    // A name typed without its suffix gets it.
    struct TCase {
        TReportPreview::TFormat format;
        QString suffix;
        QByteArray magic;
    };
    // Each format's file must start with its own signature; an xlsx file is a zip archive, hence
    // PK.
    for (const TCase& c : {TCase{TReportPreview::TFormat::Pdf, QStringLiteral(".pdf"), "%PDF"},
                           TCase{TReportPreview::TFormat::Rtf, QStringLiteral(".rtf"), "{\\rtf1"},
                           TCase{TReportPreview::TFormat::Xlsx, QStringLiteral(".xlsx"), "PK"}}) {
        // The name has no suffix, so SaveAs must return it with the format's suffix appended.
        answer = dir.filePath(QStringLiteral("act"));
        const QString written = preview.SaveAs(c.format);
        QCOMPARE(written, answer + c.suffix);
        QFile f(written);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.read(8).startsWith(c.magic), qPrintable(written));
    }
    // The cancelled first call suggested the report title with .pdf. There are four calls in all:
    // one cancelled and three saved.
    QCOMPARE(asked.first(), QStringLiteral("Акт {проверки}.pdf PDF (*.pdf)"));
    QCOMPARE(asked.size(), 4);
}

QTEST_MAIN(TestReportDocument)
#include "tst_reportdocument.moc"
