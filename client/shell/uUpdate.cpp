/*
 * Updates the program from a release archive and builds such archives. UpdateAppEXE opens the zip
 * and lists its entries through ReadEntries, rejecting the whole archive if any name would land
 * outside the program folder. It then extracts the entries with ExtractEntries: the first entry
 * goes into a Temp folder and every other entry goes straight into the program folder. Finally
 * SwapProgramFile moves the extracted program over the running one, keeping the old file as its
 * ".bak" twin, and the platform restarts the program. BuildReleaseArchive writes the program file
 * first, which is the layout UpdateAppEXE expects, and both it and ReplaceFile work on a file
 * beside the target that is renamed into place only when complete.
 */
#include "uUpdate.h"

#include "uAppSettings.h"
#include "uBuildInfo.h"
#include "uMessages.h"
#include "uUpdatePlatform.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

// Caption of every error box the update shows; the box texts themselves are built by Tell and
// UpdateAppEXE.
const QString UpdateErrorCaption = QStringLiteral("Ошибка");

// Wraps the reason of a failed update in one message telling the user that the old version keeps
// running, so every failure path of UpdateAppEXE reads the same.
void Tell(const QString& what) {
    ShowError(QStringLiteral("Не удалось обновить программу: ") + what +
                  QStringLiteral(". Программа продолжает работу в прежней версии."),
              UpdateErrorCaption);
}

// Renames over an existing file (the rename of the system does that in one step).
bool ReplaceFile(const QString& from, const QString& to) {
    // The error_code overload of rename does not throw; a failure is logged to stderr and reported
    // as false.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    if (ec)
        std::fprintf(stderr, "update: rename %s -> %s: %s\n", qPrintable(from), qPrintable(to),
                     ec.message().c_str());
    return !ec;
}

// A relative path inside the program folder, or empty for anything that would land outside it
// (absolute names, drive letters, "..").
QString SafeEntryPath(const QString& name) {
    // Backslashes become slashes first, so names written with either separator are checked alike.
    // Examples: "a\..\..\x" becomes "a/../../x", which cleans to "../x" and is rejected; "C:x" is
    // rejected for its colon; "bin/./tool" cleans to "bin/tool" and is accepted.
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.isEmpty() || n.startsWith(u'/') || n.contains(u':'))
        return {};
    const QString clean = QDir::cleanPath(n);
    // After cleanPath a name can only climb out of the folder at its start, so checking the
    // leading ".." is enough. "." would name the program folder itself and is rejected as well.
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")) || clean == QLatin1String("."))
        return {};
    return clean;
}

// One archive entry as ReadEntries saw it. ExtractEntries pairs these entries with the archive by
// position, so the list must keep the archive's order.
struct TEntry {
    QString name;
    QString path; // safe relative path
    bool folder = false;
};

// The names of the archive in order; nothing when it cannot be read or holds an unsafe name.
std::optional<QList<TEntry>> ReadEntries(QuaZip& zip) {
    // The first unsafe name fails the whole archive, so nothing is ever extracted from an archive
    // that holds one.
    QList<TEntry> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        TEntry e;
        e.name = zip.getCurrentFileName();
        e.folder = e.name.endsWith(u'/') || e.name.endsWith(u'\\');
        e.path = SafeEntryPath(e.name);
        if (e.path.isEmpty()) {
            std::fprintf(stderr, "update: unsafe entry name in the archive: %s\n", qPrintable(e.name));
            return std::nullopt;
        }
        entries << e;
    }
    // Any of the following makes the archive unusable: a read error that ended the walk early, an
    // empty archive, or a first entry that is a folder. UpdateAppEXE takes the first entry as the
    // program file.
    if (zip.getZipError() != 0 || entries.isEmpty() || entries.first().folder)
        return std::nullopt;
    return entries;
}

// Extracts the current entry to target, through a file beside it.
bool ExtractCurrent(QuaZip& zip, const QString& target) {
    // Creates the target's folder for entries whose parent folders have no folder entries of their
    // own.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file and replaces target only at commit(). Every early
    // return below drops the partial file and leaves any existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A 64 KiB buffer on the stack; each read may return less, and 0 marks the end of the entry.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    in.close();
    // A damaged entry shows itself in its checksum at the close.
    if (in.getZipError() != 0)
        return false;
    // commit() fails if any write failed, so a successful return means the whole entry is on disk
    // under its final name.
    return out.commit();
}

