/*
 * Works out where the program's files live and reads its local settings. File names come from the
 * program path with its extension swapped for a suffix. ChooseDataFolders picks either the program
 * folder or the user's configuration and cache folders, and ReadAppSettings fills TAppSettings
 * from an ini reader with fixed defaults and limits. The help topic map and the URL helpers are
 * plain text functions with no shared state.
 */
#include "uAppSettings.h"

#include "uIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>

// "C:/P/Silva.EXE" with ".ini" gives "C:/P/Silva.ini", while "/opt/silva" with "DE.ini" gives
// "/opt/silvaDE.ini": the suffix is appended straight to the name.
QString FileBesideProgram(const QString& programPath, const QString& suffix) {
    const QFileInfo info(programPath);
    QString base = info.fileName();
    // ".exe" in any case is the extension of the program file; on other systems the program has
    // none, and a dotted name like "silva-1.2" must keep its dots.
    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        base.chop(4);
    return info.dir().filePath(base + suffix);
}

QString SettingsFileName(const QString& programPath) {
    return FileBesideProgram(programPath, QStringLiteral(".ini"));
}

QString GridLayoutFileName(const QString& programPath) {
    return FileBesideProgram(programPath, QStringLiteral("DE.ini"));
}

QString HelpTopicFileName(const QString& programPath) {
    return FileBesideProgram(programPath, QStringLiteral(".hlpref"));
}

QString FormSettingsDir(const QString& settingsDir) {
    return QDir(settingsDir).filePath(QStringLiteral("Settings/Forms")) + u'/';
}

namespace {

// cleanPath removes a trailing separator except on the root, so "/" stays "/" rather than becoming
// "//", and "/home/u" becomes "/home/u/".
QString WithSeparator(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

// The user's folder of that kind, under a name of the program's own that does not depend on
// the display name of the application.
QString UserFolder(QStandardPaths::StandardLocation kind, const QString& fallback) {
    QString base = QStandardPaths::writableLocation(kind);
    // An empty location means the platform has none of that kind, so the home or temporary folder
    // takes its place.
    if (base.isEmpty())
        base = fallback;
    return WithSeparator(QDir(base).filePath(QStringLiteral("silva")));
}

} // namespace

// When the program folder is writable, both folders are that folder. Otherwise settings go under
// the configuration folder and temporary files under the cache folder, each in a "silva"
// subfolder. No folder is created here.
TDataFolders ChooseDataFolders(const QString& programPath, bool programFolderWritable) {
    const QString appDir = WithSeparator(QFileInfo(programPath).absolutePath());
    if (programFolderWritable)
        return {appDir, appDir, true};
    return {UserFolder(QStandardPaths::GenericConfigLocation, QDir::homePath()),
            UserFolder(QStandardPaths::GenericCacheLocation, QDir::tempPath()), false};
}

bool IsWritableFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    // The probe gets a random suffix so that it never clashes with an existing file, and
    // QTemporaryFile deletes it when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".silva-write-test-XXXXXX")));
    return probe.open();
}

QString DataFoldersReport(const TDataFolders& folders, const QString& programPath) {
    const QString appDir = QFileInfo(programPath).absolutePath();
    if (folders.BesideProgram)
        return QStringLiteral("settings and temporary files beside the program in %1").arg(appDir);
    QString report =
        QStringLiteral("the program folder %1 is not writable: settings in %2, temporary files under %3")
            .arg(appDir, folders.SettingsDir, folders.CacheDir);
    // The settings file beside the program is mentioned only when one exists there.
    if (QFileInfo::exists(SettingsFileName(programPath)))
        report += QStringLiteral("; %1 is left as it is and not read").arg(SettingsFileName(programPath));
    return report;
}

