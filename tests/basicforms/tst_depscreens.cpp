// Pictures of the departments tree (the demo's structure under the pseudo root, an inactive
// department drawn as deleted) and of a department card, for a look at the forms as users see
// them. Skipped unless SILVA_SCREENSHOT_DIR names the folder to write them to (scripts/screenshot
// sets it).

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uDataTree.h"
#include "uEditors.h"
#include "uFormInfo.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmDepartments.h"
#include "ufrmDepartmentsAdd.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// Stands in for the gateway and picks its answer by a substring of the request body. The
// organizations list gets one organization and department_tree_get gets a single path for
// department 7. Every other request, the list query included, gets the department rows below.
QByteArray Respond(const QByteArray& body) {
    if (body.contains("cmb_organizations_get"))
        return GatewayAnswer(
            {QStringLiteral("organization_id"), QStringLiteral("full_name"), QStringLiteral("short_name"),
             QStringLiteral("unp")},
            {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString"),
             QStringLiteral("ftString")},
            {{"4", "ГЛХУ \"Борковский лесхоз\"", "ГЛХУ \"Борковский лесхоз\"", "200000011"}});
    if (body.contains("department_tree_get"))
        return GatewayAnswer({QStringLiteral("department_id"), QStringLiteral("dep_info")},
                             {QStringLiteral("ftInteger"), QStringLiteral("ftString")},
                             {{"7", "РУП \"Сильванор\" / ГПЛХО \"Северное\" / ГЛХУ \"Борковский лесхоз\""}});
    // Cells follow the column order given at the end. Departments 1 and 113 have an empty parent
    // and are the two roots, and 118 has is_work "false", making it the inactive department.
    const QList<QStringList> rows = {
        {"1", "", "РУП \"Сильванор\"", "001", "РУП \"Сильванор\"", "100000001", "1", "false", "true"},
        {"2", "1", "ГПЛХО \"Северное\"", "002", "ГПЛХО \"Северное\"", "200000001", "2", "false", "true"},
        {"4", "2", "ГЛХУ \"Борковский лесхоз\"", "004", "ГЛХУ \"Борковский лесхоз\"", "200000011", "3",
         "true", "true"},
        {"7", "4", "Борковское лесничество", "007", "ГЛХУ \"Борковский лесхоз\"", "200000011", "4", "true",
         "true"},
        {"8", "4", "Нижне-Борковское лесничество", "008", "ГЛХУ \"Борковский лесхоз\"", "200000011", "4",
         "true", "true"},
        {"113", "", "Минлесхоз", "113", "", "", "1", "false", "true"},
        {"114", "113", "Управление \"Южное\"", "11401", "", "", "2", "false", "true"},
        {"117", "114", "Опытное лесничество", "11701", "", "", "3", "true", "true"},
        {"119", "117", "Опытный участок", "11901", "", "", "4", "false", "true"},
        {"118", "114", "Питомник (ликв.)", "11801", "", "", "3", "false", "false"},
        {"115", "113", "Лесоустройство", "11501", "", "", "3", "true", "true"},
        {"116", "113", "НИО", "11601", "", "", "4", "false", "true"},
    };
    return GatewayAnswer(
        {QStringLiteral("department_id"), QStringLiteral("parent_id"), QStringLiteral("short_name"),
         QStringLiteral("department_code"), QStringLiteral("organization_name"), QStringLiteral("unp"),
         QStringLiteral("level_parent"), QStringLiteral("is_forest_owner"), QStringLiteral("is_work")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"), QStringLiteral("ftString"),
         QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftString"),
         QStringLiteral("ftInteger"), QStringLiteral("ftBoolean"), QStringLiteral("ftBoolean")},
        rows);
}

