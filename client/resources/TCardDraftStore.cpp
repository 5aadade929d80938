/*
 * Keeps each unsaved card as one JSON file at <folder>/<form>/<record>/<user>.json, where each of
 * the three parts is percent-encoded into a single path element. Write builds the owner-only
 * folders, encodes every value with its type name and replaces the file through QSaveFile.
 * ReadFile parses such a file back, and Read and OthersOf pick the file of one user or those of
 * everyone else on that record. Remove deletes one file and then the record and form folders once
 * they are empty. The only state is the drafts folder given to the constructor, and nothing is
 * made on disk before the first Write.
 */
#include "TCardDraftStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>

// Goes through PathElement like any other key, so the new-record drafts of a form share a folder
// named "new".
const QString TCardDraftStore::NewRecordKey = QStringLiteral("new");

namespace {

// Mode 0700, set on every folder from the drafts folder down to the record folder.
constexpr QFileDevice::Permissions OwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Mode 0600, set on each draft file after it is committed.
constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Used both to name a user's file and as the "*.json" filter in OthersOf, so the two stay in step.
const QString Suffix = QStringLiteral(".json");

// One path element from any text: form names, keys and logins come from the server and may
// hold separators, dots or letters outside ASCII.
QString PathElement(const QString& text) {
    // An empty name becomes "-" so that it still makes a path element instead of leaving two
    // separators side by side.
    if (text.isEmpty())
        return QStringLiteral("-");
    // Only "." and "~" are added to what gets encoded, so an element can never be "." or "..", and
    // no "/" survives. For example, "a/b.c" gives "a%2Fb%2Ec", and "й" becomes its UTF-8 bytes
    // "%D0%B9".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, {}, QByteArrayLiteral(".~")));
}

void Log(const char* what, const QString& path, const QString& why) {
    std::fprintf(stderr, "silva: draft %s %s: %s\n", what, qPrintable(path), qPrintable(why));
}

// Makes the folder and its parents up from base, each readable by the owner only.
bool MakeOwnerFolder(const QString& base, const QString& folder) {
    // Only the result of mkpath decides the return value; the permission changes that follow are
    // not checked.
    if (!QDir().mkpath(folder))
        return false;
    QString path = QDir::cleanPath(folder);
    const QString top = QDir::cleanPath(base);
    // Walks upward from the new folder, setting 0700 on each level, and stops after the base
    // itself or once the path leaves it. With base "/h/Drafts/" and folder "/h/Drafts/F/R" it sets
    // R, F and Drafts; cleanPath drops the base's trailing separator so that the equality can
    // match.
    for (;;) {
        QFile::setPermissions(path, OwnerFolder);
        if (path == top || !path.startsWith(top))
            break;
        path = QFileInfo(path).path();
    }
    return true;
}

// A null or invalid value becomes JSON null, which DecodeValue turns back into an invalid
// QVariant. Any other value is stored as its type name and its text, so 42 gives
// {"type":"int","value":"42"}.
QJsonValue EncodeValue(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    QString text;
    switch (v.typeId()) {
    // Dates and times are written as ISO text, the form that QVariant's string conversion in
    // DecodeValue reads back.
    case QMetaType::QDate:
        text = v.toDate().toString(Qt::ISODate);
        break;
    case QMetaType::QDateTime:
        text = v.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QTime:
        text = v.toTime().toString(Qt::ISODateWithMs);
        break;
    default:
        text = v.toString();
    }
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(v.metaType().name())},
                       {QStringLiteral("value"), text}};
}

QVariant DecodeValue(const QJsonValue& j) {
    if (!j.isObject())
        return {};
    const QJsonObject o = j.toObject();
    // The value starts as text and is converted to the stored type afterwards. The text is read
    // again on failure because a failed convert leaves v holding the target type's empty value.
    QVariant v(o.value(QStringLiteral("value")).toString());
    const QMetaType type = QMetaType::fromName(o.value(QStringLiteral("type")).toString().toLatin1());
    // A type this program does not know keeps the text, which every editor accepts.
    if (type.isValid() && type.id() != QMetaType::QString && !v.convert(type))
        return QVariant(o.value(QStringLiteral("value")).toString());
    return v;
}

} // namespace

TCardDraftStore::TCardDraftStore(QString folder)
    : FFolder(std::move(folder)) {}

QString TCardDraftStore::FolderUnder(const QString& settingsDir) {
    return QDir(settingsDir).filePath(QStringLiteral("Settings/Drafts")) + u'/';
}

