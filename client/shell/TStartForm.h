#pragma once

// The support switch "--form <name>": once the login has opened the main window, the named form
// of the user's forms is opened as if chosen from the menu, so that support reaches a form
// without walking the menu tree.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class TStartForm : public QObject {
    Q_OBJECT
public:
    // Opens the form named formName; the form or nullptr.
    using TOpener = std::function<QWidget*(const QString& formName)>;

    explicit TStartForm(QString formName, TOpener opener = {}, QObject* parent = nullptr);

    // The value of "--form NAME" or "--form=NAME" in the arguments; empty when absent.
    static QString FormNameFromArguments(const QStringList& arguments);
    // The default opener: the form's class from the user's form settings, created by the form
    // factory as a window of its own that goes with the main window.
    static QWidget* OpenByFormSettings(const QString& formName);

    // Starts waiting for the main window (checked on the event loop, without blocking it).
    void Start();
    // The form that was opened, or nullptr.
    QWidget* Opened() const { return FOpened; }

signals:
    void opened(QWidget* form);

private:
    void Check();

    QString FFormName;
    TOpener FOpener;
    QTimer FTimer;
    QPointer<QWidget> FOpened;
};
