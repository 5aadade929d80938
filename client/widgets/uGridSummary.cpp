/*
 * Computes and formats column summaries and cell texts. It parses summary kind names, decides
 * which QVariants count as empty or numeric, and folds column values through a TSummaryAccumulator
 * per spec. Its number renderer puts the rendered value in place of the first '#', '0', ',' and
 * '.' run of a format and keeps the text around it. isNullValue and numericValue also set what the
 * spreadsheet export treats as empty and as a number.
 */
#include "uGridSummary.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

// The name is trimmed and compared case-insensitively, so " SKSUM " gives skSum. Unknown names
// give skNone.
TSummaryKind summaryKindFromName(const QString& name) {
    static const struct {
        const char* name;
        TSummaryKind kind;
    } table[] = {{"skNone", TSummaryKind::skNone},   {"skSum", TSummaryKind::skSum},
                 {"skMin", TSummaryKind::skMin},     {"skMax", TSummaryKind::skMax},
                 {"skCount", TSummaryKind::skCount}, {"skAverage", TSummaryKind::skAverage}};
    const QString trimmed = name.trimmed();
    for (const auto& row : table) {
        if (trimmed.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.kind;
    }
    return TSummaryKind::skNone;
}

// skNone gives "skNone", and so does any value outside the listed kinds.
QString summaryKindName(TSummaryKind kind) {
    switch (kind) {
    case TSummaryKind::skSum:
        return QStringLiteral("skSum");
    case TSummaryKind::skMin:
        return QStringLiteral("skMin");
    case TSummaryKind::skMax:
        return QStringLiteral("skMax");
    case TSummaryKind::skCount:
        return QStringLiteral("skCount");
    case TSummaryKind::skAverage:
        return QStringLiteral("skAverage");
    case TSummaryKind::skNone:
        break;
    }
    return QStringLiteral("skNone");
}

// All columns are searched by their EditRole header first and only then by DisplayRole, so a
// field-name match wins over a caption match in an earlier column. An empty name or no match gives
// -1.
int findFieldColumn(const QAbstractItemModel& model, const QString& fieldName) {
    if (fieldName.isEmpty())
        return -1;
    const int columns = model.columnCount();
    for (const int role : {int(Qt::EditRole), int(Qt::DisplayRole)}) {
        for (int c = 0; c < columns; ++c) {
            if (model.headerData(c, Qt::Horizontal, role)
                    .toString()
                    .compare(fieldName, Qt::CaseInsensitive) == 0)
                return c;
        }
    }
    return -1;
}

// Invalid values, null values and empty strings count as null; a string of spaces does not.
bool isNullValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return true;
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

std::optional<double> numericValue(const QVariant& value) {
    if (isNullValue(value))
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

namespace {

// Numbers compare as numbers even when one side is an int and the other a double; other values
// use Qt's ordering of same-typed variants.
int compareValues(const QVariant& a, const QVariant& b) {
    const auto na = numericValue(a);
    const auto nb = numericValue(b);
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    // Values that Qt cannot order, such as values of different types, fall back to a
    // case-insensitive text comparison.
    const auto ordering = QVariant::compare(a, b);
    if (ordering == QPartialOrdering::Less)
        return -1;
    if (ordering == QPartialOrdering::Greater)
        return 1;
    if (ordering == QPartialOrdering::Equivalent)
        return 0;
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

} // namespace

// FRecords counts every value added, nulls included, so skCount counts rows, not filled cells. For
// min and max a tie keeps the earlier value.
void TSummaryAccumulator::add(const QVariant& value) {
    ++FRecords;
    if (isNullValue(value))
        return;
    switch (FKind) {
    case TSummaryKind::skSum:
    case TSummaryKind::skAverage:
        if (const auto n = numericValue(value)) {
            FSum += *n;
            ++FNumbers;
        }
        break;
    case TSummaryKind::skMin:
        if (!FExtreme.isValid() || compareValues(value, FExtreme) < 0)
            FExtreme = value;
        break;
    case TSummaryKind::skMax:
        if (!FExtreme.isValid() || compareValues(value, FExtreme) > 0)
            FExtreme = value;
        break;
    case TSummaryKind::skCount:
    case TSummaryKind::skNone:
        break;
    }
}

// Count is always a number, even 0. Sum and average are null when no value was numeric. Average
// divides by numeric values only: 2, an empty cell and 4 give a sum of 6 over 2 numbers, so 3.
QVariant TSummaryAccumulator::result() const {
    switch (FKind) {
    case TSummaryKind::skCount:
        return QVariant::fromValue<qint64>(FRecords);
    case TSummaryKind::skSum:
        return FNumbers > 0 ? QVariant(FSum) : QVariant();
    case TSummaryKind::skAverage:
        return FNumbers > 0 ? QVariant(FSum / double(FNumbers)) : QVariant();
    case TSummaryKind::skMin:
    case TSummaryKind::skMax:
        return FExtreme;
    case TSummaryKind::skNone:
        break;
    }
    return {};
}

// Results come back in the order of specs. When allRows is set, `rows` is ignored and every
// top-level row of the model is used. A spec with a negative column receives invalid values, so
// only its count grows.
QList<QVariant> computeSummaries(const QAbstractItemModel& model, const QList<TSummarySpec>& specs,
                                 const QList<int>& rows, bool allRows) {
    QList<TSummaryAccumulator> acc;
    acc.reserve(specs.size());
    for (const auto& summary : specs)
        acc.append(TSummaryAccumulator(summary.kind));
    const auto addRow = [&](int row) {
        for (qsizetype i = 0; i < specs.size(); ++i) {
            const int column = specs[i].column;
            acc[i].add(column >= 0 ? model.index(row, column).data(Qt::EditRole) : QVariant());
        }
    };
    if (allRows) {
        const int count = model.rowCount();
        for (int r = 0; r < count; ++r)
            addRow(r);
    } else {
        for (const int r : rows)
            addRow(r);
    }
    QList<QVariant> out;
    out.reserve(acc.size());
    for (const auto& a : acc)
        out.append(a.result());
    return out;
}

namespace {

// start -1 means the format has no picture; start and length mark the picture's span in the format
// text.
struct Picture {
    qsizetype start = -1;
    qsizetype length = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    int minInteger = 0;
    bool thousands = false;
};

// Unlike excelNumberFormat's pattern, this one also takes a bare fraction such as ".00". For
// ",0.0#": thousands is true, minInteger is 1, maxDecimals is 2 and minDecimals is 1.
Picture findPicture(const QString& format) {
    static const QRegularExpression re(QStringLiteral("[#0,]*[#0](\\.[#0]+)?|\\.[#0]+"));
    Picture p;
    const auto m = re.match(format);
    if (!m.hasMatch())
        return p;
    p.start = m.capturedStart();
    p.length = m.capturedLength();
    const QString pic = m.captured();
    const qsizetype dot = pic.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? pic : pic.left(dot);
    const QString fracPart = dot < 0 ? QString() : pic.mid(dot + 1);
    p.thousands = intPart.contains(QLatin1Char(','));
    p.minInteger = int(intPart.count(QLatin1Char('0')));
    p.maxDecimals = int(fracPart.size());
    // minDecimals is the number of fraction places before the first '#'; without a '#' it is all
    // of them.
    p.minDecimals = int(fracPart.indexOf(QLatin1Char('#')) < 0 ? fracPart.size() : fracPart.indexOf('#'));
    return p;
}

// Puts a separator before each digit whose remaining count is a multiple of 3: "1234567" becomes
// "1 234 567" with a space.
QString groupThousands(const QString& digits, QChar separator) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(separator);
        out.append(digits[i]);
    }
    return out;
}

// Rounds to maxDecimals, then drops trailing zeros down to minDecimals. For example, 1234.5 with
// ",0.0#" gives "1234.50", then "1234.5", then "1 234.5".
QString renderNumber(double value, const Picture& p, QChar separator) {
    QString text = QString::number(std::fabs(value), 'f', p.maxDecimals);
    qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qsizetype keep = text.size();
        while (keep - dot - 1 > p.minDecimals && text[keep - 1] == QLatin1Char('0'))
            --keep;
        text.truncate(keep);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    dot = text.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? text : text.left(dot);
    const QString frac = dot < 0 ? QString() : text.mid(dot);
    // A count of nothing still reads "0", never an empty place.
    if (intPart == QLatin1String("0") && p.minInteger == 0 && !frac.isEmpty())
        intPart.clear();
    while (intPart.size() < p.minInteger)
        intPart.prepend(QLatin1Char('0'));
    if (p.thousands)
        intPart = groupThousands(intPart, separator);
    QString result = intPart + frac;
    if (result.isEmpty() || result.startsWith(QLatin1Char('.')))
        result.prepend(QLatin1Char('0'));
    // The minus sign is added only when a non-zero digit remains, so -0.004 with "0.00" gives
    // "0.00".
    const bool negative = value < 0 && result.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + result : result;
}

// Whole values within 1e-9 show no decimals; others show up to three, with trailing zeros dropped.
// Thousands are always grouped: 2.5 gives "2.5", and 1234567 gives "1 234 567" with a space.
QString defaultNumber(double value, QChar separator) {
    Picture p;
    p.thousands = true;
    p.maxDecimals = (std::fabs(value - std::round(value)) < 1e-9) ? 0 : 3;
    return renderNumber(value, p, separator);
}

} // namespace

// With an empty format the default rendering is used. A format without a picture is kept as a
// prefix in front of the default rendering. Otherwise the picture is replaced in place and the
// text around it is kept.
QString formatNumber(double value, const QString& format, QChar thousandSeparator) {
    if (format.isEmpty())
        return defaultNumber(value, thousandSeparator);
    const Picture p = findPicture(format);
    if (p.start < 0)
        return format + defaultNumber(value, thousandSeparator);
    QString out = format;
    out.replace(p.start, p.length, renderNumber(value, p, thousandSeparator));
    return out;
}

QString plainNumberText(double value) {
    // Without a display format a number shows as it was stored: a whole number without a
    // fraction, a fraction without the zeros that padding to a fixed precision would add. Ten
    // places keep what the database stores and hide the binary noise of the last bits.
    QString text = QString::number(value, 'f', 10);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative value rounds to "-0.0000000000", which the trimming leaves as "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Without a format, doubles go through plainNumberText and integer types through toString, without
// grouping. A date format is a Qt date pattern. Types not listed here, including short and long
// integers, use plain toString.
QString formatCellValue(const QVariant& value, const QString& format, QChar thousandSeparator) {
    if (isNullValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : format);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!format.isEmpty())
            return dt.toString(format);
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return format.isEmpty() ? plainNumberText(value.toDouble())
                                : formatNumber(value.toDouble(), format, thousandSeparator);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return format.isEmpty() ? value.toString()
                                : formatNumber(value.toDouble(), format, thousandSeparator);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    default:
        return value.toString();
    }
}

// A null count shows as 0 in the given format, or as "0". A null result of any other kind shows
// nothing. Numeric averages without a format show up to three decimals with grouping. Non-numeric
// results, such as the min of dates or texts, are rendered as unformatted cell text. That text is
// then put in place of the format's picture, or appended after the format when it has none.
QString formatSummary(TSummaryKind kind, const QVariant& value, const QString& format,
                      QChar thousandSeparator) {
    if (kind == TSummaryKind::skNone)
        return {};
    if (isNullValue(value))
        return kind == TSummaryKind::skCount
                   ? formatNumber(0, format.isEmpty() ? QStringLiteral("0") : format, thousandSeparator)
                   : QString();
    if (const auto n = numericValue(value)) {
        if (format.isEmpty() && kind == TSummaryKind::skAverage)
            return formatNumber(*n, QStringLiteral(",0.###"), thousandSeparator);
        return formatNumber(*n, format, thousandSeparator);
    }
    const QString text = formatCellValue(value, QString(), thousandSeparator);
    const Picture p = findPicture(format);
    if (format.isEmpty())
        return text;
    if (p.start < 0)
        return format + text;
    QString out = format;
    out.replace(p.start, p.length, text);
    return out;
}
