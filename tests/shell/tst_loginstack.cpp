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

// Collects shown messages as "caption: message" and answers each with OK, so a test can compare
// the whole list.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    QStringList messages;
};

// Registered as the main window class so that a successful login opens this bare form.
class TfrmMainStub : public TfmBase {
    Q_OBJECT
public:
    using TfmBase::TfmBase;
};

} // namespace

class TestLoginStack : public QObject {
    Q_OBJECT
private slots:
    // Every test here needs the running stack, so all of them are skipped when the variable is
    // empty.
    void initTestCase() {
        FURL = qEnvironmentVariable("SILVA_STACK_URL");
        if (FURL.isEmpty())
            QSKIP("SILVA_STACK_URL is not set (see scripts/stack)");
    }

    // The demo account with a wrong password: exactly the wrong-login message and no main window.
    // No form class is registered, since the login stops before one would open.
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

    // Each test builds its own folder, recorder and resource, so settings start empty and nothing
    // carries over between tests.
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
        // After a successful login the form settings, the main window and the two named common
        // lists must all be in place.
        QVERIFY(resource.HasFormSettings());
        QVERIFY(resource.MainForm());
        QVERIFY(resource.CheckCommonDbData({QStringLiteral("dbWoodLength"), QStringLiteral("dbPost")}));
        // Delivered, whatever the schema of this database holds of them.
        QVERIFY(resource.CommonDbData()->PdbWoodLength());
        QVERIFY(resource.CommonDbData()->PdbPost());
        // The server date is read through the session the login just opened.
        QVERIFY(resource.GetServerDate().isValid());
        // Background calls finish before the main window is deleted and the resource leaves scope.
        resource.WaitForBackgroundCalls();
        delete resource.MainForm();
    }

    // The user's level and department are those of the organisation itself (its highest
    // department), however many departments and group posts the statement finds.
    void userPlaceIsTheOrganisationsOwn_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("organisation");
        QTest::addColumn<int>("department");
        QTest::newRow("admin, head enterprise") << QStringLiteral("admin") << 1 << 1 << 1;
        QTest::newRow("demo, forest enterprise with two districts") << QStringLiteral("demo") << 3 << 4 << 4;
    }
    // Logs in with user name and password both equal to the row's user, then compares level,
    // organisation and department with the expected numbers.
    void userPlaceIsTheOrganisationsOwn() {
        QFETCH(QString, user);
        QFETCH(int, level);
        QFETCH(int, organisation);
        QFETCH(int, department);
        QTemporaryDir dir;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        resource.FormRegistry().RegisterClass(
            QStringLiteral("TfmBaseMain"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmMainStub(a); });
        TfmLogin login;
        login.cbServer->setCurrentText(FURL);
        login.edUser->setText(user);
        login.edPass->setText(user);
        login.btOkClick();
        QVERIFY(resource.MainForm());
        const TSessionInfo& s = resource.SessionInfo;
        QCOMPARE(int(s.UserLevel), level);
        QCOMPARE(s.UserOrgId, organisation);
        QCOMPARE(s.UserDepId, department);
        QVERIFY(!s.GroupPosts.isEmpty());
        for (const int post : s.GroupPosts)
            QCOMPARE(s.GroupPosts.count(post), 1);
        resource.WaitForBackgroundCalls();
        delete resource.MainForm();
    }

    // After login every list of the start-up table arrives through the background loads, without an
    // error and with rows; the two storage lists only for users below the district level.
    void commonListsArriveForEveryUser_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("storages");
        QTest::newRow("admin, head enterprise") << QStringLiteral("admin") << false;
        QTest::newRow("demo, forest enterprise") << QStringLiteral("demo") << true;
    }
    void commonListsArriveForEveryUser() {
        QFETCH(QString, user);
        QFETCH(bool, storages);
        QTemporaryDir dir;
        TRecorder recorder;
        const ScopedMessageHandler scope(&recorder);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        resource.FormRegistry().RegisterClass(
            QStringLiteral("TfmBaseMain"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmMainStub(a); });
        TfmLogin login;
        login.cbServer->setCurrentText(FURL);
        login.edUser->setText(user);
        login.edPass->setText(user);
        login.btOkClick();
        QVERIFY(resource.MainForm());
        // Storage lists are expected exactly when the user's level is above 2.
        QCOMPARE(resource.SessionInfo.UserLevel > 2, storages);

        QVERIFY(resource.CheckCommonDbData());
        // The expected lists come from LoginLoads for this session, so the check follows whatever
        // that table holds for the user's level.
        const QList<TCommonLoad> loads = TCommonDbData::LoginLoads(resource.SessionInfo);
        QStringList loaded;
        for (const TCommonLoad& load : loads) {
            const TDBData* list = resource.CommonDbData()->List(load.list);
            QVERIFY2(list, qPrintable(load.list));
            QVERIFY2(!list->IsError(),
                     qPrintable(load.list + QStringLiteral(": ") + list->Errors().value(0).message));
            // Row 0 must exist, so an empty list fails with its name in the message.
            QVERIFY2(HasRecord(list->DataSet(), 0), qPrintable(load.list + QStringLiteral(" has no rows")));
            loaded << load.list;
        }
        QCOMPARE(loaded.contains(QStringLiteral("dbStoragesLeave")), storages);
        QCOMPARE(loaded.contains(QStringLiteral("dbStoragesCounterparty")), storages);
        // Lists that only forms fill are not loaded at login.
        QVERIFY(!resource.CommonDbData()->IsLoaded(QStringLiteral("dbOrgUse")));
        // No message at all may have been shown during login or loading.
        QCOMPARE(recorder.messages, QStringList());
        resource.WaitForBackgroundCalls();
        delete resource.MainForm();
    }

private:
    QString FURL;
};

QTEST_MAIN(TestLoginStack)
#include "tst_loginstack.moc"
