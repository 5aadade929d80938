/*
 * Turns a grid or tree view into an .xlsx file in two stages. exportTableFromGrid or
 * exportTableFromTree first walks the model depth-first into a TExportTable of captions, widths,
 * picture formats and typed rows. writeXlsx then writes that table through libxlsxwriter with a
 * frozen caption row, outline levels and per-column number formats. exportAndOpen joins the two
 * stages: it picks a timestamped temporary name when none is given, creates the folder and can
 * open the result. A failure while writing closes the workbook and deletes the file, so a caller
 * gets either a full file path or an empty string with a reason.
 */
#include "uGridExport.h"

#include "uDataGrid.h"
#include "uGridSummary.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>
#include <QUrl>

#include <xlsxwriter.h>

#include <memory>

// Takes the first run of '#', '0' and ',' that ends in a digit placeholder, plus an optional
// fraction, and drops the text around it. For ",0.00", intPart is ",0" and frac is ".00"; the
// comma sets thousands, intPart becomes "0" and then "#,##0", giving "#,##0.00". For "#.##",
// intPart "#" has no '0', so it becomes "0" and the result is "0.##". When no picture is found the
// result is empty, and makeFormats reads that as general format.
QString excelNumberFormat(const QString& gridFormat) {
    static const QRegularExpression picture(QStringLiteral("[#0,]*[#0](\\.[#0]+)?"));
    const auto m = picture.match(gridFormat);
    if (!m.hasMatch())
        return {};
    QString pic = m.captured();
    const qsizetype dot = pic.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? pic : pic.left(dot);
    const QString frac = dot < 0 ? QString() : pic.mid(dot);
    const bool thousands = intPart.contains(QLatin1Char(','));
    intPart.remove(QLatin1Char(','));
    if (!intPart.contains(QLatin1Char('0')))
        intPart = QStringLiteral("0");
    if (thousands)
        intPart = QStringLiteral("#,##") + intPart.right(1);
    return intPart + frac;
}

QString defaultExportFileName(const QString& tempDir, const QDateTime& now) {
    // The milliseconds in the name keep two exports made within the same second in separate files.
    return QDir(tempDir).filePath(now.toString(QStringLiteral("dd-MM-yyyy_hh-mm-ss.zzz")) +
                                  QStringLiteral("_temp.xlsx"));
}

// A scheme longer than one character counts as an address. No scheme, or a one-letter scheme such
// as the drive letter of "C:/a.xlsx", is treated as a local file path.
bool RunProgram(const QString& fileOrAddress) {
    const QUrl url =
        QUrl(fileOrAddress).scheme().size() > 1 ? QUrl(fileOrAddress) : QUrl::fromLocalFile(fileOrAddress);
    return QDesktopServices::openUrl(url);
}

// ---- collecting -------------------------------------------------------------------------------

namespace {

// Pre-order walk of the grouping proxy: each group row is appended before its children, which
// follow at level + 1. Group rows carry only their display caption. Group footers carry the
// summary text of each exported column. Data rows carry EditRole values, so typed values rather
// than display text reach the sheet.
void collectProxyRows(const GroupingProxyModel& proxy, const QModelIndex& parent, const QList<int>& columns,
                      int level, QList<TExportRow>& out) {
    const int rows = proxy.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex idx = proxy.index(r, 0, parent);
        TExportRow row;
        // The group case keeps this kind, cast by integer value from the proxy's row kind; the
        // footer and data cases set theirs explicitly below.
        row.kind = TExportRow::Kind(int(proxy.rowKind(idx)));
        row.level = level;
        switch (proxy.rowKind(idx)) {
        case TRowKind::Group:
            row.cells.append(idx.data(Qt::DisplayRole));
            out.append(row);
            collectProxyRows(proxy, idx, columns, level + 1, out);
            // The group row was already appended above its children, so the shared append after
            // the switch must be skipped.
            continue;
        case TRowKind::GroupFooter:
            for (const int c : columns)
                row.cells.append(idx.siblingAtColumn(c).data(GridRoles::SummaryTextRole));
            row.kind = TExportRow::Kind::GroupFooter;
            break;
        case TRowKind::Data: {
            // Values come from the source model at the source row, so `columns` holds source
            // column numbers, as exportTableFromGrid builds them.
            const int src = idx.data(GridRoles::SourceRowRole).toInt();
            for (const int c : columns)
                row.cells.append(proxy.sourceModel()->index(src, c).data(Qt::EditRole));
            row.kind = TExportRow::Kind::Data;
            break;
        }
        }
        out.append(row);
    }
}