TAppSettings ReadAppSettings(const TIniFile& ini, const QString& cacheDir) {
    TAppSettings s;
    // A size out of range is pulled to the nearest limit, so 14 becomes 12 and 0 becomes 8; a
    // missing key gives 8.
    s.FontSize =
        std::clamp(ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("FontSize"), MinFontSize),
                   MinFontSize, MaxFontSize);
    // 32 is the code of a blank; 160, for example, would give a no-break space.
    const int sep = ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("ThousandSeparator"), 32);
    // A code that is no character at all keeps the blank rather than breaking every number shown.
    s.ThousandSeparator = (sep > 0 && sep <= 0xFFFF) ? QChar(sep) : QChar(32);
    // The default is "Temp/" under the cache folder, which the caller ends with a separator; a
    // value in the file is taken as written.
    s.TempDir = ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("TempDir"),
                               QDir(cacheDir).filePath(QStringLiteral("Temp")) + u'/');
    s.RequestAutoRefresh = ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("RequestAutoRefresh"), 3);
    s.CheckUpdates = ini.ReadBool(QStringLiteral("COMMON"), QStringLiteral("CheckUpdates"), true);
    s.UpdateFolderURL = ini.ReadString(QStringLiteral("PATH"), QStringLiteral("UpdateFolderURL"), {});
    s.UpdateDownloadURL = ini.ReadString(QStringLiteral("PATH"), QStringLiteral("UpdateDownloadURL"), {});
    s.HelpURL = ini.ReadString(QStringLiteral("PATH"), QStringLiteral("HelpURL"),
                               QString::fromLatin1(DefaultHelpURL));
    s.EgrURL =
        ini.ReadString(QStringLiteral("PATH"), QStringLiteral("EgrURL"), QString::fromLatin1(DefaultEgrURL))
            .trimmed();
    // A key that is present but blank after trimming falls back to the default rather than leaving
    // an empty URL.
    if (s.EgrURL.isEmpty())
        s.EgrURL = QString::fromLatin1(DefaultEgrURL);
    // These two keys sit in the lower-case [settings] section, unlike the [COMMON] and [PATH] keys
    // around them.
    s.AutoUpdateInterval =
        ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("AutoUpdateInterval"), 0);
    s.LastDocStorageId = ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("LastDocStorageId"), -1);
    // The three retry values pass through Bounded before they are stored.
    s.Retry = TRetryPolicy{ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("RetryCount"),
                                           TRetryPolicy::DefaultRetries),
                           ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("RetryPauseMs"),
                                           TRetryPolicy::DefaultFirstPauseMs),
                           ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("RetryMaxPauseMs"),
                                           TRetryPolicy::DefaultMaxPauseMs)}
                  .Bounded();
    return s;
}

bool EnsureFolder(const QString& path) {
    // An empty path is refused before mkpath. Afterwards the path must be a directory, so an
    // existing file of that name gives false.
    if (path.isEmpty())
        return false;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

QMap<int, QString> ReadHelpTopicMap(const QString& fileName) {
    QMap<int, QString> map;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return map;
    QTextStream in(&file);
    // Each line splits at its first '=', so "12 = Intro" maps 12 to "Intro" and a topic may itself
    // contain '='. Lines with no '=', a leading '=', a non-numeric number or an empty topic are
    // skipped, and a repeated number keeps its last topic. A file that cannot be opened gives an
    // empty map.
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        bool ok = false;
        const int number = line.left(eq).trimmed().toInt(&ok);
        const QString topic = line.mid(eq + 1).trimmed();
        if (ok && !topic.isEmpty())
            map.insert(number, topic);
    }
    return map;
}

QString HelpTopicFor(const QMap<int, QString>& map, int context) {
    const auto it = map.constFind(context);
    // Topic "Intro" for context 12 gives "?Intro.html".
    return it == map.cend() ? QString() : u'?' + *it + QStringLiteral(".html");
}

bool IsMainServerURL(const QString& url) {
    // The comparison is exact after trimming and lower-casing, so a trailing "/" or any query
    // makes the URL differ.
    return url.trimmed().toLower() == QString::fromLatin1(MainServerURL);
}

QString HostOfURL(const QString& url) {
    QString host = url;
    const qsizetype scheme = host.indexOf(QLatin1String("//"));
    if (scheme >= 0)
        host = host.mid(scheme + 2);
    const qsizetype slash = host.indexOf(u'/');
    if (slash >= 0)
        host = host.left(slash);
    return host;
}
