/*
 * Moves one file over HTTP(S) on a worker thread, either as a download into a local folder or as a
 * multipart upload. The constructor fixes the folder and name, wires the progress bar and starts
 * the thread at once. run picks Download or Upload, which record the outcome in FSucceeded and
 * FError. When the thread ends, Finish runs on the owner's thread. It updates the bar, shows any
 * error, calls the completion with the file name and the result, and schedules the object's own
 * deletion.
 */
#include "TFTPHTTP.h"

#include "uExchDB.h"
#include "uMessages.h"
#include "uResource.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSslConfiguration>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// A transfer that receives or sends nothing for this long is given up.
constexpr int StallTimeoutMs = 120000;

QString TempFolder() {
    const TResource* r = TResource::Instance();
    QString dir = r ? r->Settings().TempDir : QString();
    if (dir.isEmpty())
        dir = QDir::tempPath() + u'/';
    return dir;
}

QString WithSeparator(const QString& path) {
    // Either separator counts, so "C:\tmp\" stays as it is and "C:/tmp" becomes "C:/tmp/".
    return path.endsWith(u'/') || path.endsWith(u'\\') ? path : path + u'/';
}

QNetworkRequest TransferRequest(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt aborts the transfer only when no data moves for this long, so a slow but flowing download
    // still completes.
    request.setTransferTimeout(StallTimeoutMs);
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(GatewaySslConfiguration());
    return request;
}

// Waits for the reply; its failure text, or empty when it succeeded with a 2xx status.
QString Await(QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirects are already followed, so only the final status is checked: 204 passes, while 304
    // gives "HTTP 304" followed by its reason phrase.
    if (status < 200 || status >= 300) {
        return QStringLiteral("HTTP %1 %2")
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    return {};
}

} // namespace

// An empty FilePath falls back to TempFolder, and an empty NameFile to GenerateRequest_ID(8) plus
// ".tmp". All members are set before start runs the thread.
TFTPHTTP::TFTPHTTP(TOperation operation, TCompletion completion, QObject* owner, const QString& FilePath,
                   const QString& NameFile, const QString& URL, QProgressBar* progress)
    : FOperation(operation)
    , FCompletion(std::move(completion))
    , FOwner(owner)
    , FFilePath(WithSeparator(FilePath.isEmpty() ? TempFolder() : FilePath))
    , FNameFile(NameFile.isEmpty() ? TDBHTTP::GenerateRequest_ID(8) + QStringLiteral(".tmp") : NameFile)
    , FURL(URL)
    , FProgress(progress) {
    if (FProgress) {
        // progressChanged is emitted on the worker thread, so setValue reaches the bar queued, on
        // the bar's own thread.
        connect(this, &TFTPHTTP::progressChanged, FProgress.data(), &QProgressBar::setValue);
        FProgress->setRange(0, 100);
        FProgress->setFormat(QStringLiteral("%p%")); // a finished transfer left its own text

        FProgress->setValue(0);
        FProgress->show();
    }
    // finished is emitted on the transfer thread; the handler runs here, on the owner's thread.
    connect(this, &QThread::finished, this, &TFTPHTTP::Finish, Qt::QueuedConnection);
    start();
}

TFTPHTTP::~TFTPHTTP() {
    // Blocks until run has returned, so the object is never destroyed under its running thread.
    wait();
}

void TFTPHTTP::run() {
    if (FURL.trimmed().isEmpty()) {
        FError = QStringLiteral("Не задан путь (URL)");
        return;
    }
    FSucceeded = FOperation == TOperation::Download ? Download() : Upload();
}

void TFTPHTTP::ReportProgress(qint64 done, qint64 total) {
    FBytesDone = done;
    // A total of 0 or -1 keeps the size taken earlier from HEAD or from the file. For example, 512
    // of 2048 bytes gives 25, and a count beyond the total is clamped to 100.
    if (total > 0)
        FBytesTotal = total;
    const qint64 whole = FBytesTotal;
    if (whole > 0)
        emit progressChanged(static_cast<int>(std::clamp<qint64>(done * 100 / whole, 0, 100)));
}

