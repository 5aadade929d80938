#pragma once

// A file transfer of the program update over HTTP(S) on a thread of its own: the download of a
// release archive and the upload of a new one. It starts at once and frees itself when done.

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QProgressBar;

class TFTPHTTP : public QThread {
    Q_OBJECT
public:
    enum class TOperation { Download, Upload };
    // Called once on the user-interface thread when the transfer has ended, with the full local
    // file name and whether the transfer succeeded (a failure has been shown already; a failed
    // download leaves no file behind).
    using TCompletion = std::function<void(const QString& fileName, bool succeeded)>;

    // FilePath empty: the temporary folder of the settings; NameFile empty: a new random name of
    // 8 characters + ".tmp". progress may be null. The completion runs in owner's context and not
    // at all when owner is gone by then.
    TFTPHTTP(TOperation operation, TCompletion completion, QObject* owner, const QString& FilePath,
             const QString& NameFile, const QString& URL, QProgressBar* progress = nullptr);
    ~TFTPHTTP() override;

    TOperation Operation() const { return FOperation; }
    QString FileName() const { return FFilePath + FNameFile; }
    const QString& URL() const { return FURL; }
    qint64 BytesDone() const { return FBytesDone; }
    qint64 BytesTotal() const { return FBytesTotal; }

signals:
    void progressChanged(int percent);

protected:
    void run() override;

private:
    bool Download();
    bool Upload();
    void Finish();
    void ReportProgress(qint64 done, qint64 total);

    TOperation FOperation;
    TCompletion FCompletion;
    QPointer<QObject> FOwner;
    QString FFilePath;
    QString FNameFile;
    QString FURL;
    QPointer<QProgressBar> FProgress;
    std::atomic<qint64> FBytesDone{0};
    std::atomic<qint64> FBytesTotal{0};
    // Written by the transfer thread, read after it has ended.
    bool FSucceeded = false;
    QString FError;
};
