#pragma once

// The card of a list row, opened by TfmBaseGrid::OpenCard in mode 0 (a new record) or 1 (the
// current row of the list's call object). It lays its captioned editors out in one column, has
// "Сохранить и закрыть F2" and "Отмена", checks required editors with the field's own caption in
// the message, and saves through a "_set" call whose answer carries r_errcode and r_id. A card
// declares its editors in its constructor and implements Save.

#include "ufmBaseForm.h"

#include <QList>
#include <QPointer>

class QFormLayout;
class TCardDraftKeeper;
class QLabel;
class QPushButton;

// Whether a card's editor must hold a value before the card saves.
enum class TEditorUse { Optional, Required };

class TfmBaseGridCard : public TfmBaseForm {
    Q_OBJECT
public:
    explicit TfmBaseGridCard(const TFormArgs& args);
    ~TfmBaseGridCard() override;

    // Mode 0: caption "Создание", no key, then OnNewRecord. Mode 1: caption "Редактирование",
    // editors from the current row of listData. Any other mode throws.
    virtual void InitCard(int workMode, TDBData* listData);
    int WorkMode() const { return FWorkMode; }
    TDBData* ListData() const { return FListData; }

    // Puts a captioned editor bound to field on the card; the caption becomes its buddy and
    // accessible name. A required editor is checked by CheckRequired. Returns the caption label.
    QLabel* AddEditor(const QString& caption, QWidget* editor, const QString& field,
                      TEditorUse use = TEditorUse::Optional);
    // The caption the editor was added with (without the trailing colon).
    QString CaptionOf(const QWidget* editor) const;
    // The trimmed text of the editor; for editors without text, its value as text.
    static QString EditorText(const QWidget* editor);
    // True when the editor holds a value (texts trimmed); otherwise says which field must be
    // filled and puts the focus on it.
    bool RequireFilled(QWidget* editor);
    // RequireFilled for each required editor in the order they were added; false at the first
    // empty one.
    bool CheckRequired();
    // Calls a saving function; on success the answer's r_id becomes the key to locate and the
    // card closes with OK. Failures are shown and the card stays open.
    bool SaveThrough(const QString& funcName, const QStringList& params);
    // The key parameter of "_set": the record's key, or "~NULL" for a new one.
    QString KeyParam() const;

    // Validates and saves; true when saved.
    virtual bool Save() = 0;
    // Whether an editor of the card holds something else than when the card was prepared.
    bool HasTypedValues() const;
    // Whether this editor of the card holds something else than when the card was prepared.
    bool HasTypedValue(const QWidget* editor) const;
    // The editors added with AddEditor, in that order.
    const QList<QPointer<QWidget>>& CardEditors() const { return FCardEditors; }
    // The draft of the card's unsaved values; a form that must not keep one switches it off.
    TCardDraftKeeper& Drafts() const { return *FDrafts; }

    QAction* actSaveClose;
    QAction* actClose;
    QPushButton* btnSave;
    QPushButton* btnClose;

protected:
    // Defaults of a new record (dates, choices); nothing in the base.
    virtual void OnNewRecord() {}
    // Every way of leaving without saving ("Отмена", Esc, the window's close button, the
    // closing of its tab) asks first when values were typed.
    void done(int r) override;
    void showEvent(QShowEvent* event) override;
    // Runs Save; a save that failed keeps the typed values as a draft.
    void SaveAndKeepDraft();
    // Remembers what the editors hold now, as the state that needs no question.
    void TakeEditorSnapshot();
    QFormLayout* FEditors;
    int FWorkMode = -1;
    TDBData* FListData = nullptr;

private:
    QList<QPointer<QWidget>> FRequired;
    QList<QPointer<QWidget>> FCardEditors;
    QStringList FSnapshot;
    bool FSnapshotTaken = false;
    TCardDraftKeeper* FDrafts; // child of the card
    bool FDraftsStarted = false;
    // The save whose answer was lost: "Сохранить" again sends it under the same request id.
    TPendingWrite FPendingSave;
};