bool TFTPHTTP::Download() {
    const QString fileName = FileName();
    QFile file(fileName);
    // The target is opened and emptied before any traffic, so an unwritable folder fails at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FError = QStringLiteral("Файл не загружен: ") + file.errorString();
        return false;
    }
    QNetworkAccessManager manager;
    QString failure;
    {
        // HEAD supplies Content-Length, which gives progress a total even when the GET reports
        // none. If HEAD fails, the GET is never sent.
        std::unique_ptr<QNetworkReply> head(manager.head(TransferRequest(FURL)));
        failure = Await(head.get());
        if (failure.isEmpty())
            FBytesTotal = head->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    }
    if (failure.isEmpty()) {
        std::unique_ptr<QNetworkReply> get(manager.get(TransferRequest(FURL)));
        bool written = true;
        // Chunks go to disk as they arrive rather than piling up in memory. A short write aborts
        // the reply, and the file's error then replaces the network one.
        connect(get.get(), &QNetworkReply::readyRead, get.get(), [&] {
            const QByteArray chunk = get->readAll();
            written = written && file.write(chunk) == chunk.size();
            if (!written)
                get->abort();
        });
        connect(get.get(), &QNetworkReply::downloadProgress, get.get(),
                [this](qint64 done, qint64 total) { ReportProgress(done, total); });
        failure = Await(get.get());
        if (failure.isEmpty()) {
            const QByteArray rest = get->readAll();
            written = written && file.write(rest) == rest.size();
        }
        if (!written)
            failure = file.errorString();
    }
    if (failure.isEmpty() && !file.flush())
        failure = file.errorString();
    file.close();
    if (!failure.isEmpty()) {
        // Half an archive must not pass for a release at the next look.
        QFile::remove(fileName);
        FError = QStringLiteral("Файл не загружен:") + u' ' + failure;
        return false;
    }
    return true;
}

bool TFTPHTTP::Upload() {
    // The file is declared before the multipart and the reply, so it is destroyed after them and
    // stays open for the whole post.
    auto file = std::make_unique<QFile>(FileName());
    if (!file->open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "upload of %s: %s\n", qPrintable(FileName()), qPrintable(file->errorString()));
        FError = QStringLiteral("Файл не отправлен");
        return false;
    }
    FBytesTotal = file->size();
    QNetworkAccessManager manager;
    QHttpMultiPart multipart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(FNameFile));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setBodyDevice(file.get());
    multipart.append(part);
    std::unique_ptr<QNetworkReply> reply(manager.post(TransferRequest(FURL), &multipart));
    connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
            [this](qint64 done, qint64 total) { ReportProgress(done, total); });
    const QString failure = Await(reply.get());
    const QByteArray answer = reply->readAll();
    if (!failure.isEmpty()) {
        // The server's own words (no right, too large) help whoever reads the output; the
        // address is written without its query, which carries the session token.
        const QString bare = reply->url().toString(QUrl::RemoveQuery);
        QString text = failure;
        // errorString may hold the address in either its display or its encoded form, so both are
        // replaced; at most 400 bytes of the answer are printed.
        text.replace(reply->url().toString(), bare).replace(reply->url().toString(QUrl::FullyEncoded), bare);
        std::fprintf(stderr, "upload to %s: %s %s\n", qPrintable(bare), qPrintable(text),
                     answer.left(400).constData());
        FError = QStringLiteral("Файл не отправлен");
        return false;
    }
    return true;
}

void TFTPHTTP::Finish() {
    if (FProgress) {
        // Only a successful download gets this text; the constructor resets the format for the
        // next transfer.
        if (FOperation == TOperation::Download && FSucceeded)
            FProgress->setFormat(QStringLiteral("Загрузка завершена"));
        FProgress->setValue(0);
    }
    if (!FError.isEmpty())
        ShowError(FError, QStringLiteral("Ошибка"));
    // The completion is called only while FOwner is still non-null.
    if (FOwner && FCompletion)
        FCompletion(FileName(), FSucceeded);
    // The object frees itself once control returns to the event loop, and the destructor's wait
    // then returns at once because the thread has ended.
    deleteLater();
}
