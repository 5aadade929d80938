// Pictures of the organisations list (with blocked and deleted rows) and of the organisation card
// just filled from the state register stand-in by "Проверить УНП", for a look at the forms as
// users see them. Skipped unless SILVA_SCREENSHOT_DIR names the folder to write them to
// (scripts/screenshot sets it).

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TEgrIntegrator.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmOrganizations.h"
#include "ufrmOrganizationsAdd.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers every question with Yes, and says nothing.
class TYes : public TMessageHandler {
public:
    // Returns the same answers as TRecorder, but keeps nothing.
    int show(const TMessageRequest& r) override { return r.flags == mfOk ? mrOk : mrYes; }
};

QByteArray Respond(const QByteArray& body) {
    const TGatewayCall c = ParseGatewayCall(body);
    if (c.func == QLatin1String("sprav_get"))
        return GatewayAnswer(
            {"bank_id", "full_name", "short_name"}, {"ftInteger", "ftString", "ftString"},
            {{"1", "Беларусбанк", "Беларусбанк"}, {"2", "Белагропромбанк", "Белагропромбанк"}});
    if (c.func == QLatin1String("user_check_permit_level_get"))
        return GatewayAnswer({"user_check_permit_level"}, {"ftInteger"}, {{"1"}});
    const QList<QStringList> rows = {
        {"4", "ГЛХУ \"Борковский лесхоз\"",
         "Государственное лесохозяйственное учреждение \"Борковский лесхоз\"", "200000011", "г.п. Борки",
         "ул. Лесхозная, д. 3", "false", "false"},
        {"2001", "ОАО \"Лесозавод Полесье\"", "Открытое акционерное общество \"Лесозавод Полесье\"",
         "400000101", "г. Пинск", "ул. Заводская, д. 14", "false", "false"},
        {"2004", "ЧПУП \"Пиломатериалы Севера\"",
         "Частное производственное унитарное предприятие \"Пиломатериалы Севера\"", "400000104",
         "г. Новополоцк", "ул. Промышленная, д. 21", "true", "false"},
        {"2007", "ИП Ковальчук И.П.", "Индивидуальный предприниматель Ковальчук Иван Петрович", "400000107",
         "г.п. Борки", "ул. Садовая, д. 2", "false", "false"},
        {"2010", "ООО \"Щепа и брикет\"", "Общество с ограниченной ответственностью \"Щепа и брикет\"",
         "400000110", "г. Барановичи", "ул. Брикетная, д. 1", "false", "true"},
        {"2015", "ООО \"Дровяной двор\"", "Общество с ограниченной ответственностью \"Дровяной двор\"",
         "400000115", "г. Молодечно", "ул. Дровяная, д. 9", "true", "true"},
    };
    // The columns match the fields of OrganizationsXml, in the same order.
    return GatewayAnswer(
        {"organization_id", "short_name", "full_name", "unp", "city", "street_home", "is_blocked",
         "is_deleted"},
        {"ftInteger", "ftString", "ftString", "ftString", "ftString", "ftString", "ftBoolean", "ftBoolean"},
        rows);
}

// The list's description as the server keeps it (the columns of organizations_get it shows).
const QString OrganizationsXml = QStringLiteral(
    R"(<sprav id="201" category="Справочники" name="Организации" tablename="silva.organizations" keyfield="organization_id" listfield="short_name" namesys="frmOrganizations" multiselect="false"><fields-list>)"
    R"(<field orderid="1" name="organization_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="220" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>)"
    R"(<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="360" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="4" name="unp" datatype="ftString" sort="" title="УНП" size="10" width="90" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="5" name="city" datatype="ftString" sort="" title="Город" size="100" width="120" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="6" name="street_home" datatype="ftString" sort="" title="Улица, дом" size="250" width="180" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="7" name="is_blocked" datatype="ftBoolean" sort="" title="Блокировано" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="8" name="is_deleted" datatype="ftBoolean" sort="" title="Удалено" size="0" width="80" readonly="true" visible="true" genparam="false" group="false"/>)"
    R"(</fields-list></sprav>)");

} // namespace

class TestOrgScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        if (FOut.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR is not set");
        // Creates the output folder, with any missing parents.
        QDir().mkpath(FOut);
        qunsetenv("http_proxy");
    }

    void organizationsListAndCard() {
        QTemporaryDir dir;
        TYes yes;
        const ScopedMessageHandler scope(&yes);
        // The register stand-in with a certificate of its own.
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("openssl"),
                              {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                               "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"}),
            0);
        // Set to the new certificate before any client of this test is created.
        qputenv("SILVA_CA_FILE", cert.toLocal8Bit());
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        QProcess standin;
        standin.start(QStringLiteral(SILVA_EGR_BIN),
                      {"--port", QString::number(port), "--cert", cert, "--key", key});
        QVERIFY(standin.waitForStarted(30000));
        const QString egrUrl = QStringLiteral("https://127.0.0.1:%1/").arg(port);
        TApiIntegrator health;
        // Polls the health address for up to 30 seconds, so the card does not query the register
        // before it serves.
        QTRY_VERIFY_WITH_TIMEOUT(health.Get(egrUrl + QStringLiteral("health")).status == 200, 30000);

        TestGatewayServer server(&Respond);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        resource.SessionInfo.HostName = server.url();
        resource.SessionInfo.Shema = QStringLiteral("silva");
        resource.SessionInfo.token_id = QStringLiteral("TOKEN");
        resource.Settings().EgrURL = egrUrl;

        TfrmOrganizations list({});
        list.GetSettingForm(OrganizationsXml);
        // The grid columns are built from the description's fields, with the row count shown in
        // the footer.
        list.grBase->setColumns(GridColumnsFromFields(list.GridFields(), true));
        list.grBase->setCountFooter(true);
        list.SetpPermitsStr(QStringLiteral("1,2,4,5"));
        list.pExists = true;
        // A fixed size keeps successive pictures of the same dimensions.
        list.resize(1180, 420);
        list.show();
        // Index 0 sends no blocked condition, so the blocked and deleted rows show too.
        list.cIsDeleted->setCurrentIndex(0);
        list.actGoFilter->trigger();
        list.grBase->setCurrentSourceRow(1);
        // Lets pending layout and painting finish before the grab.
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("organizations_list.png"))));

        TfrmOrganizationsAdd card({});
        card.InitCard(0, list.DbBase());
        card.show();
        card.eUNP->setText(QStringLiteral("190000001"));
        QVERIFY(card.CheckUNP());
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(FOut).filePath(QStringLiteral("organization_card_from_register.png"))));
        standin.terminate();
        standin.waitForFinished(30000);
    }

private:
    QString FOut;
};

QTEST_MAIN(TestOrgScreens)
#include "tst_orgscreens.moc"
