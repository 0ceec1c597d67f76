/*
 * Builds the HTTP request and the JSON body for one bot question and sends neither. A caller picks
 * the key with key(), then passes it to completionRequest() and posts that request with the bytes
 * of completionBody(). No state is kept between calls.
 */
#include "ai/AiBotRequest.h"

#include <BuildConfig.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace aibot {

namespace {

const char *const kCompletionsPath = "/api/v3/bots/chat/completions";

} // namespace

QString key(const QString &configuredKey)
{
    return configuredKey.isEmpty() ? buildconfig::aiBotKey() : configuredKey;
}

QNetworkRequest completionRequest(const QString &origin, const QString &key)
{
    const QString base = origin.isEmpty() ? buildconfig::aiBotOrigin() : origin;
    QNetworkRequest request(QUrl(base + QLatin1String(kCompletionsPath)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    return request;
}

QByteArray completionBody(const QString &prompt, bool stream, QJsonDocument::JsonFormat format)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), prompt}};
    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("bot-") + buildconfig::aiBotId()},
        {QStringLiteral("stream"), stream},
        {QStringLiteral("messages"), QJsonArray{message}}};
    return QJsonDocument(body).toJson(format);
}

} // namespace aibot
