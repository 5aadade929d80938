/*
 * Runs a gateway call on a worker thread, hands the finished TDBData to a receiver on the UI
 * thread, and keeps a registry that lets shutdown wait for such calls. Each Create builds a
 * TDBDataThread holding copies of the request arguments. Launch starts it and schedules its
 * deletion once it has finished. run constructs the TDBData, which completes the exchange inside
 * its constructor. Failures and results travel back only through functors queued on the
 * application object, and a target whose owner is gone receives nothing.
 */
#include "uExchDBDataThread.h"

#include "uErrorText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <exception>

namespace {

// Runs f on the UI thread, after the worker has moved on. The application object is the
// context because it outlives every window; receivers are checked there, not here.
template <typename F> void OnUiThread(F&& f) {
    // With no application object the functor is dropped and never runs.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace

// IsAssignmentDataSource reads FTDBData after it has been moved in; this works only because
// FTDBData is declared before it, so that member order must stay.
TDBDataThread::TDBDataThread(TDBDataTarget target, TDataSetModel* dataSource, const TSessionInfo& session,
                             const QString& type_mes, const QString& type_query, const QString& name_func,
                             const QStringList& params, const TDataParam& dataParam, bool withDataParam)
    : FSessionInfo(session)
    , FType_mes(type_mes)
    , FType_Query(type_query)
    , FName_Func(name_func)
    , FParams(params)
    , FDataParam(dataParam)
    , FWithDataParam(withDataParam)
    , FTDBData(std::move(target))
    , FDatasource(dataSource)
    , IsAssignmentDataSource(FTDBData.isSet()) {}

QPointer<TDBDataThread> TDBDataThread::Launch(TDBDataThread* thread) {
    // The thread object deletes itself through its owning thread's event loop after finishing; the
    // returned QPointer then reads null.
    QPointer<TDBDataThread> handle(thread);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return handle;
}

QPointer<TDBDataThread> TDBDataThread::Create(TDBDataTarget pTDBData, const TSessionInfo& pSessionInfo,
                                              const QString& pType_mes, const QString& pType_Query,
                                              const QString& pName_Func, const QStringList& Params) {
    return Launch(new TDBDataThread(std::move(pTDBData), nullptr, pSessionInfo, pType_mes, pType_Query,
                                    pName_Func, Params, {}, false));
}

QPointer<TDBDataThread> TDBDataThread::Create(TDBDataTarget pTDBData, const TSessionInfo& pSessionInfo,
                                              const QString& pType_mes, const QString& pType_Query,
                                              const QString& pName_Func, const QStringList& Params,
                                              const TDataParam& pDataParam) {
    return Launch(new TDBDataThread(std::move(pTDBData), nullptr, pSessionInfo, pType_mes, pType_Query,
                                    pName_Func, Params, pDataParam, true));
}

QPointer<TDBDataThread> TDBDataThread::Create(const TSessionInfo& pSessionInfo, const QString& pType_mes,
                                              const QString& pType_Query, const QString& pName_Func,
                                              const QStringList& Params) {
    return Launch(
        new TDBDataThread({}, nullptr, pSessionInfo, pType_mes, pType_Query, pName_Func, Params, {}, false));
}

QPointer<TDBDataThread> TDBDataThread::Create(const TSessionInfo& pSessionInfo, const QString& pType_mes,
                                              const QString& pType_Query, const QString& pName_Func,
                                              const QStringList& Params, const TDataParam& pDataParam) {
    return Launch(new TDBDataThread({}, nullptr, pSessionInfo, pType_mes, pType_Query, pName_Func, Params,
                                    pDataParam, true));
}

// Only this form passes a model, which is pointed at the delivered dataset after delivery.
QPointer<TDBDataThread> TDBDataThread::Create(TDBDataTarget pTDBData, TDataSetModel* pDataSource,
                                              const TSessionInfo& pSessionInfo, const QString& pType_mes,
                                              const QString& pType_Query, const QString& pName_Func,
                                              const QStringList& Params) {
    return Launch(new TDBDataThread(std::move(pTDBData), pDataSource, pSessionInfo, pType_mes, pType_Query,
                                    pName_Func, Params, {}, false));
}

void TDBDataThread::run() {
    // Building the TDBData performs the whole exchange. A throw, such as a result set that cannot
    // be decoded, is carried as an exception_ptr and shown on the UI thread, and nothing is
    // delivered.
    std::unique_ptr<TDBData> call;
    try {
        // Background results are always decoded without a field-size map.
        call = FWithDataParam ? std::make_unique<TDBData>(FSessionInfo, FType_mes, FType_Query, FName_Func,
                                                          FParams, FDataParam)
                              : std::make_unique<TDBData>(FSessionInfo, FType_mes, FType_Query, FName_Func,
                                                          FParams, IIntegerArrayPtr());
    } catch (...) {
        OnUiThread([failure = std::current_exception()] { ShowTranslatedError(failure); });
        return;
    }
    if (!IsAssignmentDataSource)
        return; // fire and forget: the call goes with this thread
    // Shared so the queued functor stays copyable; whoever holds it last frees an undelivered call.
    auto parcel = std::make_shared<std::unique_ptr<TDBData>>(std::move(call));
    // The functor owns everything it needs and never touches the thread object, which may already
    // be deleted when the functor runs.
    OnUiThread([parcel, target = std::move(FTDBData), source = std::move(FDatasource)] {
        // Owner gone: nothing is written, and the call is freed with the last copy of parcel.
        if (!target.owner)
            return;
        try {
            // The raw dataset pointer is taken before deliver moves the call away, because *parcel
            // is empty afterwards; the model then shows the dataset the receiver now holds.
            TClientDataSet* ds = (*parcel)->DataSet();
            target.deliver(std::move(*parcel));
            if (source)
                source->setDataSet(ds);
        } catch (...) {
            // A throw from the receiver or the model is shown here instead of escaping into the
            // event loop.
            ShowTranslatedError(std::current_exception());
        }
    });
}

// ---------------------------------------------------------------- registry

void TBackgroundCalls::add(const QPointer<TDBDataThread>& thread) {
    // Handles of threads already deleted are pruned first, so the list does not grow across calls;
    // a null handle is not added.
    FThreads.removeAll(nullptr);
    if (thread)
        FThreads.append(thread);
}

int TBackgroundCalls::runningCount() const {
    int n = 0;
    for (const auto& t : FThreads)
        if (t && t->isRunning())
            ++n;
    return n;
}

// Alternates between serving queued events for up to 20 ms and waiting up to 20 ms on one running
// thread, so neither deliveries nor a thread's end are left unattended for long. The deadline is
// checked once per round, and a timeout returns false without pruning.
bool TBackgroundCalls::waitAll(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (runningCount() > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        for (const auto& t : FThreads)
            if (t && t->isRunning()) {
                t->wait(QDeadlineTimer(std::min<qint64>(20, std::max<qint64>(0, deadline.remainingTime()))));
                break;
            }
    }
    // Deliveries queued by the calls that just ended still reach their receivers.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Drops the handles whose thread objects have already been deleted.
    FThreads.removeAll(nullptr);
    return true;
}
