/*
 * Sends the account requests to the back end over REST and turns the replies into signals: codes,
 * registration, passwords, profile, uploads, devices, bindings, real-name checks and keywords. A
 * method builds its path or body and returns; the outcome usually comes later, in a lambda that
 * judges the reply envelope mainly by its code. Calls that need only a yes or no, or a list, share
 * the handlers made by reportResult and reportList. Where a success changes the signed-in user,
 * the session's record is written before the signal, so slots read the new values; registerAccount
 * is the exception and signals first.
 */
#include "core/AccountApi.h"

#include "core/ApiFailover.h"
#include "core/BackendClient.h"
#include "core/LogCategories.h"
#include "core/ReplyGuard.h"
#include "core/RestCall.h"
#include "core/ServerText.h"
#include "core/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using restcall::call;
using restcall::encoded;
using restcall::isOk;
using restcall::JsonHandler;
using restcall::msgOr;

namespace {

// The second code taken for success, by succeededOrZero alone. fetchUserProfile, updateUserProfile
// and updateAvatar judge by that rule; the other calls here go by restcall::isOk.
constexpr int kCodeOkAlt = 0;
constexpr int kCodeAbsentStrict = -1; // a reply without a code fails the 200-or-0 rule

bool succeededOrZero(const QJsonObject &envelope)
{
    // The fallback has to differ from both accepted codes. Were it 0, an envelope with no code at
    // all, such as an empty object, would count as a success.
    const int code = restcall::code(envelope, kCodeAbsentStrict);
    return code == restcall::kCodeOk || code == kCodeOkAlt;
}

// "gender", else "sex": a number, or a non-empty numeric text (0 when not whole); else unchanged.
void applyGender(int &gender, const QJsonObject &data)
{
    // The presence of "gender" decides, not its value: with {"gender": null, "sex": 1} the null is
    // taken, neither branch below matches it and the old gender stays.
    const QJsonValue value = data.contains(QLatin1String("gender"))
                                 ? data.value(QLatin1String("gender"))
                                 : data.value(QLatin1String("sex"));
    if (value.isDouble())
        gender = value.toInt();
    else if (value.isString() && !value.toString().isEmpty())
        gender = value.toString().toInt();
}

// Keeps the old value when a reply leaves a field out or sends it empty. It can therefore never
// clear a field; updateUserProfile assigns area and sign directly for that reason.
void replaceIfNonEmpty(QString &field, const QString &value)
{
    if (!value.isEmpty())
        field = value;
}

// A version with fewer parts reads as if padded with zeros, so "1.2" equals "1.2.0". A part that
// is not wholly a number, such as "3-beta", also reads as 0, because toInt fails on it.
int versionPart(const QStringList &parts, int index)
{
    return index < parts.size() ? parts.at(index).toInt() : 0;
}

// Compares part by part as numbers, and the first difference decides. From "1.9.9" to "1.10" the
// second parts are 9 and 10, so the other is newer, where a text comparison would say the
// opposite. From "1.2" to "1.2.1" the missing third part is 0 against 1, newer again. Equal
// versions, and a reply that names no version, give false.
bool isNewerVersion(const QString &ownVersion, const QString &otherVersion)
{
    if (otherVersion.isEmpty())
        return false;
    const QStringList own = ownVersion.split(QLatin1Char('.'));
    const QStringList other = otherVersion.split(QLatin1Char('.'));
    const int length = qMax(own.size(), other.size());
    for (int i = 0; i < length; ++i) {
        const int mine = versionPart(own, i);
        const int theirs = versionPart(other, i);
        if (mine != theirs)
            return mine < theirs;
    }
    return false;
}

const QString kCodeSentText = QStringLiteral("验证码已发送");
const QString kCodeSendFailedText = QStringLiteral("发送失败");
const QString kKeywordPath = QStringLiteral("/user/service/config/keyword");
// A started real-name check's certStatus when the person is verified already.
constexpr int kCertVerified = 1;

void getJson(BackendClient *backend, QObject *context, const QString &path, JsonHandler handler)
{
    call(backend, context, QNetworkAccessManager::GetOperation, path, QByteArray(),
         std::move(handler));
}

// A missing "data", or one that is not an array, comes out as an empty list. A reply with a good
// code but no list is thus reported by reportList as a success with nothing in it.
QJsonArray dataArray(const QJsonObject &json)
{
    return json.value(QLatin1String("data")).toArray();
}

using ResultSignal = void (AccountApi::*)(bool, const QString &);
using ListSignal = void (AccountApi::*)(bool, const QJsonArray &, const QString &);

// Judges the reply by its code: (true, `done`), or (false, the reply's msg or `failed`).
JsonHandler reportResult(AccountApi *api, ResultSignal signal, const QString &done,
                         const QString &failed)
{
    // The texts are captured by value because the handler runs after this function has returned.
    // The api is held as a bare pointer, so the handler must not run once that object is gone; the
    // callers here pass the same object as the context of the call.
    return [api, signal, done, failed](const QJsonObject &json) {
        if (isOk(json))
            emit(api->*signal)(true, done);
        else
            emit(api->*signal)(false, msgOr(json, failed));
    };
}

// Judges the reply by its code: (true, its "data" list, ""), or (false, [], msg or `failed`).
JsonHandler reportList(AccountApi *api, ListSignal signal, const QString &failed)
{
    // The list is passed on only when the code is good. On a failure slots get an empty array,
    // which they can tell from a truly empty list by the first argument.
    return [api, signal, failed](const QJsonObject &json) {
        if (isOk(json))
            emit(api->*signal)(true, dataArray(json), QString());
        else
            emit(api->*signal)(false, QJsonArray(), msgOr(json, failed));
    };
}

} // namespace

