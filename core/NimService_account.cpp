/*
 * Sends REST requests and turns each reply into a Qt signal, so callers get the outcome from the
 * signal and not from a return value. A request is built with buildRequest, sent through
 * networkManager, and its JSON envelope is judged in a restcall::onFinished handler. Registering
 * takes three steps in order: fetchImageCaptcha yields a picture and its codeId, sendRegisterCode
 * sends the answer back with that codeId, and registerAccount uses the code the user then
 * receives. A successful registration goes straight on into the sign-in path through
 * processLoginJson.
 */
#include "core/NimService.h"

#include "core/RestCall.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

// Registration, verification codes and passwords: the calls made before sign-in, and setting the
// first password right after it.

void NimService::sendLoginCode(const QString &account)
{
    qDebug().noquote() << "[NimService] 发送验证码, phone:" << account;
    const QString path = QStringLiteral("/captcha-send/login?phone=") + restcall::encoded(account);
    QNetworkReply *reply = networkManager->get(buildRequest(path));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            // The body may echo the code that was sent: log its outline only.
            qDebug().noquote() << "[NimService] 验证码发送响应: code" << restcall::code(env)
                               << "msg" << servertext::logged(restcall::msgOr(env, QString()));
            // The network error is only logged. Which signal goes out depends on the envelope
            // alone, so a finished reply emits verifyCodeSent once, with the server's message or
            // the fallback text on failure.
            if (r->error() != QNetworkReply::NoError)
                qDebug().noquote() << "[NimService] 验证码请求网络错误:" << r->errorString();
            if (restcall::isOk(env))
                emit verifyCodeSent(true, QStringLiteral("验证码已发送"));
            else
                emit verifyCodeSent(false, restcall::msgOr(env, QStringLiteral("发送失败")));
        });
}

// Emits imageCaptchaLoaded with success, image, codeId and message. The codeId ties the user's
// answer to this picture, so the receiver has to keep it for sendRegisterCode.
void NimService::fetchImageCaptcha(const QString &bizType)
{
    const QNetworkRequest request =
        buildRequest(QStringLiteral("/captcha-send/image/") + restcall::encoded(bizType));
    qDebug().noquote() << "[NimService] 请求图形验证码, url:" << request.url().toString();
    QNetworkReply *reply = networkManager->get(request);
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            if (r->error() != QNetworkReply::NoError)
                qDebug().noquote() << "[NimService] 图形验证码网络错误:" << r->errorString();
            // Worked out before the success check because the log line needs it too, so the
            // failure text can show up in the log of a reply that succeeded. The success signal
            // carries an empty message instead.
            const QString msg = restcall::msgOr(env, QStringLiteral("获取图形验证码失败"));
            qDebug().noquote() << "[NimService] 图形验证码响应 code:" << restcall::code(env)
                               << "msg:" << servertext::logged(msg);
            if (!restcall::isOk(env)) {
                emit imageCaptchaLoaded(false, QString(), QString(), msg);
                return;
            }
            // toObject and toString turn a missing or mistyped field into an empty value, so the
            // signal can report true with an empty image or codeId.
            const QJsonObject data = env.value(QLatin1String("data")).toObject();
            emit imageCaptchaLoaded(true, data.value(QLatin1String("image")).toString(),
                                    data.value(QLatin1String("codeId")).toString(), QString());
        });
}

// The three values go into one arg call, which fills all markers in a single pass. With chained
// calls, a username "+86" encoded as "%2B86" would bring its own "%2" into the string, and the
// next arg would replace that as if it were a marker.
void NimService::sendRegisterCode(const QString &username, const QString &code,
                                  const QString &codeId)
{
    // Encoded by hand: QUrlQuery leaves "+" as it is, which servers read as a space.
    const QString query =
        QStringLiteral("username=%1&code=%2&codeId=%3&bizType=REGISTER")
            .arg(restcall::encoded(username), restcall::encoded(code), restcall::encoded(codeId));
    const QNetworkRequest request =
        buildRequest(QStringLiteral("/captcha-send/v2/register?") + query);
    // The query holds the captcha answer.
    qDebug().noquote() << "[NimService] 发送注册验证码, url:"
                       << request.url().toString(QUrl::RemoveQuery);
    QNetworkReply *reply = networkManager->get(request);
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            qDebug().noquote() << "[NimService] 注册验证码响应: code" << restcall::code(env)
                               << "msg" << servertext::logged(restcall::msgOr(env, QString()));
            if (r->error() != QNetworkReply::NoError)
                qDebug().noquote() << "[NimService] 注册验证码网络错误:" << r->errorString();
            if (restcall::isOk(env))
                emit registerCodeSent(true, QStringLiteral("验证码已发送"));
            else
                emit registerCodeSent(false, restcall::msgOr(env, QStringLiteral("验证码错误")));
        });
}

void NimService::registerAccount(const QString &username, const QString &code)
{
    qDebug().noquote() << "[NimService] 注册, phone:" << username;
    // Runs before the request is sent, so it takes effect whether or not the registration
    // succeeds.
    clearSessionExpiry();
    const QJsonObject body{{QStringLiteral("username"), username}, {QStringLiteral("code"), code}};
    QNetworkReply *reply =
        networkManager->post(buildRequest(QStringLiteral("/register")), restcall::indented(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit registerResult(false, restcall::msgOr(env, QStringLiteral("注册失败")));
                return;
            }
            // Emitted before processLoginJson, so directly connected slots hear that the account
            // exists before any login signal that follows from the same reply.
            emit registerResult(true, QStringLiteral("注册成功"));
            // Passes on the whole envelope, not just its data object. The registration reply
            // doubles as a login reply, so no separate login call is made.
            processLoginJson(env);
        });
}

// Sends both passwords as given, without comparing them here. Success changes no local state: the
// user record stays as it is, and the signal's text asks the user to sign in again.
void NimService::resetPassword(const QString &username, const QString &code,
                               const QString &newPassword, const QString &confirmPassword)
{
    // The keys are part of the request format, comfirmPwd with its spelling included. Changing one
    // changes what the server receives; setLoginPassword uses the same key.
    const QJsonObject body{{QStringLiteral("username"), username},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("newPwd"), newPassword},
                           {QStringLiteral("comfirmPwd"), confirmPassword}};
    QNetworkReply *reply = networkManager->put(buildRequest(QStringLiteral("/user/restPassword")),
                                               restcall::compact(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (restcall::isOk(env))
                emit passwordResetResult(true, QStringLiteral("密码重置成功，请重新登录"));
            else
                emit passwordResetResult(false, restcall::msgOr(env, QStringLiteral("重置失败")));
        });
}

void NimService::setLoginPassword(const QString &password, const QString &confirmPassword)
{
    const QJsonObject body{{QStringLiteral("pwd"), password},
                           {QStringLiteral("comfirmPwd"), confirmPassword}};
    QNetworkReply *reply = networkManager->put(buildRequest(QStringLiteral("/user/setLoginPwd")),
                                               restcall::compact(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit loginPasswordSet(false, restcall::msgOr(env, QStringLiteral("设置密码失败")));
                return;
            }
            // Set before the signal, so a directly connected slot that reads currentUser already
            // sees hasPwd as true. A failed reply returns earlier and leaves the flag alone.
            currentUser.hasPwd = true;
            emit loginPasswordSet(true, QStringLiteral("密码设置成功"));
        });
}
