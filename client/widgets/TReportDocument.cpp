/*
 * Turns a TReportDocument's plain data into a laid-out QTextDocument, a spreadsheet table, and
 * PDF, RTF and .xlsx files. WritePdf paints the text document page by page onto a QPdfWriter.
 * WriteRtf sends the same title, fields, two header rows, data rows, totals and closing lines to a
 * TRtfWriter, and WriteXlsx passes ToExportTable's result to writeXlsx. Columns flattens the
 * columns of all bands in band order, and every row and the totals are read by position in that
 * flat list. Each writer reports a failure on stderr through Complain and returns false.
 */
#include "TReportDocument.h"

#include "TRtfWriter.h"
#include "uGridExport.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdio>

namespace {

void Complain(const QString& what, const QString& fileName, const QString& reason) {
    std::fprintf(stderr, "report: %s %s: %s\n", qPrintable(what), qPrintable(fileName), qPrintable(reason));
}

// Character format for every run in the text document; the size defaults to the 10-point body
// text, and only the title asks for 14.
QTextCharFormat CharFormat(bool bold, qreal pointSize = 10) {
    QTextCharFormat f;
    f.setFontPointSize(pointSize);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QTextBlockFormat BlockFormat(Qt::Alignment align) {
    QTextBlockFormat f;
    f.setAlignment(align);
    return f;
}

// The cursor at the cell's first position sets the alignment of that cell's block, then inserts
// the text in bold or normal 10-point.
void PutCell(QTextTable* table, int row, int column, const QString& text, Qt::Alignment align, bool bold) {
    QTextCursor c = table->cellAt(row, column).firstCursorPosition();
    c.setBlockFormat(BlockFormat(align));
    c.insertText(text, CharFormat(bold));
}

// The page the printer and the PDF get: A4, 15 mm margins; the text document is laid out on it.
constexpr qreal kMarginMm = 15;

} // namespace

// Sum of the column counts of all bands; bands of 2 and 3 columns give 5, the same as
// Columns().size().
int TReportDocument::ColumnCount() const {
    int n = 0;
    for (const TReportBand& b : bands)
        n += static_cast<int>(b.columns.size());
    return n;
}

// All columns of all bands in band order; position i here is position i in every row and in
// totals.
QList<TReportColumn> TReportDocument::Columns() const {
    QList<TReportColumn> all;
    for (const TReportBand& b : bands)
        all += b.columns;
    return all;
}

// Builds the document in reading order: a centred 14-point bold title, one left-aligned paragraph
// per field with a bold caption, an empty paragraph, the table, then the closing lines. The caller
// owns the returned document.
std::unique_ptr<QTextDocument> TReportDocument::ToTextDocument() const {
    auto doc = std::make_unique<QTextDocument>();
    QFont font = doc->defaultFont();
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    QTextCursor c(doc.get());
    c.setBlockFormat(BlockFormat(Qt::AlignHCenter));
    c.insertText(title, CharFormat(true, 14));
    for (const TReportField& f : fields) {
        c.insertBlock(BlockFormat(Qt::AlignLeft));
        c.insertText(f.caption + u' ', CharFormat(true));
        c.insertText(f.value, CharFormat(false));
    }
    c.insertBlock(BlockFormat(Qt::AlignLeft));

    // With no columns in any band there is no table, and the document holds only the title, fields
    // and closing lines.
    const QList<TReportColumn> columns = Columns();
    if (!columns.isEmpty()) {
        const int headerRows = 2;
        // Two header rows (band captions, then column captions), one row per data row, and one
        // more only when totals is non-empty; 3 rows with totals give 6.
        const int tableRows = headerRows + static_cast<int>(rows.size()) + (totals.isEmpty() ? 0 : 1);
        QTextTableFormat tf;
        tf.setBorder(0.5);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setCellSpacing(0);
        tf.setCellPadding(3);
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // The two header rows repeat at the top of every page the table breaks onto.
        tf.setHeaderRowCount(headerRows);
        QList<QTextLength> widths;
        // A column with widthPercent 0 gets a variable width and shares whatever the percentage
        // columns leave.
        for (const TReportColumn& col : columns)
            widths << (col.widthPercent > 0 ? QTextLength(QTextLength::PercentageLength, col.widthPercent)
                                            : QTextLength(QTextLength::VariableLength, 0));
        tf.setColumnWidthConstraints(widths);
        QTextTable* table = c.insertTable(tableRows, static_cast<int>(columns.size()), tf);
        int column = 0;
        // column is the first table column of the current band. A 3-column band starting at column
        // 2 merges cells 2 to 4 of row 0 under its caption and puts its column captions in columns
        // 2, 3 and 4 of row 1.
        for (const TReportBand& b : bands) {
            const int span = static_cast<int>(b.columns.size());
            if (span > 1)
                table->mergeCells(0, column, 1, span);
            PutCell(table, 0, column, b.caption, Qt::AlignHCenter, true);
            for (int i = 0; i < span; ++i)
                PutCell(table, 1, column + i, b.columns[i].caption, Qt::AlignHCenter, true);
            column += span;
        }
        // Cells past the column count or past the row's own length are skipped, so a short row
        // leaves its last cells empty and surplus texts are dropped. Numeric columns are
        // right-aligned.
        for (int r = 0; r < rows.size(); ++r)
            for (int i = 0; i < columns.size() && i < rows[r].size(); ++i)
                PutCell(table, headerRows + r, i, rows[r][i],
                        columns[i].numeric ? Qt::AlignRight : Qt::AlignLeft, false);
        // The totals go into the last table row, in bold, with the same per-column alignment as
        // the data.
        if (!totals.isEmpty())
            for (int i = 0; i < columns.size() && i < totals.size(); ++i)
                PutCell(table, tableRows - 1, i, totals[i],
                        columns[i].numeric ? Qt::AlignRight : Qt::AlignLeft, true);
        // insertTable leaves the cursor in the first cell; moving to End puts the closing
        // paragraphs after the table instead of inside a cell.
        c.movePosition(QTextCursor::End);
    }
    for (const QString& line : closing) {
        c.insertBlock(BlockFormat(Qt::AlignLeft));
        c.insertText(line, CharFormat(false));
    }
    return doc;
}

// Flattens the report into one sheet. There is one column per report column, captioned "band:
// column", 80 wide for numeric columns and 220 for text. Then come the data rows, the totals as a
// Footer row, an empty row, and the title, the fields and the closing lines as rows of one or two
// cells.
TExportTable TReportDocument::ToExportTable() const {
    TExportTable t;
    t.sheetName = QStringLiteral("Лист1");
    for (const TReportBand& b : bands)
        for (const TReportColumn& col : b.columns)
            t.columns << TExportColumn{b.caption + QStringLiteral(": ") + col.caption, col.numeric ? 80 : 220,
                                       QString()};
    // A text in a numeric column becomes a double only when it parses: "12.5" gives 12.5, while
    // "12,5" or an empty text stays text. Texts missing at the end of a row are read as empty
    // strings through value(i).
    const auto cells = [&](const QStringList& texts) {
        QList<QVariant> out;
        const QList<TReportColumn> columns = Columns();
        for (int i = 0; i < columns.size(); ++i) {
            const QString text = texts.value(i);
            bool number = false;
            const double value = text.toDouble(&number);
            out << (columns[i].numeric && number ? QVariant(value) : QVariant(text));
        }
        return out;
    };
    for (const QStringList& r : rows)
        t.rows << TExportRow{TExportRow::Kind::Data, 0, cells(r)};
    if (!totals.isEmpty())
        t.rows << TExportRow{TExportRow::Kind::Footer, 0, cells(totals)};
    // The empty row separates the table from the title and fields written below it.
    t.rows << TExportRow{TExportRow::Kind::Data, 0, {}};
    t.rows << TExportRow{TExportRow::Kind::Data, 0, {title}};
    for (const TReportField& f : fields)
        t.rows << TExportRow{TExportRow::Kind::Data, 0, {f.caption, f.value}};
    for (const QString& line : closing)
        t.rows << TExportRow{TExportRow::Kind::Data, 0, {line}};
    return t;
}

// Sets A4 portrait with 15 mm margins at 300 dots per inch, builds the text document, and paints
// it onto the writer one PDF page per document page.
bool TReportDocument::WritePdf(const QString& fileName) const {
    QPdfWriter pdf(fileName);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("Silva"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                  QPageLayout::Millimeter));
    pdf.setResolution(300);
    const std::unique_ptr<QTextDocument> doc = ToTextDocument();
    QPainter painter;
    // When begin fails, nothing has been painted and the file is reported as not started.
    if (!painter.begin(&pdf)) {
        Complain(QStringLiteral("cannot write"), fileName, QStringLiteral("the PDF cannot be started"));
        return false;
    }
    // The document is laid out in points and drawn scaled to the writer's resolution, page by
    // page, so that its fonts keep their size.
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // The 180 mm of printable width is about 2126 pixels at 300 dpi. Divided by the scale of about
    // 4.17 (300 / 72), that is about 510 points, which is the width the document lays out in.
    const qreal scale = pdf.resolution() / 72.0;
    doc->setPageSize(QSizeF(page.width() / scale, page.height() / scale));
    // pageCount depends on the page size set just above, so the size must be set first.
    const int pages = doc->pageCount();
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            pdf.newPage();
        // save and restore keep the scale and translation from adding up from one page to the
        // next.
        painter.save();
        painter.scale(scale, scale);
        // The clip is the p-th page-height band of the one continuous document. Translating up by
        // its top draws that band at the top of the current PDF page; with a 700-point page, index
        // 2 starts at 1400.
        const QRectF clip(0, p * doc->pageSize().height(), doc->pageSize().width(), doc->pageSize().height());
        painter.translate(0, -clip.top());
        doc->drawContents(&painter, clip);
        painter.restore();
    }
    // end finishes the file, so a failure to complete it is only found after all pages are drawn.
    if (!painter.end()) {
        Complain(QStringLiteral("cannot write"), fileName, QStringLiteral("the PDF cannot be finished"));
        return false;
    }
    return true;
}