// The seams are the hooks through which profile changes reach the rest of the program.
// ownAvatarLoaded and profileChanged are called below without a test, so both must be callable by
// the time a profile reply arrives.
AccountApi::AccountApi(BackendClient *backend, Session *session, const AccountSeams &seams,
                       QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_session(session)
    , m_seams(seams)
{}

// Registration, verification codes and passwords: the calls made before sign-in, and setting the
// first password right after it.

void AccountApi::sendLoginCode(const QString &account)
{
    qCDebug(lcAccountApi).noquote() << "[NimService] 发送验证码, phone:" << account;
    const QString path = QStringLiteral("/captcha-send/login?phone=") + restcall::encoded(account);
    QNetworkReply *reply = m_backend->networkManager()->get(m_backend->buildRequest(path));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            // The body may echo the code that was sent: log its outline only.
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 验证码发送响应: code" << restcall::code(env) << "msg"
                << servertext::logged(restcall::msgOr(env, QString()));
            // A network error is only logged here. The signal below follows the envelope alone, so
            // a server that answers with an HTTP error and a msg still gets its msg shown.
            if (r->error() != QNetworkReply::NoError)
                qCDebug(lcAccountApi).noquote()
                    << "[NimService] 验证码请求网络错误:" << r->errorString();
            if (restcall::isOk(env))
                emit verifyCodeSent(true, QStringLiteral("验证码已发送"));
            else
                emit verifyCodeSent(false, restcall::msgOr(env, QStringLiteral("发送失败")));
        });
}

// Asks for a picture captcha for the given bizType, which goes into the path and is therefore
// encoded. On success the signal carries the image text and its codeId; sendRegisterCode takes a
// codeId beside the typed answer, so a caller has to keep the two together.
void AccountApi::fetchImageCaptcha(const QString &bizType)
{
    const QNetworkRequest request = m_backend->buildRequest(QStringLiteral("/captcha-send/image/") +
                                                            restcall::encoded(bizType));
    qCDebug(lcAccountApi).noquote()
        << "[NimService] 请求图形验证码, url:" << request.url().toString();
    QNetworkReply *reply = m_backend->networkManager()->get(request);
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            if (r->error() != QNetworkReply::NoError)
                qCDebug(lcAccountApi).noquote()
                    << "[NimService] 图形验证码网络错误:" << r->errorString();
            const QString msg = restcall::msgOr(env, QStringLiteral("获取图形验证码失败"));
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 图形验证码响应 code:" << restcall::code(env)
                << "msg:" << servertext::logged(msg);
            if (!restcall::isOk(env)) {
                emit imageCaptchaLoaded(false, QString(), QString(), msg);
                return;
            }
            // Absent fields come out as empty strings, so a success can still carry an empty image
            // or codeId.
            const QJsonObject data = env.value(QLatin1String("data")).toObject();
            emit imageCaptchaLoaded(true, data.value(QLatin1String("image")).toString(),
                                    data.value(QLatin1String("codeId")).toString(), QString());
        });
}

