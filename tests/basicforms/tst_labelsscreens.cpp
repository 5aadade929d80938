// Pictures of the labels list with its counts grid and of a label's history, drawn from the demo
// rows of a real stack. Skipped unless SILVA_SCREENSHOT_DIR names the folder to write them to
// and SILVA_STACK_URL the stack (scripts/screenshot runs it inside scripts/with-stack).

#include "TClientDataSet.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmLabels.h"
#include "ufrmLabelsHistory.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestLabelsScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FOut.isEmpty() || FURL.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR or SILVA_STACK_URL is not set");
        QDir().mkpath(FOut);
    }

    void labelForms() {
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

        TfrmLabels list(TFormArgs{nullptr, 0, false, false, QStringLiteral("frmLabels")});
        list.resize(1260, 760);
        list.show();
        list.deDate_From->setEditValue(QVariant());
        list.deDate_To->setEditValue(QVariant());
        list.actGoFilter->trigger();
        QVERIFY(list.HasRows());
        QVERIFY(list.CountRows() && list.CountRows()->RecordCount() > 1);
        // A used label: its history has both levels.
        QVERIFY(list.DbBase()->DataSet()->Locate(QStringLiteral("status_labels_id"), 4));
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("labels_list.png"))));

        TfrmLabelsHistory history(TFormArgs{nullptr, list.CurrentValue(QStringLiteral("labels_id")), false,
                                            false, QStringLiteral("frmLabelsHistory")});
        history.show();
        QCoreApplication::processEvents();
        QVERIFY(history.grab().save(QDir(FOut).filePath(QStringLiteral("label_history.png"))));
    }

private:
    QString FOut;
    QString FURL;
};

QTEST_MAIN(TestLabelsScreens)
#include "tst_labelsscreens.moc"
