// The HTTPS exchange against a small server inside the test process, with a certificate made
// for this run and trusted through SILVA_CA_FILE.

#include "uExchDB.h"
#include "uMessages.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <memory>

namespace {

// Exact texts the client shows on a read time-out and on a refused connection; the failure tests
// compare against them.
const QString kTimeoutMessage =
    QStringLiteral("Превышен timeout ожидания ответа от сервера. Сервер перегружен. Повторите запрос.");
const QString kNoConnectionMessage = QStringLiteral("Нет связи с сервером. Проверьте подключение.");
// Canned 39-byte JSON body that every successful mode must deliver unchanged; its "token" value is
// read back through GetValueFromJSON.
const QByteArray kAnswer = R"({"error":[],"server":[{"token":"T0K"}]})";

struct TTestCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;
};

// BIO_get_mem_data returns the length and a pointer into the BIO's own buffer, so the bytes are
// copied out before the BIO is freed.
QByteArray BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// A throwaway self-signed certificate for localhost and 127.0.0.1.
TTestCertificate MakeCertificate() {
    // 2048-bit RSA key and certificate held by unique_ptr with their OpenSSL free functions, so
    // every return path releases them.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // Version value 2 means X.509 v3, which the extensions added below need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour before now until a day after, which covers the whole test run.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer equals subject, making the certificate self-signed, so it can serve as its own trust
    // anchor.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // X509_add_ext stores its own copy of the extension, so the one built here is freed right
        // away.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert.get(), key.get(), EVP_sha256());

    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certBio.get(), cert.get());
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    // The private key is written unencrypted, so QSslKey can read it without a passphrase.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {BioText(certBio.get()), BioText(keyBio.get())};
}

// One-shot compression whose windowBits picks the wrapper, following zlib's convention:
// 16+MAX_WBITS gives gzip, MAX_WBITS gives zlib-wrapped deflate, and -MAX_WBITS gives raw deflate.
// The output is sized with deflateBound so a single Z_FINISH finishes, then it is cut to
// total_out.
QByteArray Compress(const QByteArray& data, int windowBits) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// One request as the test server parsed it, kept so tests can check method, path, headers and
// body.
struct TReceived {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Serves one canned answer per request; what it answers is chosen by the test beforehand.
class TTestServer : public QObject {
public:
    // Each mode chooses one server behaviour: encodings of the same body, an error status,
    // silence, a slow answer or a redirect.
    enum class Mode { Plain, Gzip, DeflateZlib, DeflateRaw, Status500, Silent, Trickle, Redirect };

    // The server presents the generated certificate and asks for none from the client. It listens
    // on a free localhost port, which url() reads back.
    TTestServer(const TTestCertificate& certificate) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(certificate.certificatePem, QSsl::Pem));
        conf.setPrivateKey(QSslKey(certificate.keyPem, QSsl::Rsa, QSsl::Pem));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(conf);
        connect(&FServer, &QTcpServer::pendingConnectionAvailable, this, &TTestServer::accept);
        FServer.listen(QHostAddress::LocalHost);
    }

    // Uses the host name localhost, which the certificate's alternative names cover.
    QString url(const QString& path = QStringLiteral("/gateway")) const {
        return QStringLiteral("https://localhost:%1%2").arg(FServer.serverPort()).arg(path);
    }

    // Read each time an answer is sent, so a test may switch modes between calls on the same
    // server.
    Mode mode = Mode::Plain;
    QList<TReceived> received;

