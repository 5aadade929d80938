/*
 * Checks the release register for the current desktop release. When a download is decided, it
 * fetches the archive in the background and replaces the program file. CheckUpdate gets the
 * register row through the replaceable FFetch and leaves the choice to DecideUpdate, using the
 * program's product and file versions. It then starts a TFTPHTTP download, whose completion
 * returns through DownloadDone; that hands the archive to UpdateAppEXE and emits updateEnded.
 * FDownloading blocks a second download while one runs.
 */
#include "TProgramUpdater.h"

#include "TFTPHTTP.h"
#include "uExchDBData.h"
#include "uMessages.h"
#include "uResource.h"
#include "uUpdatePlatform.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <cstdio>

TProgramUpdater::TProgramUpdater(QObject* parent, const QString& programPath)
    : QObject(parent)
    , FProgramPath(programPath)
    , FFetch([] { return FetchCurrentRelease(); })
    , FPlatform(&TUpdatePlatform::System()) {
    // An empty path falls back to the shared data module's program path, then to the running
    // executable.
    if (FProgramPath.isEmpty()) {
        const TResource* r = TResource::Instance();
        FProgramPath = r ? r->ProgramPath() : QCoreApplication::applicationFilePath();
    }
}

QStringList TProgramUpdater::CheckParams(const QString& token) {
    return {QStringLiteral("0"), token, QStringLiteral("1"), QStringLiteral("1"),
            QStringLiteral("~NULL::silva.application_versions")};
}

std::optional<TReleaseRow> TProgramUpdater::FetchCurrentRelease() {
    const TResource* r = TResource::Instance();
    return r ? FetchCurrentRelease(r->SessionInfo) : std::nullopt;
}

std::optional<TReleaseRow> TProgramUpdater::FetchCurrentRelease(const TSessionInfo& session) {
    const TDBData call(session, QStringLiteral("request"), QStringLiteral("query"),
                       QStringLiteral("application_versions_get"), CheckParams(session.token_id));
    return ReleaseFromCall(&call);
}

std::optional<TReleaseRow> TProgramUpdater::ReleaseFromCall(const TDBData* call) {
    if (!call)
        return std::nullopt;
    // Errors are shown before the checks, so a failed call still tells the user why.
    for (const TError& e : call->Errors())
        ShowError(e.message, e.mes_type.isEmpty() ? QStringLiteral("Ошибка") : e.mes_type);
    const TClientDataSet* rows = call->DataSet();
    if (call->IsError() || !HasRecord(rows))
        return std::nullopt;
    // An answer without the register's fields is no release (a server without the register).
    if (!rows->FindField(QStringLiteral("number_version")) ||
        !rows->FindField(QStringLiteral("number_build")))
        return std::nullopt;
    // Reads the first row only; a missing url_file field yields an empty string.
    const auto text = [rows](const char* name) {
        const TField* f = rows->FindField(QLatin1String(name));
        return f ? rows->CellText(0, f->Index()) : QString();
    };
    TReleaseRow row;
    row.number_version = text("number_version");
    row.number_build = text("number_build");
    row.url_file = text("url_file");
    return row;
}

TUpdateDecision TProgramUpdater::CheckUpdate(bool automatic, QProgressBar* progress) {
    // One download at a time: a second check while one runs would write the same file.
    if (FDownloading)
        return TUpdateDecision::Download;
    // The checks made by themselves at start (on showing and at the first idle moment) would
    // ask the same question twice in a row: one answer per start is enough.
    if (automatic && FAutomaticDone)
        return TUpdateDecision::NoRelease;
    // Only an automatic check sets the flag. Manual checks always ask again, even after an
    // automatic one.
    FAutomaticDone = FAutomaticDone || automatic;
    const std::optional<TReleaseRow> row = FFetch ? FFetch() : std::nullopt;
    const TUpdateDecision decision =
        DecideUpdate(row, ProgramProductVersion(FProgramPath), ProgramFileVersion(FProgramPath));
    // An unknown version is only logged, so no message box interrupts the user.
    if (decision == TUpdateDecision::UnknownVersion)
        std::fprintf(stderr, "update check: %s carries no version; no update is made\n",
                     qPrintable(FProgramPath));
    if (decision == TUpdateDecision::UpToDate && !automatic)
        ShowInfo(QStringLiteral("Обновление приложение не требуется."), QStringLiteral("Информация"));
    if (decision != TUpdateDecision::Download)
        return decision;
    FDownloading = true;
    new TFTPHTTP(
        TFTPHTTP::TOperation::Download,
        [this](const QString& archive, bool succeeded) { DownloadDone(archive, succeeded); }, this,
        FDownloadFolder, QStringLiteral("update.zip"), row->url_file, progress); // frees itself
    return decision;
}

void TProgramUpdater::DownloadDone(const QString& archive, bool succeeded) {
    // The flag is cleared before updateEnded, so a handler may start a new check right away. A
    // failed download becomes NoArchive without touching the program.
    FDownloading = false;
    const TSelfUpdateResult result =
        succeeded ? UpdateAppEXE(FProgramPath, archive, *FPlatform) : TSelfUpdateResult::NoArchive;
    emit updateEnded(result);
}
