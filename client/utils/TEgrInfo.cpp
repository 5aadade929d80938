/*
 * Turns the state register's JSON answers into TEgrInfo members and builds the organisation card's
 * texts from them. Both readers find the answer object through AnswerObject, then copy each key
 * with a typed helper. A helper leaves its member untouched when the key is missing or of another
 * kind, so a caller wanting a clean result clears first. The text builders join the address parts
 * and skip the absent ones.
 */
#include "TEgrInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// The one object of a register answer: the body is an array holding it (the register's shape),
// or, from a proxy or a later version of the service, the object alone.
QJsonObject AnswerObject(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    // An empty array, or one whose first element is not an object, yields an empty object, and
    // every read then leaves its member as it was.
    if (doc.isArray() && !doc.array().isEmpty() && doc.array().first().isObject())
        return doc.array().first().toObject();
    return {};
}

void ReadText(const QJsonObject& o, const char* key, QString& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        out = v.toString();
    else if (v.isDouble())
        out = QString::number(v.toDouble(), 'f', std::trunc(v.toDouble()) == v.toDouble() ? 0 : -1);
}

void ReadWhole(const QJsonObject& o, const char* key, qint64& out, qint64 max) {
    const QJsonValue v = o.value(QLatin1String(key));
    bool ok = false;
    qint64 n = 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A double counts only when it is whole and below 9e15 in size, where the cast is exact;
        // 1.5 is refused. A string is trimmed first, so " 190 " gives 190. Values below 0 or above
        // max leave out unchanged.
        ok = std::trunc(d) == d && std::fabs(d) < 9.0e15;
        n = static_cast<qint64>(d);
    } else if (v.isString()) {
        n = v.toString().trimmed().toLongLong(&ok);
    }
    if (ok && n >= 0 && n <= max)
        out = n;
}

QJsonObject Nested(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toObject();
}

} // namespace

void TEgrInfo::Clear() {
    *this = TEgrInfo();
}

void TEgrInfo::ReadShortInfo(const QByteArray& body) {
    const QJsonObject o = AnswerObject(body);
    ReadWhole(o, "ngrn", ngrn, std::numeric_limits<qint64>::max());
    ReadText(o, "vnaim", vnaim);
    ReadText(o, "vn", vn);
    ReadText(o, "vfio", vfio);
    // Starting from the current state lets a missing or out-of-range value keep it, and the limit
    // 255 keeps the cast to quint8 exact.
    qint64 state = nksost;
    ReadWhole(Nested(o, "nsi00219"), "nksost", state, 255);
    nksost = static_cast<quint8>(state);
}

void TEgrInfo::ReadAddresses(const QByteArray& body) {
    const QJsonObject o = AnswerObject(body);
    ReadWhole(o, "ngrn", ngrn, std::numeric_limits<qint64>::max());
    ReadText(o, "vtels", vtels);
    ReadText(Nested(o, "nsi00201"), "vnstranp", vnstranp);
    ReadWhole(o, "nindex", nindex, std::numeric_limits<qint64>::max());
    ReadText(Nested(o, "nsi00239"), "vntnpk", vntnpk);
    ReadText(o, "vnp", vnp);
    ReadText(Nested(o, "nsi00226"), "vntulk", vntulk);
    ReadText(o, "vulitsa", vulitsa);
    ReadText(o, "vdom", vdom);
    ReadText(o, "vkorp", vkorp);
    ReadText(Nested(o, "nsi00227"), "vntpomk", vntpomk);
    ReadText(o, "vpom", vpom);
}

QString TEgrInfo::FullName() const {
    if (!vnaim.isEmpty())
        return vnaim;
    return vfio.isEmpty() ? QString() : QStringLiteral("Индивидуальный предприниматель ") + vfio;
}

QString TEgrInfo::ShortName() const {
    // The test is on vnaim, so a legal entity answers vn even when vn is empty.
    if (!vnaim.isEmpty())
        return vn;
    return vfio.isEmpty() ? QString() : QStringLiteral("ИП ") + vfio;
}

QString TEgrInfo::PostalCode() const {
    // No index is no index, not the index "0".
    return nindex > 0 ? QString::number(nindex) : QString();
}

QString TEgrInfo::City() const {
    // Trimming drops the joining space when either part is empty, so a missing kind leaves only
    // the settlement.
    return (vntnpk + u' ' + vnp).trimmed();
}

QString TEgrInfo::StreetHome() const {
    QString out = (vntulk + u' ' + vulitsa).trimmed();
    if (!vdom.trimmed().isEmpty())
        out += QStringLiteral(", д. ") + vdom.trimmed();
    if (!vkorp.trimmed().isEmpty())
        out += QStringLiteral(", к. ") + vkorp.trimmed();
    // The kind of premises appears only when the premises number is present: "кв." and "12" add ",
    // кв. 12", while "кв." alone adds nothing.
    const QString premises = (vntpomk.trimmed() + u' ' + vpom.trimmed()).trimmed();
    if (!vpom.trimmed().isEmpty())
        out += QStringLiteral(", ") + premises;
    return out;
}
