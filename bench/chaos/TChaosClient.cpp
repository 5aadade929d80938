/*
 * Drives one headless clerk of the chaos run. Open reads both books through the real call objects
 * and builds one queue saver per book. Edit makes random inserts, changes and deletes on the local
 * dataset and queues them. Save hands a book's queue to SaveQueueByEntries, whose saveOnce and
 * removeOnce callbacks send each write and record the outcome in FRows, which the final check
 * compares with the database. Round chains a few edits and one save, and Drain empties both queues
 * once the faults are over. Open must succeed before any other method runs, since they all
 * dereference the lists it fills.
 */
#include "TChaosClient.h"

#include <QThread>

#include <cstdio>

namespace {

// These two fixed leading arguments go into every TDBData that Call builds.
const QString Request = QStringLiteral("request");
const QString Query = QStringLiteral("query");

// Packs uid and book into one hash key, so the two books' uid sequences never collide: uid 7 gives
// 14 in Banks and 15 in News.
int Key(int uid, TChaosClient::TBook book) {
    return uid * 2 + static_cast<int>(book);
}

// A write counts as done when the function answered with its success code. A refusal is told
// on stderr: in this run every write is allowed, so a refusal is a fault of its own.
bool Done(const TDBData* answer) {
    // A missing or unanswered reply is simply not done, and nothing is printed for it.
    if (!answer || !answer->Answered())
        return false;
    if (answer->IsError()) {
        std::fprintf(stderr, "chaos: error answer: %s\n", qPrintable(answer->Errors().first().message));
        return false;
    }
    const TClientDataSet* ds = answer->DataSet();
    // The only success is the text "0" in the first row's r_errcode cell. A missing dataset, an
    // inactive one, a missing column, no rows or any other code falls through to the refusal
    // report below.
    const int code = ds && ds->Active() ? ds->FieldDefs().IndexOf(QStringLiteral("r_errcode")) : -1;
    if (code >= 0 && !ds->IsEmpty() && ds->CellText(0, code) == QLatin1String("0"))
        return true;
    const int text = ds && ds->Active() ? ds->FieldDefs().IndexOf(QStringLiteral("r_errtext")) : -1;
    // When no r_errtext cell can be read, the raw request is printed instead.
    std::fprintf(stderr, "chaos: refused: %s\n",
                 text >= 0 && !ds->IsEmpty() ? qPrintable(ds->CellText(0, text))
                                             : answer->Request().constData());
    return false;
}

} // namespace

// The seed is cut to its low 32 bits for QRandomGenerator, so two seeds that differ only above
// that give the same sequence.
TChaosClient::TChaosClient(int number, const TSessionInfo& session, const QString& run, quint64 seed)
    : FNumber(number)
    , FSession(session)
    , FRun(run)
    , FRandom(static_cast<quint32>(seed)) {}

// Every call of this client, including the saver's sends, passes through here, so FRetries sums
// the retries of all of them.
std::unique_ptr<TDBData> TChaosClient::Call(const QString& func, const QStringList& params,
                                            const QString& requestId) {
    auto call = std::make_unique<TDBData>(FSession, Request, Query, func, params, nullptr, requestId);
    FRetries += call->Retries();
    return call;
}

// Banks keep the tag in full_name and news in title; ReadDatabase in chaos_main selects these same
// columns.
QString TChaosClient::NameField(TBook book) const {
    return book == Banks ? QStringLiteral("full_name") : QStringLiteral("title");
}

// The pre-increment makes the first edit e1: run "chaos123", client 2, third edit gives
// "chaos123-c2-e3".
QString TChaosClient::NextTag() {
    return QStringLiteral("%1-c%2-e%3").arg(FRun).arg(FNumber).arg(++FEditSeq);
}

