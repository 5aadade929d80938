/*
 * Keeps a card's unsaved edits as a draft per form, record and user in a store under the settings
 * folder, and offers them back when the card is opened again. Watch connects editor change signals
 * to a single-shot timer, so each change restarts the delay and Flush writes or removes the draft
 * once changes pause. Start decides whether the card is kept at all and runs Offer, which tells of
 * other users' drafts and asks about the user's own. A draft whose checksum of form description
 * and editors no longer matches is never applied. State starts Idle, becomes Keeping, and may end
 * Blocked or Closed; writing happens only while Keeping.
 */
#include "TCardDraftKeeper.h"

#include "uEditors.h"
#include "uMessages.h"
#include "uResource.h"
#include "ufmBaseGridCard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {
const QString DraftCaption = QStringLiteral("Несохранённые изменения");
} // namespace

// The keeper is parented to the card and the timer to the keeper, so both are destroyed with the
// card.
TCardDraftKeeper::TCardDraftKeeper(TfmBaseGridCard* card)
    : QObject(card)
    , FCard(card)
    , FTimer(new QTimer(this)) {
    FTimer->setSingleShot(true);
    FTimer->setInterval(DefaultDelay);
    // The timer is single-shot and every Changed restarts it, so Flush runs once, DefaultDelay
    // after the last change.
    connect(FTimer, &QTimer::timeout, this, &TCardDraftKeeper::Flush);
}

TCardDraftKeeper::~TCardDraftKeeper() = default;

void TCardDraftKeeper::SetDelay(std::chrono::milliseconds delay) {
    FTimer->setInterval(delay);
}

// There is no store when there is no resource instance or no settings folder; Start then keeps
// nothing.
std::optional<TCardDraftStore> TCardDraftKeeper::UserStore() {
    const TResource* r = TResource::Instance();
    if (!r || r->DataFolders().SettingsDir.isEmpty())
        return std::nullopt;
    return TCardDraftStore(TCardDraftStore::FolderUnder(r->DataFolders().SettingsDir));
}

