// Pictures of the felling-type tree (retired kinds drawn as deleted), its card and the cubature
// list, for a look at the forms as users see them. Skipped unless SILVA_SCREENSHOT_DIR names the
// folder to write them to (scripts/screenshot sets it).

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uDataTree.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmCubeTurniks.h"
#include "ufrmFellingTypes.h"
#include "ufrmFellingTypesAdd.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// FellingRows answers the felling-type query with seventeen rows on two levels: the four top rows
// leave parent_id empty, and each child names its top row (11–13 under 1, 21–25 under 2, 31–32
// under 3, 41–43 under 4). Only rows 25 and 43 carry a date_off, so they are the two retired kinds
// in the picture.
QByteArray FellingRows() {
    const QList<QStringList> rows = {
        {"1", "", "1", "Главного пользования", "Рубки главного пользования", "2015-01-01", ""},
        {"2", "", "2", "Рубки ухода", "Рубки ухода за лесом", "2015-01-01", ""},
        {"3", "", "3", "Санитарные", "Санитарные рубки", "2015-01-01", ""},
        {"4", "", "4", "Прочие", "Прочие рубки", "2015-01-01", ""},
        {"11", "1", "11", "Сплошная", "Сплошнолесосечная рубка", "2015-01-01", ""},
        {"12", "1", "12", "Постепенная", "Постепенная рубка", "2015-01-01", ""},
        {"13", "1", "13", "Выборочная", "Выборочная рубка", "2015-01-01", ""},
        {"21", "2", "21", "Осветление", "Осветление", "2015-01-01", ""},
        {"22", "2", "22", "Прочистка", "Прочистка", "2015-01-01", ""},
        {"23", "2", "23", "Прореживание", "Прореживание", "2015-01-01", ""},
        {"24", "2", "24", "Проходная", "Проходная рубка", "2015-01-01", ""},
        {"25", "2", "25", "Переформирования", "Рубка переформирования", "2015-01-01", "2024-01-01"},
        {"31", "3", "31", "Сплошная санитарная", "Сплошная санитарная рубка", "2015-01-01", ""},
        {"32", "3", "32", "Выборочная санитарная", "Выборочная санитарная рубка", "2015-01-01", ""},
        {"41", "4", "41", "Расчистка", "Расчистка просек и трасс", "2015-01-01", ""},
        {"42", "4", "42", "Уборка захламлённости", "Уборка захламлённости", "2015-01-01", ""},
        {"43", "4", "43", "Лесовосстановительная", "Лесовосстановительная рубка", "2015-01-01", "2016-01-01"},
    };
    // The seven names and the seven types run in the same order as the cells of each row, so a new
    // column needs an entry in all three lists.
    return GatewayAnswer({QStringLiteral("felling_type_id"), QStringLiteral("parent_id"),
                          QStringLiteral("code"), QStringLiteral("short_name"), QStringLiteral("full_name"),
                          QStringLiteral("date_on"), QStringLiteral("date_off")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftString"),
                          QStringLiteral("ftDate"), QStringLiteral("ftDate")},
                         rows);
}

// Round wood of 4 m: the national cubature table's volumes of one log.
QByteArray CubeRows() {
    // One volume per diameter, and the loop below makes one row from each.
    const QStringList volumes = {"0.053", "0.073", "0.095", "0.120", "0.147",
                                 "0.178", "0.210", "0.250", "0.290", "0.330"};
    QList<QStringList> rows;
    // Row i gets key i + 1 and diameter 12 + 2·i. For example, i = 3 gives key 4, volume 0.120 and
    // diameter 18, and the ten rows cover diameters 12 to 30 in steps of 2.
    for (int i = 0; i < volumes.size(); ++i)
        rows << QStringList{QString::number(i + 1), volumes[i], QStringLiteral("4,0 м"),
                            QString::number(12 + 2 * i)};
    // Only volume_m3 is numeric (ftFloat). Length and diameter go as display strings with their
    // units already in the text.
    return GatewayAnswer({QStringLiteral("cubeturnik_id"), QStringLiteral("volume_m3"),
                          QStringLiteral("length_name"), QStringLiteral("wood_diam_name")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftFloat"), QStringLiteral("ftString"),
                          QStringLiteral("ftString")},
                         rows);
}