bool TChaosClient::Open() {
    // Only the columns matter: the rows already there are never touched.
    FBooks[Banks].list =
        Call(QStringLiteral("sprav_get"),
             {QStringLiteral("silva.v_banks"), FSession.token_id, QStringLiteral("~NULL::silva.v_banks")});
    FBooks[News].list = Call(QStringLiteral("news_get"), {FSession.token_id, {}, {}, {}});
    // Both lists must be answered, free of errors and hold an active dataset. A failure on Banks
    // returns before the News saver is made, and the worker loop in chaos_main then calls Open
    // again, which replaces both lists.
    for (const TBook book : {Banks, News}) {
        const TDBData* list = FBooks[book].list.get();
        if (!list->Answered() || list->IsError() || !list->DataSet() || !list->DataSet()->Active())
            return false;
        MakeSaver(book);
    }
    return true;
}

// Wires one book's saver to this client: sends go through Call, and the two callbacks update FRows
// only after Done accepted the answer.
void TChaosClient::MakeSaver(TBook book) {
    TQueueEntrySaver& saver = FBooks[book].saver;
    saver.reQueryWhenDone = false; // the check reads the database itself
    saver.removeSavedEntries = true;
    // Routing sends through Call keeps the retry count complete for writes made by the saver.
    saver.send = [this](const QString& f, const QStringList& p, const QString& id) { return Call(f, p, id); };
    const QString token = FSession.token_id;
    // The saved name is whatever tag the row holds at save time. On success that tag becomes
    // savedName and every earlier unsaved tag of the row is dropped.
    saver.saveOnce = [this, book, token](const TCoreAction& entry, const QString& key, TClientDataSet& row,
                                         TPendingWrite& pending) {
        const QString name = row.FieldByName(NameField(book))->AsString();
        const QStringList params = book == Banks ? QStringList{key,
                                                               QStringLiteral("bank_id"),
                                                               token,
                                                               QStringLiteral("silva.banks"),
                                                               QStringLiteral("full_name~short_name"),
                                                               name + u'~' + name}
                                                 : QStringList{key,
                                                               token,
                                                               name,
                                                               QStringLiteral("chaos"),
                                                               QStringLiteral("1"),
                                                               QStringLiteral("2026-01-01"),
                                                               QStringLiteral("2026-12-31"),
                                                               QStringLiteral("~NULL")};
        const auto answer =
            pending.Send(book == Banks ? QStringLiteral("sprav_set") : QStringLiteral("news_set"), params,
                         FBooks[book].saver.send);
        // A null server key counts as a failure even when Done accepted the answer.
        const QVariant id = AnswerKey(answer.get());
        if (!Done(answer.get()) || id.isNull())
            return TSaveOutcome{false, {}, true};
        TRow& r = FRows[Key(entry.uid, book)];
        r.id = id;
        r.savedName = name;
        r.unsaved.clear();
        return TSaveOutcome{true, id, false};
    };
    // The delete is sent by the server id held in the queue entry. Once Done accepts it, the row
    // is marked deleteSaved, and Check then requires that id to be absent from the database.
    saver.removeOnce = [this, book, token](const TCoreAction& entry, TPendingWrite& pending) {
        const QString id = entry.id.toString();
        const auto answer =
            book == Banks
                ? pending.Send(QStringLiteral("sprav_del"),
                               {id, QStringLiteral("bank_id"), QStringLiteral("silva.banks"), token},
                               FBooks[book].saver.send)
                : pending.Send(QStringLiteral("news_del"), {id, token}, FBooks[book].saver.send);
        if (!Done(answer.get()))
            return TSaveOutcome{false, {}, true};
        TRow& r = FRows[Key(entry.uid, book)];
        r.id = entry.id;
        r.deleteSaved = true;
        r.deleteQueued = false;
        r.unsaved.clear();
        return TSaveOutcome{true, {}, false};
    };
}

