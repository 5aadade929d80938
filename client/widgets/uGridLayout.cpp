/*
 * Stores and reloads TGridViewState in ini files through QSettings, one top-level group per
 * section, with a Version key so that sections of another layout version are skipped.
 * saveGridLayout and restoreGridLayout wrap writeViewState and readViewState with folder, file and
 * status handling. isLayoutStale and deleteGridLayout let a caller drop a file written before the
 * server's description changed.
 */
#include "uGridLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
// Raised when the stored keys change meaning; older sections are then ignored, not misread.
constexpr int kLayoutVersion = 1;
} // namespace

// "Prog.EXE" becomes "ProgDE.ini", and "prog" becomes "progDE.ini".
QString defaultLayoutFileName(const QString& programFile) {
    if (programFile.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return programFile.left(programFile.size() - 4) + QStringLiteral("DE.ini");
    return programFile + QStringLiteral("DE.ini");
}

// With formClass "F" and viewName "V" the result is "<appDir>/Settings/Forms/FV.ini".
QString userLayoutFileName(const QString& appDir, const QString& formClass, const QString& viewName) {
    return QDir(appDir).filePath(QStringLiteral("Settings/Forms/") + formClass + viewName +
                                 QStringLiteral(".ini"));
}

void writeViewState(QSettings& settings, const QString& section, const TGridViewState& state) {
    // The section is removed first so that widths of dropped columns and other old keys do not
    // survive the rewrite.
    settings.remove(section);
    settings.beginGroup(section);
    settings.setValue(QStringLiteral("Version"), kLayoutVersion);
    settings.setValue(QStringLiteral("ColumnOrder"), state.columnOrder);
    settings.setValue(QStringLiteral("HiddenColumns"), state.hiddenColumns);
    settings.setValue(QStringLiteral("GroupFields"), state.groupFields);
    settings.setValue(QStringLiteral("SortField"), state.sortField);
    // The order is stored as "asc" or "desc"; when read back, any text other than "desc" means
    // ascending.
    settings.setValue(QStringLiteral("SortOrder"), state.sortOrder == Qt::DescendingOrder
                                                       ? QStringLiteral("desc")
                                                       : QStringLiteral("asc"));
    settings.setValue(QStringLiteral("AutoWidth"), state.autoWidth);
    settings.setValue(QStringLiteral("GroupByBox"), state.groupByBoxVisible);
    settings.beginGroup(QStringLiteral("Widths"));
    for (auto it = state.widths.cbegin(); it != state.widths.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
    settings.endGroup();
}

std::optional<TGridViewState> readViewState(QSettings& settings, const QString& section) {
    // Only top-level groups are listed, so settings must be at its root group when this is called.
    if (!settings.childGroups().contains(section))
        return std::nullopt;
    settings.beginGroup(section);
    // A missing Version reads as 0 and is rejected like any other mismatch.
    if (settings.value(QStringLiteral("Version")).toInt() != kLayoutVersion) {
        settings.endGroup();
        return std::nullopt;
    }
    TGridViewState s;
    s.columnOrder = settings.value(QStringLiteral("ColumnOrder")).toStringList();
    s.hiddenColumns = settings.value(QStringLiteral("HiddenColumns")).toStringList();
    s.groupFields = settings.value(QStringLiteral("GroupFields")).toStringList();
    s.sortField = settings.value(QStringLiteral("SortField")).toString();
    s.sortOrder = settings.value(QStringLiteral("SortOrder")).toString() == QLatin1String("desc")
                      ? Qt::DescendingOrder
                      : Qt::AscendingOrder;
    s.autoWidth = settings.value(QStringLiteral("AutoWidth")).toBool();
    s.groupByBoxVisible = settings.value(QStringLiteral("GroupByBox")).toBool();
    settings.beginGroup(QStringLiteral("Widths"));
    for (const QString& key : settings.childKeys()) {
        const int w = settings.value(key).toInt();
        // Widths that are zero, negative or unreadable are dropped, so the grid keeps its own
        // width for that column.
        if (w > 0)
            s.widths.insert(key, w);
    }
    settings.endGroup();
    settings.endGroup();
    return s;
}

bool saveGridLayout(const TDataGrid& grid, const QString& fileName, const QString& section, QString* error) {
    const QString folder = QFileInfo(fileName).absolutePath();
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Невозможно создать каталог \"%1\"").arg(folder);
        return false;
    }
    QSettings settings(fileName, QSettings::IniFormat);
    writeViewState(settings, section, grid.saveState());
    // sync() forces the write, so that status() reports the outcome of this save.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл \"%1\"").arg(fileName);
        return false;
    }
    return true;
}

bool restoreGridLayout(TDataGrid& grid, const QString& fileName, const QString& section) {
    // Returns false, leaving the grid untouched, when the file, the section or a matching version
    // is missing.
    if (!QFileInfo::exists(fileName))
        return false;
    QSettings settings(fileName, QSettings::IniFormat);
    const auto state = readViewState(settings, section);
    if (!state)
        return false;
    grid.restoreState(*state);
    return true;
}

// An invalid date on either side never makes a layout stale.
bool isLayoutStale(const QDateTime& descriptionUpdated, const QDateTime& fileWritten) {
    return descriptionUpdated.isValid() && fileWritten.isValid() && descriptionUpdated > fileWritten;
}

bool deleteGridLayout(const QString& fileName, const std::optional<QDateTime>& descriptionUpdated) {
    const QFileInfo info(fileName);
    if (!info.exists())
        return false;
    // With a server date given, only a stale file is deleted; without one, the removal is always
    // attempted.
    if (descriptionUpdated && !isLayoutStale(*descriptionUpdated, info.lastModified()))
        return false;
    return QFile::remove(fileName);
}
