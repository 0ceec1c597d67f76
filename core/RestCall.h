#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>

class BackendClient;

// Small pieces shared by the single-attempt back-end calls of the feature services: building the
// request and reading the {"code", "msg", "data"} envelope of the reply.
namespace restcall {

// The envelope's "code" of a call that worked.
constexpr int kCodeOk = 200;

using JsonHandler = std::function<void(const QJsonObject &)>;

// Sends one request built by BackendClient::buildRequest on the client's manager.
QNetworkReply *send(BackendClient *backend, QNetworkAccessManager::Operation operation,
                    const QString &path, const QByteArray &body = QByteArray());

// Sends one request and hands the reply's JSON object (see takeObject) to `handler`, run with
// `context` (the owner of the handler's effect) as context.
void call(BackendClient *backend, QObject *context, QNetworkAccessManager::Operation operation,
          const QString &path, const QByteArray &body, JsonHandler handler);

// The top-level object of a JSON body; an empty object for anything else.
QJsonObject parseObject(const QByteArray &body);

// Reads the whole body as a JSON object (anything else gives an empty object) and releases the
// reply.
QJsonObject takeObject(QNetworkReply *reply);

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

// The envelope's "msg" when it is a JSON string (an empty one included), else the fallback.
QString msgOr(const QJsonObject &json, const QString &fallback);

// What the debug log keeps of a reply: "code", "msg" cut to a readable length, and the keys of
// "data" or its number of items, never the values (tokens, contacts' phone numbers).
QString outline(const QJsonObject &json);
// The object's keys, comma-separated and cut like a server text.
QString keysOf(const QJsonObject &object);

// "code" when it is a JSON number holding an int, else `fallback`.
int code(const QJsonObject &json, int fallback = 0);

// "code" is kCodeOk.
bool isOk(const QJsonObject &json);

bool isTrue(const QJsonValue &value);

// The first key whose value is a non-empty JSON string.
QString firstNonEmpty(const QJsonObject &object, std::initializer_list<const char *> keys);

// A value for a query string or a path segment, so typed delimiters stay data.
QString encoded(const QString &value);

QByteArray indented(const QJsonObject &object);
QByteArray compact(const QJsonObject &object);

} // namespace restcall
