// The message seam: who answers a message, and on which thread.

#include "uMessages.h"

#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Test handler that answers every message with one fixed value and records each request, each busy
// flag and the thread each call ran on. Its lists are public, so a test reads them once the call
// under test has returned.
class TAnsweringHandler : public TMessageHandler {
public:
    explicit TAnsweringHandler(int answer)
        : FAnswer(answer) {}
    // Stores the request and the calling thread, then returns the answer fixed at construction, so
    // the test row chooses the outcome, for example mrYes.
    int show(const TMessageRequest& request) override {
        requests.append(request);
        threads.append(QThread::currentThread());
        return FAnswer;
    }
    // Shares the threads list with show, so that list gets one entry per call of either method, in
    // call order.
    void busy(bool on) override {
        busyCalls.append(on);
        threads.append(QThread::currentThread());
    }
    QList<TMessageRequest> requests;
    QList<bool> busyCalls;
    // Holds one entry per call of show or busy. In the worker test the calls are busy(true), show
    // and busy(false), which gives three entries.
    QList<QThread*> threads;

private:
    int FAnswer;
};

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    // Runs with no handler installed, which holds only because each guard in the later tests
    // removes its handler when it goes out of scope. The message then counts as mrClosed, so
    // ShowQuestion gives false.
    void withoutHandlerCountsAsClosed() {
        QVERIFY(CurrentMessageHandler() == nullptr);
        QCOMPARE(MessageShow(QStringLiteral("текст"), QStringLiteral("Заголовок"), miInfo, mfOk), mrClosed);
        QVERIFY(!ShowQuestion(QStringLiteral("Удалить?"), QStringLiteral("Вопрос")));
        SetBusyCursor(true); // nothing to switch, nothing to fail
    }

    // The helpers pick the picture and buttons themselves and pass the caption and text through:
    // ShowError gives miError with mfOk, ShowInfo gives miInfo with mfOk, and ShowQuestion gives
    // miQuestion with mfYesNo.
    void helpersChoosePictureAndButtons() {
        TAnsweringHandler handler(mrOk);
        // Installs the handler for the rest of this scope. Destroying the guard takes it away
        // again.
        const ScopedMessageHandler guard(&handler);
        ShowError(QStringLiteral("e"), QStringLiteral("Ошибка"));
        ShowInfo(QStringLiteral("i"), QStringLiteral("Информация"));
        ShowQuestion(QStringLiteral("q"), QStringLiteral("Вопрос"));
        QCOMPARE(handler.requests.size(), 3);
        QCOMPARE(handler.requests[0].image, miError);
        QCOMPARE(handler.requests[0].flags, mfOk);
        QCOMPARE(handler.requests[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(handler.requests[1].image, miInfo);
        QCOMPARE(handler.requests[1].flags, mfOk);
        QCOMPARE(handler.requests[2].image, miQuestion);
        QCOMPARE(handler.requests[2].flags, mfYesNo);
        QCOMPARE(handler.requests[2].message, QStringLiteral("q"));
    }

    // ShowQuestion is true for mrYes alone. Every other answer, mrOk and mrClosed included, counts
    // as "no".
    void questionIsTrueOnlyForYes_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes") << mrYes << true;
        QTest::newRow("no") << mrNo << false;
        QTest::newRow("closed") << mrClosed << false;
        QTest::newRow("ok") << mrOk << false;
    }

    void questionIsTrueOnlyForYes() {
        QFETCH(int, answer);
        QFETCH(bool, expected);
        TAnsweringHandler handler(answer);
        const ScopedMessageHandler guard(&handler);
        QCOMPARE(ShowQuestion(QStringLiteral("?"), QStringLiteral("Вопрос")), expected);
        // MessageShow hands back the handler's answer unchanged, whatever buttons were asked for.
        // For example, mrOk is returned even under mfYesNoCancel.
        QCOMPARE(MessageShow(QStringLiteral("?"), QStringLiteral("c"), miNone, mfYesNoCancel), answer);
    }

    // Guards nest like a stack. The inner one replaces the outer one while it lives, and on
    // destruction it restores the handler that was current when it was made, down to nullptr.
    void guardsNestAndRestore() {
        TAnsweringHandler outer(mrYes);
        TAnsweringHandler inner(mrNo);
        {
            const ScopedMessageHandler first(&outer);
            {
                const ScopedMessageHandler second(&inner);
                QVERIFY(CurrentMessageHandler() == &inner);
                // The two handlers answer differently (mrNo inside, mrYes outside), so the result
                // of ShowQuestion shows which of them received the call.
                QVERIFY(!ShowQuestion(QStringLiteral("?"), QStringLiteral("c")));
            }
            QVERIFY(CurrentMessageHandler() == &outer);
            QVERIFY(ShowQuestion(QStringLiteral("?"), QStringLiteral("c")));
        }
        QVERIFY(CurrentMessageHandler() == nullptr);
    }

    // A message raised on a worker thread is handled on the application thread, and the worker
    // waits for the answer before it goes on.
    void workerThreadMessageReachesTheApplicationThread() {
        TAnsweringHandler handler(mrYes);
        const ScopedMessageHandler guard(&handler);
        bool answer = false;
        QThread* workerThread = nullptr;
        // The lambda captures by reference. The results it writes are read only after the worker
        // has finished.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            workerThread = QThread::currentThread();
            SetBusyCursor(true);
            answer = ShowQuestion(QStringLiteral("Продолжить?"), QStringLiteral("Вопрос"));
            SetBusyCursor(false);
        }));
        worker->start();
        // The waiting macro keeps the main thread's events running while it polls. The handler
        // calls run on this thread, so they can only be served because of that.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        QVERIFY(answer);
        QCOMPARE(handler.requests.size(), 1);
        QCOMPARE(handler.requests[0].message, QStringLiteral("Продолжить?"));
        QCOMPARE(handler.busyCalls, (QList<bool>{true, false}));
        // Three entries: busy(true), the question, and busy(false).
        QCOMPARE(handler.threads.size(), 3);
        for (QThread* thread : handler.threads) {
            QCOMPARE(thread, QCoreApplication::instance()->thread());
            QVERIFY(thread != workerThread);
        }
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
