/*
 * Builds the back end's requests on the current base address, sends them and watches the manager's
 * finished replies. Each reply from a base address passes through onNetworkReplyFinished(),
 * besides the handler of the request itself. There a network failure moves m_baseUrl on, which the
 * next buildRequest() picks up, and an answer is checked for an ended session. Requests sent
 * through ApiFailover are left out of that switching, since they change the base themselves.
 */
#include "core/BackendClient.h"

#include "core/ApiFailover.h"
#include "core/BackendNetworkManager.h"
#include "core/DeviceInfo.h"
#include "core/LogCategories.h"
#include "core/ReplyGuard.h"
#include "core/RestCall.h"

#include <BuildConfig.h>

#include <QDateTime>
#include <QJsonDocument>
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
    // A body that is not a JSON object reads as an empty one, so its code is 0 and the session
    // counts as alive.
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

BackendClient::BackendClient(const BackendSeams &seams, QObject *parent)
    : QObject(parent)
    , m_seams(seams)
    , m_appVersion(buildconfig::appVersion())
{
    m_manager = new BackendNetworkManager(this);
    for (const QString &root : buildconfig::apiHostRoots())
        m_baseUrls.append(root + QStringLiteral("/app-api"));
    m_baseUrl = m_baseUrls.value(0);
    connect(m_manager, &QNetworkAccessManager::finished, this,
            &BackendClient::onNetworkReplyFinished);
}

