// The news list and card against a stand-in gateway: the filter of news_get, the date range
// check, the modes of the card, its required fields and the parameters of news_set.

#include "../gateway/TestGatewayJson.h"
#include "../gateway/TestGatewayServer.h"
#include "uDataGrid.h"
#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufrmNews.h"
#include "ufrmNewsAdd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <memory>

namespace {

// Records each message as "caption: message" and answers OK to plain notices and Yes to anything
// else, so a confirmation such as the delete question goes ahead with no one there. Tests compare
// the whole list, so an extra message fails them.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + QStringLiteral(": ") + r.message;
        return r.flags == mfOk ? mrOk : mrYes;
    }
    QStringList messages;
};

// The sprav_get answer: two application types with ids 1 and 2, which fill the lookup of the list
// and of the card.
QByteArray TypesAnswer() {
    return GatewayAnswer(
        {QStringLiteral("application_type_id"), QStringLiteral("full_name"), QStringLiteral("short_name")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString")},
        {{QStringLiteral("1"), QStringLiteral("Настольное приложение"), QStringLiteral("Настольное")},
         {QStringLiteral("2"), QStringLiteral("Мобильное приложение"), QStringLiteral("Мобильное")}});
}

QByteArray NewsAnswer() {
    return GatewayAnswer(
        {QStringLiteral("news_id"), QStringLiteral("title"), QStringLiteral("text_message"),
         QStringLiteral("date_start"), QStringLiteral("date_end"), QStringLiteral("application_type_id")},
        {QStringLiteral("ftInteger"), QStringLiteral("ftString"), QStringLiteral("ftString"),
         QStringLiteral("ftDate"), QStringLiteral("ftDate"), QStringLiteral("ftInteger")},
        {{QStringLiteral("7"), QStringLiteral("Обновление"), QStringLiteral("Вышла версия 2"),
          QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28"), QStringLiteral("2")}});
}

// A result row of the form news_set and news_del return. The error text is empty only when the
// code is "0"; any other code carries "Недостаточно прав", which refusedSaveKeepsCardOpen expects
// to see under "Ошибка". The id goes back as r_id.
QByteArray SetAnswer(const QString& code, const QString& id) {
    return GatewayAnswer({QStringLiteral("r_errcode"), QStringLiteral("r_errtext"), QStringLiteral("r_rows"),
                          QStringLiteral("r_id")},
                         {QStringLiteral("ftString"), QStringLiteral("ftString"), QStringLiteral("ftInteger"),
                          QStringLiteral("ftInteger")},
                         {{code, code == QLatin1String("0") ? QString() : QStringLiteral("Недостаточно прав"),
                           QStringLiteral("1"), id}});
}

// Midnight of the given day, because the date editors take QDateTime values; only the date part
// reaches the filter, e.g. Day(2026, 1, 1) becomes ''2026-01-01''.
QDateTime Day(int y, int m, int d) {
    return QDate(y, m, d).startOfDay();
}

} // namespace

class TestNews : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filterCarriesPeriodAndType();
    void wrongPeriodLoadsNothing_data();
    void wrongPeriodLoadsNothing();
    void cardModes();
    void cardRequiresFields_data();
    void cardRequiresFields();
    void cardSavesWithPositionalParameters();
    void cardKeepsTildeTextAsText();
    void refusedSaveKeepsCardOpen();
    void deletingSavesAtOnce();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<ScopedMessageHandler> FScope;
    std::unique_ptr<TestGatewayServer> FServer;
    std::unique_ptr<TResource> FResource;
    QList<TGatewayCall> FCalls;
    // The code news_set answers with. init resets it to "0", so every test starts with accepted
    // saves unless it sets a refusal, as refusedSaveKeepsCardOpen does with "42501".
    QString FSetCode = QStringLiteral("0");
};

void TestNews::init() {
    qunsetenv("http_proxy");
    FDir = std::make_unique<QTemporaryDir>();
    FRecorder = std::make_unique<TRecorder>();
    FScope = std::make_unique<ScopedMessageHandler>(FRecorder.get());
    FCalls.clear();
    FSetCode = QStringLiteral("0");
    // Routes on the parsed function name: sprav_get gets the types, news_del succeeds and echoes
    // its first parameter as the id, news_set answers with FSetCode and id 42, and anything else
    // gets the news row.
    FServer = std::make_unique<TestGatewayServer>([this](const QByteArray& body) {
        const TGatewayCall c = ParseGatewayCall(body);
        FCalls << c;
        if (c.func == QLatin1String("sprav_get"))
            return TypesAnswer();
        if (c.func == QLatin1String("news_del"))
            return SetAnswer(QStringLiteral("0"), c.params.value(0));
        if (c.func == QLatin1String("news_set"))
            return SetAnswer(FSetCode, QStringLiteral("42"));
        return NewsAnswer();
    });
    FResource = std::make_unique<TResource>(FDir->filePath(QStringLiteral("silva")));
    FResource->SessionInfo.HostName = FServer->url();
    FResource->SessionInfo.Shema = QStringLiteral("silva");
    FResource->SessionInfo.token_id = QStringLiteral("TOKEN");
}

void TestNews::cleanup() {
    // Torn down in the reverse order of init: the scope goes before the recorder, so the handler
    // in force never points at a destroyed recorder.
    FResource.reset();
    FServer.reset();
    FScope.reset();
    FRecorder.reset();
    FDir.reset();
}

void TestNews::filterCarriesPeriodAndType() {
    // Building the list already loads the application types through sprav_get. The parameters are
    // the view name, the token and a "~NULL::" key for that view.
    TfrmNews list({});
    const auto sprav = std::find_if(FCalls.cbegin(), FCalls.cend(), [](const TGatewayCall& c) {
        return c.func == QLatin1String("sprav_get");
    });
    QVERIFY(sprav != FCalls.cend());
    QCOMPARE(sprav->params, (QStringList{QStringLiteral("silva.v_application_types"), QStringLiteral("TOKEN"),
                                         QStringLiteral("~NULL::silva.v_application_types")}));
    list.cxDateFrom->setEditValue(Day(2026, 1, 1));
    list.cxDateTo->setEditValue(Day(2026, 3, 31));
    // The filter is three "~"-joined strings kept in step: fields, values and operators. Dates are
    // wrapped in doubled apostrophes. The type joins as a bare number with "=" only once it is
    // chosen.
    TFilterParams f = list.NewsFilter();
    QCOMPARE(f.fields, QStringLiteral("a.date_start~a.date_end"));
    QCOMPARE(f.values, QStringLiteral("''2026-01-01''~''2026-03-31''"));
    QCOMPARE(f.operators, QStringLiteral(">=~<="));

    list.lcbApplicationType->setEditValue(2);
    f = list.NewsFilter();
    QCOMPARE(f.fields, QStringLiteral("a.date_start~a.date_end~a.application_type_id"));
    QCOMPARE(f.values, QStringLiteral("''2026-01-01''~''2026-03-31''~2"));
    QCOMPARE(f.operators, QStringLiteral(">=~<=~="));

    list.show();
    list.actGoFilter->trigger();
    QCOMPARE(FCalls.last().func, QStringLiteral("news_get"));
    // news_get takes the token followed by the same three filter strings that NewsFilter built.
    QCOMPARE(FCalls.last().params, (QStringList{QStringLiteral("TOKEN"), f.fields, f.values, f.operators}));
    QVERIFY(list.HasRows());
}

void TestNews::wrongPeriodLoadsNothing_data() {
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<bool>("loads");
    // A missing end, a missing start or a start after the end must load nothing. A start equal to
    // the end is a valid one-day period.
    QTest::newRow("no end") << Day(2026, 1, 1) << QDateTime() << false;
    QTest::newRow("no start") << QDateTime() << Day(2026, 1, 1) << false;
    QTest::newRow("start after end") << Day(2026, 2, 2) << Day(2026, 2, 1) << false;
    QTest::newRow("one day") << Day(2026, 2, 1) << Day(2026, 2, 1) << true;
}

void TestNews::wrongPeriodLoadsNothing() {
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(bool, loads);
    TfrmNews list({});
    list.show();
    list.cxDateFrom->setEditValue(from.isValid() ? QVariant(from) : QVariant());
    list.cxDateTo->setEditValue(to.isValid() ? QVariant(to) : QVariant());
    const qsizetype before = FCalls.size();
    list.actGoFilter->trigger();
    // An accepted period makes a call and shows no message. A refused one makes no call and shows
    // exactly one information message.
    QCOMPARE(FCalls.size() > before, loads);
    QCOMPARE(FRecorder->messages.isEmpty(), loads);
    if (!loads) {
        QCOMPARE(FRecorder->messages,
                 QStringList{QStringLiteral("Информация: Не корректно задан диапазон дат.")});
        // Focus goes back to the start editor in every refused row, even when only the end is
        // missing.
        QCOMPARE(list.focusWidget(), static_cast<QWidget*>(list.cxDateFrom));
    }
}

void TestNews::cardModes() {
    TfrmNews list({});
    list.show();
    list.actGoFilter->trigger();

    TfrmNewsAdd created({});
    // Mode 0 creates: the key parameter is "~NULL" and both dates default to today.
    created.InitCard(0, list.DbBase());
    QCOMPARE(created.windowTitle(), QStringLiteral("Создание"));
    QCOMPARE(created.KeyParam(), QStringLiteral("~NULL"));
    QCOMPARE(created.deDateStart->editValue().toDate(), QDate::currentDate());
    QCOMPARE(created.deDateEnd->editValue().toDate(), QDate::currentDate());

    TfrmNewsAdd edited({});
    // Mode 1 edits the list's current row, id 7 from NewsAddAnswer, and fills every editor from
    // it.
    edited.InitCard(1, list.DbBase());
    QCOMPARE(edited.windowTitle(), QStringLiteral("Редактирование"));
    QCOMPARE(edited.KeyParam(), QStringLiteral("7"));
    QCOMPARE(edited.edTitle->text(), QStringLiteral("Обновление"));
    QCOMPARE(edited.meText->toPlainText(), QStringLiteral("Вышла версия 2"));
    QCOMPARE(edited.deDateEnd->editValue().toDate(), QDate(2026, 2, 28));
    QCOMPARE(edited.lcbApplicationType->editValue().toInt(), 2);

    TfrmNewsAdd unknown({});
    // Any other mode, here 5, throws std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, unknown.InitCard(5, list.DbBase()));
}

void TestNews::cardRequiresFields_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withEnd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Each row leaves one required field unfilled. Whitespace alone counts as empty, as in "   "
    // and " \n ". The row expects the message naming the field and the objectName of the editor
    // that should get focus.
    QTest::newRow("blank title") << QStringLiteral("   ") << QStringLiteral("Текст") << true
                                 << QStringLiteral(
                                        "Информация: Поле \"Заголовок новости\" должно иметь значение.")
                                 << QStringLiteral("edTitle");
    QTest::newRow("blank text") << QStringLiteral("Заголовок") << QStringLiteral(" \n ") << true
                                << QStringLiteral("Информация: Поле \"Текст новости\" должно иметь значение.")
                                << QStringLiteral("meText");
    QTest::newRow("no end") << QStringLiteral("Заголовок") << QStringLiteral("Текст") << false
                            << QStringLiteral("Информация: Поле \"Дата по\" должно иметь значение.")
                            << QStringLiteral("deDateEnd");
}

void TestNews::cardRequiresFields() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, withEnd);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TfrmNewsAdd card({});
    // Create mode with no list behind it; none is needed to check or to save.
    card.InitCard(0, nullptr);
    card.show();
    card.edTitle->setText(title);
    card.meText->setPlainText(text);
    if (!withEnd)
        card.deDateEnd->setEditValue(QVariant());
    const qsizetype before = FCalls.size();
    QVERIFY(!card.Save());
    QCOMPARE(FRecorder->messages, QStringList{message});
    // A refused check sends nothing to the gateway.
    QCOMPARE(FCalls.size(), before);
    QVERIFY(card.focusWidget());
    QCOMPARE(card.focusWidget()->objectName(), focus);
}

