// The message box: its button sets and places, its result codes, and the seam that reaches it
// from any thread.

#include "TGuiMessageHandler.h"
#include "uMessages.h"
#include "ufmMessage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Waits for the next modal message box and does something to it (click, close).
void WhenBoxShows(std::function<void(TfmMessage*)> action) {
    // Parented to qApp so the timer outlives this call. MessageShow blocks in the box's modal
    // loop, and the timer keeps firing inside that loop every 10 ms. On its first match it stops
    // and deletes itself, so the action runs only once.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        // Only a modal TfmMessage triggers the action; other modal widgets are ignored.
        if (auto* box = qobject_cast<TfmMessage*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(box);
        }
    });
    poll->start(10);
}

double CentreX(const QPushButton* button) {
    // Dividing by 2.0 keeps the half pixel of an odd width.
    return button->x() + button->width() / 2.0;
}

} // namespace

class TestMessage : public QObject {
    Q_OBJECT

private slots:
    void buttonLayouts_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("shown");       // object names, left to right
        QTest::addColumn<QList<double>>("fractions"); // their centres on the panel's width
        // Each row lists the visible buttons and their centres. Three buttons sit at 1/6, 3/6 and
        // 5/6 of the panel, so a 600-pixel panel would put them at 100, 300 and 500.
        QTest::newRow("OK") << mfOk << QStringList{"btOk"} << QList<double>{0.5};
        QTest::newRow("Yes, No, Cancel") << mfYesNoCancel << QStringList{"btYes", "btNo", "btCancel"}
                                         << QList<double>{1.0 / 6, 3.0 / 6, 5.0 / 6};
        QTest::newRow("Yes, No") << mfYesNo << QStringList{"btYes", "btNo"} << QList<double>{0.25, 0.75};
        // 9 is not one of the named sets and must fall back to a lone OK.
        QTest::newRow("unknown set answers with OK") << 9 << QStringList{"btOk"} << QList<double>{0.5};
    }

    void buttonLayouts() {
        QFETCH(int, flags);
        QFETCH(QStringList, shown);
        QFETCH(QList<double>, fractions);
        TfmMessage box;
        box.Fill(QStringLiteral("Сообщение"), QStringLiteral("Заголовок"), miInfo, flags);
        box.show();
        // Checking two widths, one of them odd, exercises the centring under rounding.
        for (const int width : {400, 731}) {
            box.resize(width, box.height());
            // Lets the resize and the relayout take effect before any geometry is read.
            QApplication::processEvents();
            const int panel = box.pnButton->width();
            for (QPushButton* button : {box.btOk, box.btCancel, box.btYes, box.btNo}) {
                // A result of -1 means the button is not in the set and must be hidden.
                const qsizetype at = shown.indexOf(button->objectName());
                QCOMPARE(button->isVisible(), at >= 0);
                if (at >= 0) {
                    // One pixel of tolerance covers integer rounding of the layout.
                    QVERIFY2(qAbs(CentreX(button) - panel * fractions[at]) <= 1.0,
                             qPrintable(QStringLiteral("%1 at %2 of %3")
                                            .arg(button->objectName())
                                            .arg(CentreX(button))
                                            .arg(panel)));
                    QVERIFY(box.pnButton->rect().contains(button->geometry()));
                }
            }
        }
        QCOMPARE(box.lbMessage->text(), QStringLiteral("Сообщение"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Заголовок"));
    }

    // The captions are set at construction, before any Fill.
    void buttonTexts() {
        TfmMessage box;
        QCOMPARE(box.btOk->text(), QStringLiteral("OK"));
        QCOMPARE(box.btCancel->text(), QStringLiteral("Отмена"));
        QCOMPARE(box.btYes->text(), QStringLiteral("Да"));
        QCOMPARE(box.btNo->text(), QStringLiteral("Нет"));
    }

    void pictures() {
        TfmMessage box;
        // The same box is refilled for each picture, and a final miNone must hide the panel again,
        // so Fill has to switch the image panel both ways on reuse.
        for (const int image : {miQuestion, miInfo, miError}) {
            box.Fill(QStringLiteral("m"), QStringLiteral("c"), image, mfOk);
            QVERIFY(!box.pnImage->isHidden());
            QVERIFY(!box.Image->pixmap().isNull());
        }
        box.Fill(QStringLiteral("m"), QStringLiteral("c"), miNone, mfOk);
        QVERIFY(box.pnImage->isHidden());
    }

    void resultCodes_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("button"); // empty: the window is closed
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << mfOk << "btOk" << mrOk;
        QTest::newRow("Yes") << mfYesNoCancel << "btYes" << mrYes;
        QTest::newRow("No") << mfYesNoCancel << "btNo" << mrNo;
        QTest::newRow("Cancel") << mfYesNoCancel << "btCancel" << mrCancel;
        QTest::newRow("closed question") << mfYesNo << "" << mrClosed;
        QTest::newRow("closed note") << mfOk << "" << mrClosed;
    }

    // The action is armed first because MessageShow does not return until the box is dismissed.
    // The poll fires from inside its modal loop.
    void resultCodes() {
        QFETCH(int, flags);
        QFETCH(QString, button);
        QFETCH(int, expected);
        WhenBoxShows([button](TfmMessage* box) {
            if (button.isEmpty()) {
                box->close();
            } else {
                QTest::mouseClick(box->findChild<QPushButton*>(button), Qt::LeftButton);
            }
        });
        QCOMPARE(TfmMessage::MessageShow(QStringLiteral("m"), QStringLiteral("c"), miQuestion, flags),
                 expected);
    }

    void escapeCountsAsClosed() {
        // Escape must give mrClosed, the same code as the window's close button.
        WhenBoxShows([](TfmMessage* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(TfmMessage::MessageShow(QStringLiteral("m"), QStringLiteral("c"), miQuestion, mfYesNo),
                 mrClosed);
    }

    void seamShowsTheBox() {
        // ShowQuestion and ShowError are routed through the installed handler, which raises the
        // TfmMessage boxes checked below.
        TGuiMessageHandler handler;
        const ScopedMessageHandler guard(&handler);

        WhenBoxShows([](TfmMessage* box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Вопрос"));
            QVERIFY(box->btYes->isVisible() && box->btNo->isVisible() && !box->btCancel->isVisible());
            box->btYes->click();
        });
        QVERIFY(ShowQuestion(QStringLiteral("Сохранить?"), QStringLiteral("Вопрос")));

        // Closing a question with the window's close button counts as No.
        WhenBoxShows([](TfmMessage* box) { box->close(); });
        QVERIFY(!ShowQuestion(QStringLiteral("Сохранить?"), QStringLiteral("Вопрос")));

        WhenBoxShows([](TfmMessage* box) {
            QVERIFY(box->btOk->isVisible() && !box->btYes->isVisible());
            QCOMPARE(box->lbMessage->text(), QStringLiteral("Нет связи"));
            box->btOk->click();
        });
        // The result is not checked; clicking OK only lets the call return.
        ShowError(QStringLiteral("Нет связи"), QStringLiteral("Ошибка"));
    }

    // The worker blocks in ShowQuestion while QTRY_VERIFY_WITH_TIMEOUT keeps processing events on
    // this thread. That lets the poll timer find the box, which must belong to the application
    // thread.
    void workerThreadQuestionIsAnsweredOnTheUiThread() {
        TGuiMessageHandler handler;
        const ScopedMessageHandler guard(&handler);
        QThread* boxThread = nullptr;
        WhenBoxShows([&boxThread](TfmMessage* box) {
            boxThread = box->thread();
            box->btYes->click();
        });
        bool answer = false;
        // answer is captured by reference and read only after the worker has finished. The
        // unique_ptr deletes the finished QThread.
        std::unique_ptr<QThread> worker(QThread::create(
            [&answer] { answer = ShowQuestion(QStringLiteral("Продолжить?"), QStringLiteral("Вопрос")); }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        QVERIFY(answer);
        QCOMPARE(boxThread, qApp->thread());
    }

    void busyCursorIsOneState() {
        TGuiMessageHandler handler;
        const ScopedMessageHandler guard(&handler);
        // Two calls with true followed by a single false must clear the cursor. Unlike
        // QApplication's override-cursor stack, which needs one restore per set, busy is a single
        // on/off state.
        SetBusyCursor(true);
        SetBusyCursor(true);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        SetBusyCursor(false);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(TestMessage)
#include "tst_message.moc"
