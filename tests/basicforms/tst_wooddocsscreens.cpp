// Pictures of the wood documents list from the demo rows of a real stack: the first page with
// every colour, the page label and the totals panel, and the same page grouped by legal entity
// with the harvested share of each group. Skipped unless SILVA_SCREENSHOT_DIR names the folder to
// write them to and SILVA_STACK_URL the stack (scripts/screenshot runs it inside
// scripts/with-stack).

#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmWoodDocs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestWoodDocsScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FOut.isEmpty() || FURL.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR or SILVA_STACK_URL is not set");
        QDir().mkpath(FOut);
    }

    void woodDocsList() {
        QTemporaryDir dir;
        TStderrMessageHandler quiet;
        const ScopedMessageHandler scope(&quiet);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        const QString schema = QStringLiteral("silva");
        const QString token =
            TResource::Authorisation(QStringLiteral("admin"), QStringLiteral("admin"), FURL, schema);
        QVERIFY(!token.isEmpty());
        resource.SetGlobalInfo(token, QStringLiteral("admin"), FURL, schema);
        resource.LoadFormSettings();

        TfrmWoodDocs list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmWoodDocs")});
        list.resize(1280, 900);
        list.show();
        list.cxDocDateFrom->setEditValue(QVariant());
        list.cxDocDateTo->setEditValue(QVariant());
        list.actGoFilter->trigger();
        QVERIFY(list.HasRows());
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("wooddocs_list.png"))));

        list.grBase->setGroupByBoxVisible(true);
        list.grBase->groupBy({QStringLiteral("fullname_l3")});
        list.grBase->expandAllGroups();
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("wooddocs_grouped.png"))));
    }

private:
    QString FOut;
    QString FURL;
};

QTEST_MAIN(TestWoodDocsScreens)
#include "tst_wooddocsscreens.moc"