// Respond picks an answer by a substring search of the raw request body. felling_types_get gets
// the tree, cubeturniks_get the cubature rows, and any other call an empty two-column answer. The
// felling check runs first, so a body naming both functions gets the tree.
QByteArray Respond(const QByteArray& body) {
    if (body.contains("felling_types_get"))
        return FellingRows();
    if (body.contains("cubeturniks_get"))
        return CubeRows();
    return GatewayAnswer({QStringLiteral("id"), QStringLiteral("short_name")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftString")}, {});
}

// FellingXml is the description of form 1401. felling_type_id is its key and short_name its list
// field, and each field element gives a column title and width. The key column has
// visible="false", so it is loaded but not drawn.
const QString FellingXml = QStringLiteral(
    R"(<sprav id="1401" category="Справочники" name="Виды пользования и виды рубки" tablename="felling_types" keyfield="felling_type_id" listfield="short_name" namesys="frmFellingTypes" multiselect="false"><fields-list>)"
    R"(<field orderid="1" name="felling_type_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>)"
    R"(<field orderid="3" name="short_name" datatype="ftString" sort="" title="Краткое наименование" size="100" width="240" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="4" name="code" datatype="ftString" sort="" title="Код" size="20" width="60" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="5" name="full_name" datatype="ftString" sort="" title="Полное наименование" size="250" width="300" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="6" name="date_on" datatype="ftDate" sort="" title="Дата начала действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="7" name="date_off" datatype="ftDate" sort="" title="Дата окончания действия" size="0" width="110" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(</fields-list></sprav>)");

// The x delimiter is needed because the name attribute ends in "(кубатурник)" followed by a quote.
// That ")" plus quote would close a plain R"( raw string early. The volume column also asks for a
// footer that counts records.
const QString CubeXml = QStringLiteral(
    R"x(<sprav id="1406" category="Справочники" name="Объемы лесоматериалов (кубатурник)" tablename="cubeturniks" keyfield="cubeturnik_id" listfield="volume_m3" namesys="frmCubeTurniks" multiselect="false"><fields-list>)x"
    R"x(<field orderid="1" name="cubeturnik_id" datatype="ftInteger" sort="" title="Код записи" size="0" width="60" readonly="true" visible="false" genparam="true" group="false"/>)x"
    R"x(<field orderid="2" name="length_name" datatype="ftString" sort="" title="Длина" size="20" width="80" readonly="true" visible="true" genparam="true" group="false"/>)x"
    R"x(<field orderid="3" name="wood_diam_name" datatype="ftString" sort="" title="Диаметр, см" size="20" width="90" readonly="true" visible="true" genparam="true" group="false"/>)x"
    R"x(<field orderid="4" name="volume_m3" datatype="ftFloat" sort="" title="Объем, м3" size="0" width="90" readonly="true" visible="true" genparam="true" group="false" footerkind="skCount" footerformat="Записей: #"/>)x"
    R"x(</fields-list></sprav>)x");

// FormSettings builds the form-description rows that SetFormSettings receives. Each row's
// form_name equals the AFormName that a list is later built with, and form_xml holds that list's
// description.
std::unique_ptr<TClientDataSet> FormSettings() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->FieldDefs().Add(QStringLiteral("user_permits"), TFieldType::ftString, 20);
    // CreateDataSet has to follow all field definitions and come before the first Append.
    ds->CreateDataSet();
    // add appends one row, fills it and posts it. Every row gets the same user_permits string.
    const auto add = [&](int id, const QString& name, const QString& xml) {
        ds->Append();
        ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(id);
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(name);
        ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(xml);
        ds->FieldByName(QStringLiteral("user_permits"))->SetAsString(QStringLiteral("1,2,4,5,6"));
        ds->Post();
    };
    add(1401, QStringLiteral("frmFellingTypes"), FellingXml);
    add(1406, QStringLiteral("frmCubeTurniks"), CubeXml);
    return ds;
}

// Args sets only AFormName and leaves every other TFormArgs member at its default.
TFormArgs Args(const QString& formName) {
    TFormArgs a;
    a.AFormName = formName;
    return a;
}

} // namespace

class TestForestScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // QSKIP inside initTestCase skips every test function in the class, so no form is built or
        // drawn unless the variable is set.
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        if (FOut.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR is not set");
        // mkpath also creates missing parent folders and succeeds when the folder already exists.
        QDir().mkpath(FOut);
        // Clearing http_proxy stops an environment proxy from sitting between the forms and the
        // local test server.
        qunsetenv("http_proxy");
    }

    void fellingTreeCardAndCubature() {
        QTemporaryDir dir;
        // For as long as scope lives, form messages go to quiet.
        TStderrMessageHandler quiet;
        const ScopedMessageHandler scope(&quiet);
        TestGatewayServer server(&Respond);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        // Pointing the session at the local server makes every gateway call from the forms below
        // reach Respond, carrying the TOKEN string.
        resource.SessionInfo.HostName = server.url();
        resource.SessionInfo.Shema = QStringLiteral("silva");
        resource.SessionInfo.token_id = QStringLiteral("TOKEN");
        resource.SetFormSettings(FormSettings());

        TfrmFellingTypes list(Args(QStringLiteral("frmFellingTypes")));
        list.SetpPermitsStr(QStringLiteral("1,2,4,5,6"));
        // Index 0 of cbShowRows is the "all rows" item, so the retired rows 25 and 43 are loaded
        // and appear in the picture.
        list.cbShowRows->setCurrentIndex(0);
        list.resize(1100, 620);
        list.show();
        list.actGoFilter->trigger();
        // The tree selects key 24, a child of "Рубки ухода", and UpdateActions then sets the
        // buttons for that selection.
        list.LocateTreeKey(24);
        list.UpdateActions();
        // processEvents lets pending layout and paint events run, so grab captures the finished
        // form rather than a half-laid-out one.
        QCoreApplication::processEvents();
        // save returns false when the file cannot be written, and QVERIFY fails the test on that.
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("felling_tree.png"))));

        TfrmFellingTypesAdd card({});
        // Mode 1 with the list's dataset opens the card on the selected row, key 24. pParentName
        // then fills the parent field with that row's group name.
        card.InitCard(1, list.DbBase());
        card.setProperty("pParentName", QStringLiteral("Рубки ухода"));
        card.show();
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(FOut).filePath(QStringLiteral("felling_card.png"))));

        TfrmCubeTurniks cubature(Args(QStringLiteral("frmCubeTurniks")));
        cubature.resize(1000, 520);
        cubature.show();
        // This load goes through Respond's cubeturniks_get branch and gets the ten CubeRows.
        cubature.actGoFilter->trigger();
        QCoreApplication::processEvents();
        QVERIFY(cubature.grab().save(QDir(FOut).filePath(QStringLiteral("cubature_list.png"))));
    }

private:
    // FOut is the output folder from SILVA_SCREENSHOT_DIR, set once in initTestCase and used for
    // every saved picture.
    QString FOut;
};

QTEST_MAIN(TestForestScreens)
#include "tst_forestscreens.moc"
