/*
 * Runs the signed-in state against the back end, from sign-in through heartbeat to logout or
 * expiry. Both sign-in forms post their credentials and meet in handleLoginReply(), which hands a
 * parsed object to processLoginJson(); that fills m_user and asks for the user's details.
 * handleUserDetailsReply() merges those in, starts the heartbeat and reports success, so
 * loginSuccess is not emitted before the second answer has come. Logout can end by its answer, by
 * a timeout or by a new sign-in, and a shared flag lets its clean-up run once. Expiry is reported
 * once until clearSessionExpiry() re-arms it.
 */
#include "core/Session.h"

#include "core/ApiFailover.h"
#include "core/BackendClient.h"
#include "core/LogCategories.h"
#include "core/ReplyGuard.h"
#include "core/RestCall.h"
#include "core/ServerText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr int kCodeOk = 200;
// Counts repeats after the first try, so one login() sends a password through doHTTPLogin() at
// most three times.
constexpr int kMaxLoginRetries = 2;
constexpr int kLoginRetryDelayMs = 800;
constexpr int kHeartbeatIntervalMs = 60000;
// Runs from the call of logout(); after it the local clean-up goes ahead without the server's
// answer.
constexpr int kLogoutTimeoutMs = 5000;

bool isServerErrorStatus(int status)
{
    return status >= 500 && status <= 599;
}

// A JSON number that is a whole value in the 32-bit range.
bool wholeInt32(const QJsonValue &value, int *out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range is tested before the cast, which is undefined for a double that does not fit an
    // int. 5.0 passes as 5, while 5.5 and 2147483648 are refused.
    if (std::floor(d) != d || d < std::numeric_limits<qint32>::min() ||
        d > std::numeric_limits<qint32>::max())
        return false;
    *out = static_cast<int>(d);
    return true;
}

int int32OrZero(const QJsonValue &value)
{
    int result = 0;
    return wholeInt32(value, &result) ? result : 0;
}

// A number, or a non-empty text holding an integer; 0 for anything else.
int numberOrNumericText(const QJsonValue &value)
{
    // toInt() gives 0 for text that is not entirely an integer: "2" reads as 2, "2.5" and "abc" as
    // 0.
    if (value.isString())
        return value.toString().toInt();
    return int32OrZero(value);
}

bool isLiteralTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

bool flagOrTrueWhenAbsent(const QJsonObject &data, const QString &key)
{
    // Absent and wrongly typed differ here: a missing key gives true, but a present null, 1 or
    // "true" gives false, because isLiteralTrue() accepts nothing but a JSON true.
    return data.contains(key) ? isLiteralTrue(data.value(key)) : true;
}

using restcall::firstNonEmpty;

QNetworkRequest signInRequest(QNetworkRequest request)
{
    request.setAttribute(kSignInAttribute, true);
    return request;
}

UserInfo userFromLoginData(const QJsonObject &data)
{
    UserInfo user;
    int userId = 0;
    // An absent, fractional or out-of-range id becomes "0" instead of failing the sign-in.
    user.userId = wholeInt32(data.value(QLatin1String("userId")), &userId) ? QString::number(userId)
                                                                           : QStringLiteral("0");
    user.nickname = data.value(QLatin1String("nickname")).toString();
    user.avatarUrl = firstNonEmpty(data, {"avatar", "icon", "headImg", "headImgUrl"});
    user.account = data.value(QLatin1String("account")).toString();
    user.username = data.value(QLatin1String("username")).toString();
    // The reply's "email" is read as a flag, so the record holds a display text for bound or not
    // bound, not an address.
    user.email = isLiteralTrue(data.value(QLatin1String("email"))) ? QStringLiteral("已绑定")
                                                                   : QStringLiteral("未绑定");
    user.area = data.value(QLatin1String("area")).toString();
    user.token = data.value(QLatin1String("token")).toString();
    user.accid = data.value(QLatin1String("accid")).toString();
    user.sign = firstNonEmpty(data, {"sign", "introduction"});
    // The key is chosen by presence, not by value: with "gender" null and "sex" 1 the result is 0.
    const QString genderKey =
        data.contains(QLatin1String("gender")) ? QStringLiteral("gender") : QStringLiteral("sex");
    user.gender = numberOrNumericText(data.value(genderKey));
    user.loggedIn = true;
    user.hasPwd = flagOrTrueWhenAbsent(data, QStringLiteral("hasPwd"));
    user.userInfoComplete = flagOrTrueWhenAbsent(data, QStringLiteral("userInfoComplete"));
    return user;
}

void replaceIfNonEmpty(QString &field, const QJsonObject &data, const char *key)
{
    // An absent, empty or non-string value reads as empty text here, so it cannot wipe out what
    // the login reply gave.
    const QString text = data.value(QLatin1String(key)).toString();
    if (!text.isEmpty())
        field = text;
}

