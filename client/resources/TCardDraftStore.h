#pragma once

// Drafts of cards that were not saved: what the clerk typed into a card, kept in the user's
// settings folder so that a crash, a killed program or a failed save does not lose it. One file
// per form, record and user under "Settings/Drafts/"; the folders are the owner's only (0700),
// the files too (0600), and every write replaces the file as a whole or not at all.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct TCardDraft {
    QString form;       // the form name of the card
    QString record;     // the record's key, or NewRecordKey
    QString user;       // the login that typed it
    QString checksum;   // of the form's description and editors when it was written
    QDateTime saved;    // when it was written
    QVariantMap values; // editor name -> value; a null value is an invalid QVariant
};

class TCardDraftStore {
public:
    // The record key of a card that makes a new record.
    static const QString NewRecordKey;

    // folder holds the drafts; it is made (owner-only) on the first write.
    explicit TCardDraftStore(QString folder);
    // The drafts folder under the settings folder (with trailing separator).
    static QString FolderUnder(const QString& settingsDir);

    // Writes the draft over the one of the same form, record and user. False (logged) when the
    // file could not be written.
    bool Write(const TCardDraft& draft) const;
    // The draft of that user, if one is there and readable; an unreadable file is logged and
    // left where it is.
    std::optional<TCardDraft> Read(const QString& form, const QString& record, const QString& user) const;
    // The drafts of the same form and record written by other users.
    QList<TCardDraft> OthersOf(const QString& form, const QString& record, const QString& user) const;
    // Removes the draft; true when none is left.
    bool Remove(const QString& form, const QString& record, const QString& user) const;
    // The file of that draft (whether it exists or not).
    QString FileOf(const QString& form, const QString& record, const QString& user) const;

    const QString& Folder() const { return FFolder; }

private:
    QString RecordFolder(const QString& form, const QString& record) const;
    static std::optional<TCardDraft> ReadFile(const QString& fileName);

    QString FFolder;
};
