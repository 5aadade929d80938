/*
 * Saves a data module's queue of core actions to the server, either one entry at a time through
 * callbacks the form supplies or as one batch of deletes and one batch of inserts.
 * SaveQueueByEntries walks the queue in order, skips committed and empty entries, makes each saved
 * row current in the dataset and stops at the first failure. BuildQueueBatch flattens the unsaved
 * inserts and deletes into "~"- and "|"-joined strings, and SaveQueueAsBatch sends those parts.
 * Both savers use the data module's pending writes, so a write whose answer was lost is sent again
 * as it was before anything newer goes out. The queue is cleared only when a walk or a batch
 * finishes without failure.
 */
#include "TQueueSaver.h"

#include "uMessages.h"

namespace {

const QString FieldUid = QStringLiteral("uid");

// Moves the dataset to the row of uid; false when it is not there any more.
bool GoToUid(TClientDataSet* ds, int uid) {
    if (!ds || !ds->Active() || !ds->FindField(FieldUid))
        return false;
    const int row = ds->FindRow(ds->FieldByName(FieldUid)->Index(), uid);
    if (row < 0)
        return false;
    ds->MoveTo(row);
    return true;
}

// Linear scan of the queue. It returns -1 when the entry is no longer queued, for example after an
// earlier step removed it.
int IndexOfUid(const TDBData& data, int uid) {
    for (int i = 0; i < data.CoreActionCount(); ++i)
        if (data.GetCoreAction(i).uid == uid)
            return i;
    return -1;
}

} // namespace

TQueueSaveResult SaveQueueByEntries(TDBData& data, const TQueueEntrySaver& saver) {
    TQueueSaveResult result;
    // The index moves forward only when the entry at i stays in the queue, because it was skipped
    // or committed. Removing an entry shifts the next one into slot i, so the same index is read
    // again. With removeSavedEntries set and three entries, i stays 0 and the loop ends when the
    // count reaches 0.
    int i = 0;
    while (i < data.CoreActionCount()) {
        // The entry is copied because RemoveCoreAction and SetCoreActionId below change the queue
        // while it is still in use.
        const TCoreAction entry = data.GetCoreAction(i);
        // Committed entries are already on the server, and catNone carries nothing to send.
        if (entry.commited || entry.oper == catNone) {
            ++i;
            continue;
        }
        TSaveOutcome outcome;
        QString failedText;
        // This can be null. The entry then goes through the plain save or remove callback.
        TPendingWrite* pending = data.CorePending(entry.uid);
        if (entry.oper == catDelete) {
            failedText = saver.deleteFailedMessage;
            TCoreAction target = entry;
            if (target.id.isNull() && pending && pending->IsPending()) {
                // The row's insert went out and its answer was lost: whether there is a row to
                // delete is learnt by sending that insert again under its id.
                const TPendingWrite::TSettled settled =
                    saver.send ? pending->Settle(saver.send) : TPendingWrite::TSettled{};
                // When the resend gets no answer, the walk stops here and this entry and every
                // later one stay queued.
                if (!settled.answered) {
                    ShowError(failedText, saver.caption);
                    return result;
                }
                // A null key means the insert made no row, so there is nothing to delete. The
                // entry is dropped and i is not advanced.
                if (settled.key.isNull()) {
                    data.RemoveCoreAction(entry.uid);
                    continue;
                }
                // The server key is also stored on the queued entry, so a later walk after a
                // failed delete sends the delete under that id.
                data.SetCoreActionId(entry.uid, settled.key);
                target.id = settled.key;
            }
            // A missing callback yields a default TSaveOutcome whose ok is false, so the walk
            // stops and shows failedText.
            if (saver.removeOnce && pending)
                outcome = saver.removeOnce(target, *pending);
            else
                outcome = saver.remove ? saver.remove(target) : TSaveOutcome{};
        } else {
            failedText = saver.saveFailedMessage;
            // The save callback reads its values from the current row, so that row must be current
            // before the call.
            if (!GoToUid(data.DataSet(), entry.uid)) {
                ShowError(QueueRowNotFoundText, saver.caption);
                return result;
            }
            // An insert goes as "~NULL", and so does an edit whose id is still null. An edit with
            // id 17 goes as "17".
            const QString key =
                entry.oper == catInsert || entry.id.isNull() ? QStringLiteral("~NULL") : entry.id.toString();
            if (saver.saveOnce && pending)
                outcome = saver.saveOnce(entry, key, *data.DataSet(), *pending);
            else
                outcome = saver.save ? saver.save(entry, key, *data.DataSet()) : TSaveOutcome{};
        }
        // The walk stops at the first failure. result.ok stays false, but result.saved still
        // counts the entries saved before it.
        if (!outcome.ok) {
            if (!outcome.reported)
                ShowError(failedText, saver.caption);
            return result;
        }
        ++result.saved;
        // Only a non-null id replaces lastId, so an answer without one keeps the key of the
        // previous saved row.
        if (outcome.newId.isValid() && !outcome.newId.isNull())
            result.lastId = outcome.newId;
        // Removing the entry shifts the next one into slot i. Committing keeps it in place, so i
        // must advance.
        if (saver.removeSavedEntries) {
            data.RemoveCoreAction(entry.uid);
        } else {
            data.CoreCommitAction(entry.uid);
            ++i;
        }
    }
    // This is reached only when every entry was saved or skipped.
    data.CoreClearActions();
    if (saver.reQueryWhenDone)
        data.DataSetReQuery();
    result.ok = true;
    return result;
}