// Pre-order walk of every node, expanded or not. Each row is appended, then the children under its
// column-0 index follow at level + 1. Every row keeps the default Data kind.
void collectTreeRows(const QAbstractItemModel& model, const QModelIndex& parent, const QList<int>& columns,
                     int level, QList<TExportRow>& out) {
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        TExportRow row;
        row.level = level;
        for (const int c : columns)
            row.cells.append(model.index(r, c, parent).data(Qt::EditRole));
        out.append(row);
        const QModelIndex child = model.index(r, 0, parent);
        if (model.hasChildren(child))
            collectTreeRows(model, child, columns, level + 1, out);
    }
}

} // namespace

// Columns follow the order of visibleSourceColumns, and image columns are skipped. Each width is
// the header size of that column, and each number format is the column's display format. The
// footer row is appended only when at least one column has footer text. Without a source model the
// table has no columns, and writeXlsx then refuses it.
TExportTable exportTableFromGrid(const TDataGrid& grid) {
    TExportTable table;
    const GroupingProxyModel* proxy = grid.proxy();
    if (!proxy->sourceModel())
        return table;
    QList<int> columns;
    for (const int c : grid.visibleSourceColumns()) {
        const TGridColumn* col = grid.columnForSource(c);
        if (col->isImage)
            continue;
        columns.append(c);
        table.columns.append({col->caption, grid.view()->header()->sectionSize(c), col->displayFormat});
    }
    collectProxyRows(*proxy, {}, columns, 0, table.rows);
    TExportRow footer;
    footer.kind = TExportRow::Kind::Footer;
    bool any = false;
    for (const int c : columns) {
        const QString text = proxy->footerText(c);
        any = any || !text.isEmpty();
        footer.cells.append(text);
    }
    if (any)
        table.rows.append(footer);
    return table;
}

// Columns follow the header's visual order; hidden sections are skipped. No number formats are
// set, so numbers from a tree export use general format.
TExportTable exportTableFromTree(const QTreeView& tree) {
    TExportTable table;
    const QAbstractItemModel* model = tree.model();
    if (!model)
        return table;
    const QHeaderView* h = tree.header();
    QList<int> columns;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (h->isSectionHidden(c))
            continue;
        columns.append(c);
        table.columns.append({model->headerData(c, Qt::Horizontal).toString(), h->sectionSize(c) + 20, {}});
    }
    collectTreeRows(*model, tree.rootIndex(), columns, 0, table.rows);
    return table;
}

// ---- writing ----------------------------------------------------------------------------------

