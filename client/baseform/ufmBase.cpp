/*
 * Implements the shared base of every form: the constructor stores the name, key and selection
 * mode, then sets the font size from the resource settings and the object name. Enter in a
 * single-line editor moves focus to the next control, and F1 opens a help page chosen by walking
 * from the focused widget up to its window.
 */
#include "ufmBase.h"

#include "uResource.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

namespace {
// Dynamic property name under which SetHelpContext stores a widget's help context and
// HelpContextOf reads it.
constexpr char HelpContextProperty[] = "HelpContext";
}

TfmBase::TfmBase(const TFormArgs& args)
    : TfmBase(args.AOwner, args.pLocateID, args.MultiSel, args.FormModal, args.AFormName) {}

// An invalid key becomes 0, and any other is converted with toInt, so a key given as the text "42"
// is stored as the integer 42.
TfmBase::TfmBase(QWidget* AOwner, const QVariant& pLocateID, bool MultiSel, bool FormModal,
                 const QString& AFormName)
    : QDialog(AOwner)
    , FFormName(AFormName)
    , FFormLocateID(pLocateID.isValid() ? QVariant(pLocateID.toInt()) : QVariant(0))
    , FMultiSelect(MultiSel)
    , FFormModal(FormModal) {
    FormCreate();
}

TfmBase::~TfmBase() = default;

void TfmBase::FormCreate() {
    if (const TResource* r = TResource::Instance()) {
        QFont f = font();
        f.setPointSize(r->GetFontSize());
        setFont(f);
    }
    if (!FFormName.isEmpty())
        setObjectName(FFormName);
}

void TfmBase::SetLocateID(const QVariant& value) {
    FFormLocateID = value;
}

// Editable combo boxes count as single-line editors; a non-editable combo box keeps Enter for
// itself.
bool IsSingleLineEditor(const QWidget* widget) {
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

// Only a bare Enter is taken, and only while the focused editor lies inside this form; any other
// key, or Enter with a modifier, goes to QDialog as usual.
void TfmBase::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        // The line edit inside a spin box or combo box stands for its editor.
        const QWidget* editor = focus;
        if (focus && focus->parentWidget() &&
            (qobject_cast<QAbstractSpinBox*>(focus->parentWidget()) ||
             qobject_cast<QComboBox*>(focus->parentWidget())))
            editor = focus->parentWidget();
        if (IsSingleLineEditor(editor) && isAncestorOf(focus)) {
            focusNextChild();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool TfmBase::event(QEvent* event) {
    // Our own help replaces the platform's "What's this" and F1 handling.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        HelpShow();
        return true;
    }
    return QDialog::event(event);
}

// The walk stops at the first window, so a dialog never takes the help context of the widget that
// owns it.
int TfmBase::HelpContextOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const int context = w->property(HelpContextProperty).toInt();
        if (context != 0)
            return context;
        if (w->isWindow())
            break;
    }
    return 0;
}

void TfmBase::SetHelpContext(QWidget* widget, int context) {
    widget->setProperty(HelpContextProperty, context);
}

QString TfmBase::HelpAddress(int context) {
    const TResource* r = TResource::Instance();
    if (!r)
        return {};
    return r->Settings().HelpURL + r->GetHelpTopic(context);
}

// The active window is preferred over this form, so F1 also serves a window opened from this one;
// when the focus chain gives no context, the window's own context is used.
void TfmBase::HelpShow() {
    QWidget* active = QApplication::activeWindow();
    if (!active)
        active = this;
    QWidget* focus = active->focusWidget();
    int context = HelpContextOf(focus ? focus : active);
    if (context == 0)
        context = HelpContextOf(active);
    const QString address = HelpAddress(context);
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}