// Form and record are encoded separately, so a separator inside either one cannot add a folder
// level or climb one.
QString TCardDraftStore::RecordFolder(const QString& form, const QString& record) const {
    return QDir(FFolder).filePath(PathElement(form) + u'/' + PathElement(record));
}

QString TCardDraftStore::FileOf(const QString& form, const QString& record, const QString& user) const {
    return QDir(RecordFolder(form, record)).filePath(PathElement(user) + Suffix);
}

bool TCardDraftStore::Write(const TCardDraft& draft) const {
    const QString fileName = FileOf(draft.form, draft.record, draft.user);
    if (!MakeOwnerFolder(FFolder, QFileInfo(fileName).path())) {
        Log("folder not made for", fileName, QStringLiteral("mkpath failed"));
        return false;
    }
    QJsonObject values;
    for (auto it = draft.values.cbegin(); it != draft.values.cend(); ++it)
        values.insert(it.key(), EncodeValue(it.value()));
    const QJsonObject root{{QStringLiteral("form"), draft.form},
                           {QStringLiteral("record"), draft.record},
                           {QStringLiteral("user"), draft.user},
                           {QStringLiteral("checksum"), draft.checksum},
                           {QStringLiteral("saved"), draft.saved.toString(Qt::ISODateWithMs)},
                           {QStringLiteral("values"), values}};
    // QSaveFile writes to a temporary file and renames it on commit, so a crash leaves either the
    // old draft or the new one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Log("not written", fileName, file.errorString());
        return false;
    }
    file.write(QJsonDocument(root).toJson());
    if (!file.commit()) {
        Log("not written", fileName, file.errorString());
        return false;
    }
    // The folder is the owner's already; the file follows, whatever the umask made of it.
    QFile::setPermissions(fileName, OwnerFile);
    return true;
}

std::optional<TCardDraft> TCardDraftStore::ReadFile(const QString& fileName) {
    QFile file(fileName);
    // A missing file is the ordinary "no draft" case and is not logged, unlike the failures below.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        Log("not read", fileName, file.errorString());
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        Log("not read", fileName, error.errorString());
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    TCardDraft d;
    // Missing keys read as empty strings, and a saved time that does not parse is left as an
    // invalid QDateTime.
    d.form = root.value(QStringLiteral("form")).toString();
    d.record = root.value(QStringLiteral("record")).toString();
    d.user = root.value(QStringLiteral("user")).toString();
    d.checksum = root.value(QStringLiteral("checksum")).toString();
    d.saved = QDateTime::fromString(root.value(QStringLiteral("saved")).toString(), Qt::ISODateWithMs);
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        d.values.insert(it.key(), DecodeValue(it.value()));
    return d;
}

std::optional<TCardDraft> TCardDraftStore::Read(const QString& form, const QString& record,
                                                const QString& user) const {
    return ReadFile(FileOf(form, record, user));
}

QList<TCardDraft> TCardDraftStore::OthersOf(const QString& form, const QString& record,
                                            const QString& user) const {
    QList<TCardDraft> result;
    const QString own = QFileInfo(FileOf(form, record, user)).fileName();
    const QDir dir(RecordFolder(form, record));
    // A missing record folder lists nothing, which gives an empty result; files come in name
    // order.
    const QStringList names = dir.entryList({QStringLiteral("*") + Suffix}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (name == own)
            continue;
        // Files that fail to read are skipped after ReadFile has logged them.
        if (auto d = ReadFile(dir.filePath(name)))
            result << *d;
    }
    return result;
}

bool TCardDraftStore::Remove(const QString& form, const QString& record, const QString& user) const {
    const QString fileName = FileOf(form, record, user);
    // A draft that is already gone counts as removed.
    if (!QFile::exists(fileName))
        return true;
    if (!QFile::remove(fileName)) {
        Log("not removed", fileName, QStringLiteral("remove failed"));
        return false;
    }
    // Empty folders of a record and a form go with their last draft.
    QDir dir(RecordFolder(form, record));
    const QString recordName = dir.dirName();
    // rmdir removes only empty folders, so each step fails quietly while other drafts remain. Only
    // the record and form levels are tried, never the drafts folder itself.
    if (dir.cdUp())
        dir.rmdir(recordName);
    const QString formName = dir.dirName();
    if (dir.cdUp())
        dir.rmdir(formName);
    return true;
}
