#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QString>

class NimService;
class QNetworkReply;

// Small pieces shared by the single-attempt back-end calls of NimService.
namespace restcall {

// Sends one request built by NimService::buildRequest on the service's manager.
QNetworkReply *send(NimService *service, QNetworkAccessManager::Operation operation,
                    const QString &path, const QByteArray &body = QByteArray());

// Reads the whole body as a JSON object (anything else gives an empty object) and releases the
// reply.
QJsonObject takeObject(QNetworkReply *reply);

// The envelope's "msg" when it is a JSON string (an empty one included), else the fallback.
QString msgOr(const QJsonObject &json, const QString &fallback);

// "code" read as a JSON number; absent or not a number gives 0.
int code(const QJsonObject &json);

bool isTrue(const QJsonValue &value);

// A value for a query string or a path segment, so typed delimiters stay data.
QString encoded(const QString &value);

QByteArray indented(const QJsonObject &object);
QByteArray compact(const QJsonObject &object);

} // namespace restcall
