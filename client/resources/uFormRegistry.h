#pragma once

// The registry of form classes: class name -> creation function.
//
// It lives in the shared data module so that every layer can ask for a form by name; the forms
// themselves register from the layers above, which this layer never includes.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

// What the factory hands to a form before the form itself is built.
struct TFormArgs {
    QWidget* AOwner = nullptr;
    QVariant pLocateID = 0;
    bool MultiSel = false;
    bool FormModal = false;
    QString AFormName;
};

using TFormCreator = std::function<QWidget*(const TFormArgs&)>;

class TFormRegistry {
public:
    // A second registration of a name replaces the first.
    void RegisterClass(const QString& className, TFormCreator creator);
    // The creation function of the class (name compared without regard to case), or an empty one.
    TFormCreator Find(const QString& className) const;
    bool Contains(const QString& className) const { return static_cast<bool>(Find(className)); }
    // Registered names in registration order.
    QStringList ClassNames() const;

private:
    struct TEntry {
        QString name;
        TFormCreator creator;
    };
    QList<TEntry> FEntries;
};
