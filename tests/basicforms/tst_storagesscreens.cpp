// Pictures of the storage list with a closed storage, of the storage card's "Склад" and
// "Движение" pages and of the stock list grouped by storage, drawn from the demo rows of a real
// stack. Skipped unless SILVA_SCREENSHOT_DIR names the folder to write them to and
// SILVA_STACK_URL the stack (scripts/screenshot runs it inside scripts/with-stack).

#include "TClientDataSet.h"
#include "uCommonDbData.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmStorageBalance.h"
#include "ufrmStorages.h"
#include "ufrmStoragesAdd.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class TestStoragesScreens : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the test function. If either variable is empty, QSKIP skips storageForms
    // before any login or form is built. Otherwise mkpath creates the output folder, including any
    // missing parents, so the saves below can write into it.
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FOut.isEmpty() || FURL.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR or SILVA_STACK_URL is not set");
        QDir().mkpath(FOut);
    }

    void storageForms() {
        // The temporary directory holds the resource's local folder and is removed when the
        // function returns, so no settings outlive the run.
        QTemporaryDir dir;
        TStderrMessageHandler quiet;
        // While the scope is alive, message requests go to the stderr handler instead of a dialog,
        // so a message from the stack cannot stop the run waiting for input.
        const ScopedMessageHandler scope(&quiet);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        const QString schema = QStringLiteral("silva");
        const QString token =
            TResource::Authorisation(QStringLiteral("demo"), QStringLiteral("demo"), FURL, schema);
        // An empty token fails the test here, before any form opens.
        QVERIFY(!token.isEmpty());
        resource.SetGlobalInfo(token, QStringLiteral("demo"), FURL, schema);
        // The demo clerk's place, as the login dialog reads it.
        resource.SessionInfo.UserLevel = 3;
        resource.SessionInfo.UserDepId = 4;
        resource.SessionInfo.UserOrgId = 4;
        resource.LoadFormSettings();
        // If CheckCommonDbData leaves dbStorageTypes unloaded, the list is set straight from a
        // query of storage_types ordered by id. Either way, the kinds of storages are present
        // before the forms open.
        resource.CheckCommonDbData({QStringLiteral("dbStorageTypes")});
        if (resource.CommonDbData() && !resource.CommonDbData()->IsLoaded(QStringLiteral("dbStorageTypes")))
            resource.CommonDbData()->SetList(
                QStringLiteral("dbStorageTypes"),
                std::make_unique<TDBData>(
                    resource.SessionInfo, QStringLiteral("request"), QStringLiteral("sql"),
                    QStringLiteral("SELECT st.storage_type_id, st.short_name, st.storage_code "
                                   "FROM storage_types st ORDER BY st.storage_type_id"),
                    QStringList{}));

        TfrmStorages list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmStorages")});
        list.resize(1260, 640);
        list.show();
        // Clearing both dates and setting the state index to -1 (no item selected) drops those
        // filters before actGoFilter runs the query.
        list.cxDateFrom->setEditValue(QVariant());
        list.cxDateTo->setEditValue(QVariant());
        list.cxcbState->setCurrentIndex(-1);
        list.actGoFilter->trigger();
        // The list picture is taken with the row of storage_id 3 current. The test fails if that
        // row is absent.
        QVERIFY(list.DbBase()->DataSet()->Locate(QStringLiteral("storage_id"), 3));
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("storages_list.png"))));

        TfrmStoragesAdd card(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmStoragesAdd")});
        // The card is built on the list's DbBase after the Locate above.
        card.InitCard(1, list.DbBase());
        card.show();
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(FOut).filePath(QStringLiteral("storage_card.png"))));
        // The card is switched to its last page and LoadMovement is called directly before the
        // second grab, so that page is filled when the picture is taken.
        card.pcMain->setCurrentIndex(card.pcMain->count() - 1);
        card.LoadMovement();
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(FOut).filePath(QStringLiteral("storage_card_movement.png"))));

        TfrmStorageBalance stock(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmStorageBalance")});
        stock.resize(1260, 700);
        stock.show();
        stock.actGoFilter->trigger();
        // Grouping is applied after the query has filled the grid. expandAllGroups opens every
        // storage group so the picture shows the rows and not only the group headers.
        stock.grBase->setGroupByBoxVisible(true);
        stock.grBase->groupBy({QStringLiteral("storage_name")});
        stock.grBase->expandAllGroups();
        QCoreApplication::processEvents();
        QVERIFY(stock.grab().save(QDir(FOut).filePath(QStringLiteral("storage_balance.png"))));
    }

private:
    QString FOut;
    QString FURL;
};

QTEST_MAIN(TestStoragesScreens)
#include "tst_storagesscreens.moc"
