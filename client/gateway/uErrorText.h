#pragma once
// What the user reads when something fails: the database's and the run time's failure texts
// turned into the program's Russian messages, and the guard that shows any exception reaching
// the event loop that way.

#include <QEvent>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

// Applies the translation rules in order; each rule sees the text the rules before it left.
QString TranslateErrorText(const QString& message);
// What the user reads of a refusal row of a saving function (r_errcode, r_errtext): the
// server's words, translated as above; the state code only when the server gave no words, since
// a code such as "23503" means nothing to a clerk.
QString ResultRowErrorText(const QString& code, const QString& text);
// The failure's own message (EDatabaseError, std::exception, or a fixed text for anything else).
QString ExceptionText(const std::exception_ptr& failure);
QString TranslateErrorText(const std::exception_ptr& failure);

// Shows a failure translated, with the caption "Ошибка", through the message seam.
void ShowTranslatedError(const std::exception_ptr& failure);

// Runs one event delivery; an exception escaping it is shown translated and the delivery counts
// as not handled. Event loops must not be left by an exception, so this is the last stop.
bool NotifyGuarded(const std::function<bool()>& deliver);

// The application class with the guard in place, e.g. TGuardedApplication<QApplication> in the
// shell. Kept a template so this layer needs no widgets.
template <class TApp> class TGuardedApplication : public TApp {
public:
    using TApp::TApp;
    bool notify(QObject* receiver, QEvent* event) override {
        return NotifyGuarded([&] { return TApp::notify(receiver, event); });
    }
};