// Writes the report through TRtfWriter in the same order as the text document: the title, the
// fields, an empty paragraph, the band and caption rows, the data rows, the totals and the closing
// lines.
bool TReportDocument::WriteRtf(const QString& fileName) const {
    // A4 less the margins is about 10200 twips; numeric columns get a fixed share.
    const QList<TReportColumn> columns = Columns();
    QList<int> widths;
    int numeric = 0;
    for (const TReportColumn& col : columns)
        numeric += col.numeric ? 1 : 0;
    const int textColumns = static_cast<int>(columns.size()) - numeric;
    const int numericWidth = 1100;
    // Text columns share what the numeric ones leave. With 2 numeric and 3 text columns, each text
    // column gets (10200 - 2200) / 3 = 2666 twips; with no text columns the value is not used.
    const int textWidth = textColumns > 0 ? (10200 - numeric * numericWidth) / textColumns : 0;
    for (const TReportColumn& col : columns)
        widths << (col.numeric ? numericWidth : textWidth);
    TRtfWriter rtf(widths);
    rtf.Paragraph(title, TRtfWriter::TAlign::Centre, true, 14);
    for (const TReportField& f : fields)
        rtf.Paragraph(f.caption + u' ' + f.value);
    // The empty paragraph separates the fields from the table.
    rtf.Paragraph(QString());
    if (!columns.isEmpty()) {
        QList<TRtfWriter::TCell> bandRow;
        QList<TRtfWriter::TCell> captionRow;
        for (const TReportBand& b : bands) {
            // The band row has one cell per band, spanning that band's columns; the caption row
            // has one cell per column, so both rows end at the same right edge.
            bandRow << TRtfWriter::TCell{b.caption, TRtfWriter::TAlign::Centre, true,
                                         static_cast<int>(b.columns.size())};
            for (const TReportColumn& col : b.columns)
                captionRow << TRtfWriter::TCell{col.caption, TRtfWriter::TAlign::Centre, true, 1};
        }
        rtf.Row(bandRow);
        rtf.Row(captionRow);
        // Always builds one cell per column, filling missing texts with empty strings, so every
        // data and totals row matches the caption row's cells.
        const auto row = [&](const QStringList& texts, bool bold) {
            QList<TRtfWriter::TCell> cells;
            for (int i = 0; i < columns.size(); ++i)
                cells << TRtfWriter::TCell{
                    texts.value(i), columns[i].numeric ? TRtfWriter::TAlign::Right : TRtfWriter::TAlign::Left,
                    bold, 1};
            rtf.Row(cells);
        };
        for (const QStringList& r : rows)
            row(r, false);
        if (!totals.isEmpty())
            row(totals, true);
    }
    for (const QString& line : closing)
        rtf.Paragraph(line);
    // Truncate replaces any older file; a failed open, write or flush is reported with QFile's
    // error text.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(rtf.Finish()) < 0 ||
        !file.flush()) {
        Complain(QStringLiteral("cannot write"), fileName, file.errorString());
        return false;
    }
    return true;
}

bool TReportDocument::WriteXlsx(const QString& fileName) const {
    QString error;
    // writeXlsx gives its reason through error, which goes to stderr together with the file name.
    if (!writeXlsx(ToExportTable(), fileName, {}, &error)) {
        Complain(QStringLiteral("cannot write"), fileName, error);
        return false;
    }
    return true;
}