// Merges the details over the record built from the login reply. A key the details leave out keeps
// its earlier value, so a partial answer does no more than refine the record.
void applyUserDetails(UserInfo &user, const QJsonObject &data)
{
    replaceIfNonEmpty(user.nickname, data, "nickname");
    replaceIfNonEmpty(user.avatarUrl, data, "icon");
    replaceIfNonEmpty(user.account, data, "account");
    replaceIfNonEmpty(user.area, data, "area");
    if (data.contains(QLatin1String("gender")))
        user.gender = int32OrZero(data.value(QLatin1String("gender")));
    if (data.contains(QLatin1String("hasPwd")))
        user.hasPwd = isLiteralTrue(data.value(QLatin1String("hasPwd")));
    if (data.contains(QLatin1String("userInfoComplete")))
        user.userInfoComplete = isLiteralTrue(data.value(QLatin1String("userInfoComplete")));
    if (data.contains(QLatin1String("approveStatus")))
        user.approveStatus = isLiteralTrue(data.value(QLatin1String("approveStatus")));
    // riskScore is a fallback for a missing riskValue, not for an unusable one: a riskValue of
    // null or "" leaves the user's value unchanged. Non-empty text that is no integer still
    // overwrites it, with 0.
    const QJsonValue risk = data.contains(QLatin1String("riskValue"))
                                ? data.value(QLatin1String("riskValue"))
                                : data.value(QLatin1String("riskScore"));
    if (risk.isDouble() || (risk.isString() && !risk.toString().isEmpty()))
        user.riskValue = numberOrNumericText(risk);
}

// A value present with the wrong JSON type makes the reply unreadable: a number where the token
// belongs would sign the user in without one. null counts as absent.
bool hasType(const QJsonObject &data, const char *key, QJsonValue::Type type)
{
    const QJsonValue value = data.value(QLatin1String(key));
    return value.isUndefined() || value.isNull() || value.type() == type;
}

bool loginIdsReadable(const QJsonObject &data)
{
    // Absent ids pass, since hasType() treats them as readable. A userId of 1.5 passes too, being
    // a JSON number, and userFromLoginData() then turns it into "0".
    return hasType(data, "token", QJsonValue::String) &&
           hasType(data, "accid", QJsonValue::String) &&
           hasType(data, "userId", QJsonValue::Double);
}

QString loginFailureText(int code, const QString &msg)
{
    // The server's own message wins over the built-in texts; those for 401 and 400 serve replies
    // that carry a code without a "msg".
    if (!msg.isEmpty())
        return msg;
    if (code == 401)
        return QStringLiteral("用户名或密码错误");
    if (code == 400)
        return QStringLiteral("请求参数错误");
    return QStringLiteral("登录失败，错误码:%1").arg(code);
}

} // namespace

