/*
 * Checks label numbers and ranges, turns a range fault into its message, and lists the operations
 * a status allows. CheckLabelRange builds on LabelNumberValue through IsLabelNumber, and
 * LabelRangeMessage maps its result to text. LabelOperationsFor filters the static table that
 * LabelOperations builds once.
 */
#include "uLabelRules.h"

#include <QRegularExpression>

std::optional<qint64> LabelNumberValue(const QString& text) {
    // The static pattern is compiled once and is anchored to exactly 9 or 12 characters.
    static const QRegularExpression digits(QStringLiteral("^(\\d{9}|\\d{12})$"));
    const QString t = text.trimmed();
    // \d alone would take other scripts' digits too; a label number is ASCII.
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    // At most 12 digits (999999999999), which fits qint64.
    return t.toLongLong();
}

bool IsLabelNumber(const QString& text) {
    return LabelNumberValue(text).has_value();
}

TLabelRangeFault CheckLabelRange(const QString& from, const QString& to, bool emptyToIsFrom) {
    const QString f = from.trimmed();
    QString t = to.trimmed();
    if (f.isEmpty() && t.isEmpty())
        return TLabelRangeFault::None;
    if (!f.isEmpty() && !IsLabelNumber(f))
        return TLabelRangeFault::FromNotNumber;
    if (!t.isEmpty() && !IsLabelNumber(t))
        return TLabelRangeFault::ToNotNumber;
    // An empty "по" takes the value of "с". If "с" is empty too, the next test reports Incomplete.
    if (t.isEmpty() && emptyToIsFrom)
        t = f;
    if (f.isEmpty() || t.isEmpty())
        return TLabelRangeFault::Incomplete;
    // Lengths are compared before values. For "123456789" with an empty "по" and emptyToIsFrom
    // set, both become the same 9 digits and the result is None.
    if (f.size() != t.size())
        return TLabelRangeFault::MixedLengths;
    // Both dereferences hold values, since each text passed IsLabelNumber above.
    if (*LabelNumberValue(f) > *LabelNumberValue(t))
        return TLabelRangeFault::Inverted;
    return TLabelRangeFault::None;
}

QString LabelRangeMessage(TLabelRangeFault fault) {
    switch (fault) {
    case TLabelRangeFault::None:
        return {};
    case TLabelRangeFault::FromNotNumber:
    case TLabelRangeFault::ToNotNumber:
        return LabelNumberMessage;
    case TLabelRangeFault::MixedLengths:
        return LabelMixedLengthsMessage;
    case TLabelRangeFault::Incomplete:
    case TLabelRangeFault::Inverted:
        return LabelRangeWrongMessage;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

const QList<TLabelOperation>& LabelOperations() {
    using namespace LabelStatus;
    // A function-local static, built on the first call; the returned reference stays valid for the
    // program's life.
    static const QList<TLabelOperation> operations = {
        {QStringLiteral("Закрепить"), Fixed, {Registered, Reserved}},
        {QStringLiteral("Распределить"), Distributed, {Fixed, Reserved}},
        {QStringLiteral("Зарезервировать"), Reserved, {Fixed, Distributed}},
        {QStringLiteral("Аннулировать"), Cancelled, {Fixed, Distributed, Reserved}},
    };
    return operations;
}

QList<TLabelOperation> LabelOperationsFor(int status) {
    QList<TLabelOperation> offered;
    for (const TLabelOperation& op : LabelOperations())
        if (status == 0 || op.from.contains(status))
            offered << op;
    return offered;
}

bool LabelDeletable(int status) {
    return status == LabelStatus::Registered || status == LabelStatus::Reserved;
}

bool LabelOperable(int status) {
    using namespace LabelStatus;
    return status == Registered || status == Fixed || status == Distributed || status == Reserved;
}
