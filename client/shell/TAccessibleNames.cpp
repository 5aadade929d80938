/*
 * Gives tool buttons accessible names taken from their captions. The application-wide event filter
 * reacts to a tool bar's Show event, NameToolButtons walks every tool button below it, and
 * NameButton picks each name. A button with an action gets one connection to the action's changed
 * signal. A dynamic property marks that connection, so repeated shows never add a duplicate.
 */
#include "TAccessibleNames.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

constexpr char FollowsActionProperty[] = "silvaNameFollowsAction";

QString ActionName(const QAction* a) {
    const QString text = TAccessibleNames::PlainCaption(a->text());
    return text.isEmpty() ? TAccessibleNames::PlainCaption(a->toolTip()) : text;
}

void NameButton(QToolButton* b) {
    if (QAction* a = b->defaultAction()) {
        b->setAccessibleName(ActionName(a));
        if (!b->property(FollowsActionProperty).toBool()) {
            b->setProperty(FollowsActionProperty, true);
            // The button is the context object, so the connection ends with it. The check skips an
            // action the button no longer shows.
            QObject::connect(a, &QAction::changed, b, [b, a] {
                if (b->defaultAction() == a)
                    b->setAccessibleName(ActionName(a));
            });
        }
        return;
    }
    // A button without an action keeps any name that was set elsewhere.
    if (!b->accessibleName().isEmpty())
        return;
    if (b->objectName() == QLatin1String("qt_toolbar_ext_button"))
        b->setAccessibleName(TAccessibleNames::ExtensionButtonName);
    else if (const QString text = TAccessibleNames::PlainCaption(b->text()); !text.isEmpty())
        b->setAccessibleName(text);
    else
        b->setAccessibleName(TAccessibleNames::PlainCaption(b->toolTip()));
}

} // namespace

const QString TAccessibleNames::ExtensionButtonName = QStringLiteral("Другие кнопки панели");

TAccessibleNames::TAccessibleNames(QObject* parent)
    : QObject(parent) {}

QString TAccessibleNames::PlainCaption(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "&&" is a real ampersand; a single one only marks the shortcut letter.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        // Example: "Save && &Close" gives "Save & Close". A lone "&" at the very end is kept.
        plain.append(caption.at(i));
    }
    return plain.trimmed();
}

void TAccessibleNames::NameToolButtons(QWidget* root) {
    if (!root)
        return;
    if (auto* b = qobject_cast<QToolButton*>(root))
        NameButton(b);
    for (QToolButton* b : root->findChildren<QToolButton*>())
        NameButton(b);
}

bool TAccessibleNames::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* bar = qobject_cast<QToolBar*>(watched))
            NameToolButtons(bar);
    // The filter only observes, so the event still reaches the tool bar.
    return QObject::eventFilter(watched, event);
}
