/*
 * Restricts personnel number editors to Cyrillic letters and digits in two ways. A key-press
 * filter swallows typed characters outside that set. A regular-expression validator over the same
 * set refuses other text that reaches the editor, such as a paste.
 */
#include "uTabNumberKeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

bool TabNumberCharAllowed(QChar c) {
    const char16_t u = c.unicode();
    // А–я is one contiguous Unicode block, and Ё and ё lie outside it, so they are listed on their
    // own.
    return (u >= u'0' && u <= u'9') || (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
}

TTabNumberKeys::TTabNumberKeys(QLineEdit* editor)
    : QObject(editor) {
    editor->installEventFilter(this);
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[А-Яа-яЁё0-9]*")), editor));
}

bool TTabNumberKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without a character (arrows, Delete, shortcuts) keep their own meaning.
        const bool typed =
            !text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier);
        if (typed && key->key() != Qt::Key_Backspace &&
            !std::all_of(text.cbegin(), text.cend(), TabNumberCharAllowed))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