QString TCardDraftKeeper::DraftTime(const QDateTime& saved) {
    return saved.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Connects the change signal that fits each editor kind. A combo box is watched for both a new
// index and edited text.
void TCardDraftKeeper::Watch(QWidget* editor) {
    const auto changed = [this] { Changed(); };
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        connect(e, &QLineEdit::textChanged, this, changed);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
        connect(e, &QPlainTextEdit::textChanged, this, changed);
    else if (auto* e = qobject_cast<QTextEdit*>(editor))
        connect(e, &QTextEdit::textChanged, this, changed);
    else if (auto* e = qobject_cast<QDateTimeEdit*>(editor))
        connect(e, &QDateTimeEdit::dateTimeChanged, this, changed);
    else if (auto* e = qobject_cast<QComboBox*>(editor)) {
        connect(e, &QComboBox::currentIndexChanged, this, changed);
        connect(e, &QComboBox::editTextChanged, this, changed);
    } else if (auto* e = qobject_cast<QAbstractButton*>(editor))
        connect(e, &QAbstractButton::toggled, this, changed);
    else
        // Spin boxes and composite editors type into a line edit of their own.
        for (QLineEdit* line : editor->findChildren<QLineEdit*>())
            connect(line, &QLineEdit::textChanged, this, changed);
}

void TCardDraftKeeper::Start() {
    if (FState != TState::Idle || !FEnabled || FCard->DataReadOnly())
        return;
    FStore = UserStore();
    const TResource* r = TResource::Instance();
    if (!FStore || !r)
        return;
    FForm = FCard->FormName().isEmpty() ? QString::fromLatin1(FCard->metaObject()->className())
                                        : FCard->FormName();
    // Work mode 0 keys the draft as a new record. Mode 1 keys it by the located id, unless that id
    // is invalid or "0". Any other mode keeps nothing, and the state stays Idle.
    if (FCard->WorkMode() == 0)
        FRecord = TCardDraftStore::NewRecordKey;
    else if (FCard->WorkMode() == 1 && FCard->LocateID().isValid() &&
             FCard->LocateID().toString() != QLatin1String("0"))
        FRecord = FCard->LocateID().toString();
    else
        return;
    FUser = r->SessionInfo.UserName;
    FState = TState::Keeping;
    Offer();
}

void TCardDraftKeeper::Offer() {
    TellOthers();
    if (const auto own = FStore->Read(FForm, FRecord, FUser))
        OfferOwn(*own);
}

void TCardDraftKeeper::OfferOwn(const TCardDraft& draft) {
    const QString when = DraftTime(draft.saved);
    if (draft.checksum != Checksum()) {
        // The editors may have moved, changed their kind or meaning: filled in blindly, a value
        // could land in a field it was never typed for.
        if (ShowQuestion(QStringLiteral("Несохранённые изменения от %1 не восстановлены: с тех пор "
                                        "форма изменилась. Удалить их?")
                             .arg(when),
                         DraftCaption)) {
            Remove();
        } else {
            // Blocked leaves the old draft untouched and stops writing for this card, because
            // Changed, Flush and SaveFailed act only while Keeping.
            FState = TState::Blocked;
            std::fprintf(stderr, "silva: draft kept for an earlier description of %s, record %s\n",
                         qPrintable(FForm), qPrintable(FRecord));
        }
        return;
    }
    if (!ShowQuestion(QStringLiteral("Восстановить несохранённые изменения от %1?").arg(when),
                      DraftCaption)) {
        Remove();
        return;
    }
    Apply(draft.values);
    // With FWritten set, taking back every restored value later removes the draft. The card is
    // marked modified because the restored values differ from the record.
    FWritten = true;
    FCard->SetDataModify(true);
}

void TCardDraftKeeper::TellOthers() {
    for (const TCardDraft& d : FStore->OthersOf(FForm, FRecord, FUser))
        ShowInfo(QStringLiteral("Несохранённые изменения пользователя %1 от %2 не восстановлены: их может "
                                "восстановить только он сам.")
                     .arg(d.user, DraftTime(d.saved)),
                 DraftCaption);
}

void TCardDraftKeeper::Changed() {
    if (FState == TState::Keeping)
        FTimer->start();
}

void TCardDraftKeeper::Flush() {
    if (FState != TState::Keeping)
        return;
    if (FCard->HasTypedValues())
        Write();
    else if (FWritten)
        // Everything typed was taken back: the record as it is needs no draft.
        Remove();
}

// Stops any pending timer and writes at once, so a failed save leaves the typed values in a draft.
void TCardDraftKeeper::SaveFailed() {
    if (FState != TState::Keeping)
        return;
    FTimer->stop();
    if (FCard->HasTypedValues())
        Write();
}

void TCardDraftKeeper::Closed() {
    FTimer->stop();
    if (FState == TState::Keeping)
        Remove();
    FState = TState::Closed;
}

// Writes before leaving Keeping; after that the state is Closed and later signals do nothing.
void TCardDraftKeeper::Abandoned() {
    if (FState == TState::Keeping && FCard->HasTypedValues())
        Write();
    FTimer->stop();
    FState = TState::Closed;
}

void TCardDraftKeeper::Write() {
    TCardDraft d;
    d.form = FForm;
    d.record = FRecord;
    d.user = FUser;
    d.checksum = Checksum();
    d.saved = QDateTime::currentDateTime();
    d.values = Values();
    // Once a write succeeds, FWritten stays true; a later failed write does not clear it, so Flush
    // can still remove the earlier draft.
    FWritten = FStore->Write(d) || FWritten;
}

// FWritten is cleared only when the store reports a removal.
void TCardDraftKeeper::Remove() {
    if (FStore && FStore->Remove(FForm, FRecord, FUser))
        FWritten = false;
}

QList<QWidget*> TCardDraftKeeper::Typeable() const {
    QList<QWidget*> result;
    for (const QPointer<QWidget>& e : FCard->CardEditors()) {
        if (!e || qobject_cast<QLabel*>(e))
            continue;
        // A password is never written down, not even in the owner's own folder.
        if (const auto* line = qobject_cast<const QLineEdit*>(e.data());
            line && line->echoMode() != QLineEdit::Normal)
            continue;
        result << e.data();
    }
    return result;
}

// Picks the draft key in order: the object name, then the bound field name, then "editor" plus the
// index; for example, the fourth editor with neither gives editor3. The index fallback depends on
// editor order, which Checksum also hashes.
QString TCardDraftKeeper::EditorName(const QWidget* editor, int index) {
    if (!editor->objectName().isEmpty())
        return editor->objectName();
    if (const QString field = FieldBinding::fieldName(editor); !field.isEmpty())
        return field;
    return QStringLiteral("editor%1").arg(index);
}

QString TCardDraftKeeper::Checksum() const {
    // What a value's place depends on: the form's description as the server keeps it (fields,
    // their types and captions) and the card's editors (name, kind, field).
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part ends with a newline, so two neighbouring parts cannot run together into the same
    // bytes as different parts.
    const auto add = [&hash](const QString& text) { hash.addData((text + u'\n').toUtf8()); };
    const TFormInfo& info = FCard->FormInfo();
    add(QStringLiteral("%1|%2|%3|%4").arg(info.id).arg(info.name, info.tablename, info.keyfield));
    for (const TGridField& f : FCard->GridFields())
        add(QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(f.name)
                .arg(static_cast<int>(f.fieldType))
                .arg(f.title)
                .arg(f.size)
                .arg(int(f.readonly))
                .arg(int(f.genParam)));
    const QList<QPointer<QWidget>>& editors = FCard->CardEditors();
    // A null editor is skipped but keeps its index, so the names of later editors do not shift.
    for (int i = 0; i < editors.size(); ++i)
        if (editors[i])
            add(QStringLiteral("%1|%2|%3")
                    .arg(EditorName(editors[i], i),
                         QString::fromLatin1(editors[i]->metaObject()->className()),
                         FieldBinding::fieldName(editors[i])));
    return QString::fromLatin1(hash.result().toHex());
}

QVariantMap TCardDraftKeeper::Values() const {
    QVariantMap values;
    const QList<QPointer<QWidget>>& editors = FCard->CardEditors();
    const QList<QWidget*> typeable = Typeable();
    for (int i = 0; i < editors.size(); ++i) {
        QWidget* e = editors[i];
        // Only what the clerk changed: the rest comes from the record as it is when the draft is
        // restored, so a field someone else has changed since is not turned back.
        if (!e || !typeable.contains(e) || !FCard->HasTypedValue(e))
            continue;
        QVariant v;
        // A bound editor gives its edit value, and plain line and text editors give their text;
        // other kinds are left out of the draft.
        if (const TFieldBinding* b = fieldEditor(e))
            v = b->editValue();
        else if (const auto* line = qobject_cast<const QLineEdit*>(e))
            v = line->text();
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(e))
            v = plain->toPlainText();
        else if (const auto* rich = qobject_cast<const QTextEdit*>(e))
            v = rich->toPlainText();
        else
            continue;
        values.insert(EditorName(e, i), v);
    }
    return values;
}

// Sets only the editors that pass Typeable and have a key in the draft; the others keep the
// record's current value.
void TCardDraftKeeper::Apply(const QVariantMap& values) {
    const QList<QPointer<QWidget>>& editors = FCard->CardEditors();
    const QList<QWidget*> typeable = Typeable();
    for (int i = 0; i < editors.size(); ++i) {
        QWidget* e = editors[i];
        if (!e || !typeable.contains(e))
            continue;
        const auto it = values.constFind(EditorName(e, i));
        if (it == values.cend())
            continue;
        if (TFieldBinding* b = fieldEditor(e))
            b->setEditValue(*it);
        else if (auto* line = qobject_cast<QLineEdit*>(e))
            line->setText(it->toString());
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(e))
            plain->setPlainText(it->toString());
        else if (auto* rich = qobject_cast<QTextEdit*>(e))
            rich->setPlainText(it->toString());
    }
}
