#pragma once

// Cell editors of the reference-book grid by kind: a description names the kind of a field's
// editor by the class name of its properties ("propertyedit"), and fields without one get the
// editor of their type ("memo", "date", "datetime"). The code list of a lookup field is handed
// to the kinds that choose from a list.

#include "ufmSpravLookupModel.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

struct TSpravCellEditorKind {
    std::function<QWidget*(QWidget* parent, const TSpravCodeList* codes)> create;
    std::function<void(QWidget* editor, const QVariant& value)> setValue;
    std::function<QVariant(const QWidget* editor)> value;
    // The editor's value goes into the field as it is; false for kinds whose value is not the
    // field's (a colour chosen for show).
    bool writesValue = true;
};

class TSpravCellEditors {
public:
    // Names compare without case; a second registration replaces the first.
    void Register(const QString& kind, TSpravCellEditorKind editor);
    const TSpravCellEditorKind* Find(const QString& kind) const;
    QStringList Kinds() const;

    // The kinds of the editor: the properties class names the descriptions use and the type
    // kinds "memo", "date", "datetime" and "lookup".
    static TSpravCellEditors Standard();

private:
    QHash<QString, TSpravCellEditorKind> FKinds;
};
