// The change journal forms: the filter rules of the journal, the history of a record whose table
// is not logged, and the key a new logged object is offered, against a stand-in gateway.
#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "TClientDataSet.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uGridTypes.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmHistoryLog.h"
#include "ufmHistorySettingsAdd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Answer builds the JSON body the gateway client parses: an empty error array, the column names,
// the type names, a size of "0" per column, and the rows as arrays of strings. A row {QString()}
// becomes [null]. Compact output keeps the body on one line.
QByteArray Answer(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& row : rows) {
        QJsonArray r;
        for (const QString& v : row)
            r.append(v.isNull() ? QJsonValue() : QJsonValue(v));
        data.append(r);
    }
    // One size entry per column name keeps field_size the same length as field_names.
    QJsonArray sizes;
    for (qsizetype i = 0; i < names.size(); ++i)
        sizes.append(QStringLiteral("0"));
    const QJsonObject o{{QStringLiteral("error"), QJsonArray()},
                        {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                        {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                        {QStringLiteral("field_size"), sizes},
                        {QStringLiteral("data"), data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// FunctionOf returns the name_func of the first element of the request's "server" array. The
// server lambda and Count both dispatch on it, and for some requests it holds a whole SQL
// statement rather than a function name.
QString FunctionOf(const QByteArray& body) {
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    return o.value(QStringLiteral("server"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("name_func"))
        .toString();
}

// The descriptions of the journal and of the book of banks, as the server keeps them.
std::unique_ptr<TClientDataSet> FormSettings() {
    // f renders one field element of a form description. Order, name, type, title, width and
    // visibility vary; size 0, no sort, no group, read-only and no generated parameter stay fixed.
    // The three-string arg call fills %2 to %4 because %1 is already replaced, then width fills %5
    // and the flag fills %6.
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
    // The journal description names no table or key field and hides historylog_id and record_data,
    // so five of its seven columns appear in the grid.
    const QString journal =
        QStringLiteral("<sprav id=\"980\" name=\"Журнал изменений\" tablename=\"\" keyfield=\"\" "
                       "listfield=\"\" namesys=\"fmHistoryLog\" multiselect=\"false\"><fields-list>") +
        f(1, "historylog_id", "ftLargeint", "Номер", 70, false) +
        f(2, "date_change", "ftDateTime", "Дата изменения", 130, true) +
        f(3, "user_name", "ftString", "Пользователь", 180, true) +
        f(4, "logobject_name", "ftString", "Объект", 160, true) +
        f(5, "operation_name", "ftString", "Операция", 100, true) +
        f(6, "record_id", "ftLargeint", "Код записи", 80, true) +
        f(7, "record_data", "ftMemo", "Данные", 300, false) + QStringLiteral("</fields-list></sprav>");
    // The book of banks names the table silva.banks with key bank_id. Its titles are what the
    // caption tests expect in place of the column names.
    const QString banks =
        QStringLiteral("<sprav id=\"961\" name=\"Банки\" tablename=\"silva.banks\" keyfield=\"bank_id\" "
                       "listfield=\"short_name\" namesys=\"frmBank\" multiselect=\"false\"><fields-list>") +
        f(1, "bank_id", "ftInteger", "Код", 60, true) +
        f(2, "full_name", "ftString", "Полное наименование", 300, true) +
        f(3, "short_name", "ftString", "Краткое наименование", 160, true) +
        f(4, "address", "ftString", "Адрес", 250, true) + QStringLiteral("</fields-list></sprav>");
    // The settings set holds one row per form: form_name is matched against TFormArgs::AFormName,
    // form_class names the class, and form_xml holds the description. CreateDataSet comes after
    // the field definitions and before any Append.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_class"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->CreateDataSet();
    const QList<QStringList> rows = {
        {QStringLiteral("fmHistoryLog"), QStringLiteral("TfmHistoryLog"), journal},
        {QStringLiteral("frmBank"), QStringLiteral("TfmSprav"), banks}};
    // Each row is appended, filled by field name and posted before the next one starts.
    for (const QStringList& row : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("form_name"))->SetAsString(row[0]);
        ds->FieldByName(QStringLiteral("form_class"))->SetAsString(row[1]);
        ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(row[2]);
        ds->Post();
    }
    return ds;
}

// TRecorder stores every shown message as "caption: text" and answers mrOk. No dialog then blocks
// the test, and tests compare the whole list, for example a single "Внимание: ..." warning.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        return mrOk;
    }
    QStringList messages;
};

} // namespace

// One resource and one gateway server are set up once in initTestCase and shared by every test.
// init installs a fresh message recorder per test and cleanup removes its scope. Tests that raise
// SessionInfo.UserLevel set it back to 0 at their end.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filterRules_data();
    void filterRules();
    void recordOfATableThatIsNotLoggedShowsOnlyTheMessage();
    void logObjectIsFoundWithOrWithoutSchema();
    void newObjectIsOfferedTheKeyAfterTheLargest_data();
    void newObjectIsOfferedTheKeyAfterTheLargest();
    void valueListOfTheCard();
    void changingTheDepartmentEmptiesTheUser();
    void f7WithTheDefaultFiltersLoads();
    void filterEditorsShowNames();
    void recordDataShowsFieldCaptions_data();
    void recordDataShowsFieldCaptions();
    void entryDetailUsesTheCaptionsOfTheBook();
    void journalFitsA1280By800Window();

private:
    // Requests accumulate over the whole run, so tests take a count before an action and compare
    // the difference afterwards.
    int Count(const QString& function) const;

    // FDir supplies the temporary folder that holds the resource's "silva" path and is removed
    // with the test object.
    QTemporaryDir FDir;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TRecorder> FMessages;
    std::unique_ptr<ScopedMessageHandler> FScope;
    // FMaxKey is the value the server returns for the SELECT MAX(logobject_id) query. A null
    // string is sent as JSON null.
    QString FMaxKey;
};

