#pragma once
// A call performed on a worker thread. The worker builds its own request, exchange and dataset
// and shares nothing while it runs; the finished call reaches its receiver through a queued
// call on the UI thread, which is the only place a receiver or a bound model is ever written.

#include "TDataSetModel.h"
#include "uExchDBData.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

// Where a finished call goes. The owner is the object (a form, the shared data module) that
// holds the receiving variable; once it is gone nothing is written and the call is freed.
struct TDBDataTarget {
    QPointer<QObject> owner;
    std::function<void(std::unique_ptr<TDBData>)> deliver;

    bool isSet() const { return static_cast<bool>(deliver); }
    // The usual receiver: a member variable of owner.
    static TDBDataTarget Variable(QObject* owner, std::unique_ptr<TDBData>& variable) {
        return {owner, [&variable](std::unique_ptr<TDBData> d) { variable = std::move(d); }};
    }
};

class TDBDataThread : public QThread {
    Q_OBJECT
public:
    // The five forms of a background call; each starts at once and frees itself when done.
    // The returned handle turns null when the thread object is gone.
    static QPointer<TDBDataThread> Create(TDBDataTarget pTDBData, const TSessionInfo& pSessionInfo,
                                          const QString& pType_mes, const QString& pType_Query,
                                          const QString& pName_Func, const QStringList& Params);
    static QPointer<TDBDataThread> Create(TDBDataTarget pTDBData, const TSessionInfo& pSessionInfo,
                                          const QString& pType_mes, const QString& pType_Query,
                                          const QString& pName_Func, const QStringList& Params,
                                          const TDataParam& pDataParam);
    static QPointer<TDBDataThread> Create(const TSessionInfo& pSessionInfo, const QString& pType_mes,
                                          const QString& pType_Query, const QString& pName_Func,
                                          const QStringList& Params);
    static QPointer<TDBDataThread> Create(const TSessionInfo& pSessionInfo, const QString& pType_mes,
                                          const QString& pType_Query, const QString& pName_Func,
                                          const QStringList& Params, const TDataParam& pDataParam);
    static QPointer<TDBDataThread> Create(TDBDataTarget pTDBData, TDataSetModel* pDataSource,
                                          const TSessionInfo& pSessionInfo, const QString& pType_mes,
                                          const QString& pType_Query, const QString& pName_Func,
                                          const QStringList& Params);

protected:
    void run() override;

private:
    TDBDataThread(TDBDataTarget target, TDataSetModel* dataSource, const TSessionInfo& session,
                  const QString& type_mes, const QString& type_query, const QString& name_func,
                  const QStringList& params, const TDataParam& dataParam, bool withDataParam);
    static QPointer<TDBDataThread> Launch(TDBDataThread* thread);

    TSessionInfo FSessionInfo;
    QString FType_mes;
    QString FType_Query;
    QString FName_Func;
    QStringList FParams;
    TDataParam FDataParam;
    bool FWithDataParam = false;
    TDBDataTarget FTDBData;
    QPointer<TDataSetModel> FDatasource;
    bool IsAssignmentDataSource = false;
};

// The handles of the background calls still running, kept by the shell's data module so that
// shutdown and logout wait for them. UI thread only.
class TBackgroundCalls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void add(const QPointer<TDBDataThread>& thread);
    int runningCount() const;
    // Waits until every call has ended or timeoutMs passed; true when all ended. Meanwhile the
    // UI thread goes on serving the calls' messages and deliveries (no user input), so a worker
    // that waits for a message box cannot dead-lock the wait.
    bool waitAll(int timeoutMs);

private:
    QList<QPointer<TDBDataThread>> FThreads;
};
