#pragma once

// The settings files of the program: plain "[section]" / "key=value" text, names compared
// without regard to case, order of sections and keys kept as found.
//
// QSettings is not used on purpose: it treats backslashes and commas in values as escapes and
// lists, and folder names ("C:\Temp\") and URLs must come back exactly as they were written.
// Changes stay in memory until UpdateFile, which replaces the file in one step so that a crash
// while writing never leaves half a settings file behind.

#include <QList>
#include <QString>
#include <QStringList>

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // Re-reads the file, dropping unsaved changes.
    void Reload();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    // Keys of the section, in file order.
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of the section, in file order.
    QStringList ReadSectionValues(const QString& section) const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A missing key or a text that is not a whole number gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // "0" / "false" are false, any other number or "true" is true, anything else gives def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    bool Modified() const { return FModified; }
    // Writes the file when something changed; false when it could not be written.
    bool UpdateFile();

private:
    struct TEntry {
        QString key;
        QString value;
    };
    struct TSection {
        QString name;
        QList<TEntry> entries;
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    TSection& EnsureSection(const QString& section);
    const TEntry* FindEntry(const QString& section, const QString& key) const;

    QString FFileName;
    QList<TSection> FSections;
    bool FModified = false;
};
