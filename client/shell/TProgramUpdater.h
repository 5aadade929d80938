#pragma once

// "Обновить программу": asks the release register for the current desktop release, and when it
// is not the running program, downloads its archive in the background and replaces the program.

#include "uUpdate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QProgressBar;
struct TSessionInfo;
class TDBData;
class TUpdatePlatform;

class TProgramUpdater : public QObject {
    Q_OBJECT
public:
    // Reads the register's current entry; nothing when it has none (or the call failed, which
    // the call has shown).
    using TFetchRelease = std::function<std::optional<TReleaseRow>()>;

    // The program file is the one of the shared data module unless programPath names another.
    explicit TProgramUpdater(QObject* parent = nullptr, const QString& programPath = {});

    // The call of the update check: "application_versions_get" with "0", token, "1", "1" and the
    // typed null of the register's row; the first form uses the shared data module's session.
    static std::optional<TReleaseRow> FetchCurrentRelease();
    static std::optional<TReleaseRow> FetchCurrentRelease(const TSessionInfo& session);
    // The register's entry in the answer of that call (made elsewhere, for example through a
    // form's logged call); its errors are shown. Nothing without a row.
    static std::optional<TReleaseRow> ReleaseFromCall(const TDBData* call);
    static QStringList CheckParams(const QString& token);

    void SetFetchRelease(TFetchRelease fetch) { FFetch = std::move(fetch); }
    void SetPlatform(TUpdatePlatform* platform) { FPlatform = platform; }
    // Where the archive is downloaded to (the temporary folder of the settings by default).
    void SetDownloadFolder(const QString& folder) { FDownloadFolder = folder; }
    const QString& ProgramPath() const { return FProgramPath; }

    // The check. An automatic check (at start) stays silent when the program is current; a
    // manual one says so. A download runs in the background; updateEnded tells how it ended.
    TUpdateDecision CheckUpdate(bool automatic, QProgressBar* progress = nullptr);
    bool DownloadRunning() const { return FDownloading; }

signals:
    void updateEnded(TSelfUpdateResult result);

private:
    void DownloadDone(const QString& archive, bool succeeded);

    QString FProgramPath;
    TFetchRelease FFetch;
    TUpdatePlatform* FPlatform;
    QString FDownloadFolder;
    bool FDownloading = false;
    bool FAutomaticDone = false;
};