// The three values are filled in by one arg() call with several arguments, which replaces the
// markers in a single pass. Chained arg() calls would go wrong on encoded text: a "+" in the
// username becomes "%2B", whose "%2" the next call would take for a place marker.
void AccountApi::sendRegisterCode(const QString &username, const QString &code,
                                  const QString &codeId)
{
    // Encoded by hand: QUrlQuery leaves "+" as it is, which servers read as a space.
    const QString query =
        QStringLiteral("username=%1&code=%2&codeId=%3&bizType=REGISTER")
            .arg(restcall::encoded(username), restcall::encoded(code), restcall::encoded(codeId));
    const QNetworkRequest request =
        m_backend->buildRequest(QStringLiteral("/captcha-send/v2/register?") + query);
    // The query holds the captcha answer.
    qCDebug(lcAccountApi).noquote()
        << "[NimService] 发送注册验证码, url:" << request.url().toString(QUrl::RemoveQuery);
    QNetworkReply *reply = m_backend->networkManager()->get(request);
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 注册验证码响应: code" << restcall::code(env) << "msg"
                << servertext::logged(restcall::msgOr(env, QString()));
            if (r->error() != QNetworkReply::NoError)
                qCDebug(lcAccountApi).noquote()
                    << "[NimService] 注册验证码网络错误:" << r->errorString();
            if (restcall::isOk(env))
                emit registerCodeSent(true, QStringLiteral("验证码已发送"));
            else
                emit registerCodeSent(false, restcall::msgOr(env, QStringLiteral("验证码错误")));
        });
}

// Registers with a name and the code sent to it. A good reply is also a login reply: the whole
// envelope goes to the session, so no separate sign-in call follows here.
void AccountApi::registerAccount(const QString &username, const QString &code)
{
    qCDebug(lcAccountApi).noquote() << "[NimService] 注册, phone:" << username;
    // Done before the request leaves, so the expiry state is cleared even when the registration
    // then fails.
    m_session->clearSessionExpiry();
    const QJsonObject body{{QStringLiteral("username"), username}, {QStringLiteral("code"), code}};
    QNetworkReply *reply = m_backend->networkManager()->post(
        m_backend->buildRequest(QStringLiteral("/register")), restcall::indented(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit registerResult(false, restcall::msgOr(env, QStringLiteral("注册失败")));
                return;
            }
            // The signal comes before processLoginJson. Slots connected directly run while the
            // session has not yet taken in this reply, so they must not count on the new user's
            // data.
            emit registerResult(true, QStringLiteral("注册成功"));
            m_session->processLoginJson(env);
        });
}

// Sets a new password with a verification code instead of the old password. Both entries are sent
// as given and are not compared here. The session's record is left alone on success; the text
// shown asks the user to sign in again.
void AccountApi::resetPassword(const QString &username, const QString &code,
                               const QString &newPassword, const QString &confirmPassword)
{
    const QJsonObject body{{QStringLiteral("username"), username},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("newPwd"), newPassword},
                           {QStringLiteral("comfirmPwd"), confirmPassword}};
    QNetworkReply *reply = m_backend->networkManager()->put(
        m_backend->buildRequest(QStringLiteral("/user/restPassword")), restcall::compact(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (restcall::isOk(env))
                emit passwordResetResult(true, QStringLiteral("密码重置成功，请重新登录"));
            else
                emit passwordResetResult(false, restcall::msgOr(env, QStringLiteral("重置失败")));
        });
}

// Gives the account its first password, so no old one is sent. The two entries travel separately
// and are not compared here.
void AccountApi::setLoginPassword(const QString &password, const QString &confirmPassword)
{
    const QJsonObject body{{QStringLiteral("pwd"), password},
                           {QStringLiteral("comfirmPwd"), confirmPassword}};
    QNetworkReply *reply = m_backend->networkManager()->put(
        m_backend->buildRequest(QStringLiteral("/user/setLoginPwd")), restcall::compact(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit loginPasswordSet(false, restcall::msgOr(env, QStringLiteral("设置密码失败")));
                return;
            }
            // Set before the signal, so a slot that checks hasPwd already sees the account as
            // having a password.
            m_session->user().hasPwd = true;
            emit loginPasswordSet(true, QStringLiteral("密码设置成功"));
        });
}

// The signed-in user's profile, avatar and password, file uploads and the update check.