void TestHistory::initTestCase() {
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    // Stored functions are matched by exact name, SQL text by prefix or substring. Any other
    // request gets an answer with no columns and no rows.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) -> QByteArray {
        const QString f = FunctionOf(body);
        if (f == QLatin1String("silva.logobject_get"))
            return Answer(
                {QStringLiteral("logobject_id"), QStringLiteral("logobject_name"),
                 QStringLiteral("logobject_comment")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
                {{QStringLiteral("9"), QStringLiteral("silva.banks"), QStringLiteral("Банки")},
                 {QStringLiteral("1"), QStringLiteral("silva.news"), QStringLiteral("Новости")}});
        // The single idd cell is FMaxKey. The test data treats it as the maximum already plus one,
        // so the card shows it as it comes.
        if (f.startsWith(QLatin1String("SELECT MAX(logobject_id)")))
            return Answer({QStringLiteral("idd")}, {QStringLiteral("ftInteger")}, {{FMaxKey}});
        // Both schema queries are matched by substring. Any table list is therefore posts and
        // units, and any column list is post_id alone.
        if (f.contains(QLatin1String("information_schema.tables")))
            return Answer({QStringLiteral("table_name")}, {QStringLiteral("ftString")},
                          {{QStringLiteral("posts")}, {QStringLiteral("units")}});
        if (f.contains(QLatin1String("information_schema.columns")))
            return Answer({QStringLiteral("column_name")}, {QStringLiteral("ftString")},
                          {{QStringLiteral("post_id")}});
        if (f.contains(QLatin1String("accounting_periods")))
            return Answer({QStringLiteral("accounting_period_id"), QStringLiteral("full_name"),
                           QStringLiteral("period_hours"), QStringLiteral("code")},
                          {QStringLiteral("ftInteger"), QStringLiteral("ftString"),
                           QStringLiteral("ftInteger"), QStringLiteral("ftString")},
                          {{QStringLiteral("2"), QStringLiteral("Ежедневно"), QStringLiteral("24"),
                            QStringLiteral("D1")}});
        if (f == QLatin1String("departments_get"))
            return Answer(
                {QStringLiteral("department_id"), QStringLiteral("short_name"),
                 QStringLiteral("parent_name")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
                {{QStringLiteral("4"), QStringLiteral("Борковский лесхоз"), QString()},
                 {QStringLiteral("5"), QStringLiteral("Озёрный лесхоз"), QString()}});
        if (f == QLatin1String("silva.operations_get"))
            return Answer({QStringLiteral("operation_id"), QStringLiteral("operation_name")},
                          {QStringLiteral("ftInteger"), QStringLiteral("ftString")},
                          {{QStringLiteral("1"), QStringLiteral("Добавление")},
                           {QStringLiteral("2"), QStringLiteral("Изменение")}});
        if (f == QLatin1String("silva.historylog_get"))
            return Answer(
                {QStringLiteral("historylog_id"), QStringLiteral("date_change"), QStringLiteral("user_name"),
                 QStringLiteral("logobject_name"), QStringLiteral("operation_name"),
                 QStringLiteral("record_id"), QStringLiteral("record_data")},
                {QStringLiteral("ftLargeint"), QStringLiteral("ftDateTime"), QStringLiteral("ftString"),
                 QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftLargeint"),
                 QStringLiteral("ftMemo")},
                {{QStringLiteral("31"), QStringLiteral("2026-12-12 10:41:07"),
                  QStringLiteral("Ковалёва Анна Сергеевна"), QStringLiteral("silva.banks"),
                  QStringLiteral("Изменение"), QStringLiteral("5"),
                  QStringLiteral("short_name: Тестбанк -> Тестбанк-Гомель\naddress: г. Гомель -> NULL")}});
        if (f == QLatin1String("silva.users_get"))
            return Answer(
                {QStringLiteral("user_id"), QStringLiteral("full_name"), QStringLiteral("date_block")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftDate")},
                {{QStringLiteral("2"), QStringLiteral("Ковалёва Анна Сергеевна"), QString()}});
        return Answer({}, {}, {});
    });
    // The resource sends its requests to this server with a 64-character token of 'b'.
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.token_id = QString(64, u'b');
    // The descriptions are in place before any form is built, since each form looks up its layout
    // by AFormName.
    FResource->SetFormSettings(FormSettings());
}

// A fresh recorder per test keeps one test's messages out of another's. ScopedMessageHandler
// routes shown messages to it while the scope lives.
void TestHistory::init() {
    FMessages = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FMessages.get());
}

