/*
 * Turns a user id into that user's IM account id through one GET request. lookup() builds the path
 * with detailsPath(), sends it and returns at once; when the reply finishes, fromDetails() checks
 * its code and picks the id out of "data". Failures come back as an empty text rather than an
 * error.
 */
#include "core/ChatAccountLookup.h"

#include "core/RestCall.h"

#include <QNetworkReply>

#include <cmath>

namespace chataccount {

namespace {

bool succeeded(const QJsonObject &reply)
{
    const QJsonValue code = reply.value(QLatin1String("code"));
    double number = -1;
    if (code.isDouble()) {
        number = std::trunc(code.toDouble());
    } else if (code.isString()) {
        // Text codes count too: " 200 " is trimmed and gives 200, while "ok" or an empty text
        // fails to parse and stays at -1, which is no success code.
        bool ok = false;
        number = double(code.toString().trimmed().toLongLong(&ok));
        if (!ok)
            number = -1;
    }
    return number == restcall::kCodeOk || number == 0;
}

} // namespace

QString detailsPath(const QString &userId)
{
    return QStringLiteral("/user/details/userid/") + restcall::encoded(userId);
}

QString fromDetails(const QJsonObject &reply)
{
    if (!succeeded(reply))
        return QString();
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    // The order is the preference: a missing or blank "nimAccount" falls through to "accid". Text
    // is returned untrimmed; trimming only serves the blank test.
    for (const char *key : {"nimAccount", "accid"}) {
        const QJsonValue value = data.value(QLatin1String(key));
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
        // An account id is an identifier: whole digits, never an exponent.
        if (value.isDouble())
            return QString::number(std::trunc(value.toDouble()), 'f', 0);
    }
    return QString();
}

void lookup(BackendClient *backend, const QString &userId, const QObject *context,
            std::function<void(const QString &accid)> done)
{
    QNetworkReply *reply =
        restcall::send(backend, QNetworkAccessManager::GetOperation, detailsPath(userId));
    // Released even when the context has gone before the answer.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // deleteLater() waits for the event loop, so the reply can still be read here although its
    // release was connected first.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done] {
        const bool failed = reply->error() != QNetworkReply::NoError;
        done(failed ? QString() : fromDetails(restcall::parseObject(reply->readAll())));
    });
}

} // namespace chataccount