void AccountApi::fetchUserProfile()
{
    QNetworkReply *reply =
        m_backend->networkManager()->get(m_backend->buildRequest(QStringLiteral("/user/profile")));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &body, const QJsonObject &env) {
            // Checked before the envelope, unlike in the code requests above: a network failure is
            // reported with the error's own text even if the reply also carried a msg.
            if (r->error() != QNetworkReply::NoError) {
                const QString error = replyguard::errorText(r);
                qCDebug(lcAccountApi).noquote() << "[NimService] 用户资料获取网络错误:" << error;
                emit userProfileLoaded(false, QString(), QStringLiteral("网络错误: ") + error);
                return;
            }
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 用户资料响应:" << restcall::outline(env);
            if (!succeededOrZero(env)) {
                const QString msg = restcall::msgOr(env, QStringLiteral("获取失败"));
                qCDebug(lcAccountApi).noquote()
                    << "[NimService] 用户资料获取失败:" << servertext::logged(msg);
                emit userProfileLoaded(false, QString(), msg);
                return;
            }
            const QJsonObject data = env.value(QLatin1String("data")).toObject();
            // The keys are tried in this order and the first one with text wins: {"avatar": "",
            // "icon": "a.png"} gives "a.png". An empty result means the reply names no avatar; the
            // known one then stays, and the hook is not called.
            const QString avatar =
                restcall::firstNonEmpty(data, {"avatar", "icon", "headImg", "headImgUrl"});
            UserInfo &user = m_session->user();
            if (!avatar.isEmpty()) {
                user.avatarUrl = avatar;
                m_seams.ownAvatarLoaded(user.accid, avatar);
                qCDebug(lcAccountApi).noquote() << "[NimService] 用户头像URL:" << avatar;
            }
            replaceIfNonEmpty(user.nickname, restcall::firstNonEmpty(data, {"nickname"}));
            replaceIfNonEmpty(user.area, restcall::firstNonEmpty(data, {"area"}));
            replaceIfNonEmpty(user.account, restcall::firstNonEmpty(data, {"account"}));
            // The signature may come under either key. updateUserProfile sends it as
            // "introduction", so a reply that has only that key still fills user.sign.
            replaceIfNonEmpty(user.sign, restcall::firstNonEmpty(data, {"sign", "introduction"}));
            applyGender(user.gender, data);
            // The avatar sent along is the one in this reply, so it may be empty on success. The
            // one in force is then the avatarUrl of the session's user.
            emit userProfileLoaded(true, avatar, QStringLiteral("获取成功"));
        });
}

// Fills in the profile in one go and marks it complete. Nickname, gender and icon are always sent,
// and on success written to the record as they are, even when empty. An empty area is neither sent
// nor stored. The lambda captures copies, since the arguments are references that may be gone when
// the reply comes.
void AccountApi::improveProfile(const QString &nickname, int gender, const QString &icon,
                                const QString &area)
{
    QJsonObject body{{QStringLiteral("nickname"), nickname},
                     {QStringLiteral("gender"), gender},
                     {QStringLiteral("icon"), icon}};
    if (!area.isEmpty())
        body.insert(QStringLiteral("area"), area);
    QNetworkReply *reply = m_backend->networkManager()->put(
        m_backend->buildRequest(QStringLiteral("/user/improve")), restcall::compact(body));
    restcall::onFinished(
        this, reply, [=](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit profileImproved(false, restcall::msgOr(env, QStringLiteral("保存失败")));
                return;
            }
            UserInfo &user = m_session->user();
            user.nickname = nickname;
            user.gender = gender;
            user.avatarUrl = icon;
            replaceIfNonEmpty(user.area, area);
            // Set on a good reply only, so after a failure the profile still counts as incomplete.
            user.userInfoComplete = true;
            emit profileImproved(true, QStringLiteral("资料完善成功"));
        });
}