void TestNews::cardSavesWithPositionalParameters() {
    TfrmNewsAdd card({});
    card.InitCard(0, nullptr);
    card.edTitle->setText(QStringLiteral("  Плановые работы "));
    card.meText->setPlainText(QStringLiteral("Сервер недоступен с 22:00"));
    card.deDateStart->setEditValue(Day(2026, 5, 1));
    card.deDateEnd->setEditValue(Day(2026, 5, 1)); // a one-day item is accepted
    card.lcbApplicationType->setEditValue(1);
    QVERIFY(card.Save());
    QCOMPARE(FCalls.last().func, QStringLiteral("news_set"));
    // The parameters are positional: the key ("~NULL" for a new item), the token, the title with
    // its surrounding spaces trimmed, the text, then the type, both dates quoted as in the filter,
    // and the remaining fields.
    QCOMPARE(FCalls.last().params,
             (QStringList{QStringLiteral("~NULL"), QStringLiteral("TOKEN"), QStringLiteral("Плановые работы"),
                          QStringLiteral("Сервер недоступен с 22:00"), QStringLiteral("1"),
                          QStringLiteral("''2026-05-01''"), QStringLiteral("''2026-05-01''"),
                          QStringLiteral("1")}));
    QCOMPARE(card.result(), int(QDialog::Accepted));
    QCOMPARE(card.LocateID().toInt(), 42);

    // A start after the end is refused before any call.
    TfrmNewsAdd wrong({});
    wrong.InitCard(0, nullptr);
    wrong.edTitle->setText(QStringLiteral("А"));
    wrong.meText->setPlainText(QStringLiteral("Б"));
    wrong.deDateStart->setEditValue(Day(2026, 5, 2));
    wrong.deDateEnd->setEditValue(Day(2026, 5, 1));
    const qsizetype before = FCalls.size();
    QVERIFY(!wrong.Save());
    QCOMPARE(FCalls.size(), before);
    // The card refuses with the same message the list uses for a bad period.
    QCOMPARE(FRecorder->messages.last(), QStringLiteral("Информация: Не корректно задан диапазон дат."));
}