Session::Session(BackendClient *backend, const SessionSeams &seams, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_seams(seams)
{
    connect(m_backend, &BackendClient::sessionEnded, this, &Session::onSessionEnded);
}

void Session::login(const QString &account, const QString &password)
{
    qCDebug(lcSession) << "[NimService] login - account:" << account;
    // A logout still waiting is ended before anything else, because its clean-up empties the user
    // record and would otherwise hit the new sign-in.
    endPendingLogout();
    clearSessionExpiry();
    // Reset here and not in doHTTPLogin(), since retries enter through doHTTPLogin() and would
    // otherwise start counting afresh each time and never stop.
    m_loginRetryCount = 0;
    doHTTPLogin(account, password);
}

void Session::doHTTPLogin(const QString &account, const QString &password)
{
    qCDebug(lcSession) << "[NimService] HTTP登录 - account:" << account;
    if (account.isEmpty() || password.isEmpty()) {
        emit loginFailed(QStringLiteral("账号或密码不能为空"));
        return;
    }
    // Kept for the delayed retry, which runs after this call's arguments are gone.
    m_loginAccount = account;
    m_loginPassword = password;
    const QByteArray body = restcall::compact(
        {{QStringLiteral("username"), account}, {QStringLiteral("password"), password}});
    requestWithFailover(
        m_backend, QNetworkAccessManager::PostOperation,
        [this] { return signInRequest(m_backend->buildLoginRequest(QStringLiteral("/login"))); },
        body, [this](QNetworkReply *reply) { handleLoginReply(reply, LoginKind::Password); });
}

void Session::loginByCode(const QString &username, const QString &code)
{
    qCDebug(lcSession) << "[NimService] loginByCode - username:" << username;
    // Checked before any state changes, so an empty field leaves a waiting logout and the expiry
    // report as they were.
    if (username.isEmpty() || code.isEmpty()) {
        emit loginFailed(QStringLiteral("请输入账号和验证码"));
        return;
    }
    endPendingLogout();
    clearSessionExpiry();
    const QByteArray body =
        restcall::compact({{QStringLiteral("username"), username}, {QStringLiteral("code"), code}});
    requestWithFailover(
        m_backend, QNetworkAccessManager::PostOperation,
        [this] {
            return signInRequest(m_backend->buildLoginRequest(QStringLiteral("/loginByCode")));
        },
        body, [this](QNetworkReply *reply) { handleLoginReply(reply, LoginKind::Code); });
}

void Session::handleLoginReply(QNetworkReply *reply, LoginKind kind)
{
    // Without an HTTP answer the attribute is missing and the status is 0, which is no server
    // error: a lost connection is reported at once instead of being retried here.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qCDebug(lcSession) << "[NimService] HTTP状态码:" << status << "URL:" << reply->url();

    if (reply->error() != QNetworkReply::NoError) {
        const QString error = replyguard::errorText(reply);
        qCDebug(lcSession) << "[NimService] HTTP请求失败:" << error << "URL:" << reply->url();
        // Only a password login is retried: a code login has no credentials to send again.
        if (kind == LoginKind::Password && isServerErrorStatus(status) &&
            m_loginRetryCount < kMaxLoginRetries) {
            // With three 503 answers in a row the count goes from 0 to 1, then to 2, and the third
            // answer falls through to loginFailed.
            ++m_loginRetryCount;
            qCDebug(lcSession).noquote() << "[NimService] 登录遇服务端错误" << status
                                         << "，自动重试第" << m_loginRetryCount << "次";
            reply->deleteLater();
            // Having this object as context drops the retry if the session is destroyed during the
            // delay. No signal is emitted meanwhile, so callers see a single outcome for the whole
            // series.
            QTimer::singleShot(kLoginRetryDelayMs, this,
                               [this] { doHTTPLogin(m_loginAccount, m_loginPassword); });
            return;
        }
        const QString reason =
            isServerErrorStatus(status)
                ? QStringLiteral("服务器暂时不可用（%1），请稍后重试").arg(status)
                : QStringLiteral("网络请求失败: %1").arg(error);
        emit loginFailed(reason);
        reply->deleteLater();
        return;
    }

    const QByteArray body = reply->readAll();
    reply->deleteLater();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCDebug(lcSession) << "[NimService] JSON解析失败:" << parseError.errorString();
        emit loginFailed(QStringLiteral("响应解析失败"));
        return;
    }
    if (!doc.isObject()) {
        emit loginFailed(QStringLiteral("无效的响应格式"));
        return;
    }
    // The reply carries the session token: log its outline only.
    const QJsonObject json = doc.object();
    qCDebug(lcSession).noquote() << "[NimService] HTTP登录响应:" << restcall::outline(json);
    processLoginJson(json);
}

void Session::processLoginJson(const QJsonObject &json)
{
    // A missing code, or one sent as text such as "200", reads as 0 and counts as a failed
    // sign-in.
    const int code = json.value(QLatin1String("code")).toInt();
    if (code != kCodeOk) {
        const QString reason = loginFailureText(code, json.value(QLatin1String("msg")).toString());
        qCDebug(lcSession).noquote() << "[NimService] 登录失败:" << servertext::logged(reason);
        emit loginFailed(reason);
        return;
    }
    const QJsonObject data = json.value(QLatin1String("data")).toObject();
    // toObject() gives an empty object for a missing or wrongly typed "data" as well, so those
    // cases end here too.
    if (data.isEmpty()) {
        emit loginFailed(QStringLiteral("登录成功但数据为空"));
        return;
    }
    if (!loginIdsReadable(data)) {
        qCDebug(lcSession).noquote()
            << "[Session] 登录响应字段类型错误, data keys:" << restcall::keysOf(data);
        emit loginFailed(QStringLiteral("响应解析失败"));
        return;
    }
    // Replaces the whole record, so nothing of a previous user survives. It has to be in place
    // before the details are requested, as their handler merges into it.
    m_user = userFromLoginData(data);
    qCDebug(lcSession) << "[NimService] HTTP登录成功, accid:" << servertext::logged(m_user.accid)
                       << "avatar:" << servertext::logged(m_user.avatarUrl)
                       << "data keys:" << restcall::keysOf(data);
    getWithFailover(
        m_backend,
        [this] { return signInRequest(m_backend->buildRequest(QStringLiteral("/user/details"))); },
        [this](QNetworkReply *reply) { handleUserDetailsReply(reply); });
}