// Saves an edited profile. An empty nickname means no change: it is left out of the body and the
// record keeps the old one. Area and introduction are always sent, so an empty text there reaches
// the server and, after a good reply, empties the record too.
void AccountApi::updateUserProfile(const QString &nickname, const QString &gender,
                                   const QString &area, const QString &sign,
                                   const QString &introduction)
{
    QJsonObject body;
    if (!nickname.isEmpty())
        body.insert(QStringLiteral("nickname"), nickname);
    // toInt sets this to false for text that is not a whole number. "2" is sent as 2, while "",
    // "0" and "abc" leave gender out of the body.
    bool whole = false;
    const int genderCode = gender.toInt(&whole);
    if (whole && genderCode > 0)
        body.insert(QStringLiteral("gender"), genderCode);
    body.insert(QStringLiteral("area"), area);
    // One text serves for both parameters: sign is preferred, and introduction is used only when
    // sign is empty. The choice goes out under "introduction" and is kept locally as user.sign.
    const QString intro = sign.isEmpty() ? introduction : sign;
    body.insert(QStringLiteral("introduction"), intro);

    const QNetworkRequest request = m_backend->buildRequest(QStringLiteral("/user/improve"));
    const QByteArray payload = restcall::compact(body);
    qCDebug(lcAccountApi).noquote() << "[NimService] 更新用户资料 PUT" << request.url().toString()
                                    << "body:" << QString::fromUtf8(payload);
    QNetworkReply *reply = m_backend->networkManager()->put(request, payload);
    restcall::onFinished(
        this, reply, [=](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            // Stays 0 when no HTTP answer came at all, because the attribute is then an invalid
            // QVariant.
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 更新用户资料响应 httpStatus:" << status
                << "netError:" << r->error() << "code:" << restcall::code(env, kCodeAbsentStrict)
                << "body:" << restcall::outline(env);
            // Judged by the envelope alone; the network error matters only for the failure text
            // below.
            if (succeededOrZero(env)) {
                UserInfo &user = m_session->user();
                replaceIfNonEmpty(user.nickname, nickname);
                if (!gender.isEmpty())
                    user.gender = gender.toInt();
                user.area = area;
                user.sign = intro;
                qCDebug(lcAccountApi).noquote() << "[NimService] 用户资料更新成功";
                // Called once the record holds the new values, so a hook that reads the session's
                // user sees them. The signal follows it.
                m_seams.profileChanged();
                emit userInfoUpdated(true, QStringLiteral("资料更新成功"));
                return;
            }
            // The failure text is the server's msg if there is one, else the HTTP status with the
            // network error, else a fixed text. A connection refused before any answer therefore
            // shows status 0 with the error string.
            QString text = restcall::msgOr(env, QString());
            if (text.isEmpty() && r->error() != QNetworkReply::NoError)
                text = QStringLiteral("更新失败(%1): %2").arg(status).arg(r->errorString());
            if (text.isEmpty())
                text = QStringLiteral("更新失败");
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 用户资料更新失败:" << servertext::logged(text);
            emit userInfoUpdated(false, text);
        });
}

// Stores the address of a picture as the avatar; it does not upload the picture, which is the work
// of uploadFile. The body holds only the icon, so no other profile field is sent. The result comes
// through userInfoUpdated, shared with updateUserProfile.
void AccountApi::updateAvatar(const QString &url)
{
    // An empty address ends the call without a request or a signal, so a caller must not wait for
    // userInfoUpdated in that case.
    if (url.isEmpty())
        return;
    const QJsonObject body{{QStringLiteral("icon"), url}};
    QNetworkReply *reply = m_backend->networkManager()->put(
        m_backend->buildRequest(QStringLiteral("/user/improve")), restcall::compact(body));
    restcall::onFinished(
        this, reply, [=](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            qCDebug(lcAccountApi).noquote()
                << "[NimService] 头像更新响应 code:" << restcall::code(env, kCodeAbsentStrict)
                << "body:" << restcall::outline(env);
            if (!succeededOrZero(env)) {
                QString text = restcall::msgOr(env, QString());
                emit userInfoUpdated(false, text.isEmpty() ? QStringLiteral("头像更新失败") : text);
                return;
            }
            m_session->user().avatarUrl = url;
            m_seams.profileChanged();
            emit userInfoUpdated(true, QStringLiteral("头像更新成功"));
        });
}

// Changes the password with the old one as proof. The new one is sent as its own confirmation, so
// a second entry typed by the user has to be compared before this call. On success the server's
// msg is shown if there is one, where resetPassword shows a fixed text.
void AccountApi::changePassword(const QString &oldPassword, const QString &newPassword)
{
    const QJsonObject body{{QStringLiteral("oldPwd"), oldPassword},
                           {QStringLiteral("newPwd"), newPassword},
                           {QStringLiteral("comfirmPwd"), newPassword}};
    QNetworkReply *reply = m_backend->networkManager()->put(
        m_backend->buildRequest(QStringLiteral("/user/setPassword")), restcall::indented(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (restcall::isOk(env))
                emit passwordChanged(true, restcall::msgOr(env, QStringLiteral("密码修改成功")));
            else
                emit passwordChanged(false, restcall::msgOr(env, QStringLiteral("密码修改失败")));
        });
}

