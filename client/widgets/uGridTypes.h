#pragma once

// The vocabulary shared by the grid, its proxies, its summaries, its layouts and its export:
// what one column shows and how a row may be styled.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QModelIndex;

// Summary kinds, numbered as the form descriptions number them.
enum class TSummaryKind { skNone = 0, skSum = 1, skMin = 2, skMax = 3, skCount = 4, skAverage = 5 };

// "skSum", "SKSUM", ... → kind; an unknown or empty name gives skNone.
TSummaryKind summaryKindFromName(const QString& name);
QString summaryKindName(TSummaryKind kind);

// One column of a grid view, as the form description gives it.
struct TGridColumn {
    QString fieldName;
    QString caption;
    int width = 0; // pixels; 0 = default
    bool visible = true;
    bool readOnly = true;
    QString displayFormat; // numbers: "0.00", ",0.000"; dates: a QDate format
    TSummaryKind footerKind = TSummaryKind::skNone;
    QString footerFormat;
    TSummaryKind groupFooterKind = TSummaryKind::skNone;
    QString groupFooterFormat;
    bool isCheck = false;         // a selection mark drawn as a check box
    bool isImage = false;         // the value is an image, or an index into images
    QList<QIcon> images;          // images of an index-valued image column
    Qt::Alignment alignment = {}; // empty: numbers right, the rest left
};

// What a row style callback returns; unset members keep the grid's own look.
struct TGridStyle {
    std::optional<QColor> background;
    std::optional<QColor> foreground;
    std::optional<QFont> font;
};

// Asked once per painted row with the row of the grid's source model.
using TRowStyleFunc =
    std::function<std::optional<TGridStyle>(const QAbstractItemModel& source, int sourceRow)>;

namespace GridRoles {
// Rows of the grouping proxy say what they are through this role.
inline constexpr int RowKindRole = Qt::UserRole + 500;
// The source row of a data row (int), -1 for others.
inline constexpr int SourceRowRole = Qt::UserRole + 501;
// Group and footer rows: the formatted summary of a column (QString).
inline constexpr int SummaryTextRole = Qt::UserRole + 502;
// Group rows: the depth of grouping (0 = outermost).
inline constexpr int GroupLevelRole = Qt::UserRole + 503;
// Group rows: number of data rows below.
inline constexpr int GroupCountRole = Qt::UserRole + 504;
} // namespace GridRoles

enum class TRowKind { Data = 0, Group = 1, GroupFooter = 2 };

// The column of a model whose horizontal header names the field (display or edit role,
// without case); -1 when none does.
int findFieldColumn(const QAbstractItemModel& model, const QString& fieldName);

// True for values the summaries treat as missing: invalid or null variants and empty texts.
bool isNullValue(const QVariant& value);

// Values of numeric type (integers, floating point), or texts that read as numbers.
std::optional<double> numericValue(const QVariant& value);
