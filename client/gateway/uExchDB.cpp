#include "uExchDB.h"

#include "uMessages.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <iterator>
#include <memory>

namespace {

const QString kErrorCaption = QStringLiteral("Ошибка");

void ShowFailure(const QString& message) {
    MessageShow(message, kErrorCaption, miNone, mfOk);
}

QString FailureText(const QString& className, const QString& message) {
    return className + QStringLiteral(" поднята ошибка, с сообщением : ") + message;
}

// The escaped text holds 7-bit characters only and no quotation mark, so it goes out as it is.
void AppendJsonText(QByteArray& out, const QString& text) {
    out += '"';
    out += EscapeJsonText(text).toLatin1();
    out += '"';
}

// "~" marks an SQL expression that the server splices in instead of binding a value.
void AppendParam(QByteArray& out, const QString& value) {
    if (value.startsWith(u'~')) {
        out += "{\"param\":";
        AppendJsonText(out, value.mid(1));
        out += '}';
    } else {
        AppendJsonText(out, value);
    }
}

void AppendReportValue(QByteArray& out, const QString& value) {
    if (value.startsWith(u'~') || !value.startsWith(u'[')) {
        AppendParam(out, value);
        return;
    }
    QString inner = value;
    inner.remove(u'[');
    inner.remove(u']');
    out += '[';
    bool first = true;
    for (const QString& piece : SplitString(inner, u',')) {
        if (!first) {
            out += ',';
        }
        first = false;
        AppendJsonText(out, piece);
    }
    out += ']';
}

QString JsonValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const qint64 whole = value.toInteger();
        return static_cast<double>(whole) == d ? QString::number(whole) : QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// The gateway answers in 7-bit ASCII with \u escapes, so any code page reads it. An answer that
// is valid UTF-8 is read as UTF-8 (which covers that case); anything else is taken as the
// Windows-1251 text of an older gateway or a proxy page.
QString DecodeAnswerText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    QStringDecoder cp1251("windows-1251", QStringDecoder::Flag::Stateless);
    return cp1251.isValid() ? QString(cp1251.decode(bytes)) : QString::fromLatin1(bytes);
}

// Each exchange makes its own configuration: TLS 1.2 or later only (the older versions are
// broken) and the server's certificate is verified against the system's authorities plus those
// of the PEM file in SILVA_CA_FILE, which is how a local stack with its own certificate is
// trusted.
QSslConfiguration ExchangeSslConfiguration() {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = qEnvironmentVariable("SILVA_CA_FILE");
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (!extra.isEmpty()) {
            // Setting the list turns off the on-demand loading of the system store, so the
            // system's authorities are put in explicitly. Reading them costs some 150 ms, more
            // than a whole exchange, so they are read once per process; the list never changes.
            static const QList<QSslCertificate> systemAuthorities = QSslConfiguration::systemCaCertificates();
            conf.setCaCertificates(systemAuthorities + extra);
        }
    }
    return conf;
}

bool IsConnectionFailure(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

QString ErrorClassName(QNetworkReply::NetworkError error) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError");
}

std::optional<QByteArray> InflateWith(const QByteArray& body, int windowBits, QString* errorText) {
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK) {
        if (errorText) {
            *errorText = QStringLiteral("inflateInit2 failed");
        }
        return std::nullopt;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    zs.avail_in = static_cast<uInt>(body.size());
    QByteArray out;
    std::array<char, 65536> buffer{};
    int rc = Z_OK;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - zs.avail_out));
        if (rc == Z_STREAM_END) {
            break;
        }
        if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0)) {
            if (errorText) {
                *errorText =
                    zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("unexpected end of stream");
            }
            inflateEnd(&zs);
            return std::nullopt;
        }
    }
    inflateEnd(&zs);
    return out;
}

} // namespace

const std::array<TDBHTTP::TRequestKey, 9>& TDBHTTP::RequestKeys() {
    static const std::array<TRequestKey, 9> keys{{
        {"type_mes", &TDBHTTP::type_mes},
        {"request_id", &TDBHTTP::request_id},
        {"response_id", &TDBHTTP::response_id},
        {"shema", &TDBHTTP::shema},
        {"name_func", &TDBHTTP::name_func},
        {"type_query", &TDBHTTP::type_query},
        {"token", &TDBHTTP::token},
        {"username", &TDBHTTP::username},
        {"password", &TDBHTTP::password},
    }};
    return keys;
}

