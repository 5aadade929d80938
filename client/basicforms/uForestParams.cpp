/*
 * Formats numbers and texts for the forest lists' saving calls, and sets a grid column to show
 * three decimals.
 */
#include "uForestParams.h"

#include "uDataGrid.h"

#include <cmath>
#include <cstdlib>

QString ThreeDecimals(double value) {
    const long long nano = std::llround(value * 1e9);
    const long long half = 500000;
    // Adds or subtracts half a thousandth in nanounits, then truncates toward zero. For 1.0005,
    // nano 1000500000 + 500000 = 1001000000, divided by 1000000 gives 1001, shown as "1.001". For
    // -2.3456 it gives -2346, shown as "-2.346".
    const long long milli = (nano >= 0 ? nano + half : nano - half) / 1000000;
    // The sign comes from the rounded value, so a value that rounds to zero prints "0.000" with no
    // minus.
    const QString sign = milli < 0 ? QStringLiteral("-") : QString();
    const long long whole = std::llabs(milli) / 1000;
    const long long part = std::llabs(milli) % 1000;
    return sign + QString::number(whole) + QLatin1Char('.') +
           QStringLiteral("%1").arg(part, 3, 10, QLatin1Char('0'));
}

QString ForestTextParam(const QString& text) {
    return text.startsWith(u'~') ? QStringLiteral(" ") + text : text;
}

void ShowThreeDecimals(TDataGrid* grid, const QString& field) {
    // The columns are copied, matched case-insensitively, changed, and set back as a whole.
    QList<TGridColumn> columns = grid->columns();
    for (TGridColumn& c : columns)
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0)
            c.displayFormat = QStringLiteral("0.000");
    grid->setColumns(columns);
}