// Only the scope is released here. The recorder lives on until the next init replaces it, by which
// time nothing points to it.
void TestHistory::cleanup() {
    FScope.reset();
}

int TestHistory::Count(const QString& function) const {
    int n = 0;
    for (const QByteArray& body : FServer->requests())
        n += FunctionOf(body) == function ? 1 : 0;
    return n;
}

// Each row gives whether a user is chosen, the date range, and the refusal CheckHistoryFilter must
// return; an empty string means the filter is accepted. The month limit is checked at its edges.
// The 15th to the 15th of the next month passes, and one day more fails. From the 31st of January,
// the last day of February passes and the first of March fails.
void TestHistory::filterRules_data() {
    QTest::addColumn<bool>("user");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("refusal");
    const QString tooLong = QStringLiteral("Диапазон дат не должен быть более месяца");
    QTest::newRow("no user") << false << QDate(2026, 1, 1) << QDate(2026, 1, 2)
                             << QStringLiteral("Поле пользователь должно быть заполнено");
    // A null QDate stands for an empty start-date editor.
    QTest::newRow("no date") << true << QDate() << QDate(2026, 1, 2)
                             << QStringLiteral("Поле дата должно быть заполнено");
    QTest::newRow("one month") << true << QDate(2026, 1, 15) << QDate(2026, 2, 15) << QString();
    QTest::newRow("one day more") << true << QDate(2026, 1, 15) << QDate(2026, 2, 16) << tooLong;
    QTest::newRow("to the end of February") << true << QDate(2026, 1, 31) << QDate(2026, 2, 28) << QString();
    QTest::newRow("past the end of February") << true << QDate(2026, 1, 31) << QDate(2026, 3, 1) << tooLong;
    // A range whose start and end are the same day is valid.
    QTest::newRow("one day") << true << QDate(2026, 5, 5) << QDate(2026, 5, 5) << QString();
}

void TestHistory::filterRules() {
    QFETCH(bool, user);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // QTEST compares the returned string with the refusal column of the current row.
    QTEST(TfmHistoryLog::CheckHistoryFilter(user, from, to), "refusal");
}

// silva.users is not in the server's list of logged objects, which has only silva.banks and
// silva.news. ShowModal must return Rejected after exactly one warning, send no journal request,
// and leave the form hidden.
void TestHistory::recordOfATableThatIsNotLoggedShowsOnlyTheMessage() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    TFormInfo head;
    head.name = QStringLiteral("Пользователи");
    head.tablename = QStringLiteral("silva.users");
    // The count taken before ShowModal proves that the call added no journal request.
    const int journalCalls = Count(QStringLiteral("silva.historylog_get"));
    QCOMPARE(log.ShowModal(head, 5), int(QDialog::Rejected));
    QCOMPARE(
        FMessages->messages,
        QStringList{QStringLiteral("Внимание: Не найден [Пользователи] в таблице объектов журналирования!")});
    QCOMPARE(Count(QStringLiteral("silva.historylog_get")), journalCalls);
    QVERIFY(!log.isVisible());
}