TParamFunc& TDBHTTP::Params_Func(int i) {
    while (FParams_Func.size() <= i) {
        FParams_Func.append(TParamFunc{});
    }
    return FParams_Func[i];
}

TParamFuncRep& TDBHTTP::Params_FuncRep(int i) {
    while (FParams_FuncRep.size() <= i) {
        FParams_FuncRep.append(TParamFuncRep{TArray::NewStringArray()});
    }
    return FParams_FuncRep[i];
}

void TDBHTTP::ClearParams() {
    FParams_Func.clear();
    FParams_FuncRep.clear();
}

QString TDBHTTP::GenerateRequest_ID(int Plen) {
    static constexpr char16_t alphabet[] = u"ABCDEFGHIJKLMabcdefghijklm0123456789NOPQRSTUVWXYZnopqrstuvwxyz";
    constexpr int alphabetLength = static_cast<int>(std::size(alphabet)) - 1;
    // No character may occur twice, so an id cannot be longer than the alphabet; a length past
    // it is taken as 61, the length the generator has always fallen back to.
    const int length = Plen > alphabetLength ? alphabetLength - 1 : Plen;
    QString id;
    id.reserve(qMax(length, 0));
    QRandomGenerator* random = QRandomGenerator::global();
    while (id.size() < length) {
        const QChar c(alphabet[random->bounded(alphabetLength)]);
        if (!id.contains(c)) {
            id += c;
        }
    }
    return id;
}

void TDBHTTP::CreateRequest(const TDBHTTP& RequestProperty, QByteArray& Request) const {
    QByteArray out = "{\"server\":[{";
    bool first = true;
    for (const TRequestKey& key : RequestKeys()) {
        const QString& value = RequestProperty.*key.member;
        if (value.isEmpty()) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        out += '"';
        out += key.key;
        out += "\":";
        AppendJsonText(out, value);
    }
    if (!RequestProperty.FParams_Func.isEmpty()) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += "\"params\":{\"field_data\":[";
        for (qsizetype i = 0; i < RequestProperty.FParams_Func.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            AppendParam(out, RequestProperty.FParams_Func[i].field_data);
        }
        out += "]}";
    }
    if (!RequestProperty.FParams_FuncRep.isEmpty()) {
        if (!first) {
            out += ',';
        }
        out += "\"params_report\":{\"field_data\":[";
        for (qsizetype i = 0; i < RequestProperty.FParams_FuncRep.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += '[';
            if (const IStringArrayPtr& row = RequestProperty.FParams_FuncRep[i].field_data) {
                bool firstValue = true;
                row->First();
                while (!row->Eof()) {
                    if (!firstValue) {
                        out += ',';
                    }
                    firstValue = false;
                    AppendReportValue(out, row->CurrentValue());
                    row->Next();
                }
            }
            out += ']';
        }
        out += "]}";
    }
    out += "}]}";
    Request += out;
}

QByteArray TDBHTTP::CreateRequest() const {
    QByteArray request;
    CreateRequest(*this, request);
    return request;
}

