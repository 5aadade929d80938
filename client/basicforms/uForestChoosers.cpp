/*
 * Gives a lookup editor an ellipsis button and an F3 action that run a chooser on the editor's
 * current key and write the key back when the chooser reports success. AddChooser holds that
 * shared wiring. AddBookChooser and AddSpeciesChooser only supply the chooser: the first goes
 * through OpenSpravLookup, the second opens the species form and reads its ReturnId property.
 */
#include "uForestChoosers.h"

#include "uEditors.h"
#include "uFormFactory.h"
#include "uKartUtils.h"
#include "ufmBaseForm.h"

#include <QAction>
#include <QDialog>

#include <functional>
#include <memory>

namespace {

QAction* AddChooser(TLookupComboBox* editor, const std::function<bool(QVariant&)>& choose) {
    auto* action = new QAction(QStringLiteral("Выбрать из справочника"), editor);
    action->setShortcut(QKeySequence(Qt::Key_F3));
    // With WidgetShortcut, F3 fires only while the editor itself has the focus.
    action->setShortcutContext(Qt::WidgetShortcut);
    // The lambda works on a copy of the key, so the chooser may change it freely; the editor is
    // touched only when choose returns true, so a cancelled choice leaves its value as it was.
    QObject::connect(action, &QAction::triggered, editor, [editor, choose] {
        QVariant key = editor->editValue();
        if (choose(key))
            editor->setEditValue(key);
    });
    SetEditButtons(editor, {TEditButtonKind::bkEllipsis}, {action});
    return action;
}

} // namespace

QAction* AddBookChooser(TLookupComboBox* editor, const QString& formName) {
    return AddChooser(editor, [formName](QVariant& key) { return OpenSpravLookup(formName, key); });
}

QAction* AddSpeciesChooser(TLookupComboBox* editor) {
    return AddChooser(editor, [](QVariant& key) {
        std::unique_ptr<QWidget> form(CreateFormByName(QStringLiteral("TfrmWoodGroupTypes"),
                                                       QStringLiteral("frmWoodGroupTypes"), nullptr, {}, key,
                                                       false, true));
        // The dialog's result is read after CreateFormByName returns. Any result but Accepted, or
        // a form that is not a QDialog, leaves the key unchanged.
        const auto* dialog = qobject_cast<QDialog*>(form.get());
        if (!dialog || dialog->result() != QDialog::Accepted)
            return false;
        const int id = form->property("ReturnId").toInt();
        // A ReturnId of 0 or below, or one that does not convert (toInt gives 0), counts as no
        // choice.
        if (id <= 0)
            return false;
        key = id;
        return true;
    });
}
