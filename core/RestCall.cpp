/*
 * Sends back-end requests and reads their JSON envelopes. call chains send, takeObject and the
 * handler; code, isOk and msgOr then read fields from the object, with a fallback for a missing or
 * wrongly typed one. Transport errors are not examined here, so a reply without a JSON object
 * reaches the handler as an empty object, which isOk rejects.
 */
#include "core/RestCall.h"

#include "core/BackendClient.h"
#include "core/ServerText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

namespace restcall {

QNetworkReply *send(BackendClient *backend, QNetworkAccessManager::Operation operation,
                    const QString &path, const QByteArray &body)
{
    const QNetworkRequest request = backend->buildRequest(path);
    QNetworkAccessManager *manager = backend->networkManager();
    switch (operation) {
    case QNetworkAccessManager::PostOperation:
        return manager->post(request, body);
    case QNetworkAccessManager::PutOperation:
        return manager->put(request, body);
    case QNetworkAccessManager::DeleteOperation:
        return manager->deleteResource(request);
    // Any operation not listed above goes out as a GET, and its body is dropped, as it is for
    // DELETE.
    default:
        return manager->get(request);
    }
}

void call(BackendClient *backend, QObject *context, QNetworkAccessManager::Operation operation,
          const QString &path, const QByteArray &body, JsonHandler handler)
{
    QNetworkReply *reply = send(backend, operation, path, body);
    // finished also fires for failed and aborted requests, so the handler must cope with an empty
    // object. Once context is destroyed, the handler no longer runs.
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, handler] { handler(takeObject(reply)); });
}

QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

QJsonObject takeObject(QNetworkReply *reply)
{
    const QJsonObject json = parseObject(reply->readAll());
    // This can run inside the reply's own finished signal, so deletion waits for the event loop.
    reply->deleteLater();
    return json;
}

QString msgOr(const QJsonObject &json, const QString &fallback)
{
    const QJsonValue msg = json.value(QLatin1String("msg"));
    return msg.isString() ? msg.toString() : fallback;
}

QString keysOf(const QJsonObject &object)
{
    return servertext::logged(object.keys().join(QLatin1Char(',')));
}

QString outline(const QJsonObject &json)
{
    const QJsonValue code = json.value(QLatin1String("code"));
    // Both values go in through one arg call, so a "%1" inside the server's message stays plain
    // text.
    QString text =
        QStringLiteral("code=%1 msg=%2")
            .arg(code.isDouble() ? QString::number(code.toDouble()) : QStringLiteral("-"),
                 servertext::logged(json.value(QLatin1String("msg")).toString()));
    const QJsonValue data = json.value(QLatin1String("data"));
    if (data.isObject())
        text += QStringLiteral(" data keys=") + keysOf(data.toObject());
    else if (data.isArray())
        text += QStringLiteral(" data items=%1").arg(data.toArray().size());
    return text;
}

int code(const QJsonObject &json, int fallback)
{
    const QJsonValue value = json.value(QLatin1String("code"));
    // The string "200" and the fraction 200.5 both give the fallback.
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

bool isOk(const QJsonObject &json)
{
    // A missing code reads as 0, which is not kCodeOk.
    return code(json) == kCodeOk;
}

bool isTrue(const QJsonValue &value)
{
    // The number 1 and the string "true" both count as false.
    return value.isBool() && value.toBool();
}

QString firstNonEmpty(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        // toString is empty for anything but a string, so a numeric value is passed over for the
        // next key.
        const QString text = object.value(QLatin1String(key)).toString();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString encoded(const QString &value)
{
    // "a&b/c" becomes "a%26b%2Fc"; the encoded form is pure ASCII, so fromLatin1 loses nothing.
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
