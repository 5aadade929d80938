// Pictures of the storage journal grouped by storage with its sums, of the document type actions
// beside their book and of the check log, drawn from the demo rows of a real stack. Skipped unless
// SILVA_SCREENSHOT_DIR names the folder to write them to and SILVA_STACK_URL the stack
// (scripts/screenshot runs it inside scripts/with-stack).

#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmDocStorageCheckLog.h"
#include "ufmDocStorageTypeActions.h"
#include "ufmSprav.h"
#include "ufmSpravEdit.h"
#include "ufmStorageOperations.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Saves screenshots of the storage journal, the document type actions and the check log filled
// from a running stack, after logging in as admin and loading form settings from that stack.
// initTestCase skips the run unless both environment variables are set and creates the output
// folder. journalForms then builds each form in turn at a fixed size, sets its filters, lets the
// event loop catch up and grabs the widget into a PNG.
class TestJournalScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FOut.isEmpty() || FURL.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR or SILVA_STACK_URL is not set");
        QDir().mkpath(FOut);
    }

    void journalForms() {
        QTemporaryDir dir;
        TStderrMessageHandler quiet;
        // Sends the forms' messages to stderr, so no dialog can block the run.
        const ScopedMessageHandler scope(&quiet);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        const QString schema = QStringLiteral("silva");
        const QString token =
            TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("admin"), FURL, schema);
        // An empty token means the login failed, and nothing after it could load.
        QVERIFY(!token.isEmpty());
        resource.SetGlobalInfo(token, QStringLiteral("admin"), FURL, schema);
        resource.SessionInfo.UserLevel = 1;
        resource.SessionInfo.UserDepId = 1;
        resource.SessionInfo.UserOrgId = 1;
        // Form descriptions must be loaded before any form is constructed.
        resource.LoadFormSettings();

        TfmStorageOperations journal(
            TFormArgs{nullptr, 0, false, false, QStringLiteral("frmStorageOperations")});
        journal.resize(1260, 800);
        journal.show();
        QVariantList all;
        // Ticks every document type in the list, since the journal refuses to filter with none
        // ticked.
        for (int i = 0; i < journal.cxccbDocTypes->count(); ++i)
            all << journal.cxccbDocTypes->itemData(i);
        journal.cxccbDocTypes->setEditValue(all);
        const QDate today = QDate::currentDate();
        // Starts on the first of January of the current year with the end left empty, so the
        // period stays inside one year and is not refused.
        journal.cxdeBegin->setEditValue(QDate(today.year(), 1, 1).startOfDay());
        journal.actGoFilter->trigger();
        // Grouping box and expanded groups are set after the filter so the picture shows every
        // group with its rows.
        journal.grBase->setGroupByBoxVisible(true);
        journal.grBase->expandAllGroups();
        // Lets pending layout and paint events run so the grab shows the finished form.
        QCoreApplication::processEvents();
        QVERIFY(journal.grab().save(QDir(FOut).filePath(QStringLiteral("storage_journal.png"))));

        TfmDocStorageTypeActions actions(
            TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocStorageTypeActions")});
        actions.resize(1200, 600);
        actions.show();
        QCoreApplication::processEvents();
        // The book may be missing, in which case no row is selected and the picture is taken as it
        // is.
        if (TfmSpravEdit* book = actions.Book() ? actions.Book()->SpravEdit() : nullptr)
            book->grBase->setCurrentSourceRow(4);
        QCoreApplication::processEvents();
        QVERIFY(actions.grab().save(QDir(FOut).filePath(QStringLiteral("doc_storage_type_actions.png"))));

        TfmDocStorageCheckLog log(
            TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocStorageCheckLog")});
        log.resize(1260, 700);
        log.show();
        // The last three months of checks, with the end left empty.
        log.cxdeBegin->setEditValue(today.addMonths(-3).startOfDay());
        log.actGoFilter->trigger();
        QCoreApplication::processEvents();
        QVERIFY(log.grab().save(QDir(FOut).filePath(QStringLiteral("doc_storage_check_log.png"))));
    }

private:
    QString FOut;
    QString FURL;
};

QTEST_MAIN(TestJournalScreens)
#include "tst_journalscreens.moc"
