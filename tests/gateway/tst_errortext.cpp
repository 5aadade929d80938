// Translation of failure texts and the guard that shows exceptions reaching the event loop.

#include "TClientDataSet.h"
#include "uErrorText.h"
#include "uMessages.h"

#include <QtTest>

namespace {

// Message handler that records each request as "caption: message" and answers mrOk, so a test can
// compare what would have been shown without any dialog appearing.
class TRecorder : public TMessageHandler {
public:
    int show(const TMessageRequest& r) override {
        messages << r.caption + ": " + r.message;
        return mrOk;
    }
    // Texts in the order show() was called; the guard tests compare the whole list, so both count
    // and order matter.
    QStringList messages;
};

// Throws from inside event delivery when it gets a QEvent::User, so the exception leaves
// QObject::event and travels up through the event loop instead of through a test's own call.
class TThrowingObject : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw EDatabaseError("ERROR: duplicate key value violates unique constraint \"pk\"");
        return QObject::event(e);
    }
};

} // namespace

class TestErrorText : public QObject {
    Q_OBJECT
private slots:
    void translates_data();
    void translates();
    void resultRowRefusals_data();
    void resultRowRefusals();
    void guardShowsTranslatedFailure();
    void applicationShowsEscapingException();
};

// Rows are named after the translation rule they exercise; texts that match no rule must come back
// unchanged.
void TestErrorText::translates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString rights = "Не достаточно прав. Обращайтесь к администратору";
    QTest::newRow("unknown unchanged") << "Something odd happened"
                                       << "Something odd happened";
    QTest::newRow("1 server part") << "SQL error: <relation x is missing> at line 1"
                                   << "relation x is missing";
    // The part between the angle brackets is pulled out first, and that part, not the whole text,
    // is then matched by the rights rule.
    QTest::newRow("1 then 9") << "SQL Error <ERROR: permission denied for table t>" << rights;
    // The cut runs from the first '<' to the last '>', so nested brackets stay in the result: "SQL
    // <a <b> c>" gives "a <b> c".
    QTest::newRow("1 first < last >") << "SQL <a <b> c>"
                                      << "a <b> c";
    // The next three rows leave the text untouched: empty brackets, lower-case "sql", and a '>'
    // that comes before the '<'.
    QTest::newRow("1 needs a character between") << "SQL <>"
                                                 << "SQL <>";
    QTest::newRow("1 needs SQL") << "sql <inner>"
                                 << "sql <inner>";
    QTest::newRow("1 needs > after <") << "SQL >x<"
                                       << "SQL >x<";
    QTest::newRow("2") << "Invalid input value"
                       << "ОШИБКА! Введено неверное значение ";
    QTest::newRow("3 duplicate") << "ERROR: duplicate key value violates unique constraint"
                                 << "ОШИБКА! Запись с таким ключем уже введена.";
    QTest::newRow("3 key violation") << "Key violation."
                                     << "ОШИБКА! Запись с таким ключем уже введена.";
    QTest::newRow("4") << "Translate Error"
                       << "ОШИБКА! Не возможно оттранслировать процедуру";
    QTest::newRow("5 must a have value") << "Field 'x' must a have value"
                                         << "Поле должно быть заполнено";
    QTest::newRow("5 is required") << "Field 'x' is required"
                                   << "Поле должно быть заполнено";
    QTest::newRow("6") << "'31.02.2024' is not a valid date"
                       << "ОШИБКА! Неправильная дата";
    QTest::newRow("7") << "'1,5' is not a valid floating point value for field 'v'"
                       << "ОШИБКА! Введено неверное значение для числа с плавающей точкой";
    QTest::newRow("8") << "FATAL: password authentication failed for user"
                       << "Неверное имя пользователя или пароль.\nДоступ запрещен.";
    // Rule 8 compares case-sensitively, while rules 10 and 11 below match whatever the case.
    QTest::newRow("8 case matters") << "login failed"
                                    << "login failed";
    QTest::newRow("9") << "insufficient privileges" << rights;
    QTest::newRow("10 any case")
        << "Update Failed: row locked"
        << "Отсутствуют права на корректировку информации.\nОбращайтесь к администратору";
    QTest::newRow("11 any case") << "update aborted"
                                 << "Изменение не прошло.";
    QTest::newRow("12") << "could not translate host name \"db\""
                        << "Соединение не установлено. Не верно указан адрес сервера.";
    QTest::newRow("13") << "could not connect to server: Connection refused"
                        << "Соединение не установлено. Не верно указан адрес сервера либо порт.";
    QTest::newRow("14 needs both") << "FATAL: database \"x\" does not exist"
                                   << "Соединение не установлено. Не верно указано наименование базы.";
    // Rule 14 needs both the word "database" and "does not exist"; "does not exist" alone is not
    // enough.
    QTest::newRow("14 one is not enough") << "relation does not exist"
                                          << "relation does not exist";
    QTest::newRow("15") << "server closed the connection unexpectedly"
                        << "Прервано соединение с сервером. Закройте программу.";
    // Each rule tests the text the rules before it left, not the original: once rule 5 has
    // replaced the text, rule 6 no longer sees its phrase.
    QTest::newRow("rules see replaced text") << "x is required; y is not a valid date"
                                             << "Поле должно быть заполнено";
}