TExchangeReport TDBHTTP::HttpRequest(const QString& Url, const QByteArray& Request,
                                     QByteArray& Response) const {
    const TRetryPolicy policy = FRetry.Bounded();
    TExchangeReport report;
    for (;;) {
        const TAttempt attempt = Exchange(Url, Request, Response);
        if (attempt.answered || !attempt.retryable || report.retries >= policy.Retries) {
            if (report.retries > 0)
                ShowStatus({});
            if (!attempt.answered)
                ShowFailure(attempt.failure);
            report.answered = attempt.answered;
            return report;
        }
        ++report.retries;
        const int pause = policy.PauseBeforeRetry(report.retries);
        qWarning().noquote() << QStringLiteral(
                                    "gateway call %1 to %2 got no answer (%3): retry %4 of %5 in %6 ms")
                                    .arg(request_id.isEmpty() ? QStringLiteral("-") : request_id, Url,
                                         attempt.failure)
                                    .arg(report.retries)
                                    .arg(policy.Retries)
                                    .arg(pause);
        ShowStatus(policy.StatusText(report.retries));
        // The pause lets the window repaint its status line and the background calls report,
        // but takes no input, as the exchange itself does not.
        QEventLoop pauseLoop;
        QTimer::singleShot(pause, &pauseLoop, &QEventLoop::quit);
        pauseLoop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

TDBHTTP::TAttempt TDBHTTP::Exchange(const QString& Url, const QByteArray& Request,
                                    QByteArray& Response) const {
    // Everything below lives for this one exchange only, so calls may run on any thread that
    // has an event loop (QThread or the application thread).
    QNetworkAccessManager manager;
    const TProxyInfo proxy = GetSystemProxy();
    manager.setProxy(
        proxy.inUse ? QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host, static_cast<quint16>(proxy.port))
                    : QNetworkProxy(QNetworkProxy::NoProxy));

    QNetworkRequest request{QUrl(Url)};
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like "
                                       "Gecko) Chrome/61.0.3163.100 Safari/537.36");
    request.setRawHeader("Accept", "application/json, text/javascript, */*; q=0.01");
    request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
    // Setting Accept-Encoding by hand makes the access manager hand the body over as it came;
    // it is inflated below.
    request.setRawHeader("Accept-Encoding", "deflate, gzip, br");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(ExchangeSslConfiguration());

    std::unique_ptr<QNetworkReply> reply(manager.post(request, Request));

    QEventLoop loop;
    QTimer readTimer;
    readTimer.setSingleShot(true);
    readTimer.setInterval(FReadTimeout);
    bool timedOut = false;
    QObject::connect(&readTimer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // Any data from the server starts the wait anew, so a long answer that keeps coming is
    // never cut off; only silence is. The access manager reports the header block as one event
    // and the body chunk by chunk, which is as fine-grained as the wait can be restarted.
    const auto restart = [&readTimer] { readTimer.start(); };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &readTimer, restart);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &readTimer, restart);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &readTimer, restart);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    readTimer.start();
    if (!reply->isFinished()) {
        // The caller waits for its answer as it always did: no user input is taken meanwhile,
        // but queued calls (messages of background calls) still get through.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    readTimer.stop();

    if (timedOut)
        return {false, true,
                QStringLiteral(
                    "Превышен timeout ожидания ответа от сервера. Сервер перегружен. Повторите запрос.")};
    const QNetworkReply::NetworkError error = reply->error();
    if (IsConnectionFailure(error))
        return {false, true, QStringLiteral("Нет связи с сервером. Проверьте подключение.")};
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (statusAttribute.isValid() && (status < 200 || status > 299)) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const QString className =
            error != QNetworkReply::NoError ? ErrorClassName(error) : QStringLiteral("HttpStatusError");
        // A proxy or balancer in front of a gateway that is restarting answers these: the
        // request has not been answered by the gateway, so it is sent again.
        const bool gatewayAway = status == 502 || status == 503 || status == 504;
        return {false, gatewayAway,
                FailureText(className, QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(reason))};
    }
    if (error != QNetworkReply::NoError)
        return {false, false, FailureText(ErrorClassName(error), reply->errorString())};
    const QByteArray body = reply->readAll();
    QString inflateError;
    const std::optional<QByteArray> inflated =
        InflateBody(body, reply->rawHeader("Content-Encoding"), &inflateError);
    if (!inflated)
        return {false, false, FailureText(QStringLiteral("ZlibError"), inflateError)};
    Response += *inflated;
    return {true, false, {}};
}

