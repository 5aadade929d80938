// Pictures of a reference book in edit mode (with its lookup columns) and of the history of one
// record, drawn from a stand-in gateway. Runs only when SILVA_SCREENSHOT_DIR names the folder for
// the pictures (scripts/screenshot); otherwise it skips.
#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TDataSetModel.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmHistoryLog.h"
#include "ufmSpravEdit.h"
#include "ufmSpravLookupModel.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Reads the gateway function being called from a request body: the first object of its "server"
// array, field "name_func". Respond picks its answer by this name.
QString FunctionOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body)
        .object()
        .value(QStringLiteral("server"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("name_func"))
        .toString();
}

// Builds one field element of a book description. The chained arg calls fill %1 with order, then
// %2–%4 with name, type and title, %5 with width, and %6 and %7 together. Only the column with
// order 1 comes out readonly="True". Extra attributes are pasted in as given, so an empty extra
// leaves a trailing space before "/>". For example, Field(1, "wood_class_id", …, 50) gives a
// readonly key column 50 wide.
QString Field(int order, const QString& name, const QString& type, const QString& title, int width,
              const QString& extra = {}) {
    return QStringLiteral(
               "<field orderid=\"%1\" name=\"%2\" datatype=\"%3\" title=\"%4\" width=\"%5\" "
               "size=\"0\" sort=\"\" group=\"False\" readonly=\"%6\" visible=\"True\" genparam=\"true\" %7/>")
        .arg(order)
        .arg(name, type, title)
        .arg(width)
        .arg(order == 1 ? QStringLiteral("True") : QStringLiteral("False"), extra);
}

// Wood classes book with four columns. The fourth stores an id and names listsource, listkey and
// listfield, which makes it a lookup column. bookInEditMode opens the editor on its "__name" model
// column.
const QString kBook =
    QStringLiteral(
        "<sprav id=\"972\" name=\"Сортименты\" tablename=\"silva.wood_classes\" keyfield=\"wood_class_id\" "
        "listfield=\"short_name\" namesys=\"frmWoodClasses\" multiselect=\"false\"><fields-list>") +
    Field(1, QStringLiteral("wood_class_id"), QStringLiteral("ftInteger"), QStringLiteral("Код"), 50) +
    Field(2, QStringLiteral("full_name"), QStringLiteral("ftString"), QStringLiteral("Полное наименование"),
          230) +
    Field(3, QStringLiteral("short_name"), QStringLiteral("ftString"), QStringLiteral("Краткое наименование"),
          170) +
    Field(4, QStringLiteral("determining_volume_metod_id"), QStringLiteral("ftInteger"),
          QStringLiteral("Метод определения объёма"), 290,
          QStringLiteral(
              "propertyedit=\"TcxImageComboBoxProperties\" listsource=\"v_determining_volume_metods\" "
              "listkey=\"determining_volume_metod_id\" listfield=\"short_name\"")) +
    QStringLiteral("</fields-list></sprav>");

// A book whose description gives its columns less room than their captions need, with numbers
// that have no display format.
const QString kNarrowBook =
    QStringLiteral("<sprav id=\"973\" name=\"Длины\" tablename=\"silva.lengths\" keyfield=\"length_id\" "
                   "listfield=\"short_name\" namesys=\"frmLengths\" multiselect=\"false\"><fields-list>") +
    Field(1, QStringLiteral("length_id"), QStringLiteral("ftInteger"), QStringLiteral("Код"), 30) +
    Field(2, QStringLiteral("short_name"), QStringLiteral("ftString"), QStringLiteral("Краткое наименование"),
          60) +
    Field(3, QStringLiteral("length_value"), QStringLiteral("ftFloat"), QStringLiteral("Длина, м"), 40) +
    Field(4, QStringLiteral("pieces"), QStringLiteral("ftInteger"), QStringLiteral("Количество бревен"), 40) +
    QStringLiteral("</fields-list></sprav>");

