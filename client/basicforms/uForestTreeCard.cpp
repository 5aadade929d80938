/*
 * Helpers the forest tree cards use to read the parent key, keep "~" out of texts, check a date
 * range, and turn a date into its list value.
 */
#include "uForestTreeCard.h"

#include "uEditors.h"
#include "uMessages.h"

#include <QRegularExpressionValidator>

QString TreeCardParent(const QWidget* card) {
    bool ok = false;
    const int parent = card->property("pParentId").toInt(&ok);
    // A missing or non-numeric property fails the conversion, and 0 or below means the top level;
    // both give an empty string.
    return ok && parent > 0 ? QString::number(parent) : QString();
}

void KeepOutListSeparator(TTextEdit* editor) {
    // The validator is parented to the editor, so it lives and dies with it.
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^~]*")), editor));
}

bool CheckOpenDateRange(TDateEdit* from, TDateEdit* to) {
    const QVariant start = from->editValue();
    const QVariant end = to->editValue();
    // An empty date on either side leaves the range open and passes. Only two given dates in the
    // wrong order are refused.
    if (!start.isValid() || !end.isValid() || start.toDate() <= end.toDate())
        return true;
    ShowInfo(QStringLiteral("Не корректно задан диапазон дат."), QStringLiteral("Информация"));
    to->setFocus();
    return false;
}

QString TreeDateValue(const TDateEdit* editor) {
    const QVariant v = editor->editValue();
    return v.isValid() ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
