#pragma once

// Footer and group footer summaries: accumulation over rows and the display formats of the
// form descriptions ("Записей: #", "0.000", ",0.00").

#include "uGridTypes.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QVariant>

class QAbstractItemModel;

// One running summary. Count counts records (a record with a null value is still a record);
// sum and average read numbers only; min and max compare numbers, dates and texts. Nulls never
// take part in sum, min, max or average.
class TSummaryAccumulator {
public:
    explicit TSummaryAccumulator(TSummaryKind kind = TSummaryKind::skNone)
        : FKind(kind) {}
    void add(const QVariant& value);
    // Null (invalid) when nothing could be summed; count gives 0 then.
    QVariant result() const;
    TSummaryKind kind() const { return FKind; }

private:
    TSummaryKind FKind;
    qint64 FRecords = 0;
    qint64 FNumbers = 0;
    double FSum = 0;
    QVariant FExtreme;
};

// One summary wanted for one column of a model.
struct TSummarySpec {
    int column = -1;
    TSummaryKind kind = TSummaryKind::skNone;
    QString format;
};

// Summaries of the given rows (all rows when rows is empty and allRows is set), in the order of the summary
// kinds given.
QList<QVariant> computeSummaries(const QAbstractItemModel& model, const QList<TSummarySpec>& specs,
                                 const QList<int>& rows, bool allRows);

// Picture-style number formatting: "#", "0", "0.00", "#,##0.000", ",0.00" inside any text; the
// first run of picture characters is replaced by the number. Without a picture the value follows
// the text.
QString formatNumber(double value, const QString& format, QChar thousandSeparator = QChar(' '));

// The text of a summary value under its format; empty for a null value of a non-count kind.
QString formatSummary(TSummaryKind kind, const QVariant& value, const QString& format,
                      QChar thousandSeparator = QChar(' '));

// How a cell value is shown: numbers under the column format, dates "dd.MM.yyyy",
// date-times "dd.MM.yyyy hh:mm:ss", the rest as text.
// A number shown without a display format: no fraction for whole numbers, no trailing zeros.
QString plainNumberText(double value);
QString formatCellValue(const QVariant& value, const QString& format, QChar thousandSeparator = QChar(' '));
