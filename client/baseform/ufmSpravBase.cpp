/*
 * Docks a list into the reference-book window. Init gets the TfmSprav window through
 * FindOrCreateForm and finds its child widget named pnOwner. It embeds this list there as a book
 * list, then shows and raises both.
 */
#include "ufmSpravBase.h"

#include "uFormFactory.h"
#include "uResource.h"

TfmSpravBase::TfmSpravBase(const TFormArgs& args)
    : TfmBaseGrid(args) {
    setWindowTitle(QStringLiteral("Справочник"));
}

TfmSpravBase::~TfmSpravBase() = default;

bool TfmSpravBase::Init() {
    QWidget* sprav = FindOrCreateForm(QStringLiteral("TfmSprav"));
    QWidget* owner = sprav ? sprav->findChild<QWidget*>(QStringLiteral("pnOwner")) : nullptr;
    if (!owner)
        return false;
    SetIsSprav(true);
    TResource::EmbedFormInPanel(this, owner, true);
    show();
    raise();
    sprav->show();
    sprav->raise();
    sprav->activateWindow();
    return true;
}
