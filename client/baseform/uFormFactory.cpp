/*
 * Builds forms from a class name through the shared registry or a given creator, names them,
 * titles them from the form settings and shows modal ones. It also finds open forms by scanning
 * every application widget, and keeps the main window on TResource. Every failure is shown to the
 * user and returns nullptr instead of throwing.
 */
#include "uFormFactory.h"

#include "uMessages.h"
#include "uResource.h"
#include "ufmBase.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace {

const QString sError = QStringLiteral("Ошибка");

void CaptionFromSettings(QWidget* form, const QString& FormName) {
    const TResource* r = TResource::Instance();
    if (!r || !r->HasFormSettings())
        return;
    const QString caption = r->GetFormSettingsValue(FormName, QStringLiteral("form_comment"));
    if (!caption.isEmpty())
        form->setWindowTitle(caption);
}

QString ClassNameOf(const QWidget* form) {
    return QString::fromLatin1(form->metaObject()->className());
}

// Shows a modal form; the caller frees it afterwards and reads its result meanwhile.
void ShowModal(QWidget* form) {
    if (auto* dialog = qobject_cast<QDialog*>(form)) {
        dialog->exec();
        return;
    }
    // A plain widget is made application-modal and shown; show() returns without waiting for it to
    // close.
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
}

} // namespace

QWidget* CreateFormByName(const QString& ClassName, const QString& FormName, QWidget* AOwner,
                          const TFormCreator& FormClass, const QVariant& pLocateID, bool MultiSel,
                          bool FormModal) {
    // Any valid key is turned into an int, and an absent key becomes 0. For example, a QVariant
    // holding "42" gives 42.
    const TFormArgs args{AOwner, pLocateID.isValid() ? QVariant(pLocateID.toInt()) : QVariant(0), MultiSel,
                         FormModal, FormName};
    // An explicit creator wins; the registry is asked only when none was given, and a missing
    // TResource counts as not found.
    TFormCreator creator = FormClass;
    if (!creator) {
        TResource* r = TResource::Instance();
        creator = r ? r->FormRegistry().Find(ClassName) : TFormCreator();
        if (!creator) {
            ShowError(QStringLiteral("Класс не найден"), sError);
            return nullptr;
        }
    }
    // A QPointer is used because a form deleted while it was shown becomes null here, so neither
    // the delete below nor the returned pointer is left dangling.
    QPointer<QWidget> form;
    try {
        form = creator(args);
        if (!form)
            throw std::runtime_error("форма не создана");
        if (!FormName.isEmpty())
            form->setObjectName(FormName);
        // The caption is set before a modal form is shown: the user sees the form's own title.
        CaptionFromSettings(form, FormName);
        if (FormModal)
            ShowModal(form);
    } catch (const std::exception& e) {
        // Deleting a null pointer does nothing, so this also covers a creator that returned
        // nothing.
        delete form.data();
        ShowError(QStringLiteral("Не удалось загрузить форму: ") + QString::fromUtf8(e.what()), sError);
        return nullptr;
    }
    return form.data();
}

QWidget* FindFormByName(const QString& ClassName, const QString& FormName) {
    for (QWidget* w : QApplication::allWidgets())
        if (ClassNameOf(w) == ClassName && w->objectName() == FormName)
            return w;
    return nullptr;
}

QWidget* FindOrCreateForm(const QString& ClassName) {
    // "TfmKart" skips the search, so each call makes a new one.
    if (ClassName != QLatin1String("TfmKart"))
        for (QWidget* w : QApplication::allWidgets())
            if (ClassNameOf(w) == ClassName)
                return w;
    TResource* r = TResource::Instance();
    const TFormCreator creator = r ? r->FormRegistry().Find(ClassName) : TFormCreator();
    if (!creator)
        return nullptr;
    // A form made here is owned by the main window, has key 0, is single-select and is not modal.
    return creator(TFormArgs{MainForm(), 0, false, false, QString()});
}

void SetMainForm(QWidget* form) {
    if (TResource* r = TResource::Instance())
        r->SetMainForm(form);
    if (form) {
        // The main window ends the program when it closes and is deleted on close.
        form->setAttribute(Qt::WA_QuitOnClose, true);
        form->setAttribute(Qt::WA_DeleteOnClose, true);
    }
}

QWidget* MainForm() {
    const TResource* r = TResource::Instance();
    return r ? r->MainForm() : nullptr;
}
