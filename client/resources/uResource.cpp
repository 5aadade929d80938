#include "uResource.h"

#include "uExchDB.h"
#include "uMessages.h"

#include <exception>

QString TResource::Authorisation(const QString& pUserName, const QString& pPassWord, const QString& pURL,
                                 const QString& pShema) {
    QString result;
    try {
        TDBHTTP request;
        request.type_mes = QStringLiteral("authorisation");
        request.request_id = TDBHTTP::GenerateRequest_ID(12);
        request.shema = pShema;
        request.name_func = QStringLiteral("get_datauser");
        request.username = pUserName;
        request.password = HashPassword(pPassWord);

        QByteArray requestStream;
        request.CreateRequest(request, requestStream);
        QByteArray responseStream;
        request.HttpRequest(pURL, requestStream, responseStream);
        if (responseStream.isEmpty()) {
            return QStringLiteral("ErrorResponse");
        }
        request.GetErrorArray(responseStream);
        result =
            request.GetValueFromJSON(responseStream, QStringLiteral("server"), 0, QStringLiteral("token"));
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка авторизации:") + QString::fromUtf8(e.what()),
                  QStringLiteral("Ошибка"));
    }
    return result;
}
