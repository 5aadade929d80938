#pragma once

// The storage document card's entry table: what a specification dialog returned, turned into
// the signed operations the card queues, and the small rules around it (consolidation numbers,
// document numbers, the history panes). Pure functions, so the table is tested without dialogs.

#include "uDocSpecEntry.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

// One operation of an entry, signed as the card stores it.
struct TSpecOperationRow {
    int nomenclatureId = 0;
    QString nomenclatureName;
    int quantity = 0;
    double volume = 0;
    QString tag;
    int transportType = 0; // 1 vehicle, 2 trailer, 0 none
    int visible = 1;       // 1 the operation shown for the entry, 0 an auxiliary one
    int consolidation = 0;
    int rank = 0;

    bool operator==(const TSpecOperationRow&) const = default;
};

struct TSpecEntryOperations {
    QVector<TSpecOperationRow> rows;
    int rank = 0;                     // the card's entry counter afterwards
    bool missingNomenclature = false; // an operation without nomenclature was left out
};

// The operations of what a dialog returned for a document of type code: lines for the line
// dialogs (003, 004–009), conversion for the conversion dialog (011, 012). rank is the card's
// entry counter; each entry takes the next one. drawConsolidation gives a number not used in the
// document yet. Other codes give nothing.
TSpecEntryOperations SpecEntryOperations(const QString& code, const QVector<TSpecEntryLine>& lines,
                                         const TSpecConversion& conversion, int rank,
                                         const std::function<int()>& drawConsolidation);

// A consolidation number 0–99999 that used does not hold, from random (which yields numbers in
// that range); the number is added to used, so one action never draws the same number twice.
int DrawConsolidation(QSet<int>& used, const std::function<int()>& random);

// The number of a new document: the time "yyMMddhhmmss", "-", a random number 10–98 and the
// storage of the operation (nothing when none is chosen).
QString NewDocNumber(const QDateTime& now, int random10to98, int storageId);

// One row of the pane "Предыдущая версия документа".
struct THistoryAttr {
    QString attrName;
    QString valName;
    bool operator==(const THistoryAttr&) const = default;
};

// One row of the pane "Предыдущая спецификация".
struct THistorySpecRow {
    QString nomenclatureName;
    int quantity = 0;
    double volume = 0;
    QString transportType; // "Машина", "Прицеп" or empty
    QString labelTag;
    bool operator==(const THistorySpecRow&) const = default;
};

struct THistoryPanes {
    QVector<THistoryAttr> attrs;
    QVector<THistorySpecRow> spec;
};

// The two panes of one history row's log_data (a JSON object). Throws std::runtime_error with
// the reason when the text is not a JSON object.
THistoryPanes ParseHistoryPanes(const QString& logData);
