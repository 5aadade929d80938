/*
 * Turns the failure texts of the database and the run time into the user's messages, and shows
 * them. TranslateErrorText first cuts a statement failure down to the server's bracketed words. It
 * then runs every rule of a fixed table over the text, so when several rules match, the last of
 * them decides. ExceptionText reads the message out of a stored exception, and ShowTranslatedError
 * and NotifyGuarded chain both steps to show any failure through ShowError.
 */
#include "uErrorText.h"

#include "TClientDataSet.h"
#include "uMessages.h"

#include <array>
#include <stdexcept>

namespace {

// One row of the table: up to three phrases, and the text that replaces the whole message when the
// row matches.
struct Rule {
    std::array<const char16_t*, 3> phrases; // unused slots are nullptr
    const char16_t* result;
    bool all = false;       // every phrase must occur, not just one
    bool upperCase = false; // test the text in upper case
};

// Without all, one found phrase is enough; with all, each non-null phrase must be found. A row
// whose slots are all null never matches.
bool Matches(const QString& text, const Rule& rule) {
    // Only the subject is upper-cased, so a row written in capitals such as UPDATE FAILED also
    // matches "update failed".
    const QString subject = rule.upperCase ? text.toUpper() : text;
    bool any = false;
    for (const char16_t* phrase : rule.phrases) {
        if (!phrase)
            continue;
        const bool found = subject.contains(QStringView(phrase));
        if (rule.all && !found)
            return false;
        any = any || found;
    }
    return any;
}

// Rule 1: a statement failure carries the server's own text between angle brackets.
QString ServerPart(const QString& text) {
    // Uses the first '<' and the last '>', so "SQL error <x not found>" gives "x not found".
    // Without SQL, or with nothing between the brackets, the text stays whole.
    if (!text.contains(u"SQL"))
        return text;
    const qsizetype first = text.indexOf(u'<');
    const qsizetype last = text.lastIndexOf(u'>');
    if (first < 0 || last <= first + 1)
        return text;
    return text.mid(first + 1, last - first - 1);
}

} // namespace

QString TranslateErrorText(const QString& message) {
    static const std::array<Rule, 14> rules = {{
        {{u"Invalid input value"}, u"ОШИБКА! Введено неверное значение "},
        {{u"Key violation", u"duplicate key value violates"}, u"ОШИБКА! Запись с таким ключем уже введена."},
        {{u"Translate Error"}, u"ОШИБКА! Не возможно оттранслировать процедуру"},
        {{u"must a have value", u"is required"}, u"Поле должно быть заполнено"},
        {{u"is not a valid date"}, u"ОШИБКА! Неправильная дата"},
        {{u"is not a valid floating point value"},
         u"ОШИБКА! Введено неверное значение для числа с плавающей точкой"},
        {{u"password authentication failed", u"no password supplied", u"Login failed"},
         u"Неверное имя пользователя или пароль.\nДоступ запрещен."},
        {{u"insufficient privileges", u"permission denied"},
         u"Не достаточно прав. Обращайтесь к администратору"},
        {{u"UPDATE FAILED"},
         u"Отсутствуют права на корректировку информации.\nОбращайтесь к администратору",
         false,
         true},
        {{u"UPDATE ABORT"}, u"Изменение не прошло.", false, true},
        {{u"not translate host name"}, u"Соединение не установлено. Не верно указан адрес сервера."},
        {{u"could not connect to server"},
         u"Соединение не установлено. Не верно указан адрес сервера либо порт."},
        {{u"database", u"does not exist"},
         u"Соединение не установлено. Не верно указано наименование базы.",
         true},
        {{u"server closed the connection"}, u"Прервано соединение с сервером. Закройте программу."},
    }};
    QString text = ServerPart(message);
    // There is no break: each rule after a match tests the replacement text that the match put in.
    for (const Rule& rule : rules)
        if (Matches(text, rule))
            text = QString::fromUtf16(rule.result);
    return text;
}

QString ResultRowErrorText(const QString& code, const QString& text) {
    // An empty or blank text matches no rule and stays empty, so the fallback runs: code " 23503 "
    // with no text gives the message ending "(код 23503)".
    const QString words = TranslateErrorText(text.trimmed());
    if (!words.isEmpty())
        return words;
    return code.trimmed().isEmpty()
               ? QStringLiteral("Сервер отказал в обработке записи")
               : QStringLiteral("Сервер отказал в обработке записи (код %1)").arg(code.trimmed());
}

QString ExceptionText(const std::exception_ptr& failure) {
    // An empty pointer gives an empty text, which TranslateErrorText leaves empty.
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const EDatabaseError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

QString TranslateErrorText(const std::exception_ptr& failure) {
    return TranslateErrorText(ExceptionText(failure));
}

void ShowTranslatedError(const std::exception_ptr& failure) {
    ShowError(TranslateErrorText(failure), QStringLiteral("Ошибка"));
}

bool NotifyGuarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (...) {
        // Inside the catch block, current_exception returns the exception being handled.
        ShowTranslatedError(std::current_exception());
        return false;
    }
}