// Walks the archive again, in the same order ReadEntries used, and takes each entry's checked path
// from the list by position.
bool ExtractEntries(QuaZip& zip, const QList<TEntry>& entries, const QString& tempDir,
                    const QString& appDir) {
    // index is advanced in the loop header together with goToNextFile, so it still counts entries
    // whose iteration ends early with continue.
    int index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
        const TEntry& e = entries.at(index);
        if (e.folder) {
            // Folder entries are created under the program folder. Even at index 0 this cannot
            // happen, because ReadEntries refuses an archive whose first entry is a folder.
            if (!QDir(appDir).mkpath(e.path))
                return false;
            continue;
        }
        // Only the first entry is staged in Temp, and only under its bare file name. Example:
        // first entry "bin/app.exe" goes to "<appDir>/Temp/app.exe", while a later "res/a.dat"
        // goes to "<appDir>/res/a.dat".
        const QString target =
            index == 0 ? QDir(tempDir).filePath(QFileInfo(e.path).fileName()) : QDir(appDir).filePath(e.path);
        if (!ExtractCurrent(zip, target)) {
            std::fprintf(stderr, "update: cannot extract %s to %s\n", qPrintable(e.name), qPrintable(target));
            return false;
        }
    }
    return true;
}

// Puts newProgram in place of programPath, keeping the old file as the ".bak" twin. On any
// failure the old program file is where it was.
bool SwapProgramFile(const QString& programPath, const QString& newProgram) {
    // The new program is first copied to "<program>.new" beside the old file. The later rename
    // then stays within one folder and does not depend on where Temp lies.
    const QString staged = programPath + QStringLiteral(".new");
    const QString bak = ProgramBakFile(programPath);
    QFile::remove(staged);
    if (!QFile::copy(newProgram, staged)) {
        std::fprintf(stderr, "update: cannot copy %s to %s\n", qPrintable(newProgram), qPrintable(staged));
        QFile::remove(staged);
        return false;
    }
    // The staged copy gets the old file's permissions plus owner read and execute, so the
    // restarted program can run even if the copy lost its execute bit.
    QFile::setPermissions(staged,
                          QFile::permissions(programPath) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // Any older ".bak" is removed, so the rename of the program to that name does not meet an
    // existing file.
    QFile::remove(bak);
    if (!QFile::rename(programPath, bak)) {
        std::fprintf(stderr, "update: cannot rename %s to %s\n", qPrintable(programPath), qPrintable(bak));
        QFile::remove(staged);
        return false;
    }
    if (!ReplaceFile(staged, programPath)) {
        // Back as it was: the next start must find a program file.
        if (!QFile::rename(bak, programPath))
            std::fprintf(stderr, "update: cannot restore %s from %s\n", qPrintable(programPath),
                         qPrintable(bak));
        // Whether or not the program was restored, the staged copy is removed so no ".new" file
        // lingers.
        QFile::remove(staged);
        return false;
    }
    return true;
}

} // namespace

// A missing row means the register returned no current entry, and the result is NoRelease.
TUpdateDecision DecideUpdate(const std::optional<TReleaseRow>& row, const QString& productVersion,
                             const QString& fileVersion) {
    if (!row)
        return TUpdateDecision::NoRelease;
    // Without a version of its own (a program file without the marker) the program cannot
    // tell a newer release from its own: replacing it blindly could go backwards.
    static const QRegularExpression version(QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}$)"));
    if (!version.match(fileVersion).hasMatch())
        return TUpdateDecision::UnknownVersion;
    // The register values are trimmed before comparing, but the running program's are not. Any
    // difference in either number, newer or older, leads to Download.
    if (row->number_version.trimmed() == productVersion && row->number_build.trimmed() == fileVersion)
        return TUpdateDecision::UpToDate;
    return TUpdateDecision::Download;
}

QString ProgramProductVersion(const QString& programPath) {
    return GetBuildInfoAsString(programPath);
}

QString ProgramFileVersion(const QString& programPath) {
    return GetBuildInfoAsString(programPath);
}

QString ProgramBakFile(const QString& programPath) {
    return FileBesideProgram(programPath, QStringLiteral(".bak"));
}

