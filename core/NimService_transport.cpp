#include "core/NimService.h"

#include "core/ApiFailover.h"
#include "core/DeviceInfo.h"
#include "core/ReplyGuard.h"

#include <BuildConfig.h>

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {

const QString kSessionExpiredText = QStringLiteral("登录已过期，请重新登录");
const QString kUserMissingText = QStringLiteral("用户不存在");
constexpr int kSessionExpiredCode = 401;
constexpr int kUserMissingStatus = 2002;
constexpr int kMaxConsecutiveSwitches = 2;

// The code of a reply that says the session is over (401, or the missing user's 2002), else 0.
int sessionEndCode(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == kSessionExpiredCode || status == kUserMissingStatus)
        return status;
    // Peek, so the request's own handler still reads the whole body.
    const QJsonDocument doc = QJsonDocument::fromJson(reply->peek(reply->bytesAvailable()));
    if (doc.object().value(QLatin1String("code")).toInt() == kSessionExpiredCode)
        return kSessionExpiredCode;
    return 0;
}

QString sessionEndMessage(int code)
{
    if (code == kSessionExpiredCode)
        return kSessionExpiredText;
    if (code == kUserMissingStatus)
        return kUserMissingText;
    return QString();
}

} // namespace

QNetworkRequest NimService::buildLoginRequest(const QString &path) const
{
    QNetworkRequest request(QUrl(baseUrl + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("deviceInfo", buildDeviceInfo().toUtf8());
    request.setRawHeader("x-date", QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    request.setRawHeader("x-sign", buildconfig::apiSign());
    return request;
}

QNetworkRequest NimService::buildRequest(const QString &path) const
{
    QNetworkRequest request = buildLoginRequest(path);
    if (!currentUser.token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + currentUser.token.toUtf8());
    return request;
}

QString NimService::buildDeviceInfo() const
{
    DeviceInfoFields fields = deviceinfo::systemFields();
    fields.deviceId = deviceId;
    fields.appVersion = appVersion;
    const QString info = deviceinfo::compose(fields);
    qDebug().noquote() << "[NimService] 设备信息:" << info;
    return info;
}

void NimService::switchToNextBaseUrl()
{
    if (baseUrls.isEmpty())
        return;
    baseUrlIndex = (baseUrlIndex + 1) % baseUrls.size();
    baseUrl = baseUrls.at(baseUrlIndex);
    qDebug().noquote() << "[NimService] 切换至备用域名:" << baseUrl;
}

void NimService::setNetworkManager(QNetworkAccessManager *manager)
{
    if (!manager || manager == networkManager)
        return;
    if (networkManager) {
        disconnect(networkManager, nullptr, this, nullptr);
        networkManager->deleteLater();
    }
    manager->setParent(this);
    manager->setTransferTimeout(replyguard::kTransferTimeoutMs);
    networkManager = manager;
    connect(networkManager, &QNetworkAccessManager::finished, this,
            &NimService::onNetworkReplyFinished);
}

void NimService::setBaseUrls(const QStringList &urls)
{
    baseUrls = urls;
    baseUrlIndex = 0;
    baseUrl = baseUrls.value(0);
    consecutiveBaseSwitches = 0;
}

void NimService::postOnce(const QString &path)
{
    QNetworkReply *reply = networkManager->post(buildRequest(path), QByteArray());
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void NimService::onNetworkReplyFinished(QNetworkReply *reply)
{
    const QUrl url = reply->url();
    const bool fromBackend =
        std::any_of(baseUrls.cbegin(), baseUrls.cend(),
                    [&url](const QString &base) { return isUnderBase(url, base); });
    if (!fromBackend)
        return;

    if (replyguard::isNetworkFailure(reply)) {
        if (reply->request().attribute(kFailoverAttribute, false).toBool())
            return;
        if (consecutiveBaseSwitches > kMaxConsecutiveSwitches)
            return;
        switchToNextBaseUrl();
        ++consecutiveBaseSwitches;
        return;
    }

    consecutiveBaseSwitches = 0;
    if (sessionExpiredEmitted || currentUser.token.isEmpty() ||
        reply->url().path().endsWith(QLatin1String("/login")) ||
        reply->request().attribute(kSignInAttribute, false).toBool())
        return;
    // A request of an earlier session (signed out and in again meanwhile) says nothing of this one.
    if (reply->request().rawHeader("Authorization") != "Bearer " + currentUser.token.toUtf8())
        return;
    const int code = sessionEndCode(reply);
    if (code == 0)
        return;
    const QString message = sessionEndMessage(code);
    sessionExpiredEmitted = true;
    sessionExpiredMessage = message;
    qDebug().noquote() << "[NimService] 会话失效(code=" + QString::number(code) + ")，触发全局登出";
    emit sessionExpired(message);
}

QString NimService::sessionEndText(QNetworkReply *reply) const
{
    return sessionEndMessage(sessionEndCode(reply));
}

void NimService::clearSessionExpiry()
{
    sessionExpiredEmitted = false;
    sessionExpiredMessage.clear();
}
