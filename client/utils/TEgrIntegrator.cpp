/*
 * Fetches a registration number's short information and then its addresses from the register. Each
 * failure is shown to the user and recorded in FRequestFailed. Load clears EgrInfo, then issues
 * both requests through Request. Request builds the address with UrlFor and turns the TApiReply
 * into either a body or a shown message.
 */
#include "TEgrIntegrator.h"

#include "uMessages.h"

#include <QRegularExpression>
#include <QUrl>

const QString TEgrIntegrator::ShortInfoPath = QStringLiteral("/api/v2/egr/getShortInfoByRegNum/{unp}");
const QString TEgrIntegrator::AddressesPath = QStringLiteral("/api/v2/egr/getAllAddressByRegNum/{unp}");
const QString TEgrIntegrator::TimeoutMessage =
    QStringLiteral("Превышено время ожидания ответа от сервера.\nПожалуйста повторите запрос позже.");

namespace {
const QString InfoCaption = QStringLiteral("Информация");
}

TEgrIntegrator::TEgrIntegrator(QString baseUrl)
    : FBaseUrl(std::move(baseUrl)) {
    while (FBaseUrl.endsWith(u'/'))
        FBaseUrl.chop(1);
}

void TEgrIntegrator::Clear() {
    EgrInfo.Clear();
}

QString TEgrIntegrator::UrlFor(const QString& path, const QString& unp) const {
    QString p = path;
    // The number is percent-encoded, so "190 1" goes in as "190%201".
    p.replace(QRegularExpression(QStringLiteral("\\{unp\\}"), QRegularExpression::CaseInsensitiveOption),
              QString::fromLatin1(QUrl::toPercentEncoding(unp)));
    return FBaseUrl + p;
}

bool TEgrIntegrator::Request(const QString& path, const QString& unp, QByteArray& body) {
    const TApiReply reply = Get(UrlFor(path, unp));
    // This is tested before ok, because a timed-out reply also has ok false and would otherwise
    // get the generic message.
    if (reply.timedOut) {
        ShowInfo(TimeoutMessage, InfoCaption);
        return false;
    }
    if (!reply.ok) {
        ShowInfo(reply.errorClass + QStringLiteral(" поднята ошибка, с сообщением : ") + reply.errorText,
                 InfoCaption);
        return false;
    }
    // An error status carries no register data, whatever its body says: reading it would report
    // the organisation as not found when the service only failed.
    if (reply.status >= 400) {
        ShowInfo(QStringLiteral("HTTPError поднята ошибка, с сообщением : HTTP %1").arg(reply.status),
                 InfoCaption);
        return false;
    }
    body = reply.body;
    return true;
}

bool TEgrIntegrator::Load(const QString& unp) {
    // Clearing first keeps an earlier number's data out of a failed load. An empty number answers
    // false with RequestFailed left false.
    Clear();
    FRequestFailed = false;
    const QString number = unp.trimmed();
    if (number.isEmpty())
        return false;
    QByteArray body;
    if (!Request(ShortInfoPath, number, body)) {
        FRequestFailed = true;
        return false;
    }
    EgrInfo.ReadShortInfo(body);
    // When this second request fails, the short information already read stays in EgrInfo even
    // though Load answers false.
    if (!Request(AddressesPath, number, body)) {
        FRequestFailed = true;
        return false;
    }
    EgrInfo.ReadAddresses(body);
    return true;
}
