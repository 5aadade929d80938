#pragma once

// Keeps a draft of a card's unsaved values, so that a crash, a killed program or a failed save
// costs the clerk nothing he typed. Every card built on TfmBaseGridCard has one: it writes the
// draft a few seconds after the last change and at once when a save fails, removes it when the
// card is saved or left on purpose, and offers it again when the same card (the same form and
// record, or a new record of the same form) is opened next time. A draft that does not fit the
// card (another user's, or one written for an earlier description of the form) is never filled
// in: the clerk is told, and the file stays until he decides.

#include "TCardDraftStore.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class QTimer;
class QWidget;
class TfmBaseGridCard;

class TCardDraftKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultDelay{3000};

    explicit TCardDraftKeeper(TfmBaseGridCard* card);
    ~TCardDraftKeeper() override;

    // A form that must not keep drafts switches them off in its constructor.
    void SetEnabled(bool on) { FEnabled = on; }
    bool Enabled() const { return FEnabled; }
    // The quiet time after the last change before the draft is written.
    void SetDelay(std::chrono::milliseconds delay);

    // Restarts the quiet time on every change of the editor.
    void Watch(QWidget* editor);
    // The card is in front with its record's values: offer the draft found, then keep one.
    void Start();
    // The save failed: write the draft now.
    void SaveFailed();
    // The card closed (saved, or left without its changes): the draft goes.
    void Closed();
    // The card goes away without closing: keep what it holds.
    void Abandoned();

    // The store of the signed-in user's settings folder, or none without the shared data module.
    static std::optional<TCardDraftStore> UserStore();
    // "dd.MM.yyyy HH:mm", as the clerk reads it.
    static QString DraftTime(const QDateTime& saved);

private:
    enum class TState {
        Idle,    // not started: nothing read, nothing written
        Keeping, // drafts are written and removed
        Blocked, // a draft the clerk kept stands where this card would write its own
        Closed,  // the card is closed
    };

    void Changed();
    void Flush();
    void Offer();
    void OfferOwn(const TCardDraft& draft);
    void TellOthers();
    void Write();
    void Remove();
    QString Checksum() const;
    QVariantMap Values() const;
    void Apply(const QVariantMap& values);
    QList<QWidget*> Typeable() const;
    static QString EditorName(const QWidget* editor, int index);

    TfmBaseGridCard* FCard;
    QTimer* FTimer;
    bool FEnabled = true;
    TState FState = TState::Idle;
    std::optional<TCardDraftStore> FStore;
    QString FForm;
    QString FRecord;
    QString FUser;
    bool FWritten = false;
};
