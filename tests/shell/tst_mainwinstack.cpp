// The main window end to end against the real gateway and database of a throwaway stack
// (scripts/with-stack): the demo users log in and see the demo menu, the alarm finds the demo's
// new documents, and closing records the end of the work. Without SILVA_STACK_URL it is skipped.

#include "uFormClasses.h"
#include "uFormFactory.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseMain.h"
#include "ufmLogin.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers every message without showing a box and keeps each one as "caption: message" in
// messages. A plain OK note gets mrOk and every other button set gets mrYes, so questions such as
// the closing confirmation are accepted and the run never waits on a dialog.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// Collects the captions of parent's direct children in row order. An invalid parent yields the
// top-level captions.
QStringList Children(const QStandardItemModel* m, const QModelIndex& parent) {
    QStringList captions;
    for (int row = 0; row < m->rowCount(parent); ++row)
        captions << m->index(row, 0, parent).data().toString();
    return captions;
}

// Returns the first top-level row whose caption matches, or an invalid index when no row does.
QModelIndex TopLevel(const QStandardItemModel* m, const QString& caption) {
    for (int row = 0; row < m->rowCount(); ++row)
        if (m->index(row, 0).data().toString() == caption)
            return m->index(row, 0);
    return {};
}

} // namespace

class TestMainWinStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Read once for the whole case. When it is empty every test function is skipped, so
        // nothing below runs without a stack.
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FURL.isEmpty())
            QSKIP("SILVA_STACK_URL is not set (see scripts/with-stack)");
    }

    // Each user logs in with their own name as the password. newDocuments is what one alarm poll
    // must report for that user.
    void usersSeeTheDemoMenu_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("newDocuments");
        QTest::newRow("demo, forest enterprise with arrivals") << QStringLiteral("demo") << true;
        QTest::newRow("admin, head enterprise") << QStringLiteral("admin") << false;
    }

    void usersSeeTheDemoMenu() {
        QFETCH(QString, user);
        QFETCH(bool, newDocuments);
        // The ini sits next to the program path inside the temporary directory and is written and
        // closed before TResource is built from that same path.
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("silva"));
        {
            QFile ini(program + QStringLiteral(".ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[settings]\nLastDocStorageId=100\nAutoUpdateInterval=5\n");
        }
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TResource resource(program);
        // The form classes are registered before login so that every menu entry's form class can
        // be looked up in the registry further down.
        RegisterFormClasses(resource.FormRegistry());
        TfmLogin login;
        login.cbServer->setCurrentText(FURL);
        login.edUser->setText(user);
        login.edPass->setText(user);
        login.btOkClick();
        QPointer<TfmBaseMain> main = qobject_cast<TfmBaseMain*>(resource.MainForm());
        QVERIFY(main);
        // The test expects the AutoUpdateInterval of 5 written above to become 5 × 60 000 = 300
        // 000 ms.
        QCOMPARE(main->TimerQuery->interval(), 300000);

        const QStandardItemModel* m = main->MenuModel();
        const QStringList groups = {QStringLiteral("Склады"), QStringLiteral("Лесопользование"),
                                    QStringLiteral("Бирки"), QStringLiteral("Справочники"),
                                    QStringLiteral("Администрирование")};
        // Each group must sit on a later row than the one before it, so the five groups keep this
        // order without having to be adjacent.
        int previous = -1;
        for (const QString& group : groups) {
            const QModelIndex index = TopLevel(m, group);
            QVERIFY2(index.isValid(), qPrintable(group));
            QVERIFY2(index.row() > previous, qPrintable(group));
            previous = index.row();
        }
        // The label forms of the menu group, and only the two the menu offers (the dialogs have no
        // place there).
        QCOMPARE(Children(m, TopLevel(m, QStringLiteral("Бирки"))),
                 (QStringList{QStringLiteral("Бирки"), QStringLiteral("Диапазоны номеров бирок поставщиков")}));
        const QStringList storages = Children(m, TopLevel(m, QStringLiteral("Склады")));
        // A filled storage group has real entries and does not show the placeholder text used for
        // empty groups.
        QVERIFY(!storages.isEmpty() && !storages.contains(TfmBaseMain::EmptyGroupText));
        const QStringList references = Children(m, TopLevel(m, QStringLiteral("Справочники")));
        for (const char* book : {"Сорта", "Длины"})
            QVERIFY2(references.contains(QString::fromUtf8(book)), book);
        QVERIFY(references.contains(QStringLiteral("Организации")));
        // Walks the whole menu tree depth-first with an explicit stack, starting from the
        // invisible root. Every entry is pushed, so the children of an entry that opens a form are
        // visited as well.
        QList<QModelIndex> pending{QModelIndex()};
        int forms = 0;
        while (!pending.isEmpty()) {
            const QModelIndex parent = pending.takeLast();
            for (int row = 0; row < m->rowCount(parent); ++row) {
                const QModelIndex entry = m->index(row, 0, parent);
                pending << entry;
                const QString formClass = main->MenuFormClass(entry);
                // Group entries carry no form class and are neither counted nor looked up.
                if (formClass.isEmpty())
                    continue;
                ++forms;
                QVERIFY2(resource.FormRegistry().Contains(formClass),
                         qPrintable(entry.data().toString() + u' ' + formClass));
            }
        }
        QVERIFY(forms > 3);
        const QStringList admin = Children(m, TopLevel(m, QStringLiteral("Администрирование")));
        QVERIFY(admin.contains(QStringLiteral("Новости")));
        // The news card belongs to the news list, not to the menu.
        QVERIFY(!admin.contains(QStringLiteral("Новость")));

        // Runs one alarm poll directly instead of waiting five minutes for the timer.
        main->TimerQueryTimer();
        QCOMPARE(main->NewDocumentsWaiting(), newDocuments);

        QVERIFY(main->close());
        // Closing leaves the window's deletion posted. Flushing the DeferredDelete events carries
        // it out, so the QPointer must be null afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.isNull());
        // Messages are stored as "caption: message", so this rejects any message whose caption
        // begins with "Ошибка".
        for (const QString& message : recorder.messages)
            QVERIFY2(!message.startsWith(QStringLiteral("Ошибка")), qPrintable(message));
        QVERIFY(recorder.messages.contains(QStringLiteral("Завершение работы: Завершить работу с модулем?")));
        // Lets pending background calls finish while resource, scope and recorder are still alive.
        // These are destroyed in reverse order when the function returns.
        resource.WaitForBackgroundCalls();
    }

private:
    QString FURL;
};

QTEST_MAIN(TestMainWinStack)
#include "tst_mainwinstack.moc"