// Runs each row of translates_data through TranslateErrorText and requires an exact match.
void TestErrorText::translates() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TranslateErrorText(text), expected);
}

// Code and text as a result row carries them: the text is trimmed, shown as it stands unless it
// matches a database phrase, and the code appears only when the text is empty.
void TestErrorText::resultRowRefusals_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("server words as they are")
        << "23503"
        << "Запись используется в других данных и не может быть удалена"
        << "Запись используется в других данных и не может быть удалена";
    QTest::newRow("database words translated") << "23505"
                                               << "duplicate key value violates unique constraint"
                                               << "ОШИБКА! Запись с таким ключем уже введена.";
    QTest::newRow("spaces around") << "42501"
                                   << "  Недостаточно прав\n"
                                   << "Недостаточно прав";
    QTest::newRow("no words: the code, said so") << "23514"
                                                 << ""
                                                 << "Сервер отказал в обработке записи (код 23514)";
    QTest::newRow("neither") << ""
                             << ""
                             << "Сервер отказал в обработке записи";
}

void TestErrorText::resultRowRefusals() {
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shown = ResultRowErrorText(code, text);
    QCOMPARE(shown, expected);
    // None of these rows may produce a shown text containing '<', the marker the server-part rule
    // cuts on.
    QVERIFY(!shown.contains(u'<'));
}

// NotifyGuarded returns the callable's own result when nothing is thrown. When it throws, it
// returns false and shows one message with caption "Ошибка": a std::exception's text goes through
// translation ("permission denied" becomes the rights message), and a non-standard throw such as
// an int gives the fixed unknown-error text.
void TestErrorText::guardShowsTranslatedFailure() {
    TRecorder recorder;
    ScopedMessageHandler scope(&recorder);
    QVERIFY(NotifyGuarded([] { return true; }));
    QVERIFY(!NotifyGuarded([]() -> bool { throw std::runtime_error("permission denied for schema silva"); }));
    QVERIFY(!NotifyGuarded([]() -> bool { throw 42; }));
    QCOMPARE(recorder.messages, QStringList({"Ошибка: Не достаточно прав. Обращайтесь к администратору",
                                             "Ошибка: Неизвестная ошибка"}));
}

// postEvent takes ownership of the event, and processEvents delivers it, so the exception is
// raised inside the event loop. The single expected message, translated by the duplicate-key rule,
// shows the application wrapper caught it and reported it.
void TestErrorText::applicationShowsEscapingException() {
    TRecorder recorder;
    ScopedMessageHandler scope(&recorder);
    TThrowingObject target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(recorder.messages, QStringList{"Ошибка: ОШИБКА! Запись с таким ключем уже введена."});
}

int main(int argc, char* argv[]) {
    // The guarded application wrapper is what catches exceptions escaping event delivery;
    // applicationShowsEscapingException relies on it being the running application.
    TGuardedApplication<QCoreApplication> app(argc, argv);
    TestErrorText test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_errortext.moc"