private:
    // Each connection gets its own shared buffer. Every readyRead appends to it and waits until
    // both the header block and Content-Length bytes of body have arrived. Example: if "\r\n\r\n"
    // starts at index 100 and Content-Length is 14, the request is complete at 118 bytes and the
    // body is mid(104, 14).
    void accept() {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                TReceived request;
                // Split on '\n' and trimmed, so each line's trailing '\r' is dropped; header names
                // are stored in lower case for the lookups in the tests.
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
                }
                // A missing Content-Length reads as 0, so a request without a body is complete as
                // soon as its headers end.
                const qsizetype length = request.headers.value("content-length").toLongLong();
                if (buffer->size() < end + 4 + length) {
                    return;
                }
                request.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                received.append(request);
                answer(socket, request);
            });
        }
    }

    // Every answer closes the connection and states the body length. Any extra headers must each
    // end in "\r\n" themselves.
    static QByteArray Response(const QByteArray& status, const QByteArray& body,
                               const QByteArray& extra = {}) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

    void answer(QTcpSocket* socket, const TReceived& request) {
        switch (mode) {
        case Mode::Plain:
            socket->write(Response("200 OK", kAnswer));
            break;
        case Mode::Gzip:
            socket->write(
                Response("200 OK", Compress(kAnswer, 16 + MAX_WBITS), "Content-Encoding: gzip\r\n"));
            break;
        case Mode::DeflateZlib:
            socket->write(Response("200 OK", Compress(kAnswer, MAX_WBITS), "Content-Encoding: deflate\r\n"));
            break;
        case Mode::DeflateRaw:
            socket->write(Response("200 OK", Compress(kAnswer, -MAX_WBITS), "Content-Encoding: deflate\r\n"));
            break;
        case Mode::Status500:
            socket->write(Response("500 Internal Server Error", "{}"));
            break;
        case Mode::Silent:
            // Neither writes nor closes, so only the client's read time-out can end the exchange.
            return; // keeps the connection open and says nothing
        case Mode::Redirect:
            // The first request gets a 307 pointing to /moved; only the client's follow-up request
            // to /moved receives the real answer.
            if (request.path != "/moved") {
                socket->write(Response("307 Temporary Redirect", "", "Location: /moved\r\n"));
            } else {
                socket->write(Response("200 OK", kAnswer));
            }
            break;
        // The headers go out at once, then 4 bytes every 200 ms. The 39-byte body takes ten ticks,
        // about 2000 ms, which is more than the 1500 ms read time-out, yet no gap exceeds 200 ms.
        case Mode::Trickle: {
            // The whole answer takes longer than the read time-out, but no pause does.
            const QByteArray whole = Response("200 OK", kAnswer);
            const qsizetype headerEnd = whole.indexOf("\r\n\r\n") + 4;
            socket->write(whole.left(headerEnd));
            // The counter sits behind a shared_ptr because the lambda is not mutable and must move
            // forward across ticks. The timer is parented to the socket, so it goes away with the
            // socket.
            auto sent = std::make_shared<qsizetype>(headerEnd);
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, timer, whole, sent] {
                const QByteArray piece = whole.mid(*sent, 4);
                *sent += piece.size();
                socket->write(piece);
                if (*sent >= whole.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
            timer->start(200);
            return;
        }
        }
        // All other modes close right after writing, as their "Connection: close" header promises.
        socket->disconnectFromHost();
    }

    QSslServer FServer;
};

// Records each request together with the thread that ran show(), so tests can check where messages
// from worker threads end up.
class TRecordingHandler : public TMessageHandler {
public:
    int show(const TMessageRequest& request) override {
        requests.append(request);
        threads.append(QThread::currentThread());
        return mrOk;
    }
    QList<TMessageRequest> requests;
    QList<QThread*> threads;
};

} // namespace

class TestHttp : public QObject {
    Q_OBJECT

private slots:
    // The proxy variables are cleared so requests go straight to the local server. The generated
    // certificate is written into FDir, and its path is published through SILVA_CA_FILE for the
    // client to trust.
    void initTestCase() {
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        QVERIFY2(QSslSocket::supportsSsl(), "TLS backend missing");
        QVERIFY(FDir.isValid());
        FCertificate = MakeCertificate();
        QFile file(FDir.filePath(QStringLiteral("ca.pem")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(FCertificate.certificatePem);
        file.close();
        qputenv("SILVA_CA_FILE", file.fileName().toLocal8Bit());
    }

    // Each test gets a fresh handler. cleanup destroys the guard before the handler it points at.
    void init() {
        FHandler = std::make_unique<TRecordingHandler>();
        FGuard = std::make_unique<ScopedMessageHandler>(FHandler.get());
    }

    void cleanup() {
        FGuard.reset();
        FHandler.reset();
    }

    void answerBodies_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("identity") << int(TTestServer::Mode::Plain);
        QTest::newRow("gzip") << int(TTestServer::Mode::Gzip);
        QTest::newRow("deflate, zlib-wrapped") << int(TTestServer::Mode::DeflateZlib);
        QTest::newRow("deflate, raw") << int(TTestServer::Mode::DeflateRaw);
        QTest::newRow("redirect followed") << int(TTestServer::Mode::Redirect);
        QTest::newRow("answer slower than the time-out, never silent for long")
            << int(TTestServer::Mode::Trickle);
    }

    // Every mode must yield exactly kAnswer, already decoded, with no message shown. For Trickle
    // the call must also outlast ReadTimeout, which shows the time-out applies to each pause, not
    // to the whole answer.
    void answerBodies() {
        QFETCH(int, mode);
        TTestServer server(FCertificate);
        server.mode = static_cast<TTestServer::Mode>(mode);
        TDBHTTP call;
        call.SetReadTimeout(1500);
        QByteArray response;
        QElapsedTimer clock;
        clock.start();
        call.HttpRequest(server.url(), "{\"server\":[]}", response);
        QCOMPARE(response, kAnswer);
        if (server.mode == TTestServer::Mode::Trickle) {
            QVERIFY(clock.elapsed() > call.ReadTimeout());
        }
        QVERIFY(FHandler->requests.isEmpty());
        QCOMPARE(call.GetValueFromJSON(response, QStringLiteral("server"), 0, QStringLiteral("token")),
                 QStringLiteral("T0K"));
    }

    // Checks the request exactly as it reaches the wire: method, path, body from CreateRequest and
    // the fixed header values.
    void requestHeaders() {
        TTestServer server(FCertificate);
        TDBHTTP call;
        call.type_mes = QStringLiteral("request");
        call.name_func = QStringLiteral("sprav_get");
        const QByteArray document = call.CreateRequest();
        QByteArray response;
        call.HttpRequest(server.url(), document, response);
        QCOMPARE(server.received.size(), 1);
        const TReceived& got = server.received.first();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.path, QByteArray("/gateway"));
        QCOMPARE(got.body, document);
        QCOMPARE(got.headers.value("user-agent"),
                 QByteArray("Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/61.0.3163.100 Safari/537.36"));
        QCOMPARE(got.headers.value("accept"), QByteArray("application/json, text/javascript, */*; q=0.01"));
        QCOMPARE(got.headers.value("content-type"), QByteArray("application/json; charset=UTF-8"));
        QCOMPARE(got.headers.value("accept-encoding"), QByteArray("deflate, gzip, br"));
    }

