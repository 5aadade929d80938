// Pictures of the main window as the user sees it after login: the menu tree with its groups,
// two forms open in tabs, the alarm for new documents and the status bar. Only with
// SILVA_SCREENSHOT_DIR set (scripts/screenshot); otherwise skipped.

#include "../gateway/TestGatewayServer.h"
#include "TestVersions.h"

#include "TClientDataSet.h"
#include "TDataSetModel.h"
#include "uAppSettings.h"
#include "uDataGrid.h"
#include "uFormClasses.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Passes every message to the test log as a warning and answers OK, so a stray dialog neither
// blocks the capture nor goes unseen.
class TQuiet : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        qWarning("%s: %s", qPrintable(r.caption), qPrintable(r.message));
        return mrOk;
    }
};

// The same table answer as in the login tests: an empty error array, names, types, a size of "100"
// per column and rows as strings.
QByteArray Rows(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& r : rows)
        data.append(QJsonArray::fromStringList(r));
    QStringList sizes;
    for (qsizetype i = 0; i < names.size(); ++i)
        sizes << QStringLiteral("100");
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonArray()},
                                     {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                                     {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                                     {QStringLiteral("field_size"), QJsonArray::fromStringList(sizes)},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// Builds the menu answer. Rows with an empty parent and class are groups (901 to 905); every other
// row names its group in parent_id and opens TfrmShowcase. Group 903 has no entries.
QByteArray DemoMenu() {
    const QString t = QStringLiteral("true");
    const QString f = QStringLiteral("false");
    const QList<QStringList> rows = {
        {"901", "", "grpStorages", "Склады", "", "", t, t},
        {"1", "901", "TfrmDocsStorages", "Складские документы", "TfrmShowcase", "ufrmShowcase", f, t},
        {"902", "", "grpForestUse", "Лесопользование", "", "", t, t},
        {"2", "902", "TfrmWoodDocs", "Лесорубочные билеты", "TfrmShowcase", "ufrmShowcase", f, t},
        {"903", "", "grpLabels", "Бирки", "", "", t, t},
        {"904", "", "grpReferences", "Справочники", "", "", t, t},
        {"3", "904", "TfrmOrganizations", "Организации", "TfrmShowcase", "ufrmShowcase", f, t},
        {"4", "904", "TfrmDepartments", "Подразделения", "TfrmShowcase", "ufrmShowcase", f, t},
        {"911", "904", "frmWoodSorts", "Сорта", "TfrmShowcase", "ufrmShowcase", f, t},
        {"912", "904", "frmLengths", "Длины", "TfrmShowcase", "ufrmShowcase", f, t},
        {"905", "", "grpAdministration", "Администрирование", "", "", t, t},
        {"6", "905", "TfrmUsers", "Пользователи", "TfrmShowcase", "ufrmShowcase", f, t},
        {"8", "905", "frmNews", "Новости", "TfrmShowcase", "ufrmShowcase", f, t}};
    return Rows(
        {"appform_id", "parent_id", "form_name", "form_comment", "form_class", "form_unit", "is_null",
         "is_tree"},
        {"ftInteger", "ftInteger", "ftString", "ftString", "ftString", "ftString", "ftBoolean", "ftBoolean"},
        rows);
}

// A list with a few rows, standing in for a business form in a tab.
class TfrmShowcase : public TfmBaseForm {
    Q_OBJECT
public:
    // Fills an in-memory dataset with three string columns and three rows, then shows them in a
    // TDataGrid through a model, with fixed captions and widths.
    explicit TfrmShowcase(const TFormArgs& a)
        : TfmBaseForm(a) {
        FRows.FieldDefs().Add(QStringLiteral("number"), TFieldType::ftString, 20);
        FRows.FieldDefs().Add(QStringLiteral("date"), TFieldType::ftString, 10);
        FRows.FieldDefs().Add(QStringLiteral("name"), TFieldType::ftString, 100);
        // Field definitions are added before CreateDataSet, and rows are appended only after it.
        FRows.CreateDataSet();
        const QList<QStringList> rows = {{"ТТН-0001", "01.12.2026", "Приход от ГЛХУ \"Озёрный лесхоз\""},
                                         {"ТТН-0002", "02.12.2026", "Приход от ГЛХУ \"Озёрный лесхоз\""},
                                         {"ТТН-0003", "03.12.2026", "Перемещение на склад лесопродукции"}};
        // Each row is appended, its three fields are set by name, and it is posted before the next
        // one starts.
        for (const QStringList& r : rows) {
            FRows.Append();
            FRows.FieldByName(QStringLiteral("number"))->SetAsString(r[0]);
            FRows.FieldByName(QStringLiteral("date"))->SetAsString(r[1]);
            FRows.FieldByName(QStringLiteral("name"))->SetAsString(r[2]);
            FRows.Post();
        }
        FModel.setDataSet(&FRows);
        auto* grid = new TDataGrid(this);
        grid->setModel(&FModel);
        // Builds one grid column from a field name, a UTF-8 caption and a width.
        const auto column = [](const char* field, const char* caption, int width) {
            TGridColumn c;
            c.fieldName = QLatin1String(field);
            c.caption = QString::fromUtf8(caption);
            c.width = width;
            return c;
        };
        const TGridColumn number = column("number", "Номер", 110);
        const TGridColumn date = column("date", "Дата", 100);
        const TGridColumn name = column("name", "Документ", 360);
        grid->setColumns({number, date, name});
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(grid);
    }
    // Detaches the dataset from the model while both members still exist.
    ~TfrmShowcase() override { FModel.setDataSet(nullptr); }

private:
    TClientDataSet FRows;
    TDataSetModel FModel;
};

// Finds the first item at any depth whose display text equals the caption exactly. With no match,
// value(0) gives an invalid index.
QModelIndex Entry(const QAbstractItemModel* m, const QString& caption) {
    return m->match(m->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive)
        .value(0);
}

} // namespace

class TestMainScreens : public QObject {
    Q_OBJECT
private slots:
    // Pictures are written only where the variable points; without it the whole test is skipped.
    void initTestCase() {
        FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
        if (FOut.isEmpty())
            QSKIP("SILVA_SCREENSHOT_DIR is not set (see scripts/screenshot)");
        qunsetenv("http_proxy");
    }

    // Builds the main window without a login. The gateway answers the menu request with DemoMenu
    // and every other call with error code "0", and the session is filled in by hand.
    void mainWindowWithTwoTabs() {
        QTemporaryDir dir;
        TestGatewayServer server([](const QByteArray& body) {
            if (body.contains("appforms_user_get"))
                return DemoMenu();
            return Rows({"r_errcode"}, {"ftString"}, {{"0"}});
        });
        TQuiet quiet;
        const ScopedMessageHandler scope(&quiet);
        const QString program = dir.filePath(QStringLiteral("silva"));
        QFile ini(SettingsFileName(program));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Written and closed before TResource is built from the same program path.
        ini.write("[COMMON]\nCheckUpdates=0\n[settings]\nLastDocStorageId=100\nAutoUpdateInterval=0\n");
        ini.close();
        TResource resource(program);
        // The program's own form classes are registered first, then TfrmShowcase, which every form
        // entry of DemoMenu names.
        RegisterFormClasses(resource.FormRegistry());
        resource.FormRegistry().RegisterClass(
            QStringLiteral("TfrmShowcase"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmShowcase(a); });
        // The session fields a login would fill, set directly so the main window can call the
        // gateway.
        resource.SessionInfo.HostName = server.url();
        resource.SessionInfo.token_id = QStringLiteral("TOK");
        resource.SessionInfo.UserName = QStringLiteral("demo");
        resource.SessionInfo.PostName = QStringLiteral("Учётчик");
        resource.ServerHostName = QStringLiteral("verda.example.org");
        QGuiApplication::setApplicationDisplayName(QStringLiteral("ВЕРДА"));

        TfmBaseMain main(TFormArgs{nullptr, 0, false, false, QStringLiteral("fmBaseMain")});
        main.resize(1200, 720);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Two entries from two different groups, each opening its own tab.
        main.OpenMenuEntry(Entry(main.MenuModel(), QStringLiteral("Складские документы")));
        main.OpenMenuEntry(Entry(main.MenuModel(), QStringLiteral("Сорта")));
        QCOMPARE(main.cxPageControlForms->count(), 2);
        // The first tab and its menu entry are selected together so the picture shows them side by
        // side.
        main.cxPageControlForms->setCurrentIndex(0);
        main.DBTreetMainMenu->setCurrentIndex(Entry(main.MenuModel(), QStringLiteral("Складские документы")));
        // Gives the window time to lay out and paint before it is grabbed.
        QTest::qWait(200);
        Save(&main, QStringLiteral("main-window"));

        // The search box at work and the alarm showing arrivals.
        main.cxSearch->setFocus();
        main.cxSearch->setText(QStringLiteral("сор"));
        // Advances the typing delay by exactly the search delay, so the search runs now instead of
        // after a real pause.
        resource.TypingDelay().Tick(TfmBaseMain::SearchDelayMs);
        QTest::qWait(200);
        Save(&main, QStringLiteral("main-window-search"));
        main.hide();
    }

    // The register of program releases as the administrator opens it from the menu.
    void versionsList() {
        // Same setup as above, with the release register answered by VersionRows and the form
        // settings taken from VersionFormSettings.
        QTemporaryDir dir;
        TestGatewayServer server([](const QByteArray& body) {
            if (body.contains("appforms_user_get"))
                return DemoMenu();
            if (body.contains("application_versions_get"))
                return VersionRows;
            return Rows({"r_errcode"}, {"ftString"}, {{"0"}});
        });
        TQuiet quiet;
        const ScopedMessageHandler scope(&quiet);
        const QString program = dir.filePath(QStringLiteral("silva"));
        QFile ini(SettingsFileName(program));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[COMMON]\nCheckUpdates=0\n");
        ini.close();
        TResource resource(program);
        RegisterFormClasses(resource.FormRegistry());
        resource.FormRegistry().RegisterClass(
            QStringLiteral("TfrmShowcase"),
            [](const TFormArgs& a) -> QWidget* { return new TfrmShowcase(a); });
        resource.SetFormSettings(VersionFormSettings());
        resource.SessionInfo.HostName = server.url();
        resource.SessionInfo.token_id = QStringLiteral("TOK");
        resource.SessionInfo.UserName = QStringLiteral("admin");
        resource.SessionInfo.PostName = QStringLiteral("Администратор");
        resource.ServerHostName = QStringLiteral("verda.example.org");
        QGuiApplication::setApplicationDisplayName(QStringLiteral("ВЕРДА"));

        TfmBaseMain main(TFormArgs{nullptr, 0, false, false, QStringLiteral("fmBaseMain")});
        main.resize(1200, 720);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Opens the form directly by unit, class, caption and name rather than through the menu;
        // it must report success.
        QVERIFY(main.OpenForm(QStringLiteral("uVersionControl"), QStringLiteral("TfrmVersionControl"),
                              QStringLiteral("Версии программы"), QStringLiteral("frmVersionControl")));
        QTest::qWait(300);
        Save(&main, QStringLiteral("versions-list"));
        main.hide();
    }

private:
    // Creates the output folder if needed and saves the widget's picture as name.png. A failed
    // save fails the test.
    void Save(QWidget* w, const QString& name) {
        QDir().mkpath(FOut);
        QVERIFY(w->grab().save(QDir(FOut).filePath(name + QStringLiteral(".png"))));
    }

    QString FOut;
};

QTEST_MAIN(TestMainScreens)
#include "tst_mainscreens.moc"
