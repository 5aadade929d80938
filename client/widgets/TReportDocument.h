#pragma once

// A printed form as plain data: a title, captioned fields, one table whose columns are grouped
// into bands under a caption each, a totals row and closing lines (signatures, statements).
// It knows how to become a QTextDocument (for the preview, printing and PDF) and a spreadsheet
// table; the RTF of it is TRtfWriter's.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTextDocument;
struct TExportTable;

struct TReportField {
    QString caption;
    QString value;
};

struct TReportColumn {
    QString caption;
    bool numeric = false; // right-aligned
    int widthPercent = 0; // share of the table's width; 0 shares what is left
};

struct TReportBand {
    QString caption;
    QList<TReportColumn> columns;
};

class TReportDocument {
public:
    QString title;
    QList<TReportField> fields;
    QList<TReportBand> bands;
    // One text per column of all bands together, in band order.
    QList<QStringList> rows;
    // The totals row, one text per column (a caption in a text column, sums in numeric ones);
    // none when empty.
    QStringList totals;
    // Lines after the table, each a paragraph of its own.
    QStringList closing;

    int ColumnCount() const;
    QList<TReportColumn> Columns() const;

    // The document for the preview and the printer: A4 portrait proportions, a 10-point font.
    std::unique_ptr<QTextDocument> ToTextDocument() const;
    // The spreadsheet of the report: the table with "band: column" captions, its rows, the totals
    // as the footer, then the fields and the closing lines below.
    TExportTable ToExportTable() const;

    // Writes the report as PDF (A4, 15 mm margins); false with the reason on stderr.
    bool WritePdf(const QString& fileName) const;
    // Writes the report as RTF; false with the reason on stderr.
    bool WriteRtf(const QString& fileName) const;
    // Writes the report as .xlsx; false with the reason on stderr.
    bool WriteXlsx(const QString& fileName) const;
};