    // Three failures in a row: a 500 status, silence and a refused connection. Each is shown once
    // with caption "Ошибка" and mfOk, response stays empty, and none escapes HttpRequest.
    void failuresAreShownAndSwallowed() {
        TTestServer server(FCertificate);
        TDBHTTP call;
        call.SetReadTimeout(1000);
        QByteArray response;

        server.mode = TTestServer::Mode::Status500;
        call.HttpRequest(server.url(), "{}", response);
        server.mode = TTestServer::Mode::Silent;
        call.HttpRequest(server.url(), "{}", response);

        // Listening and then closing leaves a port with nothing behind it, so connecting there is
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        call.HttpRequest(QStringLiteral("https://localhost:%1/gateway").arg(port), "{}", response);

        QVERIFY(response.isEmpty());
        QCOMPARE(FHandler->requests.size(), 3);
        QCOMPARE(
            FHandler->requests[0].message,
            QStringLiteral(
                "InternalServerError поднята ошибка, с сообщением : HTTP/1.1 500 Internal Server Error"));
        QCOMPARE(FHandler->requests[1].message, kTimeoutMessage);
        QCOMPARE(FHandler->requests[2].message, kNoConnectionMessage);
        for (const TMessageRequest& request : FHandler->requests) {
            QCOMPARE(request.caption, QStringLiteral("Ошибка"));
            QCOMPARE(request.flags, mfOk);
        }
    }

    void untrustedCertificateIsRefused() {
        TTestServer server(FCertificate);
        const QByteArray caFile = qgetenv("SILVA_CA_FILE");
        // Without SILVA_CA_FILE the self-signed certificate is untrusted. The variable is restored
        // before any check, so a failing check cannot leave it unset for later tests.
        qunsetenv("SILVA_CA_FILE");
        QByteArray response;
        TDBHTTP().HttpRequest(server.url(), "{}", response);
        qputenv("SILVA_CA_FILE", caFile);
        QVERIFY(response.isEmpty());
        QCOMPARE(FHandler->requests.size(), 1);
        QVERIFY2(FHandler->requests[0].message.startsWith(
                     QStringLiteral("SslHandshakeFailedError поднята ошибка, с сообщением : ")),
                 qPrintable(FHandler->requests[0].message));
    }

    void workerThreadExchange() {
        // A background call talks to the server on its own thread and its failure message is
        // shown on the application thread.
        TTestServer server(FCertificate);
        server.mode = TTestServer::Mode::Gzip;
        QByteArray good;
        QByteArray refused;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString refusedUrl = QStringLiteral("https://localhost:%1/").arg(closed.serverPort());
        closed.close();
        // Both calls run on the worker thread. QTRY_VERIFY_WITH_TIMEOUT keeps the main event loop
        // running, which lets the server on this thread answer and the failure message be
        // delivered here.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            TDBHTTP call;
            call.HttpRequest(server.url(), "{}", good);
            call.HttpRequest(refusedUrl, "{}", refused);
        }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
        QCOMPARE(good, kAnswer);
        QVERIFY(refused.isEmpty());
        QCOMPARE(FHandler->requests.size(), 1);
        QCOMPARE(FHandler->requests[0].message, kNoConnectionMessage);
        // show() ran on the application thread even though the failure happened on the worker.
        QCOMPARE(FHandler->threads[0], QCoreApplication::instance()->thread());
    }

    // InflateBody decodes gzip and returns "br" bytes unchanged. Garbage gzip gives an empty
    // result with the error filled, and a truncated deflate stream gives an empty result too.
    void inflateBody() {
        QCOMPARE(*InflateBody(Compress("abc", 16 + MAX_WBITS), "gzip"), QByteArray("abc"));
        QCOMPARE(*InflateBody("abc", "br"), QByteArray("abc"));
        QString error;
        QVERIFY(!InflateBody("not gzip", "gzip", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!InflateBody(Compress("abcdef", MAX_WBITS).left(4), "deflate"));
    }

private:
    // Holds ca.pem for the whole run, since SILVA_CA_FILE points into it.
    QTemporaryDir FDir;
    TTestCertificate FCertificate;
    std::unique_ptr<TRecordingHandler> FHandler;
    std::unique_ptr<ScopedMessageHandler> FGuard;
};

// A GUI-less application provides the event loop that the sockets, timers and message delivery
// need.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