TSelfUpdateResult UpdateAppEXE(const QString& programPath, const QString& archive,
                               TUpdatePlatform& platform) {
    // Removes the ".bak" left by an earlier update before anything else, even when this call then
    // finds no archive.
    QFile::remove(ProgramBakFile(programPath));
    const QFileInfo archiveInfo(archive);
    const QFileInfo programInfo(programPath);
    // The archive must be strictly newer than the program file. Once an update succeeds the
    // archive is deleted, and a leftover older one is ignored, so the same archive does not
    // replace the program at every start.
    if (!archiveInfo.isFile() || !(programInfo.lastModified() < archiveInfo.lastModified()))
        return TSelfUpdateResult::NoArchive;

    SetBusyCursor(true);
    // The guard turns the busy cursor off on every return path below.
    const auto busy = qScopeGuard([] { SetBusyCursor(false); });
    const QString appDir = programInfo.absolutePath();
    const QString tempDir = QDir(appDir).filePath(QStringLiteral("Temp"));

    QuaZip zip(archive);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip)) {
        Tell(QStringLiteral("архив обновления не читается (%1)").arg(archive));
        return TSelfUpdateResult::BadArchive;
    }
    const auto entries = ReadEntries(zip);
    if (!entries) {
        Tell(QStringLiteral("архив обновления повреждён или содержит недопустимые имена (%1)").arg(archive));
        return TSelfUpdateResult::BadArchive;
    }
    // The path that ExtractEntries will give the first entry. It is removed beforehand so that a
    // stale file from an earlier run cannot satisfy the isFile check.
    const QString extracted = QDir(tempDir).filePath(QFileInfo(entries->first().path).fileName());
    QFile::remove(extracted);
    if (!ExtractEntries(zip, *entries, tempDir, appDir) || !QFileInfo(extracted).isFile()) {
        Tell(QStringLiteral("файлы обновления не записаны в папку программы"));
        return TSelfUpdateResult::ExtractFailed;
    }
    // The archive is closed before the swap so its file handle is released before the archive
    // itself is deleted.
    zip.close();

    if (!SwapProgramFile(programPath, extracted)) {
        Tell(QStringLiteral("файл программы не заменён"));
        return TSelfUpdateResult::ReplaceFailed;
    }
    // Both are removed only after a successful swap; on failure the archive stays, and a later
    // call with it may try again.
    QFile::remove(extracted);
    QFile::remove(archive);

    // Order matters: the single-instance guard is let go before the new program starts, and this
    // instance ends only after the start succeeded. A failed start leaves this instance running.
    platform.ReleaseSingleInstance();
    if (!platform.StartProgram(programPath)) {
        ShowError(QStringLiteral("Программа обновлена, но не запущена заново. Перезапустите её."),
                  UpdateErrorCaption);
        return TSelfUpdateResult::RestartFailed;
    }
    platform.EndRunningInstance();
    return TSelfUpdateResult::Restarted;
}

QString GatewayUpdateUrl(const QString& gatewayUrl) {
    QUrl url(gatewayUrl.trimmed());
    // A string without a host, such as a bare word, yields an empty result rather than a relative
    // path.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url.setPath(QStringLiteral("/update"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

QString ReleaseArchiveName(const QString& build) {
    return QStringLiteral("Silvanor_") + build + QStringLiteral(".zip");
}

bool BuildReleaseArchive(const QString& archivePath, const QString& programFile,
                         const QStringList& extraFiles, QString* error) {
    // Stores the reason when the caller gave a place for it and always returns false, so each
    // failure path can be a single return.
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // The archive is built as "<archivePath>.part" and renamed only when complete, so an existing
    // archive at archivePath survives any failure.
    const QString partial = archivePath + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QDir().mkpath(QFileInfo(archivePath).absolutePath()))
        return fail(QStringLiteral("Папка архива не создана: ") + archivePath);
    {
        QuaZip zip(partial);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            return fail(QStringLiteral("Архив не создан: ") + partial);
        // The program file goes first, because UpdateAppEXE takes the first entry of an archive as
        // the new program file.
        for (const QString& source : QStringList{programFile} + extraFiles) {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly)) {
                zip.close();
                QFile::remove(partial);
                return fail(QStringLiteral("Файл не прочитан: ") + source);
            }
            QuaZipFile out(&zip);
            // Entries are named by file name only, so two sources with the same file name in
            // different folders would produce two entries with one name.
            const QuaZipNewInfo info(QFileInfo(source).fileName(), source);
            bool ok = out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            while (ok && !in.atEnd()) {
                // Reads in 1 MiB chunks. An empty chunk before the end of the file counts as a
                // read error; an empty chunk at the end is accepted.
                const QByteArray chunk = in.read(1 << 20);
                ok = !chunk.isEmpty() || in.atEnd();
                ok = ok && out.write(chunk) == chunk.size();
            }
            out.close();
            // out.close() finishes the entry and its checksum, so the zip error is checked only
            // after it.
            if (!ok || out.getZipError() != 0) {
                zip.close();
                QFile::remove(partial);
                return fail(QStringLiteral("Файл не записан в архив: ") + source);
            }
        }
        zip.close();
        // Closing the zip writes its central directory, and errors there show only after close.
        if (zip.getZipError() != 0) {
            QFile::remove(partial);
            return fail(QStringLiteral("Архив не записан: ") + partial);
        }
    }
    if (!ReplaceFile(partial, archivePath)) {
        QFile::remove(partial);
        return fail(QStringLiteral("Архив не записан: ") + archivePath);
    }
    return true;
}