// The list's description as the demo keeps it (the columns of departments_get).
const QString DepartmentsXml = QStringLiteral(
    R"(<sprav id="203" category="Справочники" name="Структура подразделений" tablename="departments" keyfield="department_id" listfield="short_name" namesys="frmDepartments" multiselect="false">)"
    R"(<fields-list>)"
    R"(<field orderid="1" name="department_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="250" width="260" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>)"
    R"(<field orderid="3" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="500" width="300" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="4" name="department_code" datatype="ftString" sort="" title="Код подразделения" size="20" width="110" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="5" name="organization_name" datatype="ftString" sort="" title="Организация" size="250" width="200" readonly="true" visible="true" genparam="false" group="false"/>)"
    R"(<field orderid="6" name="unp" datatype="ftString" sort="" title="УНП" size="9" width="80" readonly="true" visible="true" genparam="false" group="false"/>)"
    R"(<field orderid="7" name="level_parent" datatype="ftInteger" sort="" title="Уровень" size="0" width="60" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="8" name="is_forest_owner" datatype="ftBoolean" sort="" title="Лесофондодержатель" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="9" name="is_work" datatype="ftBoolean" sort="" title="Действующее" size="0" width="90" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="10" name="parent_name" datatype="ftString" sort="" title="Вышестоящее подразделение" size="250" width="200" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="11" name="parent_id" datatype="ftInteger" sort="" title="Вышестоящее подразделение" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>)"
    R"(<field orderid="12" name="organization_id" datatype="ftInteger" sort="" title="Организация" size="0" width="0" readonly="true" visible="false" genparam="true" group="false"/>)"
    R"(<field orderid="13" name="is_blocked" datatype="ftBoolean" sort="" title="Организация заблокирована" size="0" width="0" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="14" name="date_create" datatype="ftDateTime" sort="" title="Создано" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="15" name="date_update" datatype="ftDateTime" sort="" title="Изменено" size="0" width="120" readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(</fields-list></sprav>)");

} // namespace

class TestDepScreens : public QObject {
    Q_OBJECT
private slots:
    // A skip here skips the whole class. http_proxy is cleared before any request, so an inherited
    // proxy setting cannot come into play for the local server.
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        if (FOut.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR is not set");
        QDir().mkpath(FOut);
        qunsetenv("http_proxy");
    }

    // The fake server comes up first and the resource is pointed at it. Only then are the forms
    // built, so every request they make reaches Respond.
    void departmentTreeAndCard() {
        QTemporaryDir dir;
        // Messages go to the quiet handler for as long as scope lives.
        TStderrMessageHandler quiet;
        const ScopedMessageHandler scope(&quiet);
        TestGatewayServer server(&Respond);
        // Declared after the server, so as a local it is destroyed before the server, and the
        // temporary folder it uses goes last.
        TResource resource(dir.filePath(QStringLiteral("silva")));
        resource.SessionInfo.HostName = server.url();
        resource.SessionInfo.Shema = QStringLiteral("silva");
        resource.SessionInfo.token_id = QStringLiteral("TOKEN");

        // The list takes its fields from the description, and its tree columns are built from
        // those fields before any data arrives.
        TfrmDepartments list({});
        list.GetSettingForm(DepartmentsXml);
        list.tlBase->setColumns(GridColumnsFromFields(list.GridFields(), false));
        list.SetpPermitsStr(QStringLiteral("1,2,4,5,6"));
        list.resize(1180, 620);
        list.show();
        // Index 0 is the filter the stack test uses to show every department, so the inactive 118
        // appears in the picture.
        list.cIsWork->setCurrentIndex(0);
        list.actGoFilter->trigger();
        // Selecting 117 expands the second root down to it. processEvents lets the view repaint
        // before it is grabbed.
        QVERIFY(list.LocateTreeKey(117));
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("departments_tree.png"))));

        TfrmDepartmentsAdd card({});
        // The card is opened with department 7 current, the one whose path the fake answers for
        // department_tree_get.
        QVERIFY(list.LocateTreeKey(7));
        card.InitCard(1, list.DbBase());
        card.show();
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(FOut).filePath(QStringLiteral("departments_card.png"))));
    }

private:
    // The output folder, read in initTestCase. Both pictures are written into it.
    QString FOut;
};

QTEST_MAIN(TestDepScreens)
#include "tst_depscreens.moc"
