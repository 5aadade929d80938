#pragma once

// Opens a list of the registry as a lookup dialog with the current key located, lets the caller
// set its published properties first, and answers the key chosen (invalid when the dialog was
// cancelled or the class is not there).

#include <QVariant>

#include <functional>

class QWidget;

QVariant OpenListLookup(QWidget* owner, const QString& className, const QString& formName,
                        const QVariant& current, const std::function<void(QWidget* list)>& prepare = {});

// The field list and value list of a saving call from (field, value) pairs: an empty value is
// sent too, so that a cleared editor clears its field. False (after saying which field) when a
// value holds the separator "~", which would shift the values onto the wrong fields.
bool JoinSaveFields(const QList<QPair<QString, QString>>& pairs, QString& fields, QString& values);
