#pragma once
// The two ends of the wire as tests with a gateway stand-in see them: the call a request body
// names, and a plain row answer.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

struct TGatewayCall {
    QString func;
    // Expression parameters ({"param": X}) come back as "~X", as the form wrote them.
    QStringList params;
};

inline TGatewayCall ParseGatewayCall(const QByteArray& body) {
    const QJsonObject o =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("server")).toArray().at(0).toObject();
    TGatewayCall c;
    c.func = o.value(QStringLiteral("name_func")).toString();
    for (const QJsonValue v :
         o.value(QStringLiteral("params")).toObject().value(QStringLiteral("field_data")).toArray())
        c.params << (v.isObject()
                         ? QStringLiteral("~") + v.toObject().value(QStringLiteral("param")).toString()
                     : v.isDouble() ? QString::number(v.toDouble())
                                    : v.toString());
    return c;
}

// Rows of texts under the given names and dataset types, without errors. Text sizes are given as
// 250, the least a decoded text field gets anyway.
inline QByteArray GatewayAnswer(const QStringList& names, const QStringList& types,
                                const QList<QStringList>& rows) {
    QJsonArray data;
    for (const QStringList& r : rows)
        data.append(QJsonArray::fromStringList(r));
    QStringList sizes;
    for (qsizetype i = 0; i < names.size(); ++i)
        sizes << QStringLiteral("250");
    const QJsonObject o{{QStringLiteral("error"), QJsonArray()},
                        {QStringLiteral("field_names"), QJsonArray::fromStringList(names)},
                        {QStringLiteral("field_type"), QJsonArray::fromStringList(types)},
                        {QStringLiteral("field_size"), QJsonArray::fromStringList(sizes)},
                        {QStringLiteral("data"), data}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// An answer that carries only an error row, as the gateway sends a refusal or a database fault.
inline QByteArray GatewayErrorAnswer(const QString& message) {
    const QJsonObject o{{QStringLiteral("error"),
                         QJsonArray{QJsonObject{{QStringLiteral("mes_type"), QStringLiteral("Ошибка")},
                                                {QStringLiteral("message"), message}}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
