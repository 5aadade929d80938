/*
 * Works out the storage journal's period and appends its conditions to a filter triple.
 * JournalPeriod checks and fills the dates. AppendJournalConditions turns each filled member of
 * TJournalConditions into a field, value and operator, passing texts through Quoted and lengths
 * through Number. It always ends with the date_doc BETWEEN condition of the period, so the period
 * must be worked out first.
 */
#include "uStorageJournalFilter.h"

#include "uListFilter.h"

namespace {

// A text as the filter carries it between doubled single quotes, without the protocol's
// separators that would shift the later items.
QString Quoted(const QString& text) {
    // Trims first, then strips every "~", "|" and single quote, so " A'1~ " becomes "''A1''".
    QString t = text.trimmed();
    t.remove(u'~').remove(u'|').remove(u'\'');
    return QStringLiteral("''") + t + QStringLiteral("''");
}

// A comma becomes a point, and the trimmed text is returned as typed, not reformatted. "2,5" gives
// "2.5", while "abc" gives the fallback.
QString Number(const QString& text, const QString& empty) {
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    t.toDouble(&ok);
    return ok ? t : empty;
}

} // namespace

std::optional<TJournalPeriod> JournalPeriod(const QDate& start, const QDate& end) {
    // Refuses a period whose two valid, ordered dates run past 31 December of the start's year. A
    // start in March and an end in January of the next year gives nullopt.
    if (start.isValid() && end.isValid() && end >= start && end > QDate(start.year(), 12, 31))
        return std::nullopt;
    TJournalPeriod p;
    // A missing bound becomes a fixed far-off date on its side.
    p.from = start.isValid() ? start : QDate(1980, 1, 1);
    p.to = end.isValid() ? end : QDate(3000, 1, 1);
    // An end before the start collapses the period to the single day of the start.
    if (p.to < p.from)
        p.to = p.from;
    return p;
}

void AppendJournalConditions(TFilterParams& filter, const TJournalConditions& c) {
    if (!c.docTypes.isEmpty()) {
        QStringList ids;
        for (const int id : c.docTypes)
            ids << QString::number(id);
        // The ids are joined as "(1,2,…)" for the "in" operator.
        AppendFilterCondition(filter, QStringLiteral("A.doc_storage_type_id"), u'(' + ids.join(u',') + u')',
                              QStringLiteral("in"));
    }
    if (!c.labelNumber.trimmed().isEmpty())
        AppendFilterCondition(filter, QStringLiteral("label_number"), Quoted(c.labelNumber),
                              QStringLiteral("="));
    // Only a valid, non-null value adds a condition; null means any.
    if (c.technicalFit.isValid() && !c.technicalFit.isNull())
        AppendFilterCondition(filter, QStringLiteral("technical_fit"), c.technicalFit.toString(),
                              QStringLiteral("="));
    // Either bound alone is enough. The missing one defaults to 0 or 99, so "1,5" and an empty
    // "по" give "1.5 and 99".
    if (!c.lengthFrom.trimmed().isEmpty() || !c.lengthTo.trimmed().isEmpty())
        AppendFilterCondition(filter, QStringLiteral("ln.length_value"),
                              Number(c.lengthFrom, QStringLiteral("0")) + QStringLiteral(" and ") +
                                  Number(c.lengthTo, QStringLiteral("99")),
                              QStringLiteral("between"));
    if (c.onlyOrderStorages)
        AppendFilterCondition(filter, QStringLiteral("wd1.wooddoc_type_id"), QStringLiteral("2"),
                              QStringLiteral("="));
    // The two order-storage flags are tested independently; with both set, both conditions are
    // added.
    if (c.excludeOrderStorages)
        AppendFilterCondition(filter, QStringLiteral("(wd1.wooddoc_type_id is null) or wd1.wooddoc_type_id"),
                              QStringLiteral("2"), QStringLiteral("<>"));
    if (!c.quarter.trimmed().isEmpty())
        AppendFilterCondition(filter, QStringLiteral("SL.quarter"), Quoted(c.quarter), QStringLiteral("="));
    // The quoted text goes with the "position" operator rather than "=".
    if (!c.outlined.trimmed().isEmpty())
        AppendFilterCondition(filter, QStringLiteral("SL.outlined"), Quoted(c.outlined),
                              QStringLiteral("position"));
    // Added unconditionally, after every optional condition.
    AppendFilterCondition(filter, QStringLiteral("A.date_doc"),
                          DateLiteral(c.period.from) + QStringLiteral(" AND ") + DateLiteral(c.period.to),
                          QStringLiteral("BETWEEN"));
}