void TestNews::cardKeepsTildeTextAsText() {
    // Sent as it stands, "~NULL" would reach the server as the SQL null and the title would be
    // refused, or worse, read as an expression.
    QCOMPARE(TfrmNewsAdd::TextParam(QStringLiteral("~NULL")), QStringLiteral(" ~NULL"));
    // Only a leading tilde is masked with a space; a tilde inside the text passes through
    // unchanged.
    QCOMPARE(TfrmNewsAdd::TextParam(QStringLiteral("a~b")), QStringLiteral("a~b"));
    TfrmNewsAdd card({});
    card.InitCard(0, nullptr);
    card.edTitle->setText(QStringLiteral("~NULL"));
    card.meText->setPlainText(QStringLiteral("~текст"));
    QVERIFY(card.Save());
    QCOMPARE(FCalls.last().params.value(2), QStringLiteral(" ~NULL"));
    QCOMPARE(FCalls.last().params.value(3), QStringLiteral(" ~текст"));
}

void TestNews::refusedSaveKeepsCardOpen() {
    FSetCode = QStringLiteral("42501");
    TfrmNewsAdd card({});
    card.InitCard(0, nullptr);
    // The result is set to Rejected first, so the test can show that a refused save leaves it
    // unchanged.
    card.setResult(QDialog::Rejected);
    card.edTitle->setText(QStringLiteral("Заголовок"));
    card.meText->setPlainText(QStringLiteral("Текст"));
    QVERIFY(!card.Save());
    QCOMPARE(card.result(), int(QDialog::Rejected));
    // The error shown is r_errtext from the answer, under the caption "Ошибка".
    QCOMPARE(FRecorder->messages, QStringList{QStringLiteral("Ошибка: Недостаточно прав")});
}

void TestNews::deletingSavesAtOnce() {
    TfrmNews list({});
    // With permissions string "4" the list enables its delete action.
    list.SetpPermitsStr(QStringLiteral("4"));
    list.show();
    list.actGoFilter->trigger();
    QVERIFY(list.actDel->isEnabled());
    list.actDel->trigger();
    // The one confirmation comes from the list; the recorder answers Yes, so the delete goes
    // straight to news_del with the id and the token.
    QCOMPARE(FRecorder->messages,
             QStringList{QStringLiteral("Удаление записи: Удалить запись? Вы уверены?")});
    const TGatewayCall del = FCalls.at(FCalls.size() - 2); // the list is read again afterwards
    QCOMPARE(del.func, QStringLiteral("news_del"));
    QCOMPARE(del.params, (QStringList{QStringLiteral("7"), QStringLiteral("TOKEN")}));
    QCOMPARE(FCalls.last().func, QStringLiteral("news_get"));
    // No core actions are left pending after the delete.
    QCOMPARE(list.DbBase()->CoreActionCount(), 0);
}

QTEST_MAIN(TestNews)
#include "tst_news.moc"
