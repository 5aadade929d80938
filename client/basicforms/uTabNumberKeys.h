#pragma once

// The personnel number editors take Cyrillic letters (А–Я, Ё, а–я, ё), digits and Backspace;
// every other typed character is dropped. Text pasted in passes the same rule.

#include <QObject>

class QLineEdit;

// Whether a typed character may go into a personnel number.
bool TabNumberCharAllowed(QChar c);

class TTabNumberKeys : public QObject {
    Q_OBJECT
public:
    // Installs itself on the editor (its parent) and keeps pasted text to the same characters.
    explicit TTabNumberKeys(QLineEdit* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
