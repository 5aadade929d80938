#include "TStartForm.h"

#include "uFormFactory.h"
#include "uResource.h"

#include <QWidget>

TStartForm::TStartForm(QString formName, TOpener opener, QObject* parent)
    : QObject(parent)
    , FFormName(std::move(formName))
    , FOpener(opener ? std::move(opener) : TOpener(&TStartForm::OpenByFormSettings)) {
    // Polled rather than hooked: the login runs its own modal loop and the main window appears
    // from inside it, in a file this switch should not have to reach into.
    FTimer.setInterval(100);
    connect(&FTimer, &QTimer::timeout, this, &TStartForm::Check);
}

QString TStartForm::FormNameFromArguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--form") && i + 1 < arguments.size())
            return arguments[i + 1].trimmed();
        if (a.startsWith(QLatin1String("--form=")))
            return a.mid(7).trimmed();
    }
    return {};
}

QWidget* TStartForm::OpenByFormSettings(const QString& formName) {
    const TResource* r = TResource::Instance();
    QWidget* main = r ? r->MainForm() : nullptr;
    const QString cls = r ? r->GetFormClass(formName) : QString();
    QWidget* form = CreateFormByName(cls, formName, nullptr);
    if (!form)
        return nullptr;
    form->setAttribute(Qt::WA_DeleteOnClose, true);
    // The main window alone decides when the program ends.
    form->setAttribute(Qt::WA_QuitOnClose, false);
    if (main)
        connect(main, &QObject::destroyed, form, &QObject::deleteLater);
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

void TStartForm::Start() {
    if (!FFormName.isEmpty())
        FTimer.start();
}

void TStartForm::Check() {
    const TResource* r = TResource::Instance();
    QWidget* main = r ? r->MainForm() : nullptr;
    if (!main || !main->isVisible())
        return;
    FTimer.stop();
    FOpened = FOpener(FFormName);
    emit opened(FOpened);
}