namespace {

// Lets the unique_ptr close the workbook when it is reset or goes out of scope, so every early
// return in writeXlsx still closes the workbook.
struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

// Milliseconds go into the fractional seconds: 12 s 250 ms becomes 12.25.
lxw_datetime toLxw(const QDateTime& dt) {
    lxw_datetime out{};
    out.year = dt.date().year();
    out.month = dt.date().month();
    out.day = dt.date().day();
    out.hour = dt.time().hour();
    out.min = dt.time().minute();
    out.sec = dt.time().second() + dt.time().msec() / 1000.0;
    return out;
}

// `numbers` is indexed by position in table.columns, which is also the sheet column that writeXlsx
// writes to.
struct Formats {
    lxw_format* header = nullptr;
    lxw_format* group = nullptr;
    lxw_format* groupFooter = nullptr;
    lxw_format* footer = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    QList<lxw_format*> numbers; // per column, may be null
};

// All formats belong to the workbook and must exist before any cell uses them. A column whose
// picture yields no format gets a null entry, which means general format.
Formats makeFormats(lxw_workbook* wb, const TExportTable& table) {
    Formats f;
    f.header = workbook_add_format(wb);
    format_set_bold(f.header);
    format_set_bg_color(f.header, 0xE6EBF1);
    format_set_border(f.header, LXW_BORDER_THIN);
    format_set_align(f.header, LXW_ALIGN_CENTER);
    format_set_align(f.header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(f.header);
    f.group = workbook_add_format(wb);
    format_set_bold(f.group);
    format_set_bg_color(f.group, 0xE3EAF3);
    f.groupFooter = workbook_add_format(wb);
    format_set_italic(f.groupFooter);
    format_set_bg_color(f.groupFooter, 0xF3F1E4);
    format_set_align(f.groupFooter, LXW_ALIGN_RIGHT);
    f.footer = workbook_add_format(wb);
    format_set_bold(f.footer);
    format_set_bg_color(f.footer, 0xEEF1F5);
    format_set_top(f.footer, LXW_BORDER_THIN);
    format_set_align(f.footer, LXW_ALIGN_RIGHT);
    f.date = workbook_add_format(wb);
    format_set_num_format(f.date, "dd.mm.yyyy");
    f.dateTime = workbook_add_format(wb);
    format_set_num_format(f.dateTime, "dd.mm.yyyy hh:mm:ss");
    for (const auto& col : table.columns) {
        const QString excel = excelNumberFormat(col.numberFormat);
        lxw_format* nf = nullptr;
        if (!excel.isEmpty()) {
            nf = workbook_add_format(wb);
            format_set_num_format(nf, utf8(excel).constData());
        }
        f.numbers.append(nf);
    }
    return f;
}

// Null or empty values leave the cell unwritten. A QDate is written as midnight with the date
// format. A QDateTime at exactly midnight also gets the date-only format, matching
// formatCellValue's display. Strings are always written as text, even when they look numeric,
// because the numeric path excludes QString.
lxw_error writeCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QVariant& v, const Formats& f) {
    if (isNullValue(v))
        return LXW_NO_ERROR;
    switch (v.typeId()) {
    case QMetaType::QDate: {
        lxw_datetime dt = toLxw(QDateTime(v.toDate(), QTime(0, 0)));
        return worksheet_write_datetime(ws, row, col, &dt, f.date);
    }
    case QMetaType::QDateTime: {
        const QDateTime value = v.toDateTime();
        lxw_datetime dt = toLxw(value);
        return worksheet_write_datetime(ws, row, col, &dt, value.time() == QTime(0, 0) ? f.date : f.dateTime);
    }
    case QMetaType::Bool:
        return worksheet_write_boolean(ws, row, col, v.toBool(), nullptr);
    default:
        break;
    }
    if (v.typeId() != QMetaType::QString) {
        if (const auto n = numericValue(v))
            return worksheet_write_number(ws, row, col, *n, f.numbers.value(col));
    }
    return worksheet_write_string(ws, row, col, utf8(v.toString()).constData(), nullptr);
}

} // namespace