QByteArray Respond(const QByteArray& body) {
    const QString f = FunctionOf(body);
    // This branch must stay ahead of the plain sprav_get branch below. Otherwise a request that
    // mentions v_lengths would be answered with wood classes.
    if (f == QLatin1String("sprav_get") && body.contains("v_lengths"))
        return GatewayAnswer({QStringLiteral("length_id"), QStringLiteral("short_name"),
                              QStringLiteral("length_value"), QStringLiteral("pieces")},
                             {QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                              QStringLiteral("ftFloat"), QStringLiteral("ftInteger")},
                             {{"1", "Шесть метров", "6.00", "26"},
                              {"2", "Два с половиной", "2.50", "140"},
                              {"3", "Четыре метра", "4.00", "3"}});
    // Five wood classes whose last column holds method ids 1–3, matching codes of the
    // spravlist_get answer. Row index 3 is Фанкряж with method 1, the cell that bookInEditMode
    // opens for editing.
    if (f == QLatin1String("sprav_get"))
        return GatewayAnswer({QStringLiteral("wood_class_id"), QStringLiteral("full_name"),
                              QStringLiteral("short_name"), QStringLiteral("determining_volume_metod_id")},
                             {QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                              QStringLiteral("ftString"), QStringLiteral("ftInteger")},
                             {{"1", "Пиловочник хвойный", "Пиловочник", "1"},
                              {"2", "Балансы хвойные", "Балансы", "2"},
                              {"3", "Дрова топливные", "Дрова", "2"},
                              {"4", "Фанерный кряж берёзовый", "Фанкряж", "1"},
                              {"5", "Рудничная стойка", "Рудстойка", "3"}});
    // Lookup list for the method column. The codes come back as ftString although the stored ids
    // are ftInteger.
    if (f == QLatin1String("spravlist_get"))
        return GatewayAnswer(
            {QStringLiteral("code"), QStringLiteral("name")},
            {QStringLiteral("ftString"), QStringLiteral("ftString")},
            {{"1", "Поштучно"}, {"2", "Складочная мера"}, {"3", "Групповой"}, {"4", "По массе"}});
    // Maps the table silva.wood_classes to log object 17. historyOfOneRecord asks for the history
    // of that table.
    if (f == QLatin1String("silva.logobject_get"))
        return GatewayAnswer(
            {QStringLiteral("logobject_id"), QStringLiteral("logobject_name"),
             QStringLiteral("logobject_comment")},
            {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
            {{"17", "silva.wood_classes", "Сортименты"}});
    // Two journal entries for record 4, newest first. Each record_data line has the form "field:
    // value" or "field: old -> new". The later change turns short_name back from "Фанкряж береза"
    // into the value the book shows.
    if (f == QLatin1String("silva.historylog_get"))
        return GatewayAnswer(
            {QStringLiteral("historylog_id"), QStringLiteral("date_change"), QStringLiteral("user_name"),
             QStringLiteral("operation_name"), QStringLiteral("record_id"), QStringLiteral("record_data")},
            {QStringLiteral("ftLargeint"), QStringLiteral("ftDateTime"), QStringLiteral("ftString"),
             QStringLiteral("ftString"), QStringLiteral("ftLargeint"), QStringLiteral("ftMemo")},
            {{"31", "2026-12-12 10:41:07", "Ковалёва Анна Сергеевна", "Изменение", "4",
              "short_name: Фанкряж береза -> Фанкряж\ndetermining_volume_metod_id: 2 -> 1"},
             {"12", "2026-12-01 09:15:40", "Администратор Системы", "Добавление", "4",
              "wood_class_id: 4\nfull_name: Фанерный кряж берёзовый\nshort_name: Фанкряж береза\n"
              "determining_volume_metod_id: 2"}});
    // Unknown functions get an answer with no columns and no rows.
    return GatewayAnswer({}, {}, {});
}

// The description of the journal grid as the server keeps it.
std::unique_ptr<TClientDataSet> JournalSettings() {
    // Like Field, but every column is readonly, genparam is false, the booleans are lowercase and
    // visibility is given per column.
    const auto f = [](int order, const char* name, const char* type, const char* title, int width,
                      bool visible) {
        return QStringLiteral("<field orderid=\"%1\" name=\"%2\" datatype=\"%3\" title=\"%4\" width=\"%5\" "
                              "size=\"0\" sort=\"\" group=\"false\" readonly=\"true\" visible=\"%6\" "
                              "genparam=\"false\"/>")
            .arg(order)
            .arg(QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(title))
            .arg(width)
            .arg(visible ? QStringLiteral("true") : QStringLiteral("false"));
    };
    // historylog_id and record_data are hidden, so the journal grid shows four columns: date,
    // user, operation and record code.
    const QString xml =
        QStringLiteral("<sprav id=\"980\" name=\"Журнал изменений\" tablename=\"\" keyfield=\"\" "
                       "listfield=\"\" namesys=\"fmHistoryLog\" multiselect=\"false\"><fields-list>") +
        f(1, "historylog_id", "ftLargeint", "Номер", 60, false) +
        f(2, "date_change", "ftDateTime", "Дата изменения", 140, true) +
        f(3, "user_name", "ftString", "Пользователь", 200, true) +
        f(4, "operation_name", "ftString", "Операция", 110, true) +
        f(5, "record_id", "ftLargeint", "Код записи", 90, true) +
        f(6, "record_data", "ftMemo", "Данные", 300, false) + QStringLiteral("</fields-list></sprav>");
    // One settings row keyed by form_name "fmHistoryLog", the same name historyOfOneRecord passes
    // as AFormName. This is how TfmHistoryLog finds its grid description.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_class"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("fmHistoryLog"));
    ds->FieldByName(QStringLiteral("form_class"))->SetAsString(QStringLiteral("TfmHistoryLog"));
    ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(xml);
    ds->Post();
    return ds;
}

} // namespace

class TestSpravScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bookInEditMode();
    void historyOfOneRecord();
    void bookWithNarrowColumns();
    void lookupPopup();

private:
    // Folder for the pictures, taken from SILVA_SCREENSHOT_DIR.
    QString FOut;
    // Temporary folder that holds the resource's "silva" path for the life of the test.
    QTemporaryDir FDir;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TestGatewayServer> FServer;
};

// A skip here skips every slot. That is why nothing else is set up when the variable is empty.
void TestSpravScreens::initTestCase() {
    FOut = qEnvironmentVariable("SILVA_SCREENSHOT_DIR");
    if (FOut.isEmpty())
        QSKIP("SILVA_SCREENSHOT_DIR is not set");
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    // The server must exist before its url becomes HostName, so every call the windows make goes
    // to Respond.
    FServer = std::make_unique<TestGatewayServer>(&Respond);
    FResource->SessionInfo.HostName = FServer->url();
    // The token has 64 characters, the length tst_spravstack expects of a real token.
    FResource->SessionInfo.token_id = QString(64, u'c');
    // Installs the journal description that historyOfOneRecord needs.
    FResource->SetFormSettings(JournalSettings());
}

// The window must be exposed before actEdit is triggered and an editor is opened. The 200 ms wait
// lets the editor paint before the grab.
void TestSpravScreens::bookInEditMode() {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmWoodClasses");
    TfmSpravEdit edit(args);
    edit.AttachToWindow(nullptr, kBook, QString(), {});
    edit.setWindowTitle(QStringLiteral("Сортименты"));
    edit.SetEditForm();
    edit.resize(1000, 420);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.actEdit->trigger();
    QTreeView* view = edit.findChild<TDataGrid*>()->view();
    // The model column that shows the method name rather than its id.
    const int nameColumn = edit.ModelColumn(QStringLiteral("determining_volume_metod_id__name"));
    // Row 3 is the fourth wood class, Фанкряж.
    view->setCurrentIndex(view->model()->index(3, nameColumn));
    view->edit(view->currentIndex());
    QTest::qWait(200);
    QVERIFY(edit.grab().save(FOut + QStringLiteral("/sprav_edit.png")));
}

