#pragma once

// A small HTTPS client for the JSON web services outside the gateway (the state register, the
// GPS tracker service): GET with the headers those services expect, redirects followed, the
// gateway's TLS trust, no proxy, and a read time-out. An HTTP error status is an answer like any
// other: its body is read and the caller decides.

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkAccessManager;

// One exchange. ok: an answer arrived (whatever its status).
struct TApiReply {
    bool ok = false;
    int status = 0;
    QByteArray body;
    bool timedOut = false;
    // A failed exchange or an error status, as the message "<class> поднята ошибка, с сообщением :
    // <text>" names it.
    QString errorClass;
    QString errorText;
};

class TApiIntegrator {
public:
    static constexpr int DefaultReadTimeoutMs = 35000;
    static const QString UserAgent;
    static const QString Accept;

    TApiIntegrator();
    virtual ~TApiIntegrator();
    TApiIntegrator(const TApiIntegrator&) = delete;
    TApiIntegrator& operator=(const TApiIntegrator&) = delete;

    int ReadTimeout() const { return FReadTimeoutMs; }
    void SetReadTimeout(int ms) { FReadTimeoutMs = ms; }

    // Waits for the answer in a local event loop (the caller shows the busy cursor).
    TApiReply Get(const QString& url);

private:
    std::unique_ptr<QNetworkAccessManager> FHttp;
    int FReadTimeoutMs = DefaultReadTimeoutMs;
};
