#pragma once

// Spreadsheet export of grids and tree lists to .xlsx: captions, the shown columns in shown
// order, typed cells (numbers as numbers, dates as dates), every group opened, group footers and
// the footer. The export first collects a plain table, then writes it; both halves are usable
// (and testable) alone.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class TDataGrid;
class QTreeView;

struct TExportColumn {
    QString caption;
    int widthPixels = 100;
    QString numberFormat; // the grid's picture format ("0.000", ",0.00"); empty: general
};

struct TExportRow {
    enum class Kind { Data, Group, GroupFooter, Footer };
    Kind kind = Kind::Data;
    int level = 0;         // outline level: how many groups enclose the row
    QList<QVariant> cells; // one per column; a group row holds its caption in the first
};

struct TExportTable {
    QString sheetName = QStringLiteral("Лист1");
    QList<TExportColumn> columns;
    QList<TExportRow> rows;
};

// Called every few hundred rows while writing; returning false stops the export, which then
// reports failure and leaves no file behind.
using TExportProgress = std::function<bool(qint64 done, qint64 total)>;

// Writes the table; false with a reason in *error when the file could not be written.
bool writeXlsx(const TExportTable& table, const QString& fileName, const TExportProgress& progress = {},
               QString* error = nullptr);

TExportTable exportTableFromGrid(const TDataGrid& grid);
// Every node of the tree, its shown columns in shown order, widths of the tree plus 20 pixels.
TExportTable exportTableFromTree(const QTreeView& tree);

// The temporary file of an export without a name: the folder, the time "dd-MM-yyyy_hh-mm-ss.zzz"
// and "_temp.xlsx".
QString defaultExportFileName(const QString& tempDir, const QDateTime& now = QDateTime::currentDateTime());

// Export then open the file with the program the system associates with it. An empty file name
// means the default name in tempDir. Returns the file written, or an empty text on failure
// (with the reason in *error).
QString ExportToExcel(const TDataGrid& grid, const QString& fileName, const QString& tempDir,
                      const TExportProgress& progress = {}, QString* error = nullptr, bool open = true);
QString ExportTreeToExcel(const QTreeView& tree, const QString& fileName, const QString& tempDir,
                          const TExportProgress& progress = {}, QString* error = nullptr, bool open = true);

// Opens a file or an address with the system's default program; true when that was started.
bool RunProgram(const QString& fileOrAddress);

// The spreadsheet number format of a grid picture format: ",0.00" → "#,##0.00".
QString excelNumberFormat(const QString& gridFormat);
