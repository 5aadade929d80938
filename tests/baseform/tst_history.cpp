// The change journal forms: the filter rules of the journal, the history of a record whose table
// is not logged, and the key a new logged object is offered, against a stand-in gateway.
#include "../gateway/TestGatewayServer.h"
#include "uEditors.h"
#include "uGridTypes.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmHistoryLog.h"
#include "ufmHistorySettingsAdd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray Answer(const QStringList& names, const QStringList& types, const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& row : rows) {
        QJsonArray r;
        for (const QString& v : row)
            r.append(v.isNull() ? QJsonValue() : QJsonValue(v));
        data.append(r);
    }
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

QString FunctionOf(const QByteArray& body) {
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    return o.value(QStringLiteral("server"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("name_func"))
        .toString();
}

class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        return mrOk;
    }
    QStringList messages;
};

} // namespace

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

private:
    int Count(const QString& function) const;

    QTemporaryDir FDir;
    std::unique_ptr<TResource> FResource;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TRecorder> FMessages;
    std::unique_ptr<ScopedMessageHandler> FScope;
    QString FMaxKey;
};

void TestHistory::initTestCase() {
    FResource = std::make_unique<TResource>(FDir.filePath(QStringLiteral("silva")));
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) -> QByteArray {
        const QString f = FunctionOf(body);
        if (f == QLatin1String("silva.logobject_get"))
            return Answer(
                {QStringLiteral("logobject_id"), QStringLiteral("logobject_name"),
                 QStringLiteral("logobject_comment")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
                {{QStringLiteral("9"), QStringLiteral("silva.banks"), QStringLiteral("Банки")},
                 {QStringLiteral("1"), QStringLiteral("silva.news"), QStringLiteral("Новости")}});
        if (f.startsWith(QLatin1String("SELECT MAX(logobject_id)")))
            return Answer({QStringLiteral("idd")}, {QStringLiteral("ftInteger")}, {{FMaxKey}});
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
        if (f == QLatin1String("silva.users_get"))
            return Answer(
                {QStringLiteral("user_id"), QStringLiteral("full_name"), QStringLiteral("date_block")},
                {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftDate")},
                {{QStringLiteral("2"), QStringLiteral("Ковалёва Анна Сергеевна"), QString()}});
        return Answer({}, {}, {});
    });
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.token_id = QString(64, u'b');
}

void TestHistory::init() {
    FMessages = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FMessages.get());
}

void TestHistory::cleanup() {
    FScope.reset();
}

int TestHistory::Count(const QString& function) const {
    int n = 0;
    for (const QByteArray& body : FServer->requests())
        n += FunctionOf(body) == function ? 1 : 0;
    return n;
}

void TestHistory::filterRules_data() {
    QTest::addColumn<bool>("user");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("refusal");
    const QString tooLong = QStringLiteral("Диапазон дат не должен быть более месяца");
    QTest::newRow("no user") << false << QDate(2026, 1, 1) << QDate(2026, 1, 2)
                             << QStringLiteral("Поле пользователь должно быть заполнено");
    QTest::newRow("no date") << true << QDate() << QDate(2026, 1, 2)
                             << QStringLiteral("Поле дата должно быть заполнено");
    QTest::newRow("one month") << true << QDate(2026, 1, 15) << QDate(2026, 2, 15) << QString();
    QTest::newRow("one day more") << true << QDate(2026, 1, 15) << QDate(2026, 2, 16) << tooLong;
    QTest::newRow("to the end of February") << true << QDate(2026, 1, 31) << QDate(2026, 2, 28) << QString();
    QTest::newRow("past the end of February") << true << QDate(2026, 1, 31) << QDate(2026, 3, 1) << tooLong;
    QTest::newRow("one day") << true << QDate(2026, 5, 5) << QDate(2026, 5, 5) << QString();
}

void TestHistory::filterRules() {
    QFETCH(bool, user);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QTEST(TfmHistoryLog::CheckHistoryFilter(user, from, to), "refusal");
}

void TestHistory::recordOfATableThatIsNotLoggedShowsOnlyTheMessage() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    TFormInfo head;
    head.name = QStringLiteral("Пользователи");
    head.tablename = QStringLiteral("silva.users");
    const int journalCalls = Count(QStringLiteral("silva.historylog_get"));
    QCOMPARE(log.ShowModal(head, 5), int(QDialog::Rejected));
    QCOMPARE(
        FMessages->messages,
        QStringList{QStringLiteral("Внимание: Не найден [Пользователи] в таблице объектов журналирования!")});
    QCOMPARE(Count(QStringLiteral("silva.historylog_get")), journalCalls);
    QVERIFY(!log.isVisible());
}

void TestHistory::logObjectIsFoundWithOrWithoutSchema() {
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistoryLog");
    TfmHistoryLog log(args);
    QCOMPARE(log.FindLogObject(QStringLiteral("silva.banks")).toInt(), 9);
    QCOMPARE(log.FindLogObject(QStringLiteral("SILVA.Banks")).toInt(), 9);
    QCOMPARE(log.FindLogObject(QStringLiteral("news")).toInt(), 1);
    QVERIFY(log.FindLogObject(QStringLiteral("silva.bank")).isNull());
}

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
    card.SetData(nullptr, 0, QVariant());
    card.show();
    QTEST(card.cxbedtID->text(), "offered");
    QCOMPARE(card.cxlcbObjectLog->editValue().toString(), QStringLiteral("posts"));
    QCOMPARE(card.cxlcbObjectKey->editValue().toString(), QStringLiteral("post_id"));
    QCOMPARE(card.cxbedtView->text(), QStringLiteral("vl_posts"));
    card.hide();
}

void TestHistory::valueListOfTheCard() {
    FMaxKey = QStringLiteral("7");
    TFormArgs args;
    args.AFormName = QStringLiteral("fmHistorySettingsAdd");
    TfmHistorySettingsAdd card(args);
    card.SetData(nullptr, 0, QVariant());
    card.show();
    card.cxChbIsEnabled->setChecked(true);
    QCOMPARE(card.ValueList(), QStringLiteral("7~silva.posts~post_id~vl_posts~true~false~2"));
    card.actPeriodClear->trigger();
    QCOMPARE(card.ValueList(), QStringLiteral("7~silva.posts~post_id~vl_posts~true~false~NULL"));
    // A table name cannot end the literal of the statement it goes into.
    QVERIFY(TfmHistorySettingsAdd::ColumnsSql(QStringLiteral("x' OR '1'='1"))
                .contains(QStringLiteral("'x'' OR ''1''=''1'")));
    card.hide();
}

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
    FResource->SessionInfo.UserLevel = 0;
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
