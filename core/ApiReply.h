#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <initializer_list>

// Reading the back end's {"code", "msg", "data"} envelope.
namespace apireply {

// The top-level object of a JSON body; an empty object for anything else.
QJsonObject parseObject(const QByteArray &body);
// "code" when it is a JSON number, else `fallback`.
int code(const QJsonObject &envelope, int fallback);
// "msg" when it is a JSON string (an empty one included), else `fallback`.
QString msgOr(const QJsonObject &envelope, const QString &fallback);
// The first key whose value is a non-empty JSON string.
QString firstNonEmpty(const QJsonObject &object, std::initializer_list<const char *> keys);
// A value for a query string or a path segment, so that "+&#/" stay data.
QString encoded(const QString &value);
QByteArray jsonBody(const QJsonObject &object, QJsonDocument::JsonFormat format);

// Hands the finished reply, its body and its envelope to `handle` (run with `context`), then
// releases the reply.
template<typename Handler>
void onFinished(QObject *context, QNetworkReply *reply, Handler handle)
{
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, handle]() {
        const QByteArray body = reply->readAll();
        handle(reply, body, parseObject(body));
        reply->deleteLater();
    });
}

} // namespace apireply
