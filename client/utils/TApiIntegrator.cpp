/*
 * Sends blocking GET requests to JSON services and packs each outcome into a TApiReply. Each
 * instance owns one network manager, set up once with no proxy and a redirect policy. Get builds
 * the headers and TLS configuration, then waits in a local event loop guarded by a read timer. The
 * outcome decides the fields: a time-out leaves the body empty, a network error is named by its Qt
 * enum key, and any other error status gets "HTTPError".
 */
#include "TApiIntegrator.h"

#include "uExchDB.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

const QString TApiIntegrator::UserAgent =
    QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/61.0.3163.100 Safari/537.36");
const QString TApiIntegrator::Accept = QStringLiteral("application/json, text/javascript, */*; q=0.01");

TApiIntegrator::TApiIntegrator()
    : FHttp(std::make_unique<QNetworkAccessManager>()) {
    FHttp->setProxy(QNetworkProxy::NoProxy);
    // Redirects are followed, except those that go from HTTPS down to HTTP.
    FHttp->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TApiIntegrator::~TApiIntegrator() = default;

TApiReply TApiIntegrator::Get(const QString& url) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    request.setRawHeader("Accept", Accept.toLatin1());
    request.setRawHeader("Accept-Charset", "utf-8");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=UTF-8"));
    request.setSslConfiguration(GatewaySslConfiguration());

    TApiReply out;
    std::unique_ptr<QNetworkReply> reply(FHttp->get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A read time-out: the wait starts again whenever data arrives.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        out.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &timer, [&] { timer.start(FReadTimeoutMs); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(FReadTimeoutMs);
    // A reply that has already finished would emit nothing more, so the loop runs only otherwise;
    // user input is held back while it waits.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!out.timedOut)
        out.body = reply->readAll();
    // An HTTP error status still is an answer.
    out.ok = !out.timedOut && out.status != 0;
    if (!out.timedOut && reply->error() != QNetworkReply::NoError) {
        const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        // The class is the enum's key name, for example "HostNotFoundError"; a code without a key
        // falls back to "NetworkError".
        out.errorClass = key ? QString::fromLatin1(key) : QStringLiteral("NetworkError");
        out.errorText = reply->errorString();
    } else if (out.status >= 400) {
        // Not every error status is reported as a network error; the status line says it then.
        out.errorClass = QStringLiteral("HTTPError");
        out.errorText = QStringLiteral("HTTP %1 %2")
                            .arg(out.status)
                            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    return out;
}
