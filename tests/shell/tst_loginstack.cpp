// The login end to end against the real gateway and database of scripts/stack:
//   SILVA_STACK_URL=<url printed by "scripts/stack up"> SILVA_CA_FILE=<its certificate>
// Without SILVA_STACK_URL the test is skipped.

#include "uCommonDbData.h"
#include "uExchDBData.h"
#include "uFormFactory.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBase.h"
#include "ufmLogin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

class TfrmMainStub : public TfmBase {
    Q_OBJECT
public:
    using TfmBase::TfmBase;
};

} // namespace

class TestLoginStack : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FURL.isEmpty())
            QSKIP("SILVA_STACK_URL is not set (see scripts/stack)");
    }

    void wrongPasswordIsRefused() {
        QTemporaryDir dir;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        TfmLogin login;
        login.cbServer->setCurrentText(FURL);
        login.edUser->setText(QStringLiteral("demo"));
        login.edPass->setText(QStringLiteral("not the password"));
        login.btOkClick();
        QCOMPARE(recorder.messages, QStringList{QStringLiteral("Ошибка: Неверный логин или пароль")});
        QVERIFY(!resource.MainForm());
    }

    void demoUserLogsIn() {
        QTemporaryDir dir;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        resource.FormRegistry().RegisterClass(
            QStringLiteral("TfmBaseMain"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmMainStub(a); });
        TfmLogin login;
        login.cbServer->setCurrentText(FURL);
        login.edUser->setText(QStringLiteral("demo"));
        login.edPass->setText(QStringLiteral("demo"));
        login.btOkClick();
        QCOMPARE(recorder.messages, QStringList());
        QVERIFY(!resource.SessionInfo.token_id.isEmpty());
        QVERIFY(!resource.SessionInfo.PostName.isEmpty());
        QVERIFY(!resource.SessionInfo.GroupPosts.isEmpty());
        QVERIFY(resource.HasFormSettings());
        QVERIFY(resource.MainForm());
        QVERIFY(resource.CheckCommonDbData({QStringLiteral("dbWoodLength"), QStringLiteral("dbPost")}));
        // Delivered, whatever the schema of this database holds of them.
        QVERIFY(resource.CommonDbData()->PdbWoodLength());
        QVERIFY(resource.CommonDbData()->PdbPost());
        QVERIFY(resource.GetServerDate().isValid());
        resource.WaitForBackgroundCalls();
        delete resource.MainForm();
    }

private:
    QString FURL;
};

QTEST_MAIN(TestLoginStack)
#include "tst_loginstack.moc"