// FindLogObject matches case-insensitively, and a name without schema, "news", still finds
// silva.news. A near miss such as silva.bank gives a null QVariant rather than some other key.
void TestHistory::logObjectIsFoundWithOrWithoutSchema() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    QCOMPARE(log.FindLogObject(QStringLiteral("silva.banks")).toInt(), 9);
    QCOMPARE(log.FindLogObject(QStringLiteral("SILVA.Banks")).toInt(), 9);
    QCOMPARE(log.FindLogObject(QStringLiteral("news")).toInt(), 1);
    QVERIFY(log.FindLogObject(QStringLiteral("silva.bank")).isNull());
}

// maxPlusOne is what the server sends for the maximum query; offered is the key the card must
// show.
void TestHistory::newObjectIsOfferedTheKeyAfterTheLargest_data() {
    QTest::addColumn<QString>("maxPlusOne");
    QTest::addColumn<QString>("offered");
    QTest::newRow("objects exist") << QStringLiteral("19") << QStringLiteral("19");
    // MAX() of no rows is NULL: the first object gets 1 instead of no key.
    QTest::newRow("no objects yet") << QString() << QStringLiteral("1");
}

void TestHistory::newObjectIsOfferedTheKeyAfterTheLargest() {
    QFETCH(QString, maxPlusOne);
    FMaxKey = maxPlusOne;
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistorySettingsAdd");
    TfmHistorySettingsAdd card(args);
    // With no dataset and a null key, the card is filled as for a new object.
    card.SetData(nullptr, 0, QVariant());
    card.show();
    QTEST(card.cxbedtID->text(), "offered");
    // posts, the first table in the server's list, is preselected. Its only column, post_id,
    // becomes the key, and the view name is "vl_" followed by the table name.
    QCOMPARE(card.cxlcbObjectLog->editValue().toString(), QStringLiteral("posts"));
    QCOMPARE(card.cxlcbObjectKey->editValue().toString(), QStringLiteral("post_id"));
    QCOMPARE(card.cxbedtView->text(), QStringLiteral("vl_posts"));
    card.hide();
}

// ValueList joins the card's values with "~": the key, the schema-qualified table, the key column,
// the view, two flags, and period 2, the one period the server returns. After actPeriodClear the
// period is sent as NULL.
void TestHistory::valueListOfTheCard() {
    FMaxKey = QStringLiteral("7");
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistorySettingsAdd");
    TfmHistorySettingsAdd card(args);
    card.SetData(nullptr, 0, QVariant());
    card.show();
    // Checking the box makes the first flag in the list true.
    card.cxChbIsEnabled->setChecked(true);
    QCOMPARE(card.ValueList(), QStringLiteral("7~silva.posts~post_id~vl_posts~true~false~2"));
    card.actPeriodClear->trigger();
    QCOMPARE(card.ValueList(), QStringLiteral("7~silva.posts~post_id~vl_posts~true~false~NULL"));
    // A table name cannot end the literal of the statement it goes into.
    QVERIFY(TfmHistorySettingsAdd::ColumnsSql(QStringLiteral("x' OR '1'='1"))
                .contains(QStringLiteral("'x'' OR ''1''=''1'")));
    card.hide();
}

// At level 3 the form has a level-3 department editor. The user editor stays disabled until a
// department is chosen. Each change of department empties the chosen user but keeps the editor
// enabled. Clearing the department empties the user and disables the editor again.
void TestHistory::changingTheDepartmentEmptiesTheUser() {
    FResource->SessionInfo.UserLevel = 3;
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    TLookupComboBox* department = log.DepartmentEditor(3);
    QVERIFY(!log.lcbUser->isEnabled());
    department->setEditValue(4);
    QVERIFY(log.lcbUser->isEnabled());
    log.lcbUser->setEditValue(2);
    QCOMPARE(log.lcbUser->editValue().toInt(), 2);
    department->setEditValue(5);
    QVERIFY(isNullValue(log.lcbUser->editValue()));
    QVERIFY(log.lcbUser->isEnabled());
    log.lcbUser->setEditValue(2);
    log.DepartmentClearAction(3)->trigger();
    QVERIFY(isNullValue(log.lcbUser->editValue()));
    QVERIFY(!log.lcbUser->isEnabled()); // no department: no users to choose from
    // The level goes back to 0 so later tests start from the shared resource's usual state.
    FResource->SessionInfo.UserLevel = 0;
}

