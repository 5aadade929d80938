// Pictures of the storage documents list with a row of every colour (late, late and cancelled,
// delivered before it was sent, the same cancelled, cancelled, without lines, in time) and its two
// dialogs, drawn from the demo rows of a real stack. Skipped unless SILVA_SCREENSHOT_DIR names the
// folder to write them to and SILVA_STACK_URL the stack (scripts/screenshot runs it inside
// scripts/with-stack).

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmChangeDeliveryStatus.h"
#include "ufrmDocsStorages.h"
#include "ufrmReasonCancellationAdd.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestDocsStoragesScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FOut.isEmpty() || FURL.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR or SILVA_STACK_URL is not set");
        QDir().mkpath(FOut);
    }

    void documentsList() {
        QTemporaryDir dir;
        TStderrMessageHandler quiet;
        const ScopedMessageHandler scope(&quiet);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        const QString schema = QStringLiteral("silva");
        const QString token =
            TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL, schema);
        QVERIFY(!token.isEmpty());
        resource.SetGlobalInfo(token, QStringLiteral("demo"), FURL, schema);
        // The demo clerk's place, as the login dialog reads it.
        resource.SessionInfo.UserLevel = 3;
        resource.SessionInfo.UserDepId = 4;
        resource.SessionInfo.UserOrgId = 4;
        resource.LoadFormSettings();
        resource.StartCommonLoads();
        QVERIFY(resource.CheckCommonDbData(
            {QStringLiteral("dbDepartments"), QStringLiteral("dbHigherDepartments"),
             QStringLiteral("dbFirstDepartments"), QStringLiteral("dbSecondDepartments"),
             QStringLiteral("dbDocStorageStatus"), QStringLiteral("dbStoragesLeave"),
             QStringLiteral("dbStoragesCounterparty")}));

        TfrmDocsStorages list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmDocsStorages")});
        list.resize(1260, 760);
        list.show();
        list.actGoFilter->trigger();
        QVERIFY(list.DbBase()->DataSet()->Locate(QStringLiteral("number_doc"), QStringLiteral("ТТН-0708")));
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("docs_storages_list.png"))));

        TfrmChangeDeliveryStatus delivery(
            TFormArgs{nullptr, 0, false, false, QStringLiteral("frmChangeDeliveryStatus")});
        delivery.InitCard(1, list.DbBase());
        delivery.show();
        QCoreApplication::processEvents();
        QVERIFY(delivery.grab().save(QDir(FOut).filePath(QStringLiteral("docs_storages_delivery.png"))));

        TfrmReasonCancellationAdd cancel(
            TFormArgs{nullptr, 0, false, false, QStringLiteral("frmReasonCancellationAdd")});
        cancel.InitCard(1, list.DbBase());
        cancel.show();
        QCoreApplication::processEvents();
        QVERIFY(cancel.grab().save(QDir(FOut).filePath(QStringLiteral("docs_storages_cancellation.png"))));
    }

private:
    QString FOut;
    QString FURL;
};

QTEST_MAIN(TestDocsStoragesScreens)
#include "tst_docsstoragesscreens.moc"