std::optional<QJsonObject> TDBHTTP::ToJSONObject(const QByteArray& Response) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(DecodeAnswerText(Response).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<QJsonObject> TDBHTTP::FileToJSONObject(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return ToJSONObject(file.readAll());
}

void TDBHTTP::GetErrorArray(const QByteArray& Response) {
    if (Response.isEmpty()) {
        return;
    }
    const std::optional<QJsonObject> answer = ToJSONObject(Response);
    if (!answer) {
        return;
    }
    const QJsonValue errors = answer->value(QStringLiteral("error"));
    if (!errors.isArray()) {
        return;
    }
    FErrors.clear();
    for (const QJsonValue& element : errors.toArray()) {
        TError record;
        if (element.isObject()) {
            const QJsonObject object = element.toObject();
            if (const QString v = JsonValueText(object.value(QStringLiteral("mes_type"))); !v.isEmpty()) {
                record.mes_type = v;
            }
            if (const QString v = JsonValueText(object.value(QStringLiteral("message"))); !v.isEmpty()) {
                record.message = v;
            }
        }
        FErrors.append(record);
    }
}

QString TDBHTTP::GetValueFromJSON(const QByteArray& Response, const QString& array_name, int RowNum,
                                  const QString& field_name) const {
    if (Response.isEmpty()) {
        return {};
    }
    const std::optional<QJsonObject> answer = ToJSONObject(Response);
    if (!answer) {
        return {};
    }
    const QJsonValue array = answer->value(array_name);
    if (!array.isArray() || RowNum < 0 || RowNum >= array.toArray().size()) {
        return {};
    }
    const QJsonValue row = array.toArray().at(RowNum);
    if (!row.isObject()) {
        return {};
    }
    return JsonValueText(row.toObject().value(field_name));
}

QString EscapeJsonText(const QString& text) {
    static constexpr QStringView copied = u"&./:=^_~` ";
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                           copied.contains(c);
        if (plain) {
            out += c;
        } else {
            // The backslash is escaped too: copied bare it would make the document invalid
            // and change values such as C:\temp on their way to the server.
            out += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
        }
    }
    return out;
}

QString HashPassword(const QString& text) {
    // Stored hashes were made from the 7-bit bytes of the password, every other character
    // taken as "?"; keeping that lets old and new clients log in with the same passwords.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        bytes += c.unicode() <= 0x7F ? static_cast<char>(c.unicode()) : '?';
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper());
}

QStringList SplitString(const QString& text, QChar separator) {
    QStringList pieces;
    QString piece;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else {
                piece += c;
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == separator) {
            if (!piece.isEmpty()) {
                pieces.append(piece);
            }
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    return pieces;
}

QString ProxyTextFromUrl(const QString& url) {
    QString text = url.trimmed();
    if (const qsizetype scheme = text.indexOf(QStringLiteral("://")); scheme >= 0) {
        text = text.mid(scheme + 3);
    }
    if (const qsizetype path = text.indexOf(u'/'); path >= 0) {
        text = text.left(path);
    }
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0) {
        text = text.mid(at + 1);
    }
    return text;
}

TProxyInfo GetSystemProxy() {
    QString text = qEnvironmentVariable("http_proxy");
    if (text.isEmpty()) {
        text = qEnvironmentVariable("HTTP_PROXY");
    }
    return ParseProxyText(ProxyTextFromUrl(text));
}

TProxyInfo ParseProxyText(const QString& text) {
    TProxyInfo info;
    if (text.isEmpty()) {
        return info;
    }
    info.inUse = true;
    QString list = text;
    const QString httpEntry = QStringLiteral("http=");
    if (const qsizetype at = list.indexOf(httpEntry); at >= 0) {
        list = list.mid(at + httpEntry.size());
        if (const qsizetype end = list.indexOf(u';'); end >= 0) {
            list = list.left(end);
        }
    }
    if (const qsizetype colon = list.indexOf(u':'); colon >= 0) {
        info.host = list.left(colon);
        bool ok = false;
        const int port = list.mid(colon + 1).toInt(&ok, 10);
        info.port = ok ? port : 0;
    } else {
        info.host = list;
    }
    return info;
}

std::optional<QByteArray> InflateBody(const QByteArray& body, const QByteArray& contentEncoding,
                                      QString* errorText) {
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip") {
        return InflateWith(body, 16 + MAX_WBITS, errorText);
    }
    if (encoding == "deflate") {
        // "deflate" is meant to be zlib-wrapped, but some servers send the raw stream.
        if (std::optional<QByteArray> wrapped = InflateWith(body, MAX_WBITS, nullptr)) {
            return wrapped;
        }
        return InflateWith(body, -MAX_WBITS, errorText);
    }
    return body;
}

QSslConfiguration GatewaySslConfiguration() {
    return ExchangeSslConfiguration();
}
