/*
 * The card of one list row, laid out as one column of captioned editors above a row with a save
 * button and a cancel button; each button triggers its action, so F2 and a click run the same
 * code. InitCard fills the editors for a new or an existing record and then records their texts;
 * HasTypedValues compares against that record, and done uses it to ask before any close that does
 * not save. Saving runs SaveAndKeepDraft, which calls the card's own Save; that Save can end in
 * SaveThrough, which closes with OK once the answer has rows and no error. The draft keeper is
 * started once after the first show, and is told of failed saves, of closing and of destruction.
 */
#include "ufmBaseGridCard.h"

#include "TCardDraftKeeper.h"
#include "TClientDataSet.h"
#include "uEditors.h"
#include "uKartUtils.h"
#include "uMessages.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
// The property where AddEditor keeps the caption without its trailing colons; CaptionOf reads it
// back for the required-field message.
constexpr char CaptionProperty[] = "cardCaption";
}

TfmBaseGridCard::TfmBaseGridCard(const TFormArgs& args)
    : TfmBaseForm(args)
    , FDrafts(new TCardDraftKeeper(this)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 10);
    FEditors = new QFormLayout;
    FEditors->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FEditors->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    FEditors->setHorizontalSpacing(10);
    FEditors->setVerticalSpacing(8);
    root->addLayout(FEditors, 1);

    actSaveClose = new QAction(QStringLiteral("Сохранить и закрыть F2"), this);
    actSaveClose->setShortcut(QKeySequence(Qt::Key_F2));
    // F2 fires only while the focus is inside this card, not in another window that is open at the
    // same time.
    actSaveClose->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FieldBinding::setTag(actSaveClose, 6);
    addAction(actSaveClose);
    connect(actSaveClose, &QAction::triggered, this, [this] { Guard([this] { SaveAndKeepDraft(); }); });
    actClose = new QAction(QStringLiteral("Отмена"), this);
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, [this] { reject(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(actSaveClose->text(), this);
    btnClose = new QPushButton(actClose->text(), this);
    // Neither button becomes the dialog's default, so Enter in an editor does not press Save or
    // Cancel.
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    connect(btnSave, &QPushButton::clicked, actSaveClose, &QAction::trigger);
    // The button follows the action's enabled state, so disabling actSaveClose also disables the
    // button.
    connect(actSaveClose, &QAction::changed, btnSave,
            [this] { btnSave->setEnabled(actSaveClose->isEnabled()); });
    connect(btnClose, &QPushButton::clicked, actClose, &QAction::trigger);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    root->addSpacing(6);
    root->addLayout(buttons);
}

TfmBaseGridCard::~TfmBaseGridCard() {
    // Gone without closing (the program is ending, or its window was torn down): what was typed
    // stays as a draft.
    FDrafts->Abandoned();
}

// Whether Save returns false or throws, the draft keeper hears of the failure; the exception is
// rethrown, so the Guard around the action still sees it.
void TfmBaseGridCard::SaveAndKeepDraft() {
    bool saved = false;
    try {
        saved = Save();
    } catch (...) {
        FDrafts->SaveFailed();
        throw;
    }
    if (!saved)
        FDrafts->SaveFailed();
}

// The list object is stored before the mode is checked. In mode 0 the key is 0, so KeyParam yields
// "~NULL".
void TfmBaseGridCard::InitCard(int workMode, TDBData* listData) {
    FListData = listData;
    switch (workMode) {
    case 0:
        FWorkMode = 0;
        setWindowTitle(QStringLiteral("Создание"));
        SetLocateID(0);
        OnNewRecord();
        break;
    case 1: {
        FWorkMode = 1;
        setWindowTitle(QStringLiteral("Редактирование"));
        if (!listData || !listData->DataSet() || listData->DataSet()->CurrentRow() < 0)
            throw std::runtime_error("Unknown record");
        FillEditorsFromRow(this, listData);
        // Multi-line editors are not among the editors the card helpers fill.
        const TClientDataSet& ds = *listData->DataSet();
        for (TMemo* memo : findChildren<TMemo*>()) {
            const TField* f = ds.FindField(memo->fieldName());
            if (f)
                memo->setEditValue(f->IsNull() ? QVariant() : QVariant(f->AsString()));
        }
        // A key is located only when the field exists and is not null; it becomes the key KeyParam
        // sends with "_set".
        if (const TField* key = ds.FindField(FFormInfo.keyfield.isEmpty() ? QString() : FFormInfo.keyfield);
            key && !key->IsNull())
            SetLocateID(key->AsInteger());
        break;
    }
    default:
        throw std::runtime_error("Unknown workMode");
    }
    // The snapshot comes after OnNewRecord or after the row is copied in, so defaults and loaded
    // values do not count as typed.
    TakeEditorSnapshot();
}

// FSnapshot is kept parallel to FCardEditors, by index; an editor that has been destroyed records
// an empty text.
void TfmBaseGridCard::TakeEditorSnapshot() {
    FSnapshot.clear();
    for (const QPointer<QWidget>& e : std::as_const(FCardEditors))
        FSnapshot << EditorText(e);
    FSnapshotTaken = true;
}

// Before any snapshot nothing counts as typed. An editor added after the snapshot is compared with
// an empty string. For example, with snapshot {"", "Иванов"}, a second editor that now holds
// "Петров" gives true.
bool TfmBaseGridCard::HasTypedValues() const {
    if (!FSnapshotTaken)
        return false;
    for (qsizetype i = 0; i < FCardEditors.size(); ++i)
        if (FCardEditors[i] && EditorText(FCardEditors[i]) != FSnapshot.value(i))
            return true;
    return false;
}

// An editor that is not one of the card's editors gives false.
bool TfmBaseGridCard::HasTypedValue(const QWidget* editor) const {
    const qsizetype i = FCardEditors.indexOf(editor);
    return FSnapshotTaken && i >= 0 && editor && EditorText(editor) != FSnapshot.value(i);
}

void TfmBaseGridCard::showEvent(QShowEvent* event) {
    TfmBaseForm::showEvent(event);
    // A card shown without InitCard starts from what it shows now.
    if (!FSnapshotTaken)
        TakeEditorSnapshot();
    // The draft is offered over the card itself, once it is in front with its record's values.
    if (!FDraftsStarted && FWorkMode >= 0) {
        FDraftsStarted = true;
        QTimer::singleShot(0, FDrafts, &TCardDraftKeeper::Start);
    }
}

void TfmBaseGridCard::done(int r) {
    // Only a close without saving, on an editable card with typed values, asks. FDataModify is
    // raised for the length of the question so that CardCloseQuery treats the card as changed. If
    // the clerk refuses, the flag goes back and the card stays open.
    if (r != QDialog::Accepted && !FDataReadOnly && HasTypedValues()) {
        const bool was = FDataModify;
        FDataModify = true;
        if (!CardCloseQuery(FListData)) {
            FDataModify = was;
            return;
        }
    }
    TfmBaseForm::done(r);
    // Saved, or left with the clerk's consent: the draft has served.
    if (!isVisible())
        FDrafts->Closed();
}

QLabel* TfmBaseGridCard::AddEditor(const QString& caption, QWidget* editor, const QString& field,
                                   TEditorUse use) {
    auto* label = new QLabel(caption, this);
    FEditors->addRow(label, editor);
    bindCaption(label, editor);
    FieldBinding::setFieldName(editor, field);
    FCardEditors << editor;
    FDrafts->Watch(editor);
    // Trailing colons are stripped, so "Фамилия:" is stored as "Фамилия".
    QString plain = caption;
    while (plain.endsWith(u':'))
        plain.chop(1);
    editor->setProperty(CaptionProperty, plain.trimmed());
    if (use == TEditorUse::Required)
        FRequired.append(editor);
    return label;
}

QString TfmBaseGridCard::CaptionOf(const QWidget* editor) const {
    return editor ? editor->property(CaptionProperty).toString() : QString();
}

// Text editors are tested first. Editors with a field binding give their value as text, and a null
// or invalid value gives an empty string.
QString TfmBaseGridCard::EditorText(const QWidget* editor) {
    if (const auto* e = qobject_cast<const QLineEdit*>(editor))
        return e->text().trimmed();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(editor))
        return e->toPlainText().trimmed();
    if (const auto* e = qobject_cast<const QTextEdit*>(editor))
        return e->toPlainText().trimmed();
    if (TFieldBinding* e = fieldEditor(const_cast<QWidget*>(editor))) {
        const QVariant v = e->editValue();
        return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
    }
    return {};
}

