#pragma once

// One gateway exchange: the request properties, the request document, the HTTPS POST and the
// reading of the answer's error list and single values.

#include "TRetryPolicy.h"
#include "uArrayV.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// One positional parameter of a call; a text beginning with "~" is an SQL expression.
struct TParamFunc {
    QString field_data;
};

// One row of list parameters ("params_report").
struct TParamFuncRep {
    IStringArrayPtr field_data;
};

// One error record of an answer; mes_type is the caption it is shown with.
class TError {
public:
    QString mes_type;
    QString message;
};

// An answer element that is not an object leaves an empty record in its slot.
using TArrayError = QList<TError>;

struct TProxyInfo {
    bool inUse = false;
    QString host;
    int port = 0;

    friend bool operator==(const TProxyInfo&, const TProxyInfo&) = default;
};

// How an exchange ended: whether an answer came, and how many times it was sent again first.
struct TExchangeReport {
    bool answered = false;
    int retries = 0;
};

class TDBHTTP {
public:
    // The request keys in declaration order; CreateRequest walks this table, so a new property
    // becomes a new key by adding one member and one row.
    struct TRequestKey {
        const char* key;
        QString TDBHTTP::*member;
    };

    static constexpr int DefaultReadTimeout = 300000;

    QString type_mes;
    QString request_id;
    QString response_id;
    QString shema;
    QString name_func;
    QString type_query;
    QString token;
    QString username;
    QString password;

    TDBHTTP() = default;
    virtual ~TDBHTTP() = default;
    TDBHTTP(const TDBHTTP&) = default;
    TDBHTTP& operator=(const TDBHTTP&) = default;

    static const std::array<TRequestKey, 9>& RequestKeys();

    // Reading a row at or past the end first grows the list up to that row.
    TParamFunc& Params_Func(int i);
    TParamFuncRep& Params_FuncRep(int i);
    int Params_FuncCount() const { return static_cast<int>(FParams_Func.size()); }
    int Params_FuncRepCount() const { return static_cast<int>(FParams_FuncRep.size()); }
    void ClearParams();

    // Error records decoded from the last answer that carried an "error" array.
    const TArrayError& ErrorArray() const { return FErrors; }

    static QString GenerateRequest_ID(int Plen);

    // Appends the compact request document of RequestProperty to Request.
    void CreateRequest(const TDBHTTP& RequestProperty, QByteArray& Request) const;
    QByteArray CreateRequest() const;

    // One POST to Url. When no answer comes (no connection, connection lost, time-out, HTTP
    // 502/503/504) the same document is sent again as the retry policy says, the clerk seeing
    // a status line meanwhile. Failures are shown through the message seam and swallowed;
    // afterwards Response holds the (inflated) answer body or nothing.
    TExchangeReport HttpRequest(const QString& Url, const QByteArray& Request, QByteArray& Response) const;

    // A plain TDBHTTP tries once; a call object takes the policy of its session.
    const TRetryPolicy& RetryPolicy() const { return FRetry; }
    void SetRetryPolicy(const TRetryPolicy& policy) { FRetry = policy; }

    // Milliseconds without data from the server before the exchange is given up.
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int ms) { FReadTimeout = ms; }

    static std::optional<QJsonObject> ToJSONObject(const QByteArray& Response);
    static std::optional<QJsonObject> FileToJSONObject(const QString& FileName);

    void GetErrorArray(const QByteArray& Response);
    QString GetValueFromJSON(const QByteArray& Response, const QString& array_name, int RowNum,
                             const QString& field_name) const;

    int GetMaxtUid() const { return FMaxUid; }

    // result-set decoding: declared below by the dataset layer
    // Defined in uExchDBJson.cpp; the dataset and format types are those of TClientDataSet.h and
    // TJsonFormatSettings.h. The first form decodes into a new dataset, the second reloads pDataSet
    // in place; both give nothing / false without an answer object, and on failure pass the
    // EDatabaseError on (a new dataset is freed, pDataSet is left closed).
    std::unique_ptr<class TClientDataSet> JsonToDataSet(const QJsonObject* jsObject,
                                                        const IIntegerArrayPtr& FielsArray,
                                                        const struct TJsonFormatSettings& Format);
    bool JsonToDataSet(const QJsonObject* jsObject, const IIntegerArrayPtr& FielsArray,
                       TClientDataSet& pDataSet, const TJsonFormatSettings& Format);

protected:
    int FMaxUid = 0;

private:
    struct TAttempt {
        bool answered = false;
        bool retryable = false; // the answer never came, so sending again may bring it
        QString failure;        // what the clerk is told when no attempt is left
    };
    TAttempt Exchange(const QString& Url, const QByteArray& Request, QByteArray& Response) const;

    QList<TParamFunc> FParams_Func;
    QList<TParamFuncRep> FParams_FuncRep;
    TArrayError FErrors;
    int FReadTimeout = DefaultReadTimeout;
    TRetryPolicy FRetry = TRetryPolicy::Once();
};

QString EscapeJsonText(const QString& text);
QString HashPassword(const QString& text);
// Splits at separator; empty pieces are dropped; a piece in single or double quotation marks
// keeps its separators and loses the marks.
QStringList SplitString(const QString& text, QChar separator);

// The proxy of the workstation. On Linux the text comes from http_proxy / HTTP_PROXY.
TProxyInfo GetSystemProxy();
// The host[:port] part of a proxy URL such as http://user:pw@host:3128/.
QString ProxyTextFromUrl(const QString& url);
// "http=" entry of a per-protocol list, then host[:port].
TProxyInfo ParseProxyText(const QString& text);

// The TLS settings of a gateway exchange, for other transfers to the same servers (the program
// update) so that they trust exactly what the gateway calls trust.
class QSslConfiguration;
QSslConfiguration GatewaySslConfiguration();

// Inflates a gzip or deflate (zlib-wrapped or raw) body; nullopt when the data is corrupt.
std::optional<QByteArray> InflateBody(const QByteArray& body, const QByteArray& contentEncoding,
                                      QString* errorText = nullptr);
