// Times of the grid's work on a large list. The model is a plain vector-backed table, as the
// dataset adapter is, so the figures are the grid's own. The grouped sort is printed beside its
// floor, a plain QSortFilterProxyModel sorting the same rows, and their ratio.

#include "uDataGrid.h"
#include "uGridExport.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One row of the table. species and district are indexes into the name lists in data(), so species
// must stay within 0..5 and district within 0..6.
struct Line {
    int id;
    int species;
    int district;
    double volume;
    QDate date;
    bool check;
};

// A six-column table over a vector of Line that it owns. Its column order is id, species,
// district, volume, date, check. makeColumns lists the same header names in another order, with
// the check column first.
class TLinesModel : public QAbstractTableModel {
public:
    explicit TLinesModel(std::vector<Line> lines)
        : FLines(std::move(lines)) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: a valid parent index gets no rows or columns, so no row ever has children.
        return parent.isValid() ? 0 : int(FLines.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    // Only the display and edit roles carry values, and both give the same value. For the two name
    // columns the stored number picks from a static list; for example, species 2 gives the third
    // species name.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        static const QStringList species = {"Сосна", "Ель", "Береза", "Дуб", "Осина", "Ольха черная"};
        static const QStringList districts = {"Бобруйский", "Глусский",  "Осиповичский", "Кировский",
                                              "Клецкий",    "Любанский", "Слуцкий"};
        const Line& l = FLines[size_t(index.row())];
        switch (index.column()) {
        case 0:
            return l.id;
        case 1:
            return species[l.species];
        case 2:
            return districts[l.district];
        case 3:
            return l.volume;
        case 4:
            return l.date;
        // Column 5, and any column past it, answers with the check flag.
        default:
            return l.check;
        }
    }
    // Only the check column (5) accepts edits, matching flags(). dataChanged covers just that one
    // cell; main times this as the footer recompute after one value change.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != 5)
            return false;
        FLines[size_t(index.row())].check = value.toBool();
        emit dataChanged(index, index);
        return true;
    }
    // The append is bracketed by beginInsertRows and endInsertRows, so attached views and proxies
    // see a one-row insertion at the old size. In a 100000-row list, that is row 100000.
    void appendLine(const Line& line) {
        beginInsertRows({}, int(FLines.size()), int(FLines.size()));
        FLines.push_back(line);
        endInsertRows();
    }
    // Removes the last row in the same bracketed way. main calls it only after appendLine, so the
    // list is never empty here.
    void removeLast() {
        beginRemoveRows({}, int(FLines.size()) - 1, int(FLines.size()) - 1);
        FLines.pop_back();
        endRemoveRows();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QAbstractTableModel::flags(index) |
               (index.column() == 5 ? Qt::ItemIsEditable : Qt::NoItemFlags);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const QStringList names = {"doc_id", "species", "district", "volume", "date_doc", "check"};
        if (o == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole))
            return names.value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    std::vector<Line> FLines;
};