// Uploads one file as multipart form data and reports the text the server returns in "data". The
// file is streamed from disk while the request runs rather than read into memory first, so it has
// to stay open until the reply is finished.
void AccountApi::uploadFile(const QString &filePath)
{
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        // Sent before the method returns, unlike the other results of an upload, so the slot must
        // be connected before the call. The unique_ptr frees the file here.
        emit fileUploaded(false, QString(), QStringLiteral("文件打开失败: ") + filePath);
        return;
    }
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader,
                   QMimeDatabase().mimeTypeForFile(filePath).name());
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"")
                       .arg(QFileInfo(filePath).fileName()));
    // setBodyDevice does not take ownership, so the file becomes a child of the multipart, and the
    // multipart later a child of the reply. Deleting the reply then frees all three, and neither
    // the file nor the body goes away while the upload still reads it.
    part.setBodyDevice(file.get());
    file.release()->setParent(multiPart);
    multiPart->append(part);

    QNetworkRequest request = m_backend->buildRequest(QStringLiteral("/upload"));
    // The multipart body brings its own content type with the boundary.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    request.setTransferTimeout(replyguard::kUploadTransferTimeoutMs);
    request.setAttribute(replyguard::kUploadAttribute, true);
    QNetworkReply *reply = m_backend->networkManager()->post(request, multiPart);
    // Possible only now, as the reply does not exist before post(). Without a parent the multipart
    // and its file would stay in memory after the upload.
    multiPart->setParent(reply);
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            if (r->error() != QNetworkReply::NoError) {
                emit fileUploaded(false, QString(), replyguard::errorText(r));
                return;
            }
            // Passed on without a fallback, so a result can come with an empty text. "data" is
            // read as a plain string; an object there would give an empty string beside a true
            // result.
            const QString msg = env.value(QLatin1String("msg")).toString();
            if (restcall::isOk(env))
                emit fileUploaded(true, env.value(QLatin1String("data")).toString(), msg);
            else
                emit fileUploaded(false, QString(), msg);
        });
}

// Asks for the latest Windows version. The signal's first argument says whether that version is
// newer than the running one, not whether the check worked. A failed check and an up-to-date
// program both give false; after a failure the version, address and description are empty as well.
void AccountApi::checkAppUpdate()
{
    QNetworkReply *reply = m_backend->networkManager()->get(
        m_backend->buildRequest(QStringLiteral("/app-update/last-version?platform=windows")));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit appUpdateChecked(false, QString(), QString(), QString());
                return;
            }
            const QJsonObject data = env.value(QLatin1String("data")).toObject();
            // Each value is accepted under several key names, the first with text winning. If none
            // of the version keys has text, version is empty and isNewerVersion gives false,
            // though the address and description are still passed on.
            const QString version = restcall::firstNonEmpty(
                data, {"version", "versionName", "lastVersion", "versionNo"});
            const QString url =
                restcall::firstNonEmpty(data, {"url", "downloadUrl", "path", "apkUrl"});
            const QString desc =
                restcall::firstNonEmpty(data, {"content", "remark", "desc", "describe"});
            emit appUpdateChecked(isNewerVersion(m_backend->appVersion(), version), version, url,
                                  desc);
        });
}

// Devices, bindings, account number, real-name verification and service keywords.

void AccountApi::logoutDevice(int id)
{
    call(m_backend, this, QNetworkAccessManager::DeleteOperation,
         QStringLiteral("/device/logout/%1").arg(id), QByteArray(),
         reportResult(this, &AccountApi::deviceOperationResult, QStringLiteral("设备已下线"),
                      QStringLiteral("下线失败")));
}

void AccountApi::unbindDevice(int id)
{
    call(m_backend, this, QNetworkAccessManager::DeleteOperation,
         QStringLiteral("/device/unbind/%1").arg(id), QByteArray(),
         reportResult(this, &AccountApi::deviceOperationResult, QStringLiteral("设备已解绑"),
                      QStringLiteral("解绑失败")));
}

// Reports through bindResult, shared by the phone and email calls for both binding and unbinding.
// Nothing is written to the session's record; fetchPhoneList reads the numbers from the server.
void AccountApi::bindPhone(const QString &phone, const QString &code)
{
    const QJsonObject body{{QStringLiteral("phone"), phone}, {QStringLiteral("code"), code}};
    call(m_backend, this, QNetworkAccessManager::PostOperation, QStringLiteral("/phone/add"),
         restcall::indented(body),
         reportResult(this, &AccountApi::bindResult, QStringLiteral("手机号绑定成功"),
                      QStringLiteral("绑定失败")));
}

