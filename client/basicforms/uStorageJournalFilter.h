#pragma once

// The rules of the storage journal's query that do not need its form: the period it may ask for
// and the conditions its own editors add to the filter triple, in the order the server reads them.

#include "uKartUtils.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

inline const QString JournalPeriodRefusal = QStringLiteral(
    "Период выборки данных должен быть в пределах одного календарного года.\r\nУменьшите период "
    "выборки.");
inline const QString JournalDocTypesRequired = QStringLiteral("Заполните поле \"Тип документа\" ");

// The period the journal queries, both bounds set.
struct TJournalPeriod {
    QDate from;
    QDate to;
    bool operator==(const TJournalPeriod&) const = default;
};

// The period of the two editors: an empty start is 1 January 1980, an empty end 1 January 3000,
// an end before the start is the start's single day. When both bounds are given, the end may not
// lie after 31 December of the start's year: nothing then (the caller shows JournalPeriodRefusal).
std::optional<TJournalPeriod> JournalPeriod(const QDate& start, const QDate& end);

// What the journal's own editors hold; an empty text or invalid value adds nothing.
struct TJournalConditions {
    QList<int> docTypes;
    QString labelNumber;
    QVariant technicalFit;
    QString lengthFrom;
    QString lengthTo;
    bool onlyOrderStorages = false;
    bool excludeOrderStorages = false;
    QString quarter;
    QString outlined;
    TJournalPeriod period;
};

// Appends, after the generic part of the editors' bindings: the document types ("in"), the label,
// the technical fitness, the length range (0 and 99 for an empty bound), the order's storages
// (only them, or all but them), the forest quarter, the taxation unit and the period ("BETWEEN").
void AppendJournalConditions(TFilterParams& filter, const TJournalConditions& c);