namespace {
// LastParamsOf walks from the newest request back and returns the parameters of the latest call to
// function, or an empty list if there is none. The test i-- > 0 checks before decrementing, so the
// index runs from size-1 down to 0.
QStringList LastParamsOf(const QList<QByteArray>& requests, const QString& function) {
    for (qsizetype i = requests.size(); i-- > 0;) {
        const TGatewayCall c = ParseGatewayCall(requests[i]);
        if (c.func == function)
            return c.params;
    }
    return {};
}
} // namespace

// F7 in the start-date editor runs the query with the default filters. The expected result is no
// message, exactly one more journal request, "~NULL" as the second parameter for every user,
// yesterday as the sixth, and the server's one row loaded. The form is shown and made active
// before the key is sent.
void TestHistory::f7WithTheDefaultFiltersLoads() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&log));
    QVERIFY(!log.lcbUser->isEnabled());
    const int before = Count(QStringLiteral("silva.historylog_get"));
    log.cxdeBegin->setFocus();
    QTest::keyClick(log.cxdeBegin, Qt::Key_F7);
    QVERIFY2(FMessages->messages.isEmpty(), qPrintable(FMessages->messages.join(u'\n')));
    QCOMPARE(Count(QStringLiteral("silva.historylog_get")), before + 1);
    const QStringList params = LastParamsOf(FServer->requests(), QStringLiteral("silva.historylog_get"));
    QCOMPARE(params.value(1), QStringLiteral("~NULL")); // every user
    // value() returns an empty string for a missing index, so a short parameter list fails the
    // comparison instead of reading out of range.
    QCOMPARE(params.value(5), QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(log.DbBase()->DataSet()->RecordCount(), 1);

    // Where a user can be chosen, one must be.
    FResource->SessionInfo.UserLevel = 3;
    // At level 3 a department is chosen, which enables the user editor. F7 with no user is then
    // refused with exactly one error message.
    TfmHistoryLog withDepartment(args);
    withDepartment.show();
    QVERIFY(QTest::qWaitForWindowExposed(&withDepartment));
    withDepartment.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&withDepartment));
    withDepartment.DepartmentEditor(3)->setEditValue(4);
    QVERIFY(withDepartment.lcbUser->isEnabled());
    withDepartment.cxdeBegin->setFocus();
    QTest::keyClick(withDepartment.cxdeBegin, Qt::Key_F7);
    QCOMPARE(FMessages->messages,
             QStringList{QStringLiteral("Ошибка: Поле пользователь должно быть заполнено")});
    FResource->SessionInfo.UserLevel = 0;
}

// Each lookup editor must show the name for its key: object 9 is silva.banks, operation 2 is
// Изменение, and user 2 is the server's one user. Department 4 is set first because the user
// editor is disabled until a department is chosen.
void TestHistory::filterEditorsShowNames() {
    FResource->SessionInfo.UserLevel = 3;
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    log.lcbLogobject->setEditValue(9);
    QCOMPARE(log.lcbLogobject->currentText(), QStringLiteral("silva.banks"));
    log.lcbOper->setEditValue(2);
    QCOMPARE(log.lcbOper->currentText(), QStringLiteral("Изменение"));
    log.DepartmentEditor(3)->setEditValue(4);
    log.lcbUser->setEditValue(2);
    QCOMPARE(log.lcbUser->currentText(), QStringLiteral("Ковалёва Анна Сергеевна"));
    FResource->SessionInfo.UserLevel = 0;
}