void AccountApi::bindEmail(const QString &email, const QString &code)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
    call(m_backend, this, QNetworkAccessManager::PostOperation, QStringLiteral("/email/add"),
         restcall::indented(body),
         reportResult(this, &AccountApi::bindResult, QStringLiteral("邮箱绑定成功"),
                      QStringLiteral("绑定失败")));
}

void AccountApi::unbindPhone(int id)
{
    call(m_backend, this, QNetworkAccessManager::DeleteOperation,
         QStringLiteral("/phone/untie/%1").arg(id), QByteArray(),
         reportResult(this, &AccountApi::bindResult, QStringLiteral("手机号已解绑"),
                      QStringLiteral("解绑失败")));
}

void AccountApi::unbindEmail(int id)
{
    call(m_backend, this, QNetworkAccessManager::DeleteOperation,
         QStringLiteral("/email/untie/%1").arg(id), QByteArray(),
         reportResult(this, &AccountApi::bindResult, QStringLiteral("邮箱已解绑"),
                      QStringLiteral("解绑失败")));
}

// Reports through bindCodeSent, which sendBindEmailCode uses too with the same texts, so a page
// that offers both has to remember which one it asked for.
void AccountApi::sendBindPhoneCode(const QString &phone)
{
    getJson(m_backend, this, QStringLiteral("/captcha-send/bind-phone?phone=") + encoded(phone),
            reportResult(this, &AccountApi::bindCodeSent, kCodeSentText, kCodeSendFailedText));
}

void AccountApi::sendBindEmailCode(const QString &email)
{
    getJson(m_backend, this, QStringLiteral("/captcha-send/bind-email?email=") + encoded(email),
            reportResult(this, &AccountApi::bindCodeSent, kCodeSentText, kCodeSendFailedText));
}

// Sets the user's account number. The lambda keeps its own copy of the argument and writes it to
// the record only on a good reply, so a refused number leaves the old one in place.
void AccountApi::setAccount(const QString &account)
{
    const QJsonObject body{{QStringLiteral("account"), account}};
    call(m_backend, this, QNetworkAccessManager::PostOperation, QStringLiteral("/user/setAccount"),
         restcall::indented(body), [this, account](const QJsonObject &json) {
             if (isOk(json)) {
                 m_session->user().account = account;
                 emit accountSetResult(true, QStringLiteral("Nuvarin号设置成功"));
             } else {
                 emit accountSetResult(false, msgOr(json, QStringLiteral("设置失败")));
             }
         });
}

void AccountApi::fetchDevices()
{
    getJson(m_backend, this, QStringLiteral("/device/info"),
            reportList(this, &AccountApi::devicesLoaded, QStringLiteral("获取设备失败")));
}

void AccountApi::fetchPhoneList()
{
    getJson(m_backend, this, QStringLiteral("/phone/list"),
            reportList(this, &AccountApi::phoneListLoaded, QStringLiteral("获取失败")));
}

void AccountApi::fetchEmailList()
{
    getJson(m_backend, this, QStringLiteral("/email/list"),
            reportList(this, &AccountApi::emailListLoaded, QStringLiteral("获取失败")));
}

// Starts a real-name check for a name and identity number. On success the signal brings the id to
// query with and the address to open. Its true means only that the check was started: the receiver
// has to look at certStatus to learn whether the person is verified already.
void AccountApi::initAlipayAuth(const QString &name, const QString &idNo)
{
    // Both values go into one arg() call, as in sendRegisterCode, because the percent signs of
    // encoded text could be taken for markers by a second call.
    const QString path =
        QStringLiteral("/user/alipay-auth-init?name=%1&idno=%2").arg(encoded(name), encoded(idNo));
    getJson(m_backend, this, path, [this](const QJsonObject &json) {
        if (!isOk(json)) {
            emit alipayAuthInited(false, QString(), QString(), 0,
                                  msgOr(json, QStringLiteral("认证初始化失败")));
            return;
        }
        const QJsonObject data = json.value(QLatin1String("data")).toObject();
        // Reads as 0 when the field is missing or not a whole number, which differs from
        // kCertVerified and so leaves approveStatus unchanged.
        const int certStatus = data.value(QLatin1String("certStatus")).toInt();
        // The back end has verified the person already: the record says so too, so the gate
        // and the rebuilt page agree with it.
        if (certStatus == kCertVerified)
            m_session->user().approveStatus = true;
        emit alipayAuthInited(true, data.value(QLatin1String("certifyId")).toString(),
                              data.value(QLatin1String("urlBycertifyId")).toString(), certStatus,
                              QString());
    });
}