// Two inserts with field values ("1","x") and ("2","y"), plus deletes of ids 5 and 7, give
// insertRows "1~x|2~y" and deleteIds "5~7". The uid lists keep queue order, matching the rows.
TQueueBatch BuildQueueBatch(const TDBData& data, const QStringList& fieldNames) {
    TQueueBatch batch;
    QStringList rows;
    QStringList ids;
    const TClientDataSet* ds = data.DataSet();
    // A missing or closed dataset leaves uidField null. Any queued insert then throws the
    // row-not-found error.
    const TField* uidField = ds && ds->Active() ? ds->FindField(FieldUid) : nullptr;
    for (int i = 0; i < data.CoreActionCount(); ++i) {
        const TCoreAction entry = data.GetCoreAction(i);
        if (entry.commited)
            continue;
        if (entry.oper == catDelete) {
            ids << entry.id.toString();
            batch.deleteUids << entry.uid;
            continue;
        }
        // Committed entries and entries other than inserts and deletes are left out of the batch.
        if (entry.oper != catInsert)
            continue;
        const int row = uidField ? ds->FindRow(uidField->Index(), entry.uid) : -1;
        if (row < 0)
            throw EDatabaseError(QueueRowNotFoundText);
        QStringList values;
        for (const QString& name : fieldNames) {
            const QString v = ds->CellText(row, ds->FieldByName(name)->Index());
            if (v.contains(u'~') || v.contains(u'|'))
                throw EDatabaseError(
                    QStringLiteral("Значение поля \"%1\" содержит недопустимый символ \"~\" или \"|\"")
                        .arg(name));
            values << v;
        }
        rows << values.join(u'~');
        batch.insertUids << entry.uid;
    }
    batch.insertRows = rows.join(u'|');
    batch.deleteIds = ids.join(u'~');
    return batch;
}

namespace {

using TBatchSend = std::function<bool(const QString& text, TPendingWrite& pending)>;

// Uids no longer in the queue are skipped. A part committed after its entries were removed changes
// nothing for them.
void CommitUids(TDBData& data, const QList<int>& uids) {
    for (const int uid : uids)
        if (IndexOfUid(data, uid) >= 0)
            data.CoreCommitAction(uid);
}

// Sends the part left pending by an earlier save, as it was; its entries are then saved.
bool SendPendingPart(TDBData& data, TQueueBatchPending& part, const TBatchSend& send) {
    // When no part is pending there is nothing to resend, and true lets the caller go on.
    if (!part.write.IsPending())
        return true;
    // A failed resend leaves the part as it was, so the next save tries it first again.
    if (!send(part.text, part.write))
        return false;
    CommitUids(data, part.uids);
    part = {};
    return true;
}

// The text and uids are stored before sending. If the answer is lost, the write stays pending and
// SendPendingPart sends the same text at the next save. If the write is not pending, the part is
// reset whatever the result.
bool SendPart(TDBData& data, TQueueBatchPending& part, const QString& text, const QList<int>& uids,
              const TBatchSend& send) {
    part.text = text;
    part.uids = uids;
    const bool ok = send(text, part.write);
    if (!part.write.IsPending())
        part = {};
    // The entries are committed only when the part succeeded.
    if (ok)
        CommitUids(data, uids);
    return ok;
}

} // namespace

bool SaveQueueAsBatch(TDBData& data, const TQueueBatchSaver& saver) {
    // The pending path is used only when both once-callbacks are set. With just one of them set,
    // the plain callbacks are used.
    const bool once = saver.sendDeletesOnce && saver.sendInsertsOnce;
    // Pending deletes go before pending inserts, and both go before the new batch.
    if (once && (!SendPendingPart(data, data.PendingDeletes(), saver.sendDeletesOnce) ||
                 !SendPendingPart(data, data.PendingInserts(), saver.sendInsertsOnce)))
        return false;
    TQueueBatch batch;
    try {
        // The batch is built after the pending parts are resent, so the entries those parts
        // committed are skipped here.
        batch = BuildQueueBatch(data, saver.fieldNames);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message(), saver.caption);
        return false;
    }
    if (!batch.deleteUids.isEmpty()) {
        if (once) {
            if (!SendPart(data, data.PendingDeletes(), batch.deleteIds, batch.deleteUids,
                          saver.sendDeletesOnce))
                return false;
        } else {
            // A missing callback counts as a failure, and the deletes then stay uncommitted.
            if (!saver.sendDeletes || !saver.sendDeletes(batch.deleteIds))
                return false;
            CommitUids(data, batch.deleteUids);
        }
    }
    if (!batch.insertUids.isEmpty()) {
        if (once) {
            if (!SendPart(data, data.PendingInserts(), batch.insertRows, batch.insertUids,
                          saver.sendInsertsOnce))
                return false;
        } else if (!saver.sendInserts || !saver.sendInserts(batch.insertRows)) {
            return false;
        }
    }
    // The queue is cleared only after both parts succeeded.
    data.CoreClearActions();
    return true;
}