// Captions go in sheet row 0, and table row i goes in sheet row i + 1. Any library error stops the
// loop and goes through fail. Progress is reported at rows 0, 500, 1000 and so on, and once more
// with total only after a successful close.
bool writeXlsx(const TExportTable& table, const QString& fileName, const TExportProgress& progress,
               QString* error) {
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb;
    // A failed or stopped export leaves no half-written file that could be taken for a result.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        // Closing the workbook first releases the file so that it can be removed.
        wb.reset();
        QFile::remove(fileName);
        return false;
    };
    if (table.columns.isEmpty())
        return fail(QStringLiteral("Нет видимых столбцов для экспорта"));
    wb.reset(workbook_new(utf8(QDir::toNativeSeparators(fileName)).constData()));
    if (!wb)
        return fail(QStringLiteral("Не удалось создать файл ") + fileName);
    // 31 characters is the longest sheet name the format allows.
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), utf8(table.sheetName.left(31)).constData());
    const Formats f = makeFormats(wb.get(), table);
    const lxw_col_t columns = lxw_col_t(table.columns.size());
    for (lxw_col_t c = 0; c < columns; ++c) {
        const auto& col = table.columns[c];
        // Pixels to character widths of the default font.
        worksheet_set_column(ws, c, c, std::max(4.0, col.widthPixels / 7.0), nullptr);
        worksheet_write_string(ws, 0, c, utf8(col.caption).constData(), f.header);
    }
    // Freezes the caption row so that it stays visible while scrolling.
    worksheet_freeze_panes(ws, 1, 0);
    const qint64 total = table.rows.size();
    lxw_row_t row = 1;
    for (qint64 i = 0; i < total; ++i, ++row) {
        const TExportRow& r = table.rows[i];
        if (r.level > 0) {
            // Groups stay open: outline levels without hidden rows.
            lxw_row_col_options opts{};
            // Outline levels stop at 7, so groups nested deeper all share level 7.
            opts.level = uint8_t(std::min(r.level, 7));
            worksheet_set_row_opt(ws, row, LXW_DEF_ROW_HEIGHT, nullptr, &opts);
        }
        lxw_error rc = LXW_NO_ERROR;
        switch (r.kind) {
        case TExportRow::Kind::Group:
            // The caption spans all columns. When a one-column merge reports an error, the caption
            // is written into the single cell instead.
            rc = worksheet_merge_range(ws, row, 0, row, columns - 1,
                                       utf8(r.cells.value(0).toString()).constData(), f.group);
            if (columns == 1 && rc != LXW_NO_ERROR)
                rc = worksheet_write_string(ws, row, 0, utf8(r.cells.value(0).toString()).constData(),
                                            f.group);
            break;
        case TExportRow::Kind::GroupFooter:
        case TExportRow::Kind::Footer:
            for (lxw_col_t c = 0; c < columns && rc == LXW_NO_ERROR; ++c) {
                const QString text = r.cells.value(c).toString();
                lxw_format* fmt = r.kind == TExportRow::Kind::Footer ? f.footer : f.groupFooter;
                // Empty cells are still written blank with the format so that the background and
                // border fill the whole row.
                rc = text.isEmpty() ? worksheet_write_blank(ws, row, c, fmt)
                                    : worksheet_write_string(ws, row, c, utf8(text).constData(), fmt);
            }
            break;
        case TExportRow::Kind::Data:
            for (lxw_col_t c = 0; c < columns && rc == LXW_NO_ERROR; ++c)
                rc = writeCell(ws, row, c, r.cells.value(c), f);
            break;
        }
        if (rc != LXW_NO_ERROR)
            return fail(QString::fromUtf8(lxw_strerror(rc)));
        if (progress && (i % 500 == 0) && !progress(i, total))
            return fail(QStringLiteral("Экспорт прерван"));
    }
    // Group rows come before their rows, so the outline buttons sit above them.
    worksheet_outline_settings(ws, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
    // release() hands the workbook to this close, so the deleter cannot close it a second time.
    // Errors from writing the file surface here, and fail then only removes the file.
    const lxw_error rc = workbook_close(wb.release());
    if (rc != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(rc)));
    if (progress)
        progress(total, total);
    return true;
}

namespace {

// The folder is created only when it is missing. Any failure returns an empty string, with the
// reason in *error where writeXlsx or the folder check set it. RunProgram's result is ignored, so
// the path is returned even when opening fails.
QString exportAndOpen(const TExportTable& table, const QString& fileName, const QString& tempDir,
                      const TExportProgress& progress, QString* error, bool open) {
    const QString target = fileName.isEmpty() ? defaultExportFileName(tempDir) : fileName;
    if (!QFileInfo(target).dir().exists() && !QDir().mkpath(QFileInfo(target).absolutePath())) {
        if (error)
            *error =
                QStringLiteral("Невозможно создать каталог \"%1\"").arg(QFileInfo(target).absolutePath());
        return {};
    }
    if (!writeXlsx(table, target, progress, error))
        return {};
    if (open)
        RunProgram(target);
    return target;
}

} // namespace

QString ExportToExcel(const TDataGrid& grid, const QString& fileName, const QString& tempDir,
                      const TExportProgress& progress, QString* error, bool open) {
    return exportAndOpen(exportTableFromGrid(grid), fileName, tempDir, progress, error, open);
}

QString ExportTreeToExcel(const QTreeView& tree, const QString& fileName, const QString& tempDir,
                          const TExportProgress& progress, QString* error, bool open) {
    return exportAndOpen(exportTableFromTree(tree), fileName, tempDir, progress, error, open);
}
