#pragma once

// Saved layouts of grid views: one ini file per form (one section per view) under
// "Settings/Forms" beside the program, and the program's default layout file. A layout keeps
// the column order, widths, visibility, sorting and grouping of a view.

#include "uDataGrid.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QSettings;

// The program's default layout file: the program file with "DE.ini" in place of ".exe" (any
// case), or appended when the program file has no such extension.
QString defaultLayoutFileName(const QString& programFile);

// The user's layout file of a form: "<appDir>/Settings/Forms/<formClass>.ini"; a form that keeps
// each view in a file of its own passes the view name, which is appended to the class name.
QString userLayoutFileName(const QString& appDir, const QString& formClass, const QString& viewName = {});

void writeViewState(QSettings& settings, const QString& section, const TGridViewState& state);
// Nothing when the section does not exist.
std::optional<TGridViewState> readViewState(QSettings& settings, const QString& section);

// Writes the view's state into the section, creating the folders; false with a reason otherwise.
bool saveGridLayout(const TDataGrid& grid, const QString& fileName, const QString& section,
                    QString* error = nullptr);
// Applies the section when the file has it; false (and the grid untouched) when not.
bool restoreGridLayout(TDataGrid& grid, const QString& fileName, const QString& section);

// A saved layout is stale when the form's description changed on the server after the file was
// written. An unknown server date never makes a layout stale.
bool isLayoutStale(const QDateTime& descriptionUpdated, const QDateTime& fileWritten);

// Deletes the layout file. With a server date given, only when the file is stale by it.
// True when the file is gone afterwards because of this call.
bool deleteGridLayout(const QString& fileName,
                      const std::optional<QDateTime>& descriptionUpdated = std::nullopt);
