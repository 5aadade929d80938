// Pictures of the news list (grouped by application type, with footers) and of the news card,
// for a look at the forms as users see them. Skipped unless SILVA_SCREENSHOT_DIR names the folder
// to write them to (scripts/screenshot sets it).

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmNews.h"
#include "ufrmNewsAdd.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Matches on the raw request body rather than a parsed call. sprav_get gets three application
// types. Every other request gets six news items spread over those types, plus an
// application_type_name column the grid can group by.
QByteArray Respond(const QByteArray& body) {
    if (body.contains("sprav_get"))
        return GatewayAnswer(
            {QStringLiteral("application_type_id"), QStringLiteral("full_name"),
             QStringLiteral("short_name")},
            {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
            {{QStringLiteral("1"), QStringLiteral("Настольное приложение"), QStringLiteral("Настольное")},
             {QStringLiteral("2"), QStringLiteral("Мобильное приложение"), QStringLiteral("Мобильное")},
             {QStringLiteral("3"), QStringLiteral("Личный кабинет"), QStringLiteral("Кабинет")}});
    const QList<QStringList> rows = {
        {"1", "Новая версия программы 2.4", "Добавлен журнал складских операций и выгрузка остатков.",
         "2026-12-01", "2026-12-31", "1", "Настольное"},
        {"2", "Плановые работы на сервере", "12 декабря с 22:00 до 23:00 сервер будет недоступен.",
         "2026-12-10", "2026-12-12", "1", "Настольное"},
        {"3", "Обновление справочника сортиментов", "Добавлены сортименты для дровяной древесины.",
         "2026-11-20", "2026-12-20", "1", "Настольное"},
        {"4", "Мобильный учёт бирок", "В мобильном приложении доступно сканирование бирок с камеры.",
         "2026-12-05", "2026-12-25", "2", "Мобильное"},
        {"5", "Синхронизация терминалов", "Терминалы синхронизируются каждые 15 минут.", "2026-11-01",
         "2026-12-31", "2", "Мобильное"},
        {"6", "Личный кабинет лесопользователя", "Открыт доступ к счетам и актам сверки.", "2026-12-01",
         "2026-12-31", "3", "Кабинет"},
    };
    QList<QStringList> data;
    // Copied row by row into the list GatewayAnswer takes.
    for (const QStringList& r : rows)
        data << r;
    return GatewayAnswer({QStringLiteral("news_id"), QStringLiteral("title"), QStringLiteral("text_message"),
                          QStringLiteral("date_start"), QStringLiteral("date_end"),
                          QStringLiteral("application_type_id"), QStringLiteral("application_type_name")},
                         {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString"),
                          QStringLiteral("ftDate"), QStringLiteral("ftDate"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftString")},
                         data);
}

// The list's description as the server keeps it (the columns of news_get).
const QString NewsXml = QStringLiteral(
    R"(<sprav id="8" category="Администрирование" name="Новости" tablename="news" keyfield="news_id" listfield="title" namesys="frmNews" multiselect="false">)"
    R"(<fields-list>)"
    R"(<field orderid="1" name="news_id" datatype="ftInteger" sort="" title="Код" size="0" width="60" visible="false" readonly="true" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="title" datatype="ftString" sort="" title="Заголовок новости" size="250" width="260" visible="true" footerkind="skCount" footerformat="Записей: #" readonly="true" genparam="false" group="false"/>)"
    R"(<field orderid="3" name="text_message" datatype="ftMemo" sort="" title="Текст новости" size="0" width="380" visible="true" readonly="true" genparam="false" group="false"/>)"
    R"(<field orderid="4" name="date_start" datatype="ftDate" sort="" title="Дата с" size="0" width="90" visible="true" readonly="true" genparam="false" group="false"/>)"
    R"(<field orderid="5" name="date_end" datatype="ftDate" sort="" title="Дата по" size="0" width="90" visible="true" readonly="true" genparam="false" group="false"/>)"
    R"(<field orderid="7" name="application_type_name" datatype="ftString" sort="" title="Тип приложения" size="100" width="120" visible="true" group="true" readonly="true" genparam="false"/>)"
    R"(</fields-list></sprav>)");

} // namespace

class TestNewsScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        if (FOut.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR is not set");
        QDir().mkpath(FOut);
        qunsetenv("http_proxy");
    }

    void newsListAndCard() {
        QTemporaryDir dir;
        TStderrMessageHandler quiet;
        const ScopedMessageHandler scope(&quiet);
        TestGatewayServer server(&Respond);
        TResource resource(dir.filePath(QStringLiteral("silva")));
        resource.SessionInfo.HostName = server.url();
        resource.SessionInfo.Shema = QStringLiteral("silva");
        resource.SessionInfo.token_id = QStringLiteral("TOKEN");

        TfrmNews list({});
        // Reads the column description from NewsXml. The grid columns are built from its fields,
        // and the count footer shows "Записей: #" under the title, where the field asks for
        // skCount.
        list.GetSettingForm(NewsXml);
        list.grBase->setColumns(GridColumnsFromFields(list.GridFields(), true));
        list.grBase->setCountFooter(true);
        // The permissions string decides which actions the list enables, and so what the toolbar
        // shows in the picture.
        list.SetpPermitsStr(QStringLiteral("1,2,4,5,6"));
        list.resize(1100, 560);
        list.show();
        list.cxDateFrom->setEditValue(QDate(2026, 11, 1).startOfDay());
        list.cxDateTo->setEditValue(QDate(2026, 12, 31).startOfDay());
        list.actGoFilter->trigger();
        // Rows are loaded first, then grouped by application_type_name, the field marked
        // group="true", and every group is expanded so the rows show in the picture.
        list.grBase->setGroupByBoxVisible(true);
        list.grBase->groupBy({QStringLiteral("application_type_name")});
        list.grBase->expandAllGroups();
        // Selects source row 1, so the list shows a current row and the card below edits that row.
        list.grBase->setCurrentSourceRow(1);
        // Lets layout and painting run before grab, so the picture shows the loaded, grouped grid.
        QCoreApplication::processEvents();
        QVERIFY(list.grab().save(QDir(FOut).filePath(QStringLiteral("news_list.png"))));

        TfrmNewsAdd card({});
        // Mode 1 opens the card in edit mode on the list's current row.
        card.InitCard(1, list.DbBase());
        card.show();
        QCoreApplication::processEvents();
        QVERIFY(card.grab().save(QDir(FOut).filePath(QStringLiteral("news_card.png"))));
    }

private:
    QString FOut;
};

QTEST_MAIN(TestNewsScreens)
#include "tst_newsscreens.moc"