void TChaosClient::Edit(TBook book) {
    TDBData& list = *FBooks[book].list;
    TClientDataSet& ds = *list.DataSet();
    QList<int>& own = FOwn[book];
    // choice 0–4 inserts (50%), 5–7 changes (30%) and 8–9 deletes (20%). With fewer than three own
    // rows it is forced to 0, which also keeps own non-empty before at() picks from it below.
    const int choice = own.size() < 3 ? 0 : static_cast<int>(FRandom.bounded(10));
    const QString tag = NextTag();
    ++FEdits;
    if (choice < 5) { // a new row
        list.CoreInsertRecord();
        ds.Edit();
        ds.FieldByName(NameField(book))->SetAsString(tag);
        ds.Post();
        // The uid is read back from the dataset after Post, and it keys both FRows and own.
        const int uid = ds.FieldByName(QStringLiteral("uid"))->AsInteger();
        // A fresh row has no server id, no saved name and its one tag unsaved.
        FRows[Key(uid, book)] = TRow{book, {}, {}, false, {tag}, false};
        own.append(uid);
        return;
    }
    const int uid = own.at(static_cast<int>(FRandom.bounded(static_cast<quint32>(own.size()))));
    // Locate moves the cursor, so the Edit and Post below act on this uid.
    ds.Locate(QStringLiteral("uid"), uid);
    TRow& row = FRows[Key(uid, book)];
    if (choice < 8) { // a change
        ds.Edit();
        ds.FieldByName(NameField(book))->SetAsString(tag);
        ds.Post();
        row.unsaved.insert(tag);
        // row.id is still null while the row's insert has not been saved.
        list.CoreUpdateRecord(uid, row.id);
        return;
    }
    // Taking the uid out of own ensures no later edit picks a row that is being deleted.
    own.removeOne(uid);
    row.deleteQueued = true; // a delete
    row.unsaved.insert(tag);
    list.CoreDeleteRecord(uid, row.id);
    if (!list.CorePending(uid) && row.id.isNull()) {
        // Never reached the server and dropped from the queue: nothing is left to save.
        row.deleteSaved = true;
        row.unsaved.clear();
    }
}

bool TChaosClient::Save(TBook book) {
    ++FSaves;
    TDBData& list = *FBooks[book].list;
    // A failure is counted, and with SILVA_CHAOS_TRACE set the head of the queue is printed.
    const bool ok = SaveQueueByEntries(list, FBooks[book].saver).ok;
    if (!ok) {
        ++FFailedSaves;
        if (qEnvironmentVariableIsSet("SILVA_CHAOS_TRACE") && list.CoreActionCount() > 0) {
            const TCoreAction a = list.CoreAction(0);
            std::fprintf(stderr, "chaos: client %d save failed at %s uid %d id %s pending %d\n", FNumber,
                         qPrintable(TDBData::GetStrAction(a.oper)), a.uid, qPrintable(a.id.toString()),
                         int(a.pending.IsPending()));
        }
    }
    return ok;
}

void TChaosClient::Round() {
    // Each round picks a book by a coin toss and makes 1 to 3 edits on it before the save.
    const TBook book = FRandom.bounded(2) == 0 ? Banks : News;
    const int edits = 1 + static_cast<int>(FRandom.bounded(3));
    for (int i = 0; i < edits; ++i)
        Edit(book);
    // After a failure the clerk waits a moment before the next try, as people do; it also keeps
    // the run from spinning while the database is away.
    if (!Save(book))
        QThread::msleep(200 + FRandom.bounded(400));
}

// Only books with queued entries are saved, so an empty queue counts as empty without a call. The
// result is false when either save failed.
bool TChaosClient::Drain() {
    bool empty = true;
    for (const TBook book : {Banks, News})
        if (FBooks[book].list->CoreActionCount() > 0 && !Save(book))
            empty = false;
    return empty;
}

// The sum of both queue lengths, which chaos_main adds up for its report.
int TChaosClient::Queued() const {
    return FBooks[Banks].list->CoreActionCount() + FBooks[News].list->CoreActionCount();
}
