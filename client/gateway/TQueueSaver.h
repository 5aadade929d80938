#pragma once
// The two ways forms save a call's change queue. The form supplies only its own server calls;
// the walking, committing and stopping rules live here once.

#include "uExchDBData.h"

#include <QString>
#include <QVariant>

#include <functional>

struct TSaveOutcome {
    bool ok = false;
    QVariant newId; // "r_id" of the answer, when it has one
    // The callback has already shown why it failed (the call's own error records), so the
    // saver adds no message of its own.
    bool reported = false;
};

struct TQueueEntrySaver {
    // Saves the row that is current in the dataset; key is "~NULL" for an insert, else the
    // entry's id as text.
    std::function<TSaveOutcome(const TCoreAction& entry, const QString& key, TClientDataSet& row)> save;
    // Deletes entry.id on the server.
    std::function<TSaveOutcome(const TCoreAction& entry)> remove;
    // The same two with the entry's pending write, through which they send their call (see
    // TPendingWrite): a save whose answer was lost goes out again under its "request_id" at the
    // next walk. Preferred over save and remove when set.
    std::function<TSaveOutcome(const TCoreAction& entry, const QString& key, TClientDataSet& row,
                               TPendingWrite& pending)>
        saveOnce;
    std::function<TSaveOutcome(const TCoreAction& entry, TPendingWrite& pending)> removeOnce;
    // Sends a pending write again as it was: needed when a row whose insert was lost is deleted
    // before the next walk, to learn whether (and under which key) the row exists.
    TPendingWrite::TSend send;
    QString saveFailedMessage = QStringLiteral("Запись не добавлена!");
    QString deleteFailedMessage = QStringLiteral("Запись не удалена!");
    QString caption = QStringLiteral("Внимание!");
    bool removeSavedEntries = false; // the card form drops saved entries instead of marking them
    bool reQueryWhenDone = true;
};

struct TQueueSaveResult {
    bool ok = false;
    QVariant lastId; // key of the last saved row, the one a list locates afterwards
    int saved = 0;
};

// Walks the queue from its first entry; the first failure shows its message and stops, leaving
// that entry and the rest queued. A walk without failure clears the queue and re-queries.
TQueueSaveResult SaveQueueByEntries(TDBData& data, const TQueueEntrySaver& saver);

inline const QString QueueRowNotFoundText =
    QStringLiteral("При формировании параметров не обнаружена запись по указанному идентификатору!");

struct TQueueBatch {
    QString insertRows; // values joined by "~", rows by "|"
    QString deleteIds;  // ids joined by "~"
    QList<int> insertUids;
    QList<int> deleteUids;
};

// Builds the batch parameters from the unsaved inserts (values of fieldNames in order) and
// deletes. Fails (EDatabaseError) with QueueRowNotFoundText when a queued row is gone, and when
// a value holds "~" or "|": sent as it is, it would shift every following value on the server.
TQueueBatch BuildQueueBatch(const TDBData& data, const QStringList& fieldNames);

struct TQueueBatchSaver {
    QStringList fieldNames;
    std::function<bool(const QString& deleteIds)> sendDeletes;
    std::function<bool(const QString& insertRows)> sendInserts;
    // The same two sending through the pending write of their part (preferred when set): a part
    // whose answer was lost is sent again as it was, under its "request_id", at the next save,
    // and only then what was queued after it.
    std::function<bool(const QString& deleteIds, TPendingWrite& pending)> sendDeletesOnce;
    std::function<bool(const QString& insertRows, TPendingWrite& pending)> sendInsertsOnce;
    QString caption = QStringLiteral("Ошибка");
};

// Sends the deletes in one call and the inserts in one call. The queue is cleared only when
// both succeeded; after a failed insert call the deletes already sent are marked saved, so
// the next attempt does not send them again. A part still pending from an earlier save goes
// first, unchanged.
bool SaveQueueAsBatch(TDBData& data, const TQueueBatchSaver& saver);
