/*
 * Loads a settings text file into an in-memory list of sections, each a list of key/value entries,
 * and serves all reads and writes from that list. The constructor parses the file through Reload.
 * Write, Delete and Erase edit the list and set FModified only when something actually changes.
 * UpdateFile rewrites the whole file through QSaveFile only when that flag is set, and the
 * destructor calls it so pending changes reach the disk.
 */
#include "uIniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>

namespace {

bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString& fileName)
    : FFileName(fileName) {
    Reload();
}

TIniFile::~TIniFile() {
    // Losing the user's last changes silently would be worse than a late write.
    UpdateFile();
}

// A file that cannot be opened, including one that does not exist yet, leaves an empty, unmodified
// store, so the first UpdateFile after a write creates it.
void TIniFile::Reload() {
    FSections.clear();
    FModified = false;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    TSection* current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and ';' comments are skipped and not kept, so the next UpdateFile leaves
        // them out.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // A header with spaces, as in "[ Main ]", names section "Main"; a repeated header reopens
        // the existing section, so its keys merge.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = &EnsureSection(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        // Lines before the first header have no section and are ignored.
        if (!current)
            continue;
        // Only the key is trimmed; the value keeps everything after the first '=', so "a = b"
        // stores key "a" and value " b"; a line with no '=' gets an empty value.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key.isEmpty())
            continue;
        // A key repeated inside a section keeps its first value, as the platform's reader does.
        if (std::none_of(current->entries.cbegin(), current->entries.cend(),
                         [&](const TEntry& e) { return SameText(e.key, key); }))
            current->entries.append({key, value});
    }
}

const TIniFile::TSection* TIniFile::FindSection(const QString& section) const {
    for (const TSection& s : FSections)
        if (SameText(s.name, section))
            return &s;
    return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const QString& section) {
    for (TSection& s : FSections)
        if (SameText(s.name, section))
            return &s;
    return nullptr;
}

// The reference points into FSections and stays good only until a section is added or removed;
// Reload keeps it only until the next header.
TIniFile::TSection& TIniFile::EnsureSection(const QString& section) {
    if (TSection* s = FindSection(section))
        return *s;
    FSections.append({section, {}});
    return FSections.last();
}

const TIniFile::TEntry* TIniFile::FindEntry(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const TEntry& e : s->entries)
        if (SameText(e.key, key))
            return &e;
    return nullptr;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    return FindEntry(section, key) != nullptr;
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const TSection& s : FSections)
        names.append(s.name);
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->entries)
            keys.append(e.key);
    return keys;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
    QStringList lines;
    if (const TSection* s = FindSection(section))
        for (const TEntry& e : s->entries)
            lines.append(e.key + u'=' + e.value);
    return lines;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const TEntry* e = FindEntry(section, key);
    return e ? e->value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const TEntry* e = FindEntry(section, key);
    if (!e)
        return def;
    bool ok = false;
    const QString text = e->value.trimmed();
    // Hexadecimal values written as "$FF" or "0xFF" are whole numbers as well.
    int value = 0;
    // The trimmed text "$1A" and "0x1A" both read as 26; "12abc" fails and gives def.
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    const TEntry* e = FindEntry(section, key);
    if (!e)
        return def;
    const QString text = e->value.trimmed();
    // Comparison ignores case, so "TRUE" is true; "2" is true, while "yes" gives def.
    if (SameText(text, QStringLiteral("true")))
        return true;
    if (SameText(text, QStringLiteral("false")))
        return false;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n != 0 : def;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Line breaks would split the value into keys of their own on the next read.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    TSection& s = EnsureSection(section);
    for (TEntry& e : s.entries) {
        if (SameText(e.key, key)) {
            // An unchanged value leaves FModified alone, so writing the same settings again causes
            // no file write.
            if (e.value != clean) {
                e.value = clean;
                FModified = true;
            }
            return;
        }
    }
    // A new key goes to the end of its section, and a new section to the end of the file.
    s.entries.append({key, clean});
    FModified = true;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    // Stored as 1 and 0, which ReadBool and ReadInteger both read back.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    TSection* s = FindSection(section);
    if (!s)
        return;
    const auto removed = s->entries.removeIf([&](const TEntry& e) { return SameText(e.key, key); });
    // Raised only when something was removed; an earlier change is never cleared here.
    FModified = FModified || removed > 0;
}

void TIniFile::EraseSection(const QString& section) {
    const auto removed = FSections.removeIf([&](const TSection& s) { return SameText(s.name, section); });
    FModified = FModified || removed > 0;
}

bool TIniFile::UpdateFile() {
    // Nothing changed: the disk is not touched and the call succeeds.
    if (!FModified)
        return true;
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    // A blank line separates sections, with none before the first.
    bool first = true;
    for (const TSection& s : FSections) {
        if (!first)
            out << '\n';
        first = false;
        out << '[' << s.name << "]\n";
        for (const TEntry& e : s.entries)
            out << e.key << '=' << e.value << '\n';
    }
    out.flush();
    // commit replaces the file only when every write succeeded; on failure FModified stays set, so
    // a later call tries again.
    if (!file.commit())
        return false;
    FModified = false;
    return true;
}