void Session::handleUserDetailsReply(QNetworkReply *reply)
{
    // The new token is already refused: carrying on would start a session that is over, and no
    // window is there yet to say so.
    const QString ended = BackendClient::sessionEndText(reply);
    if (!ended.isEmpty()) {
        reply->deleteLater();
        qCDebug(lcSession).noquote() << "[Session] 登录时会话已失效:" << ended;
        resetCurrentUser();
        emit loginFailed(ended);
        return;
    }
    const QJsonObject json = restcall::parseObject(reply->readAll());
    // Details without code 200 do not fail the sign-in: the record from the login reply is used as
    // it stands.
    if (json.value(QLatin1String("code")).toInt() == kCodeOk)
        applyUserDetails(m_user, json.value(QLatin1String("data")).toObject());
    reply->deleteLater();
    // The record must be complete by this point, since the contact fetch, the loginSuccess
    // listeners and the IM sign-in that follow may read it.
    startKeepOnline();
    m_seams.fetchContacts();
    emit loginSuccess();
    emit connectionStatusChanged(true);
    m_seams.signInIm();
}

void Session::startKeepOnline()
{
    // Announces the user right away; the first heartbeat follows a full interval later.
    m_backend->postOnce(QStringLiteral("/keep-online"));
    if (!m_keepOnlineTimer) {
        m_keepOnlineTimer = new QTimer(this);
        m_keepOnlineTimer->setInterval(kHeartbeatIntervalMs);
        connect(m_keepOnlineTimer, &QTimer::timeout, this,
                [this] { m_backend->postOnce(QStringLiteral("/keep-online/heart")); });
    }
    // The timer is created once and reused by later sign-ins. Starting it while it runs restarts
    // its interval, so a repeated call does not produce a second heartbeat.
    m_keepOnlineTimer->start();
    qCDebug(lcSession) << "[NimService] keep-online 已启动，心跳间隔 60s";
}

void Session::stopKeepOnline()
{
    if (!m_keepOnlineTimer)
        return;
    m_keepOnlineTimer->stop();
    qCDebug(lcSession) << "[NimService] keep-online 已停止";
}

void Session::resetCurrentUser()
{
    // Clears the record alone: the heartbeat, the stored credentials and the expiry state are left
    // as they are.
    m_user = UserInfo();
}

void Session::setLoggedIn(bool loggedIn)
{
    m_user.loggedIn = loggedIn;
}

void Session::logout()
{
    qCDebug(lcSession) << "[NimService] logout";
    stopKeepOnline();
    // Shared by the copies of finish held by the reply handler, the timer and
    // m_finishPendingLogout. Whichever comes first sets it and the others do nothing. A later
    // logout gets its own flag, so an old timer cannot end it.
    auto done = std::make_shared<bool>(false);
    auto finish = [this, done] {
        if (*done)
            return;
        *done = true;
        // Cleared before the clean-up and the signal, so a listener that signs in again from
        // logoutSuccess finds no logout pending.
        m_finishPendingLogout = nullptr;
        m_seams.cleanUpIm();
        emit logoutSuccess();
    };
    m_finishPendingLogout = finish;
    getWithFailover(
        m_backend, [this] { return m_backend->buildRequest(QStringLiteral("/user-logout")); },
        [finish](QNetworkReply *reply) {
            qCDebug(lcSession) << "[NimService] HTTP登出完成";
            // Also needed when the answer comes after the timeout: the reply is still released,
            // while finish() returns at once.
            reply->deleteLater();
            finish();
        });
    QTimer::singleShot(kLogoutTimeoutMs, this, [done, finish] {
        if (*done)
            return;
        qCDebug(lcSession) << "[NimService] HTTP登出超时，强制执行清理";
        finish();
    });
}

// Moves the callable out of the member before running it, because finish() clears that member and
// would otherwise destroy itself while running.
void Session::endPendingLogout()
{
    // A sign-in started before the logout's answer came: the logout ends now, so its late answer
    // cannot clear the new session.
    const auto finish = std::exchange(m_finishPendingLogout, {});
    if (finish)
        finish();
}

void Session::onSessionEnded(int code, const QString &message)
{
    // Several requests may be refused for the same ended session; the first report is passed on
    // and the rest are swallowed. forgetSessionExpiredMessage() does not lift this, only
    // clearSessionExpiry() does.
    if (m_sessionExpiredEmitted)
        return;
    // Set before the signal, so a listener whose own request reports another expiry cannot cause a
    // second one.
    m_sessionExpiredEmitted = true;
    m_sessionExpiredMessage = message;
    qCDebug(lcSession).noquote() << "[NimService] 会话失效(code=" + QString::number(code) +
                                        ")，触发全局登出";
    emit sessionExpired(message);
}

void Session::clearSessionExpiry()
{
    // Flag and message go together, so a new sign-in neither misses its own expiry nor shows the
    // text of an earlier one.
    m_sessionExpiredEmitted = false;
    m_sessionExpiredMessage.clear();
}