// Asks once how a started check stands; there is no timer here, so repeating the question is up to
// the caller. A failed request and a check not yet passed both give false and differ only in the
// text, so false alone is no reason to stop asking.
void AccountApi::queryAlipayAuthResult(const QString &certifyId, const QString &name,
                                       const QString &idNo)
{
    const QString path = QStringLiteral("/user/alipay-auth-result?certifyId=%1&name=%2&idno=%3")
                             .arg(encoded(certifyId), encoded(name), encoded(idNo));
    getJson(m_backend, this, path, [this](const QJsonObject &json) {
        if (!isOk(json)) {
            emit alipayAuthResultReady(false, msgOr(json, QStringLiteral("轮询失败")));
            return;
        }
        const QJsonValue data = json.value(QLatin1String("data"));
        // Two shapes count as passed: "data" being itself true, or an object whose "passed" is
        // true. {"data": {"passed": false}} and a reply without "data" both lead to the waiting
        // text.
        const bool passed =
            restcall::isTrue(data) ||
            (data.isObject() && restcall::isTrue(data.toObject().value(QLatin1String("passed"))));
        if (!passed) {
            emit alipayAuthResultReady(false, QStringLiteral("等待认证"));
            return;
        }
        // Only a passed check sets this. A negative answer never takes an earlier approval back.
        m_session->user().approveStatus = true;
        emit alipayAuthResultReady(true, QStringLiteral("认证成功"));
    });
}

// Reads the user's service keywords. The failover call is given a function that builds the request
// rather than a finished one, so a request can be made whenever an attempt needs it.
void AccountApi::fetchUserKeywords()
{
    getWithFailover(
        m_backend, [this] { return m_backend->buildRequest(kKeywordPath); },
        [this](QNetworkReply *reply) {
            // This handler gets the bare reply, so it schedules the deletion and parses the body
            // itself. deleteLater acts only once control is back in the event loop, so reading the
            // reply below is still fine.
            reply->deleteLater();
            bool success = false;
            QStringList keywords;
            if (reply->error() == QNetworkReply::NoError) {
                const QJsonObject json = restcall::parseObject(reply->readAll());
                success = isOk(json);
                const QJsonArray data = success ? dataArray(json) : QJsonArray();
                for (const QJsonValue &item : data) {
                    // An item that is not a string reads as empty and is dropped together with
                    // blank ones: [" a ", "", 5] gives just "a".
                    const QString keyword = item.toString().trimmed();
                    if (!keyword.isEmpty())
                        keywords.append(keyword);
                }
            }
            qCDebug(lcAccountApi) << "[NimService] 用户关键词查询:" << success << keywords;
            // An empty list with true means that no keywords are set; with false, that they could
            // not be read.
            emit userKeywordsLoaded(success, keywords);
        });
}

// Saves the keywords as one comma-separated query value; the request body is empty. The list is
// joined first and then encoded as a whole, so characters with a meaning in a URL cannot end the
// value early. An empty list is still sent, with no text after "keywords=".
void AccountApi::setUserKeywords(const QStringList &keywords)
{
    const QString path =
        kKeywordPath + QStringLiteral("?keywords=") + encoded(keywords.join(QLatin1Char(',')));
    requestWithFailover(
        m_backend, QNetworkAccessManager::PostOperation,
        [this, path] { return m_backend->buildRequest(path); }, QByteArray(),
        [this](QNetworkReply *reply) {
            reply->deleteLater();
            bool success = false;
            QString text = QStringLiteral("添加失败");
            if (reply->error() != QNetworkReply::NoError) {
                // Differs from the default text by its exclamation mark, which tells a network
                // failure from a refusal without a msg.
                text = QStringLiteral("添加失败!");
            } else {
                const QJsonObject json = restcall::parseObject(reply->readAll());
                success = isOk(json);
                // Used only for a refusal: a success shows the fixed text whatever the server
                // wrote, and an empty msg leaves the default failure text in place.
                const QString msg = json.value(QLatin1String("msg")).toString();
                if (success)
                    text = QStringLiteral("添加成功");
                else if (!msg.isEmpty())
                    text = msg;
            }
            qCDebug(lcAccountApi) << "[NimService] 用户关键词保存:" << success << text;
            emit userKeywordsSaved(success, text);
        });
}
