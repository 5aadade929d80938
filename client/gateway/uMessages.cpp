#include "uMessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

// The handler pointer is the one piece of process-wide state of the client, on purpose: a
// message can be raised anywhere (transport, background call, form) and must reach the single
// place that shows it. It is only ever changed on the application thread (ScopedMessageHandler
// is created in main() or in a test body) and only ever dereferenced there too, because calls
// from worker threads are carried over before the handler is read. The atomic keeps the read
// of the pointer itself well defined without a lock, so a worker can never block on a mutex
// that the application thread holds while it shows a box.
std::atomic<TMessageHandler*> gHandler{nullptr};

int showHere(const TMessageRequest& request) {
    if (TMessageHandler* handler = gHandler.load(std::memory_order_acquire)) {
        return handler->show(request);
    }
    return TStderrMessageHandler().show(request);
}

void busyHere(bool on) {
    if (TMessageHandler* handler = gHandler.load(std::memory_order_acquire)) {
        handler->busy(on);
    }
}

void statusHere(const QString& text) {
    if (TMessageHandler* handler = gHandler.load(std::memory_order_acquire)) {
        handler->status(text);
    }
}

// True when the caller is a worker thread and an application thread exists to carry the call to.
bool offApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() != app->thread();
}

} // namespace

int TStderrMessageHandler::show(const TMessageRequest& request) {
    const QByteArray line = (request.caption + QStringLiteral(": ") + request.message + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    return mrClosed;
}

ScopedMessageHandler::ScopedMessageHandler(TMessageHandler* handler)
    : FPrevious(gHandler.exchange(handler, std::memory_order_acq_rel)) {
    Q_ASSERT_X(!offApplicationThread(), "ScopedMessageHandler",
               "install message handlers on the application thread");
}

ScopedMessageHandler::~ScopedMessageHandler() {
    gHandler.store(FPrevious, std::memory_order_release);
}

TMessageHandler* CurrentMessageHandler() {
    return gHandler.load(std::memory_order_acquire);
}

int MessageShow(const QString& pMessage, const QString& pCaption, int pIDImg, int pFlags) {
    const TMessageRequest request{pMessage, pCaption, pIDImg, pFlags};
    if (!offApplicationThread()) {
        return showHere(request);
    }
    // A box belongs to the user-interface thread: the worker waits for the user's answer there.
    // The application thread must be running its event loop (it is, except while it waits for
    // this very worker, which the program never does while background calls can still report).
    int result = mrClosed;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&request] { return showHere(request); }, Qt::BlockingQueuedConnection,
        &result);
    return result;
}

void ShowError(const QString& pMessage, const QString& pCaption) {
    MessageShow(pMessage, pCaption, miError, mfOk);
}

void ShowInfo(const QString& pMessage, const QString& pCaption) {
    MessageShow(pMessage, pCaption, miInfo, mfOk);
}

bool ShowQuestion(const QString& pMessage, const QString& pCaption) {
    return MessageShow(pMessage, pCaption, miQuestion, mfYesNo) == mrYes;
}

void SetBusyCursor(bool on) {
    if (!offApplicationThread()) {
        busyHere(on);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [on] { busyHere(on); }, Qt::BlockingQueuedConnection);
}

void ShowStatus(const QString& text) {
    if (!offApplicationThread()) {
        statusHere(text);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [text] { statusHere(text); }, Qt::QueuedConnection);
}
