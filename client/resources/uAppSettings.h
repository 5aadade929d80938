#pragma once

// The local settings read at start: file names beside the program file, the [COMMON], [PATH]
// and [settings] values with their defaults and limits, and the help topic map.

#include "TRetryPolicy.h"

#include <QChar>
#include <QMap>
#include <QString>

class TIniFile;

// Fixed addresses of this installation.
inline constexpr char MainServerURL[] = "https://verda.example.org/gateway";
inline constexpr char DefaultHelpURL[] = "https://verda.example.org/help/desktop/VERDAhelpd.html";
inline constexpr char AdminEmail[] = "admin@verda.example.org";
inline constexpr char SupportEmail[] = "support@verda.example.org";
// The public web service of the state register of legal entities and entrepreneurs (the
// organisation card's "Проверить УНП"); [PATH] EgrURL names another one, such as a stand-in.
inline constexpr char DefaultEgrURL[] = "https://egr.gov.by/";

inline constexpr int MinFontSize = 8;
inline constexpr int MaxFontSize = 12;

struct TAppSettings {
    int FontSize = MinFontSize;
    QChar ThousandSeparator = QChar(32);
    QString TempDir;
    int RequestAutoRefresh = 3;
    bool CheckUpdates = true;
    QString UpdateFolderURL;
    QString UpdateDownloadURL;
    QString HelpURL = QString::fromLatin1(DefaultHelpURL);
    QString EgrURL = QString::fromLatin1(DefaultEgrURL);
    int AutoUpdateInterval = 0;
    int LastDocStorageId = -1;
    TRetryPolicy Retry; // [COMMON] RetryCount, RetryPauseMs, RetryMaxPauseMs
};

// The program file's path with its extension (".exe" or none) replaced by suffix:
// ".ini" gives the settings file, "DE.ini" the grid layouts, ".hlpref" the help topic map.
QString FileBesideProgram(const QString& programPath, const QString& suffix);
QString SettingsFileName(const QString& programPath);
QString GridLayoutFileName(const QString& programPath);
QString HelpTopicFileName(const QString& programPath);
// Folder of the per-form settings files under the settings folder (with trailing separator).
QString FormSettingsDir(const QString& settingsDir);

// Where the program keeps the files it writes: the settings file, the grid layouts, "Settings/"
// and "Temp/". Beside the program file when its folder is writable (a copy on a desktop keeps
// everything with it); otherwise, as for a program installed for all users, in the user's
// configuration and cache folders. Nothing is copied from one place to the other.
struct TDataFolders {
    QString SettingsDir; // the settings file, the grid layouts, "Settings/"; trailing separator
    QString CacheDir;    // holds "Temp/" unless the settings name another folder; trailing separator
    bool BesideProgram = true;
};
TDataFolders ChooseDataFolders(const QString& programPath, bool programFolderWritable);
// The folder exists and a file can be made in it (tried, not guessed from permission bits).
bool IsWritableFolder(const QString& folder);
// One line for the log: which folders are used and why.
QString DataFoldersReport(const TDataFolders& folders, const QString& programPath);

// Reads the settings with their defaults and limits. cacheDir (ends with a separator) holds the
// default folder for temporary files, "Temp/".
TAppSettings ReadAppSettings(const TIniFile& ini, const QString& cacheDir);

// Creates the folder (and its parents) when missing; false when it does not exist afterwards.
bool EnsureFolder(const QString& path);

// Lines "number=topic"; lines that do not start with a number are skipped.
QMap<int, QString> ReadHelpTopicMap(const QString& fileName);
// "?" + topic + ".html", or empty when the map has no topic for the number.
QString HelpTopicFor(const QMap<int, QString>& map, int context);

// True when url, trimmed and in lower case, is the main production server's.
bool IsMainServerURL(const QString& url);
// The host of a URL: without everything up to and including "//" and from the next "/" on.
QString HostOfURL(const QString& url);
