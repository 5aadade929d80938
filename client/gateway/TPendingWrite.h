#pragma once
// A write whose answer may have been lost on its way back: the function, the values and the
// "request_id" it went out with. The gateway keeps the answer of every write it did under that
// id, so sending the same document again is answered from that record instead of writing twice.
// A card keeps one for its save, each queue entry one for its own.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class TDBData;

class TPendingWrite {
public:
    // Performs one call with exactly these values and this id; the call object (or null) back.
    using TSend = std::function<std::unique_ptr<TDBData>(const QString& funcName, const QStringList& params,
                                                         const QString& requestId)>;

    // Sends funcName(params) through send and returns what came back; null, an unanswered call
    // or an answer with errors leaves the write pending. While a write is pending, the same values go out
    // again under its id. Other values (edited after the failure) wait until the pending write is sent again
    // as it was: a record it added lends its key to a "~NULL" key in params, so the new values change that
    // record instead of adding a second one.
    std::unique_ptr<TDBData> Send(const QString& funcName, QStringList params, const TSend& send);
    // Sends the pending write again as it was, for a caller that needs its outcome (a row
    // deleted after its insert was lost). Nothing pending: nothing sent, an empty result.
    // answered is false when the write is still pending; key is the answer's "r_id", if any.
    struct TSettled {
        bool answered = false;
        QVariant key;
    };
    TSettled Settle(const TSend& send);

    bool IsPending() const { return !FRequestId.isEmpty(); }
    const QString& RequestId() const { return FRequestId; }
    const QString& FuncName() const { return FFuncName; }
    const QStringList& Params() const { return FParams; }
    void Clear();

private:
    QString FFuncName;
    QStringList FParams;
    QString FRequestId;
    QVariant FKnownKey; // the key of the row an earlier write of this one added
};

// The "r_id" of a write's answer; null without one.
QVariant AnswerKey(const TDBData* answer);