bool TfmBaseGridCard::RequireFilled(QWidget* editor) {
    // The text is trimmed, so an editor holding only spaces counts as empty.
    if (!EditorText(editor).isEmpty())
        return true;
    ShowInfo(QStringLiteral("Поле \"") + CaptionOf(editor) + QStringLiteral("\" должно иметь значение."),
             QStringLiteral("Информация"));
    editor->setFocus();
    return false;
}

bool TfmBaseGridCard::CheckRequired() {
    for (const QPointer<QWidget>& editor : std::as_const(FRequired))
        if (editor && !RequireFilled(editor))
            return false;
    return true;
}

QString TfmBaseGridCard::KeyParam() const {
    // Editing the row with key 57 gives "57"; a new card, or a key of 0, gives "~NULL".
    return FWorkMode == 1 && LocateID().toInt() != 0 ? LocateID().toString() : QStringLiteral("~NULL");
}

bool TfmBaseGridCard::SaveThrough(const QString& funcName, const QStringList& params) {
    // FPendingSave lets a repeated save reuse the request of an answer that was lost. A null
    // answer ends the save without closing.
    const auto answer = ExecSave(funcName, params, FWorkMode == 0, &FPendingSave);
    if (!answer)
        return false;
    const TClientDataSet* ds = answer->DataSet();
    // An answer without rows saved nothing, whatever the transport said.
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        ShowError(FWorkMode == 0 ? QStringLiteral("Запись не добавлена!")
                                 : QStringLiteral("Запись не изменена!"),
                  FWorkMode == 0 ? QStringLiteral("Ошибка добавления") : QStringLiteral("Ошибка изменения"));
        return false;
    }
    // A true result here means the answer carries an error, so the card stays open.
    if (CheckResultRows(answer.get(), true))
        return false;
    SetLocateID(ds->FieldByName(QStringLiteral("r_id"))->Value());
    // The modified flag is cleared before accept, so the card closes as unchanged.
    FDataModify = false;
    accept();
    return true;
}
