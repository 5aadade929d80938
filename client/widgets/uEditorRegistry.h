#pragma once

// Editors by kind name: a form description names the editor of a field ("propertyedit"), and
// code that builds cards from descriptions asks the registry for it. The registry is a value
// owned by whoever builds editors (the shared data module holds the program's one).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class TEditorRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;

    // Kind names compare without case; a second registration of a name replaces the first.
    void registerKind(const QString& kind, Factory factory);
    bool contains(const QString& kind) const;
    // A new editor of the kind owned by parent, or nullptr for an unknown kind.
    QWidget* create(const QString& kind, QWidget* parent) const;
    QStringList kinds() const;

    // The editors of this layer under their short names ("textedit", "dateedit", ...) and under
    // the property class names that form descriptions use ("TcxDateEditProperties", ...).
    static TEditorRegistry standard();

private:
    QHash<QString, Factory> FFactories;
};
