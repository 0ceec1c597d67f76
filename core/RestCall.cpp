#include "core/RestCall.h"

#include "core/NimService.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace restcall {

QNetworkReply *send(NimService *service, QNetworkAccessManager::Operation operation,
                    const QString &path, const QByteArray &body)
{
    const QNetworkRequest request = service->buildRequest(path);
    QNetworkAccessManager *manager = service->networkManager;
    switch (operation) {
    case QNetworkAccessManager::PostOperation:
        return manager->post(request, body);
    case QNetworkAccessManager::PutOperation:
        return manager->put(request, body);
    case QNetworkAccessManager::DeleteOperation:
        return manager->deleteResource(request);
    default:
        return manager->get(request);
    }
}

QJsonObject takeObject(QNetworkReply *reply)
{
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return json;
}

QString msgOr(const QJsonObject &json, const QString &fallback)
{
    const QJsonValue msg = json.value(QLatin1String("msg"));
    return msg.isString() ? msg.toString() : fallback;
}

int code(const QJsonObject &json)
{
    return json.value(QLatin1String("code")).toInt();
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace restcall