// The base address and x-date are fixed at the time of the call, so a resend after a switch has to
// build the request anew, as the factories handed to the failover calls do.
QNetworkRequest BackendClient::buildLoginRequest(const QString &path) const
{
    QNetworkRequest request(QUrl(m_baseUrl + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("deviceInfo", buildDeviceInfo().toUtf8());
    request.setRawHeader("x-date", QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    request.setRawHeader("x-sign", buildconfig::apiSign());
    return request;
}

QNetworkRequest BackendClient::buildRequest(const QString &path) const
{
    QNetworkRequest request = buildLoginRequest(path);
    const QString token = sessionToken();
    // onNetworkReplyFinished() compares this header to tell which session a reply belongs to, so
    // both places must compose it the same way.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QString BackendClient::sessionToken() const
{
    return m_seams.token ? m_seams.token() : QString();
}

QString BackendClient::buildDeviceInfo() const
{
    DeviceInfoFields fields = deviceinfo::systemFields();
    fields.deviceId = m_deviceId;
    fields.appVersion = m_appVersion;
    const QString info = deviceinfo::compose(fields);
    qCDebug(lcBackend).noquote() << "[NimService] 设备信息:" << info;
    return info;
}

void BackendClient::switchToNextBaseUrl()
{
    if (m_baseUrls.isEmpty())
        return;
    // Wraps round: three addresses go 0, 1, 2, 0, and a single one stays. The check above keeps
    // the modulo from dividing by zero.
    m_baseUrlIndex = (m_baseUrlIndex + 1) % m_baseUrls.size();
    m_baseUrl = m_baseUrls.at(m_baseUrlIndex);
    qCDebug(lcBackend).noquote() << "[NimService] 切换至备用域名:" << m_baseUrl;
}

void BackendClient::setNetworkManager(QNetworkAccessManager *manager)
{
    if (!manager || manager == m_manager)
        return;
    if (m_manager) {
        // deleteLater() leaves the old manager alive for a while; without the disconnect its late
        // replies would still switch the base or end the session.
        disconnect(m_manager, nullptr, this, nullptr);
        m_manager->deleteLater();
    }
    manager->setParent(this);
    // Without a timeout a stalled transfer might not finish, and both the failover and the hook
    // wait for a finished reply.
    manager->setTransferTimeout(replyguard::kTransferTimeoutMs);
    m_manager = manager;
    connect(m_manager, &QNetworkAccessManager::finished, this,
            &BackendClient::onNetworkReplyFinished);
}

void BackendClient::setBaseUrls(const QStringList &urls)
{
    // Taken as given: the "/app-api" that the constructor appends must already be part of each
    // address.
    m_baseUrls = urls;
    m_baseUrlIndex = 0;
    m_baseUrl = m_baseUrls.value(0);
    m_consecutiveBaseSwitches = 0;
}

void BackendClient::postOnce(const QString &path)
{
    QNetworkReply *reply = m_manager->post(buildRequest(path), QByteArray());
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// A failure is logged and goes no further: `loaded` is then not called, so a caller must not wait
// for it.
void BackendClient::sendBackendLoad(const QString &path,
                                    std::function<void(const QJsonObject &)> loaded)
{
    getWithFailover(
        this, [this, path] { return buildRequest(path); },
        [path, loaded = std::move(loaded)](QNetworkReply *reply) {
            // Deletion is deferred, so the reply can still be read below and the early returns
            // release it too.
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                qCDebug(lcBackend).noquote()
                    << "[BackendClient] 加载失败" << path << reply->error();
                return;
            }
            const QJsonObject json = restcall::parseObject(reply->readAll());
            if (!restcall::isOk(json)) {
                qCDebug(lcBackend).noquote()
                    << "[BackendClient] 加载失败" << path << restcall::outline(json);
                return;
            }
            loaded(json);
        });
}

void BackendClient::sendBackendChange(int operation, const QString &path, const QByteArray &body,
                                      bool failover,
                                      std::function<void(bool, const QString &)> done)
{
    auto handle = [path, done = std::move(done)](QNetworkReply *reply) {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(lcBackend).noquote() << "[BackendClient] 操作失败" << path << reply->error();
            done(false, reply->errorString());
            return;
        }
        const QJsonObject json = restcall::parseObject(reply->readAll());
        qCDebug(lcBackend).noquote()
            << "[BackendClient] 操作结果" << path << restcall::outline(json);
        done(restcall::isOk(json), json.value(QLatin1String("msg")).toString());
    };
    const auto op = static_cast<QNetworkAccessManager::Operation>(operation);
    // The caller decides whether a change may be sent again; without failover a network failure
    // goes straight to `done`.
    if (failover) {
        requestWithFailover(
            this, op, [this, path] { return buildRequest(path); }, body, std::move(handle));
        return;
    }
    QNetworkReply *reply = restcall::send(this, op, path, body);
    connect(reply, &QNetworkReply::finished, this, [reply, handle] { handle(reply); });
}

void BackendClient::onNetworkReplyFinished(QNetworkReply *reply)
{
    const QUrl url = reply->url();
    const bool fromBackend =
        std::any_of(m_baseUrls.cbegin(), m_baseUrls.cend(),
                    [&url](const QString &base) { return isUnderBase(url, base); });
    if (!fromBackend)
        return;

    if (replyguard::isNetworkFailure(reply)) {
        // ApiFailover has its own switch for this failure. With addresses A, B and C, a second one
        // here would go from A past B to C.
        if (reply->request().attribute(kFailoverAttribute, false).toBool())
            return;
        // The counter is tested before it is raised: failures that find it at 0, 1 or 2 switch the
        // base, and from 3 on the base stays until an answer resets the counter.
        if (m_consecutiveBaseSwitches > kMaxConsecutiveSwitches)
            return;
        switchToNextBaseUrl();
        ++m_consecutiveBaseSwitches;
        return;
    }

    // Even an HTTP error is an answer and shows that the base address can be reached.
    m_consecutiveBaseSwitches = 0;
    const QString token = sessionToken();
    if (token.isEmpty() || reply->url().path().endsWith(QLatin1String("/login")) ||
        reply->request().attribute(kSignInAttribute, false).toBool())
        return;
    // A request of an earlier session (signed out and in again meanwhile) says nothing of this one.
    if (reply->request().rawHeader("Authorization") != "Bearer " + token.toUtf8())
        return;
    const int code = sessionEndCode(reply);
    if (code == 0)
        return;
    // Nothing here remembers a report: three parallel requests answered with 401 emit three times
    // while the token stays the same, so receivers must accept repeats.
    emit sessionEnded(code, sessionEndMessage(code));
}

// Call it before reading the body, because sessionEndCode() can peek only at bytes that are still
// unread.
QString BackendClient::sessionEndText(QNetworkReply *reply)
{
    return sessionEndMessage(sessionEndCode(reply));
}
