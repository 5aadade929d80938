#pragma once
// One clerk of the chaos run, without windows: the real call objects and change queue, two
// books (banks through the reference-book functions, news through their own), and a record
// of which of its edits were saved, to be checked against the database at the end.
//
// Every text it writes is a tag "<run>-c<client>-e<edit>", unique to one edit, so a row in the
// database tells which edit wrote it.

#include "TQueueSaver.h"
#include "TSessionInfo.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class TChaosClient {
public:
    enum TBook { Banks, News };

    // What the client believes of one of its rows.
    struct TRow {
        TBook book = Banks;
        QVariant id;       // the server's key once an insert was saved
        QString savedName; // the tag the server holds, per the last saved write
        bool deleteSaved = false;
        QSet<QString> unsaved; // tags of edits not saved yet
        bool deleteQueued = false;
    };

    TChaosClient(int number, const TSessionInfo& session, const QString& run, quint64 seed);

    // Reads both books; false when they could not be read.
    bool Open();
    // One round: a few edits on one book, then its save.
    void Round();
    // Saves both queues; true when nothing is left queued.
    bool Drain();

    int Edits() const { return FEdits; }
    int Retries() const { return FRetries.load(); }
    int Saves() const { return FSaves; }
    int FailedSaves() const { return FFailedSaves; }
    int Queued() const;
    const QHash<int, TRow>& Rows() const { return FRows; }
    int Number() const { return FNumber; }

private:
    struct TBookState {
        std::unique_ptr<TDBData> list;
        TQueueEntrySaver saver;
    };
    void MakeSaver(TBook book);
    void Edit(TBook book);
    bool Save(TBook book);
    QString NextTag();
    std::unique_ptr<TDBData> Call(const QString& func, const QStringList& params,
                                  const QString& requestId = {});
    QString NameField(TBook book) const;

    int FNumber;
    TSessionInfo FSession;
    QString FRun;
    QRandomGenerator FRandom;
    TBookState FBooks[2];
    QHash<int, TRow> FRows; // by uid * 2 + book: the uids of the two books are counted apart
    QList<int> FOwn[2];     // uids of this client's rows still in the list, per book
    int FEditSeq = 0;
    int FEdits = 0;
    int FSaves = 0;
    int FFailedSaves = 0;
    std::atomic<int> FRetries{0};
};
