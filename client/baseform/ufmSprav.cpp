#include "ufmSprav.h"

#include "uMessages.h"
#include "uResource.h"
#include "ufmSpravEdit.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfmSprav::TfmSprav(const TFormArgs& args)
    : TfmBaseForm(args) {
    setWindowTitle(QStringLiteral("Справочники"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pnOwner = new QFrame(this);
    pnOwner->setObjectName(QStringLiteral("pnOwner"));
    auto* box = new QVBoxLayout(pnOwner);
    box->setContentsMargins(0, 0, 0, 0);
    root->addWidget(pnOwner);
    resize(900, 600);
    const TResource* r = TResource::Instance();
    FDescriptionXml = r ? r->GetFormSettings(FormName()) : QString();
    if (!FDescriptionXml.isEmpty() && GetSettingForm(FDescriptionXml) && !FFormInfo.name.isEmpty())
        setWindowTitle(FFormInfo.name);
}

TfmSprav::~TfmSprav() {
    // The editor goes while the window is still whole: a list taken apart by its parent's
    // destructor would rebuild its group box under a half-destroyed window.
    delete fmSpravEdit.data();
}

TfmSpravEdit* TfmSprav::SpravEdit() const {
    return fmSpravEdit.data();
}

int TfmSprav::ShowModal() {
    FIsModal = true;
    FFormModal = true;
    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return exec();
}

void TfmSprav::CreateEditor() {
    TFormArgs args;
    args.AOwner = pnOwner;
    args.pLocateID = LocateID();
    args.MultiSel = MultiSelect();
    args.FormModal = FIsModal || FormModal();
    args.AFormName = FormName();
    // The editor is a child of the window's panel: it goes with the window.
    fmSpravEdit = new TfmSpravEdit(args);
    fmSpravEdit->AttachToWindow(this, FDescriptionXml, FFilterText, [this](int r) { EditorClosed(r); });
    TResource::EmbedFormInPanel(fmSpravEdit, pnOwner, false);
}

void TfmSprav::showEvent(QShowEvent* event) {
    const bool first = !FShownOnce;
    if (isModal())
        FIsModal = true;
    TfmBaseForm::showEvent(event);
    if (!first)
        return;
    if (FFormInfo.tablename.isEmpty()) {
        // A description without a table names no book this window can open.
        FNoTable = new QLabel(QStringLiteral("Справочник [%1] не описан: в его описании нет таблицы.")
                                  .arg(FFormInfo.name.isEmpty() ? FormName() : FFormInfo.name),
                              pnOwner);
        FNoTable->setAlignment(Qt::AlignCenter);
        pnOwner->layout()->addWidget(FNoTable);
        return;
    }
    CreateEditor();
    fmSpravEdit->Init(FFormInfo.id);
    fmSpravEdit->show();
}

bool TfmSprav::CanCloseForm() {
    // Unsaved rows of the book are the editor's to refuse.
    return !fmSpravEdit || !fmSpravEdit->HasPendingChanges() || fmSpravEdit->CheckNoPendingChanges();
}

void TfmSprav::EditorClosed(int result) {
    if (!fmSpravEdit)
        return;
    FRetValue = fmSpravEdit->ReturnValue();
    FDataModify = false;
    done(result);
}
