// The login dialog against a stand-in gateway on the loopback: the URL list of the settings
// file, the panels, the whole login sequence and its failures, the password change and the
// tidying of the settings folder.

#include "../gateway/TestGatewayServer.h"

#include "uAppSettings.h"
#include "uBuildInfo.h"
#include "uCommonDbData.h"
#include "uExchDB.h"
#include "uFormFactory.h"
#include "uIniFile.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBase.h"
#include "ufmLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Collects every message that would be shown, as "caption: message", so a test can compare the
// whole list at once. Returning mrOk answers each question as if the user had pressed OK, so no
// dialog waits for input.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return mrOk;
    }
    // Filled in the order the messages were shown. Tests compare it whole, so one extra or missing
    // message fails them.
    QStringList messages;
};

// A bare form that StartResource registers under the main window's class name. A successful login
// then opens this form, and the test can recognise it with qobject_cast.
class TfrmMainStub : public TfmBase {
    Q_OBJECT
public:
    using TfmBase::TfmBase;
};

// Builds a gateway answer in table form: an empty error array, the column names and types, a size
// of "100" for every column, and each row as an array of strings. For instance, names {"id"} with
// no rows give an empty data array, which is what NoRows sends.
QByteArray Rows(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& r : rows)
        data.append(QJsonArray::fromStringList(r));
    QStringList sizes;
    for (qsizetype i = 0; i < names.size(); ++i)
        sizes << QStringLiteral("100");
    const QJsonObject answer{{QStringLiteral("error"), QJsonArray()},
                             {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                             {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                             {QStringLiteral("field_size"), QJsonArray::fromStringList(sizes)},
                             {QStringLiteral("data"), data}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The answer for any call the script does not name: one integer column and no rows.
QByteArray NoRows() {
    return Rows({QStringLiteral("id")}, {QStringLiteral("ftInteger")}, {});
}

// One request as the gateway received it, reduced to the fields the tests assert on.
struct TRequest {
    QString typeMes, nameFunc, typeQuery, token, username, password;
    QStringList params;
};

// Reads only the first entry of the body's "server" array. A body without it yields empty strings
// in every field.
TRequest Parse(const QByteArray& body) {
    const QJsonObject o =
        QJsonDocument::fromJson(body).object()[QStringLiteral("server")].toArray().at(0).toObject();
    TRequest r{o[QStringLiteral("type_mes")].toString(),
               o[QStringLiteral("name_func")].toString(),
               o[QStringLiteral("type_query")].toString(),
               o[QStringLiteral("token")].toString(),
               o[QStringLiteral("username")].toString(),
               o[QStringLiteral("password")].toString(),
               {}};
    // A parameter sent as an object is kept as "~" followed by its "param" value, so it stays
    // apart from plain values. Plain values are kept as text, which is why the token appears here
    // as "TOK'1".
    for (const QJsonValue& v : o[QStringLiteral("params")].toObject()[QStringLiteral("field_data")].toArray())
        r.params << (v.isObject() ? u'~' + v.toObject()[QStringLiteral("param")].toString() : v.toString());
    return r;
}

// How the stand-in answers the calls of the login.
struct TScript {
    // The quotation mark in the default token lets loginSequence check that the SQL text doubles
    // it.
    QString token = QStringLiteral("TOK'1");
    // When false, get_datauser returns no rows, which the login reports as a blocked user.
    bool userRecord = true;
    // Sent back as r_errcode of users_password_set. The passwordChange rows expect "0" to mean
    // changed and "1" to mean unchanged.
    QString passwordCode = QStringLiteral("0");
};

// Picks the answer by the kind of request: authorisation by type_mes, all others by name_func. The
// group-post statement is recognised by its opening words only, because its text ends with the
// token.
QByteArray Answer(const TScript& s, const TRequest& r) {
    if (r.typeMes == QLatin1String("authorisation")) {
        const QJsonObject answer{
            {QStringLiteral("error"), QJsonArray()},
            {QStringLiteral("server"), QJsonArray{QJsonObject{{QStringLiteral("token"), s.token}}}}};
        return QJsonDocument(answer).toJson(QJsonDocument::Compact);
    }
    if (r.nameFunc == QLatin1String("get_datauser"))
        return s.userRecord ? Rows({QStringLiteral("short_name")}, {QStringLiteral("ftString")},
                                   {{QStringLiteral("Инженер")}})
                            : NoRows();
    // Two posts, 5 and 6, share level 3, organisation 77 and department 88. The session should
    // therefore gather GroupPosts {5, 6} and take those three values once.
    if (r.nameFunc.startsWith(QLatin1String("SELECT ugp.group_post_id")))
        return Rows({QStringLiteral("group_post_id"), QStringLiteral("level_parent"),
                     QStringLiteral("organization_id"), QStringLiteral("department_id")},
                    {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
                     QStringLiteral("ftInteger")},
                    {{QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("77"), QStringLiteral("88")},
                     {QStringLiteral("6"), QStringLiteral("3"), QStringLiteral("77"), QStringLiteral("88")}});
    // One form row. Its form_class must match the class StartResource registers, and its
    // form_comment is what loginSequence expects as the main window's title.
    if (r.nameFunc == QLatin1String("appform_permit_get"))
        return Rows({QStringLiteral("appform_id"), QStringLiteral("form_name"), QStringLiteral("form_class"),
                     QStringLiteral("form_comment"), QStringLiteral("form_xml"),
                     QStringLiteral("user_permits")},
                    {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString"),
                     QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftString")},
                    {{QStringLiteral("1"), QStringLiteral("fmBaseMain"), QStringLiteral("TfmBaseMain"),
                      QStringLiteral("Главное окно"), QString(), QStringLiteral("1")}});
    if (r.nameFunc == QLatin1String("users_password_set"))
        return Rows({QStringLiteral("r_errcode"), QStringLiteral("r_errtext")},
                    {QStringLiteral("ftString"), QStringLiteral("ftString")}, {{s.passwordCode, QString()}});
    return NoRows();
}

// Stops the whole run if the file cannot be opened, since every later check depends on its
// contents.
void WriteFile(const QString& name, const QByteArray& text) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(name));
    f.write(text);
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // Keeps requests to the loopback gateway from going through a proxy named in the environment.
    void initTestCase() { qunsetenv("http_proxy"); }

    // Runs before each test with a fresh folder, program file, script, gateway and recorder, so no
    // test sees another's settings or calls.
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        // The program file carries a version like a real build does.
        FProgram = FDir->filePath(QStringLiteral("lesnik"));
        // The explicit length 16 keeps the trailing zero byte inside the array, so the file ends
        // with a zero after the version text.
        WriteFile(FProgram, QByteArray("....@(#)SILVA-FILE-") + QByteArray("VERSION:1.4.2.9\0", 16));
        FScript = TScript();
        // The handler reads FScript by reference at each request. A test may therefore change the
        // script after init, even after building the dialog, and the next call is answered from
        // the new values.
        FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
            const TRequest r = Parse(body);
            FCalls << r;
            return Answer(FScript, r);
        });
        // Drops calls kept from the previous test. From here on every request, background ones
        // included, is appended in arrival order.
        FCalls.clear();
        FRecorder = std::make_unique<TRecorder>();
        // Routes messages to the recorder while FScope lives. cleanup releases the scope before
        // the next init replaces the recorder.
        FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    }

    // Background calls finish and the main window is deleted while the gateway still answers. Then
    // the resource, the message scope and the gateway are released, and the temporary folder goes
    // last.
    void cleanup() {
        if (FResource) {
            FResource->WaitForBackgroundCalls();
            QTest::qWait(20); // lets the last deliveries land before the module goes
            // Null after a failed login, in which case the delete does nothing.
            delete FResource->MainForm();
        }
        FResource.reset();
        FScope.reset();
        FServer.reset();
        FDir.reset();
    }

    // Twelve hosts with one- and two-digit key numbers, written in numeric key order, to see how
    // the dialog orders them.
    void hostOrderIsTextOrder() {
        QByteArray ini("[HOST]\n");
        for (int i = 1; i <= 12; ++i)
            ini += "HostName" + QByteArray::number(i) + "=https://h" + QByteArray::number(i) + "/gw\n";
        StartResource(ini);
        TfmLogin login;
        QStringList expected;
        // The expected list is in text order: h10 to h12 follow h1 rather than h9, and the first
        // URL is preselected in the combo box.
        for (int i : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9})
            expected << QStringLiteral("https://h%1/gw").arg(i);
        QCOMPARE(login.ServerList(), expected);
        QCOMPARE(login.cbServer->currentText(), expected.first());
    }

    // The same URL appears under HostName1 and HostName3. The list shows it once, and merely
    // building the dialog drops HostName3 from the file, while the remaining keys keep their order
    // in the file.
    void duplicateURLLosesItsKey() {
        StartResource(
            "[DB]\nUserName=ivanov\nShema=silva\n[HOST]\nHostName2=https://b/gw\nHostName1=https://a/gw\n"
            "HostName3=https://a/gw\n");
        TfmLogin login;
        QCOMPARE(login.ServerList(),
                 QStringList({QStringLiteral("https://a/gw"), QStringLiteral("https://b/gw")}));
        QCOMPARE(login.edUser->text(), QStringLiteral("ivanov"));
        QCOMPARE(login.LoginShema(), QStringLiteral("silva"));
        // The password field is never filled from the settings, even when the user name is.
        QVERIFY(login.edPass->text().isEmpty());
        const TIniFile onDisk(SettingsFileName(FProgram));
        QCOMPARE(onDisk.ReadSection(QStringLiteral("HOST")),
                 QStringList({QStringLiteral("HostName2"), QStringLiteral("HostName1")}));
    }

    // The closed height lies below FullHeight minus the advanced panel. Opening the advanced panel
    // adds its height plus 10; opening the password panel as well reaches FullHeight; closing both
    // returns to the first height.
    void panelsSetTheHeight() {
        StartResource({});
        TfmLogin login;
        const int full = login.FullHeight();
        const int adv = login.pnAdvance->sizeHint().height();
        const int pass = login.pnChangePass->sizeHint().height();
        QVERIFY(login.pnAdvance->isHidden() && login.pnChangePass->isHidden());
        const int closed = login.height();
        QVERIFY(closed < full - adv);
        QCOMPARE(login.btAdvance->text(), QStringLiteral("Дополнительно >>"));
        login.btAdvance->click();
        QVERIFY(!login.pnAdvance->isHidden());
        QCOMPARE(login.btAdvance->text(), QStringLiteral("<< Скрыть"));
        // For instance, a closed height of 200 and a panel hint of 120 must give 330 here.
        QCOMPARE(login.height(), closed + adv + 10);
        login.btChangePass->click();
        QCOMPARE(login.height(), full);
        QVERIFY(pass > 0);
        login.btAdvance->click();
        login.btChangePass->click();
        QCOMPARE(login.height(), closed);
        QCOMPARE(login.btAdvance->text(), QStringLiteral("Дополнительно >>"));
    }

    // Each editor needs an accessible name and a label whose buddy it is, with matching trimmed
    // text. cbServer and edHost share one caption, so each must have its own label.
    void editorsAreLabelledForScreenReaders() {
        StartResource({});
        TfmLogin login;
        const QList<QPair<QWidget*, QString>> editors = {{login.cbServer, QStringLiteral("Сервер")},
                                                         {login.edUser, QStringLiteral("Пользователь")},
                                                         {login.edPass, QStringLiteral("Пароль")},
                                                         {login.edHost, QStringLiteral("Сервер")},
                                                         {login.edPassNew1, QStringLiteral("Новый пароль")},
                                                         {login.edPassNew2, QStringLiteral("повторить")}};
        for (const auto& [editor, caption] : editors) {
            QCOMPARE(editor->accessibleName(), caption);
            bool hasBuddy = false;
            for (const QLabel* l : login.findChildren<QLabel*>())
                hasBuddy = hasBuddy || (l->buddy() == editor && l->text().trimmed() == caption);
            QVERIFY2(hasBuddy, qPrintable(caption));
        }
        // Enter in any field presses OK, because OK is the default button.
        QVERIFY(login.btOk->isDefault());
        QCOMPARE(login.windowTitle(), QGuiApplication::applicationDisplayName());
    }

    // A full successful login against the scripted gateway, followed by checks on everything it
    // leaves behind: requests, session, main window, background loads, moved files and rewritten
    // settings.
    void loginSequence() {
        // Stale is a key the written-back settings should no longer hold, while LastDocStorageId
        // must survive with its value.
        StartResource("[HOST]\nHostName1=https://old.example/gw\n[settings]\nLastDocStorageId=12\nStale=1\n");
        // A per-form settings file, expected to move under Settings/Forms, next to the program's
        // own layout file, expected to stay.
        WriteFile(FDir->filePath(QStringLiteral("TfrmStorages.ini")), "[grBaseDBTableView]\n");
        WriteFile(FDir->filePath(QStringLiteral("lesnikDE.ini")), "[layouts]\n");
        TfmLogin login;
        login.cbServer->setCurrentText(FServer->url());
        login.edUser->setText(QStringLiteral("ivanov"));
        login.edPass->setText(QStringLiteral("secret"));
        login.btOkClick();

        QCOMPARE(FRecorder->messages, QStringList());
        QVERIFY(login.Connected());
        QCOMPARE(login.result(), int(QDialog::Accepted));
        // The OK button is usable again after the attempt, as in the failing cases.
        QVERIFY(login.btOk->isEnabled());

        // The calls of the sequence, in order, before the background ones.
        QVERIFY(FCalls.size() >= 4);
        // At least four requests are expected. Later ones come from the background in no fixed
        // number, so only the first four are checked by position.
        QCOMPARE(FCalls[0].typeMes, QStringLiteral("authorisation"));
        QCOMPARE(FCalls[0].username, QStringLiteral("ivanov"));
        // The typed password travels only as its HashPassword value.
        QCOMPARE(FCalls[0].password, HashPassword(QStringLiteral("secret")));
        QCOMPARE(FCalls[1].nameFunc, QStringLiteral("get_datauser"));
        QCOMPARE(FCalls[1].typeQuery, QStringLiteral("query"));
        // get_datauser gets the token as its only parameter.
        QCOMPARE(FCalls[1].params, QStringList{QStringLiteral("TOK'1")});
        // The group posts are read through a plain SQL text rather than a named function, so the
        // token is spliced into its literal.
        QCOMPARE(FCalls[2].typeQuery, QStringLiteral("sql"));
        QVERIFY(FCalls[2].nameFunc.contains(
            QStringLiteral("case when d.short_name = 'РУП \"Сильванор\"' then 1")));
        // The quotation mark of the token is doubled inside the statement's literal.
        QVERIFY(FCalls[2].nameFunc.endsWith(QStringLiteral("WHERE u.token_id = 'TOK''1' ")));
        QCOMPARE(FCalls[3].nameFunc, QStringLiteral("appform_permit_get"));
        // appform_permit_get gets "0", an empty value and the token, in that order.
        QCOMPARE(FCalls[3].params, QStringList({QStringLiteral("0"), QString(), QStringLiteral("TOK'1")}));

        const TSessionInfo& s = FResource->SessionInfo;
        QCOMPARE(s.token_id, QStringLiteral("TOK'1"));
        QCOMPARE(s.UserName, QStringLiteral("ivanov"));
        QCOMPARE(s.HostName, FServer->url());
        QCOMPARE(s.PostName, QStringLiteral("Инженер"));
        // One entry per row of the group-post answer, in row order.
        QCOMPARE(s.GroupPosts, TIntegerArray({5, 6}));
        QCOMPARE(int(s.UserLevel), 3);
        QCOMPARE(s.UserOrgId, 77);
        QCOMPARE(s.UserDepId, 88);
        QVERIFY(!s.IsMainServer);
        QCOMPARE(s.intVersion, (1 << 24) | (4 << 16) | (2 << 8) | 9);
        // ServerHostName keeps only host and port of the typed URL, without scheme and path.
        QCOMPARE(FResource->ServerHostName, QStringLiteral("127.0.0.1:%1").arg(QUrl(FServer->url()).port()));

        // The main window is open, captioned from the form settings.
        QWidget* main = FResource->MainForm();
        // The registry built this class from the form_class of appform_permit_get.
        QVERIFY(qobject_cast<TfrmMainStub*>(main));
        QCOMPARE(main->windowTitle(), QStringLiteral("Главное окно"));

        // The common lists and the activity record go in the background.
        FResource->WaitForBackgroundCalls();
        // QTRY_VERIFY polls while running the event loop, because deliveries may still be landing
        // after WaitForBackgroundCalls returns.
        QTRY_VERIFY(FResource->CommonDbData() && FResource->CommonDbData()->PdbWoodLength());
        QTRY_VERIFY(FResource->CommonDbData()->PdbStoragesLeave()); // level 3 gets the storage lists
        // The activity record is one of the background calls, so it is found by name instead of by
        // position.
        const auto audit = std::find_if(FCalls.cbegin(), FCalls.cend(),
                                        [](const TRequest& r) { return r.nameFunc == "user_audit_set"; });
        QVERIFY(audit != FCalls.cend());
        QCOMPARE(audit->params.size(), 3);
        QCOMPARE(audit->params[1], QStringLiteral("first_activity_date"));
        // The third parameter must be a date and time ending in three digits of milliseconds.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d{1,2}:\d\d\.\d{3}$)"))
                    .match(audit->params[2])
                    .hasMatch());
        // Both new-password fields are empty here, so no password change may be requested.
        QVERIFY(std::none_of(FCalls.cbegin(), FCalls.cend(),
                             [](const TRequest& r) { return r.nameFunc == "users_password_set"; }));

        // The per-form file moved; the program's own settings and layouts stayed.
        QVERIFY(QFile::exists(FDir->filePath(QStringLiteral("Settings/Forms/TfrmStorages.ini"))));
        // The per-form file has left the program folder, while the program's settings file and its
        // DE layout file stayed in place.
        QVERIFY(!QFile::exists(FDir->filePath(QStringLiteral("TfrmStorages.ini"))));
        QVERIFY(QFile::exists(FDir->filePath(QStringLiteral("lesnik.ini"))));
        QVERIFY(QFile::exists(FDir->filePath(QStringLiteral("lesnikDE.ini"))));

        // The new URL is on top of the list written back.
        const TIniFile ini(SettingsFileName(FProgram));
        // The URL used now is written as HostName1, and the older URL is renumbered after it.
        QCOMPARE(ini.ReadSectionValues(QStringLiteral("HOST")),
                 QStringList({QStringLiteral("HostName1=") + FServer->url(),
                              QStringLiteral("HostName2=https://old.example/gw")}));
        QCOMPARE(ini.ReadString(QStringLiteral("DB"), QStringLiteral("UserName"), {}),
                 QStringLiteral("ivanov"));
        // Only these two settings remain: AutoUpdateInterval appears as 0, LastDocStorageId keeps
        // 12, and Stale is gone.
        QCOMPARE(
            ini.ReadSectionValues(QStringLiteral("settings")),
            QStringList({QStringLiteral("AutoUpdateInterval=0"), QStringLiteral("LastDocStorageId=12")}));
        // These entries are present after login although the starting file had none of them.
        QVERIFY(!ini.ReadString(QStringLiteral("email"), QStringLiteral("admin"), {}).isEmpty());
        QVERIFY(ini.ReadString(QStringLiteral("PATH"), QStringLiteral("HelpURL"), {})
                    .endsWith(QStringLiteral("/help/desktop/VERDAhelpd.html")));
        QCOMPARE(ini.ReadString(QStringLiteral("JSFormatSettings"), QStringLiteral("DateSeparator"), {}),
                 QStringLiteral("-"));
    }

    // Each row gives the failure kind, the exact messages expected and how many requests reach the
    // gateway before the login stops.
    void failedAttempts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("calls");
        QTest::newRow("new passwords differ")
            << 0 << QStringList{QStringLiteral("Ошибка: Введенные пароли для измения не совпадают!")} << 0;
        // An empty token ends the attempt after the authorisation request alone.
        QTest::newRow("empty token") << 1 << QStringList{QStringLiteral("Ошибка: Неверный логин или пароль")}
                                     << 1;
        // A missing user record ends the attempt after get_datauser, the second request.
        QTest::newRow("no user record")
            << 2 << QStringList{QStringLiteral("Ошибка: Пользователь заблокирован!")} << 2;
    }

    void failedAttempts() {
        QFETCH(int, kind);
        QFETCH(QStringList, messages);
        QFETCH(int, calls);
        StartResource({});
        TfmLogin login;
        login.cbServer->setCurrentText(FServer->url());
        login.edUser->setText(QStringLiteral("ivanov"));
        login.edPass->setText(QStringLiteral("secret"));
        if (kind == 0) {
            login.edPassNew1->setText(QStringLiteral("one"));
            login.edPassNew2->setText(QStringLiteral("two"));
        }
        // Set after the dialog is built; the handler reads FScript at request time, so these
        // values apply.
        FScript.token = kind == 1 ? QString() : QStringLiteral("TOK");
        FScript.userRecord = kind != 2;
        login.btOkClick();
        QCOMPARE(FRecorder->messages, messages);
        QCOMPARE(FCalls.size(), calls);
        // In every failure the OK button is usable again, the dialog is not accepted and no main
        // window was created.
        QVERIFY(login.btOk->isEnabled());
        QVERIFY(login.result() != QDialog::Accepted);
        QCOMPARE(FResource->MainForm(), nullptr);
    }

    // With the gateway gone, exactly one message appears, and it is not the wrong-login text that
    // an empty token brings.
    void unreachableGatewayShowsOnlyTheConnectionMessage() {
        StartResource({});
        TfmLogin login;
        const QString url = FServer->url();
        FServer.reset(); // nothing listens there any more
        login.cbServer->setCurrentText(url);
        login.edPass->setText(QStringLiteral("secret"));
        login.btOkClick();
        QCOMPARE(FRecorder->messages.size(), 1);
        QVERIFY(!FRecorder->messages.first().contains(QStringLiteral("Неверный логин или пароль")));
        QVERIFY(login.btOk->isEnabled());
        QVERIFY(!login.Connected());
    }

    // The r_errcode returned by users_password_set and the information message each code leads to.
    void passwordChange_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << "0" << QStringLiteral("Информация: Пароль был изменен!");
        QTest::newRow("refused") << "1" << QStringLiteral("Информация: Пароль не изменен!");
    }

    // Both new-password fields are equal, so the attempt goes on to users_password_set. The user
    // field keeps whatever the empty settings gave it.
    void passwordChange() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        StartResource({});
        FScript.passwordCode = code;
        TfmLogin login;
        login.cbServer->setCurrentText(FServer->url());
        login.edPass->setText(QStringLiteral("old"));
        login.edPassNew1->setText(QStringLiteral("N3w-Pass"));
        login.edPassNew2->setText(QStringLiteral("N3w-Pass"));
        login.btOkClick();
        // Exactly one message, the password result, in either case.
        QCOMPARE(FRecorder->messages, QStringList{message});
        const auto set = std::find_if(FCalls.cbegin(), FCalls.cend(),
                                      [](const TRequest& r) { return r.nameFunc == "users_password_set"; });
        QVERIFY(set != FCalls.cend());
        // The token and the hash of the new password are sent, never the plain text.
        QCOMPARE(set->params,
                 QStringList({QStringLiteral("TOK'1"), HashPassword(QStringLiteral("N3w-Pass"))}));
    }

    // Called directly: an empty new password is refused with a message and no request reaches the
    // gateway.
    void emptyNewPasswordIsRefused() {
        StartResource({});
        TfmLogin login;
        QVERIFY(!login.UserPasswordChange(QString()));
        QCOMPARE(FRecorder->messages, QStringList{QStringLiteral("Ошибка: Пароль не может быть пустым!")});
        QVERIFY(FCalls.isEmpty());
    }

    void passwordAdvice() {
        StartResource({});
        TfmLogin login;
        // The advice button sits on the password-change panel, which is opened first.
        login.btChangePass->click();
        login.btnPassInfo->click();
        QCOMPARE(FRecorder->messages, QStringList{QStringLiteral(
                                          "Информация: Рекомендуется использовать пароль с следующими "
                                          "характеристиками:\n- длина не менее 8 символов;\n- использовать "
                                          "буквы латинского алфавита и цифры;\n- использовать буквы в разном "
                                          "регистре.")});
    }

    // MoveDir moves each file matching the pattern into the target, except the named ones, and
    // overwrites a file already there.
    void moveDirKeepsTheProgramsOwnFiles() {
        QTemporaryDir dir;
        for (const char* name : {"Verda.ini", "VerdaDE.ini", "TfrmUsers.ini", "TfrmNews.ini", "notes.txt"})
            WriteFile(dir.filePath(QString::fromLatin1(name)), "new");
        const QString target = dir.filePath(QStringLiteral("Settings/Forms/"));
        QVERIFY(QDir().mkpath(target));
        WriteFile(target + QStringLiteral("TfrmUsers.ini"), "old");
        QVERIFY(TfmLogin::MoveDir(dir.filePath(QStringLiteral("*.ini")), target,
                                  {QStringLiteral("verda.ini"), QStringLiteral("VerdaDE.ini")}));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Verda.ini"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("VerdaDE.ini"))));
        // notes.txt does not match *.ini and stays where it was.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("TfrmNews.ini"))));
        QVERIFY(QFile::exists(target + QStringLiteral("TfrmNews.ini")));
        QFile moved(target + QStringLiteral("TfrmUsers.ini"));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("new")); // overwritten
        // An excluded file is not copied into the target either.
        QVERIFY(!QFile::exists(target + QStringLiteral("Verda.ini")));
    }

private:
    // Writes the settings text first, then builds the resource from the program path and maps the
    // main window class to the bare form.
    void StartResource(const QByteArray& ini) {
        WriteFile(SettingsFileName(FProgram), ini);
        FResource = std::make_unique<TResource>(FProgram);
        FResource->FormRegistry().RegisterClass(
            QStringLiteral("TfmBaseMain"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmMainStub(a); });
    }

    // Owns the test folder. Program file, settings and moved files all live there and go with it.
    std::unique_ptr<QTemporaryDir> FDir;
    QString FProgram;
    TScript FScript;
    // Rebuilt by each init; its url() is what the tests type into the dialog.
    std::unique_ptr<TestGatewayServer> FServer;
    // Every request received during the current test, in arrival order, background ones included.
    QList<TRequest> FCalls;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    // Created only by StartResource. moveDirKeepsTheProgramsOwnFiles never calls it, so cleanup
    // checks for null.
    std::unique_ptr<TResource> FResource;
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