// Rows come from a fixed-seed linear congruential generator, so every run times the same data. Ids
// start at 100000, and volumes run from 0.000 to 99.999.
std::vector<Line> makeLines(int n) {
    std::vector<Line> lines;
    lines.reserve(size_t(n));
    quint32 seed = 12345;
    const auto next = [&seed] {
        // The step returns bits 8..31 of the state, leaving out its lowest bits, which in a
        // power-of-two congruential generator repeat with short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    // Each row takes four draws in a fixed order: species mod 6, district mod 7, thousandths of
    // volume mod 100000, and a day offset mod 1000.
    for (int i = 0; i < n; ++i)
        lines.push_back({100000 + i, int(next() % 6), int(next() % 7), double(next() % 100000) / 1000.0,
                         QDate(2024, 1, 1).addDays(int(next() % 1000)), false});
    return lines;
}

// Grid columns are named by field and listed in display order, with the check box first. Volume
// shows three decimals and sums in both the total footer and each group footer; the date footer
// shows the maximum.
QList<TGridColumn> makeColumns() {
    QList<TGridColumn> cols(6);
    const QStringList names = {"check", "doc_id", "species", "district", "volume", "date_doc"};
    const QStringList captions = {"", "Номер", "Порода", "Лесничество", "Объем, м³", "Дата"};
    for (int i = 0; i < 6; ++i) {
        cols[i].fieldName = names[i];
        cols[i].caption = captions[i];
    }
    cols[0].isCheck = true;
    cols[4].displayFormat = "0.000";
    cols[4].footerKind = TSummaryKind::skSum;
    cols[4].footerFormat = ",0.000";
    cols[4].groupFooterKind = TSummaryKind::skSum;
    cols[5].footerKind = TSummaryKind::skMax;
    return cols;
}

// Runs work once and prints its wall time in milliseconds converted from nanoseconds; for example,
// 1234567 ns prints as 1.2 ms. Flushing stdout puts each line out before the next, possibly long,
// step starts.
double timeIt(const char* what, const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%-58s %9.1f ms\n", what, ms);
    std::fflush(stdout);
    return ms;
}

// Reads resident memory in kilobytes from the process status file. It returns -1 when the file
// cannot be opened or has no VmRSS line. After the label, empty pieces are skipped and the first
// number is taken, so "VmRSS:   51234 kB" gives 51234.
long rssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QTextStream in(&f);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine())
        if (line.startsWith("VmRSS:"))
            return line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty)
                .section(' ', 0, 0)
                .toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first argument is the row count; text that is not a number gives 0.
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 100000;
    std::printf("rows: %d\n", rows);
    const long rss0 = rssKb();
    std::unique_ptr<TLinesModel> model;
    // The timed step includes generating the rows and moving them into the model.
    timeIt("make the model", [&] { model = std::make_unique<TLinesModel>(makeLines(rows)); });
    TDataGrid grid;
    grid.resize(1100, 700);
    timeIt("setModel + setColumns (flat list, footers)", [&] {
        grid.setModel(model.get());
        grid.setColumns(makeColumns());
        grid.setCountFooter(true);
    });
    // Showing the grid and processing events lets the first layout and paint happen before the
    // timed steps.
    grid.show();
    QApplication::processEvents();
    timeIt("group by species, district (with group footers)", [&] { grid.groupBy({"species", "district"}); });
    const double grouped =
        timeIt("sort by volume descending (grouped)", [&] { grid.sortBy("volume", Qt::DescendingOrder); });
    // The floor of that sort: a plain proxy sorting the same rows by the same
    // column, with nothing of the grid around it.
    QSortFilterProxyModel plain;
    // The proxy sorts model column 3, which is volume in the model's own order, so both sorts
    // order the same values.
    plain.setSourceModel(model.get());
    const double floor = timeIt("  floor: plain QSortFilterProxyModel sort by volume",
                                [&] { plain.sort(3, Qt::DescendingOrder); });
    // A zero floor prints a ratio of 0 instead of dividing by zero.
    std::printf("%-58s %9.2f x\n", "  grouped sort / plain sort", floor > 0 ? grouped / floor : 0.0);
    timeIt("expand all groups", [&] { grid.expandAllGroups(); });
    // grab renders the widget into a pixmap, which forces a full paint of its visible part.
    timeIt("paint one frame (grab) with groups open", [&] { grid.grab(); });
    timeIt("scroll to the middle and paint", [&] {
        grid.setCurrentSourceRow(rows / 2);
        grid.grab();
    });
    timeIt("footer recompute after one value change (check column)",
           [&] { model->setData(model->index(rows / 3, 5), true, Qt::EditRole); });
    timeIt("filter row: district contains \"ск\"", [&] { grid.setFilterText("district", "ск"); });
    timeIt("clear filter", [&] { grid.clearFilter(); });
    timeIt("ungroup", [&] { grid.groupBy({}); });
    timeIt("sort by date (flat)", [&] { grid.sortBy("date_doc", Qt::AscendingOrder); });
    // A new row of a sorted list is placed without sorting again (the editing rule of the grid).
    timeIt("append one row to the sorted flat list", [&] {
        model->appendLine({999999, 0, 0, 1.0, QDate(2026, 1, 1), false});
    });
    timeIt("remove that row", [&] { model->removeLast(); });
    timeIt("fit columns to values", [&] { grid.fitColumnsToValues(); });
    timeIt("check all", [&] { grid.checkAll(true); });
    // This is the difference between the reading taken before the model was built and the one
    // taken after checking all rows.
    std::printf("%-58s %9ld KB\n", "resident memory growth", rssKb() - rss0);
    // Grouping again, untimed, so that the export below collects a grouped table.
    grid.groupBy({"species", "district"});
    QTemporaryDir dir;
    TExportTable table;
    timeIt("collect export table (grouped)", [&] { table = exportTableFromGrid(grid); });
    timeIt("write xlsx", [&] {
        QString error;
        if (!writeXlsx(table, dir.filePath("bench.xlsx"), {}, &error))
            std::printf("export failed: %s\n", qPrintable(error));
    });
    // Integer division gives the size in whole kilobytes.
    std::printf("xlsx size: %lld KB\n", QFileInfo(dir.filePath("bench.xlsx")).size() / 1024);
    return 0;
}
