#pragma once

// Screen readers and the accessibility bus know a tool button only by its accessible name. A
// button made from an action takes the action's caption, and follows it when a form renames
// the action after the button was made ("Добавить" instead of "Создать новый"); a button
// without an action takes its text or its hint; the tool bar's own button for the actions that
// do not fit gets a name of its own. Installed on the application, it names the buttons of every
// tool bar when the bar is first shown.

#include <QObject>

class QWidget;

class TAccessibleNames : public QObject {
    Q_OBJECT
public:
    explicit TAccessibleNames(QObject* parent = nullptr);

    // Names every tool button under root, and keeps the names of action buttons up to date.
    static void NameToolButtons(QWidget* root);
    // The name a screen reader hears for the text of a caption: without the "&" of a shortcut.
    static QString PlainCaption(const QString& caption);

    static const QString ExtensionButtonName;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
