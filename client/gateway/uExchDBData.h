#pragma once
// A call: one request to the gateway, its decoded result set, its error records and the queue of
// local changes to that result set which the form still has to save.

#include "TClientDataSet.h"
#include "TPendingWrite.h"
#include "TSessionInfo.h"
#include "uExchDB.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>

#include <memory>

enum TCoreActionType { catNone, catInsert, catUpdate, catDelete };

struct TCoreAction {
    qint32 uid = 0;
    QVariant id; // the row's key on the server; null for a row that exists only here
    TCoreActionType oper = catNone;
    bool commited = false;
    // The save of this entry whose answer never came: the next save sends it under the same id.
    TPendingWrite pending;
};

using TCoreActionList = QList<QPair<QString, TCoreAction>>;

// One part of a batch save (all deletes, or all inserts, in one call) whose answer was lost: it
// is sent again exactly as it was, under its id, before anything queued after it.
struct TQueueBatchPending {
    TPendingWrite write;
    QString text;    // the batch parameter it went out with
    QList<int> uids; // the entries it covers
};
using TDataParam = QList<QStringList>;

class TDBData : public TDBHTTP {
public:
    // The ordinary call; complete (answer decoded or failure shown) when construction returns.
    // A result set that cannot be decoded throws EDatabaseError out of the constructor.
    // pRequest_ID names the request when it is a new attempt of a write whose answer was lost
    // (see TPendingWrite); empty, a new id is made.
    TDBData(const TSessionInfo& pSessionInfo, const QString& pType_mes, const QString& pType_Query,
            const QString& pName_Func, const QStringList& Params,
            const IIntegerArrayPtr& FielsArray = nullptr, const QString& pRequest_ID = {});
    // The call with list parameters: each inner list becomes one "params_report" row.
    TDBData(const TSessionInfo& pSessionInfo, const QString& pType_mes, const QString& pType_Query,
            const QString& pName_Func, const QStringList& Params, const TDataParam& pDataParam);
    ~TDBData() override;
    TDBData(const TDBData&) = delete;
    TDBData& operator=(const TDBData&) = delete;

    // Sends the stored request again and reloads the rows in place (same dataset object, so
    // bound grids stay bound). The queue is cleared; the current row is found again by "uid".
    // False when nothing was reloaded: no stored request, no answer (the transport has shown
    // why) or an answer with errors (ReQueryRefused, the errors in Errors); the rows and the
    // queue are then kept as they were.
    bool DataSetReQuery();
    // The last re-query was answered with errors and kept the rows.
    bool ReQueryRefused() const { return FReQueryRefused; }
    // An independent copy of the rows; nothing when there is no open dataset.
    std::unique_ptr<TClientDataSet> CreateDatasetBySelf() const;
    int GetNextUid();

    void CoreInsertRecord();
    void CoreUpdateRecord(int pUid, const QVariant& pId);
    void CoreDeleteRecord(int pUid, const QVariant& pId);
    void CoreCommitAction(int pUid);
    void CoreClearActions();
    // Drops the entry of pUid (a saved entry that a card removes instead of marking it).
    void RemoveCoreAction(int pUid);
    // The pending write of the entry of pUid; null when the queue has no such entry.
    TPendingWrite* CorePending(int pUid);
    // The batch parts still pending (see SaveQueueAsBatch); they outlive the entries.
    TQueueBatchPending& PendingDeletes() { return FPendingDeletes; }
    TQueueBatchPending& PendingInserts() { return FPendingInserts; }
    // Gives the entry of pUid the server's key of its row (learnt after its insert was lost).
    void SetCoreActionId(int pUid, const QVariant& pId);

    TCoreAction GetCoreAction(int index) const;
    static QString GetStrAction(TCoreActionType kind);

    TClientDataSet* DataSet() const { return FDataSet.get(); }
    // Hands the dataset over to a new owner; the call keeps no result set afterwards.
    std::unique_ptr<TClientDataSet> TakeDataSet() { return std::move(FDataSet); }
    const TArrayError& Errors() const { return ErrorArray(); }
    bool IsError() const { return !ErrorArray().isEmpty(); }
    int CoreActionCount() const { return static_cast<int>(FCoreActionList.size()); }
    const TCoreActionList& CoreActionList() const { return FCoreActionList; }
    TCoreAction CoreAction(int index) const { return GetCoreAction(index); }
    const TSessionInfo& ObjSessionInfo() const { return FSessionInfo; }
    const QByteArray& Request() const { return FRequest; }
    // Whether the last exchange was answered at all; false after the transport gave up.
    bool Answered() const { return FAnswered; }
    // How many times the last exchange was sent again before it ended.
    int Retries() const { return FRetries; }

private:
    void Perform(const TDBHTTP& request, const IIntegerArrayPtr& FielsArray);
    // Errors into Errors, rows into target (reloaded in place) or, without one, a new DataSet.
    void Decode(const QByteArray& response, const IIntegerArrayPtr& FielsArray, TClientDataSet* target);
    TDBHTTP NewRequest(const QString& pType_mes, const QString& pType_Query, const QString& pName_Func,
                       const QStringList& Params, const QString& requestId = {}) const;
    void RegisterCoreAction(int uid, const QVariant& id, TCoreActionType kind);
    void AddCoreAction(int uid, const QVariant& id, TCoreActionType kind);
    void SetCoreActionType(int index, TCoreActionType kind);
    int IndexOfAction(int uid) const;
    int RowOfUid(int uid) const;

    TSessionInfo FSessionInfo;
    QByteArray FRequest;
    std::unique_ptr<TClientDataSet> FDataSet;
    TCoreActionList FCoreActionList;
    bool FReQueryRefused = false;
    TQueueBatchPending FPendingDeletes;
    TQueueBatchPending FPendingInserts;
    bool FAnswered = false;
    int FRetries = 0;
};

// A key that is 0 or no number at all means "not saved yet" and becomes null.
QVariant NormaliseCoreId(const QVariant& id);