// Grabs the history of record 4 of the wood classes book.
void TestSpravScreens::historyOfOneRecord() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    TFormInfo head;
    head.name = QStringLiteral("Сортименты");
    head.tablename = QStringLiteral("silva.wood_classes");
    bool saved = false;
    // The timer is armed before ShowModal, which returns only once the dialog closes. After 400 ms
    // the lambda saves the picture and closes the dialog with reject, and only then is saved
    // checked.
    QTimer::singleShot(400, &log, [&] {
        saved = log.grab().save(FOut + QStringLiteral("/history_record.png"));
        log.reject();
    });
    // Record id 4 matches record_id in both journal rows of Respond.
    log.ShowModal(head, 4);
    QVERIFY(saved);
}

// Widths 30, 60, 40 and 40 are narrower than the captions, and the numbers have no display format.
// The picture shows how the grid lays such columns out. No edit is started here, unlike
// bookInEditMode.
void TestSpravScreens::bookWithNarrowColumns() {
    TFormArgs args;
    args.AFormName = QStringLiteral("frmLengths");
    TfmSpravEdit edit(args);
    edit.AttachToWindow(nullptr, kNarrowBook, QString(), {});
    edit.setWindowTitle(QStringLiteral("Длины"));
    edit.SetEditForm();
    edit.resize(700, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QTest::qWait(200);
    QVERIFY(edit.grab().save(FOut + QStringLiteral("/sprav_narrow.png")));
}

// Needs no gateway: the lookup reads three local rows through a TDataSetModel.
void TestSpravScreens::lookupPopup() {
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("application_type_id"), TFieldType::ftInteger);
    rows.FieldDefs().Add(QStringLiteral("short_name"), TFieldType::ftString, 50);
    rows.FieldDefs().Add(QStringLiteral("full_name"), TFieldType::ftString, 200);
    rows.CreateDataSet();
    for (const auto& [id, shortName, fullName] :
         {std::tuple{1, "Клиент", "Настольный клиент учёта древесины"},
          std::tuple{2, "Терминал", "Мобильный терминал лесничего"},
          std::tuple{3, "Шлюз", "Сервер приложений (шлюз)"}}) {
        rows.Append();
        rows.FieldByName(QStringLiteral("application_type_id"))->SetAsInteger(id);
        rows.FieldByName(QStringLiteral("short_name"))->SetAsString(QString::fromUtf8(shortName));
        rows.FieldByName(QStringLiteral("full_name"))->SetAsString(QString::fromUtf8(fullName));
        rows.Post();
    }
    TDataSetModel model(&rows);
    QWidget form;
    form.resize(420, 260);
    // The form is the parent, so the combo box goes away with it.
    auto* lookup = new TLookupComboBox(&form);
    lookup->setGeometry(20, 20, 220, lookup->sizeHint().height());
    // Key column application_type_id, shown text short_name, and a popup of two captioned columns.
    lookup->setLookup(&model, QStringLiteral("application_type_id"), QStringLiteral("short_name"),
                      {QStringLiteral("short_name"), QStringLiteral("full_name")},
                      {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    lookup->showPopup();
    QTest::qWait(300);
    // The popup is grabbed through its own top-level window, since grabbing the form would not
    // include it.
    QVERIFY(lookup->listView()->window()->grab().save(FOut + QStringLiteral("/lookup_popup.png")));
    lookup->hidePopup();
}

QTEST_MAIN(TestSpravScreens)
#include "tst_spravscreens.moc"
