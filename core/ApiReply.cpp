/*
 * Reads reply envelopes leniently and encodes outgoing values: where a key is missing or holds the
 * wrong type, the reader returns the caller's fallback or an empty result instead of reporting an
 * error.
 */
#include "core/ApiReply.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

namespace apireply {

QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

int code(const QJsonObject &envelope, int fallback)
{
    const QJsonValue value = envelope.value(QLatin1String("code"));
    // A fraction such as 200.5 passes isDouble(), but toInt() cannot represent it and yields the
    // fallback as well.
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

QString msgOr(const QJsonObject &envelope, const QString &fallback)
{
    const QJsonValue value = envelope.value(QLatin1String("msg"));
    return value.isString() ? value.toString() : fallback;
}

QString firstNonEmpty(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = object.value(QLatin1String(key)).toString();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QByteArray jsonBody(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    return QJsonDocument(object).toJson(format);
}

} // namespace apireply