// A line that starts with a known column name and a colon gets the book's caption instead. Unknown
// names such as bic and note stay as they are. Continuation lines of a multi-line value stay.
// Names match regardless of case, and empty input gives empty output.
void TestHistory::recordDataShowsFieldCaptions_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("shown");
    QTest::newRow("added row") << QStringLiteral("bank_id: 5\nfull_name: ОАО \"Банк\"\nbic: TESTBY2X")
                               << QStringLiteral("Код: 5\nПолное наименование: ОАО \"Банк\"\nbic: TESTBY2X");
    QTest::newRow("changed column") << QStringLiteral("short_name: a -> b")
                                    << QStringLiteral("Краткое наименование: a -> b");
    // A value that runs over several lines keeps its own lines, even one that looks like a field.
    QTest::newRow("value of several lines") << QStringLiteral("address: ул. Лесная,\nдом 1\nnote: x: y")
                                            << QStringLiteral("Адрес: ул. Лесная,\nдом 1\nnote: x: y");
    QTest::newRow("upper case name") << QStringLiteral("BANK_ID: 7") << QStringLiteral("Код: 7");
    QTest::newRow("empty") << QString() << QString();
}

void TestHistory::recordDataShowsFieldCaptions() {
    QFETCH(QString, data);
    const QHash<QString, QString> captions = {
        {QStringLiteral("bank_id"), QStringLiteral("Код")},
        {QStringLiteral("full_name"), QStringLiteral("Полное наименование")},
        {QStringLiteral("short_name"), QStringLiteral("Краткое наименование")},
        {QStringLiteral("address"), QStringLiteral("Адрес")}};
    QTEST(TfmHistoryLog::CaptionRecordData(data, captions), "shown");
    // With an empty caption table the data must come back unchanged.
    QCOMPARE(TfmHistoryLog::CaptionRecordData(data, {}), data);
}

// Running the filter loads the server's one journal row, whose object is silva.banks. The detail
// memo shows its record_data with the captions of the book of banks, NULL values included.
void TestHistory::entryDetailUsesTheCaptionsOfTheBook() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    log.show();
    log.actGoFilter->trigger();
    QCOMPARE(log.DbBase()->DataSet()->RecordCount(), 1);
    QCOMPARE(log.cxmdHistoryDetail->toPlainText(),
             QStringLiteral("Краткое наименование: Тестбанк -> Тестбанк-Гомель\nАдрес: г. Гомель -> NULL"));
}

// The form runs at user level 1 in a 1280 by 800 window. Its minimum width must stay at or under
// 800, and it must actually reach 1280 wide. The filter button, every filter editor and the
// department editor of each level must lie fully inside and be visible, and the grid must stay at
// least 200 high.
void TestHistory::journalFitsA1280By800Window() {
    FResource->SessionInfo.UserLevel = 1;
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    log.resize(1280, 800);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // Room is left for the menu tree of the main window beside the form.
    QVERIFY2(log.minimumSizeHint().width() <= 800,
             qPrintable(QString::number(log.minimumSizeHint().width())));
    QTRY_COMPARE(log.width(), 1280);
    // "Получить F7" and every editor of the parameters are inside the window, none cut off.
    const QRect inside = log.rect();
    QList<QWidget*> shown = {log.btnFilter, log.lcbLogobject, log.lcbUser, log.lcbOper};
    shown << log.cxdeBegin << log.cxdeEnd;
    // The department editors of levels 1 through LevelCount are added to the widgets checked.
    for (int level = 1; level <= TfmHistoryLog::LevelCount; ++level)
        shown << log.DepartmentEditor(level);
    for (QWidget* w : shown) {
        // QTRY_VERIFY2 retries while the layout settles. Each widget's rectangle is mapped into
        // the form's coordinates before the containment test.
        QTRY_VERIFY2(inside.contains(QRect(w->mapTo(&log, QPoint(0, 0)), w->size())),
                     qPrintable(w->objectName()));
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    }
    // The grid keeps a usable part of the window.
    QVERIFY(log.grBase->height() >= 200);
    // Only when SILVA_SCREENSHOT_DIR is set, the journal is loaded and a picture of the form is
    // saved there. The short wait gives the grid time to paint the loaded row.
    if (const QString out = qEnvironmentVariable("SILVA_SCREENSHOT_DIR"); !out.isEmpty()) {
        log.actGoFilter->trigger();
        QTest::qWait(200);
        QVERIFY(log.grab().save(out + QStringLiteral("/journal_1280x800.png")));
    }
    FResource->SessionInfo.UserLevel = 0;
}

// QTEST_MAIN creates the application object the widgets need. The moc include supplies the
// meta-object for the slots of a class declared in this .cpp file.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
