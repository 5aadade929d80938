#pragma once

// The program update: whether the register's current release calls for one, the replacement of
// the running program file by the one of a release archive, and the release archive itself.

#include <QString>
#include <QStringList>

#include <optional>

class TUpdatePlatform;

// The current entry of the release register as the update check reads it.
struct TReleaseRow {
    QString number_version; // product version
    QString number_build;   // file version
    QString url_file;       // download address of the archive
};

enum class TUpdateDecision {
    NoRelease,      // the register has no current entry
    UnknownVersion, // the running program carries no version to compare with
    UpToDate,       // the entry is the running program
    Download        // the entry differs: fetch its archive
};

// Both numbers must equal the running program's for it to count as current.
TUpdateDecision DecideUpdate(const std::optional<TReleaseRow>& row, const QString& productVersion,
                             const QString& fileVersion);

// The product and file version of a program file. Our program files carry one version number,
// which serves as both.
QString ProgramProductVersion(const QString& programPath);
QString ProgramFileVersion(const QString& programPath);

// The program file's ".bak" twin, left by an update and deleted at the next start.
QString ProgramBakFile(const QString& programPath);

enum class TSelfUpdateResult {
    NoArchive,     // no archive, or not newer than the program file: nothing was touched
    BadArchive,    // the archive cannot be read or holds an unsafe name: nothing was touched
    ExtractFailed, // an entry could not be written; the program file is untouched
    ReplaceFailed, // the program file could not be swapped; the old one is back in place
    RestartFailed, // the new program file is in place but could not be started
    Restarted      // the new program was started and this instance was asked to end
};

// Replaces the program file by the first entry of the archive and the other files of the
// program folder by the further entries, then restarts the program through the platform.
// Nothing half-replaced is left behind: files are written beside their targets and renamed over
// them, and a failed swap puts the old program file back. Failures are shown to the user.
TSelfUpdateResult UpdateAppEXE(const QString& programPath, const QString& archive, TUpdatePlatform& platform);

// The update folder of a gateway: its address with the path "/update". Used when the settings
// name no update addresses of their own, as a gateway of ours serves its releases there.
QString GatewayUpdateUrl(const QString& gatewayUrl);

// "Silvanor_" + build + ".zip".
QString ReleaseArchiveName(const QString& build);

// Writes the release archive: the program file first, then every extra file, each under its
// file name without folders, deflated. The archive appears only when complete. False with the
// reason in error when a file cannot be read or the archive cannot be written.
bool BuildReleaseArchive(const QString& archivePath, const QString& programFile,
                         const QStringList& extraFiles, QString* error = nullptr);
