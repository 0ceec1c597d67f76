#include "core/NimService.h"

#include "core/ReplyGuard.h"
#include "core/RestCall.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <memory>

// The signed-in user's profile, avatar and password, file uploads and the update check.

namespace {

constexpr int kCodeOkAlt = 0;
constexpr int kCodeAbsentStrict = -1; // a reply without a code fails the 200-or-0 rule

bool succeededOrZero(const QJsonObject &envelope)
{
    const int code = restcall::code(envelope, kCodeAbsentStrict);
    return code == restcall::kCodeOk || code == kCodeOkAlt;
}

// "gender", else "sex": a number, or a non-empty numeric text (0 when not whole); else unchanged.
void applyGender(int &gender, const QJsonObject &data)
{
    const QJsonValue value = data.contains(QLatin1String("gender"))
                                 ? data.value(QLatin1String("gender"))
                                 : data.value(QLatin1String("sex"));
    if (value.isDouble())
        gender = value.toInt();
    else if (value.isString() && !value.toString().isEmpty())
        gender = value.toString().toInt();
}

void replaceIfNonEmpty(QString &field, const QString &value)
{
    if (!value.isEmpty())
        field = value;
}

int versionPart(const QStringList &parts, int index)
{
    return index < parts.size() ? parts.at(index).toInt() : 0;
}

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

} // namespace

void NimService::fetchUserProfile()
{
    QNetworkReply *reply = networkManager->get(buildRequest(QStringLiteral("/user/profile")));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &body, const QJsonObject &env) {
            if (r->error() != QNetworkReply::NoError) {
                const QString error = replyguard::errorText(r);
                qDebug().noquote() << "[NimService] 用户资料获取网络错误:" << error;
                emit userProfileLoaded(false, QString(), QStringLiteral("网络错误: ") + error);
                return;
            }
            qDebug().noquote() << "[NimService] 用户资料响应:" << restcall::outline(env);
            if (!succeededOrZero(env)) {
                const QString msg = restcall::msgOr(env, QStringLiteral("获取失败"));
                qDebug().noquote() << "[NimService] 用户资料获取失败:" << servertext::logged(msg);
                emit userProfileLoaded(false, QString(), msg);
                return;
            }
            const QJsonObject data = env.value(QLatin1String("data")).toObject();
            const QString avatar =
                restcall::firstNonEmpty(data, {"avatar", "icon", "headImg", "headImgUrl"});
            if (!avatar.isEmpty()) {
                currentUser.avatarUrl = avatar;
                avatarCache.insert(currentUser.accid, avatar);
                qDebug().noquote() << "[NimService] 用户头像URL:" << avatar;
            }
            replaceIfNonEmpty(currentUser.nickname, restcall::firstNonEmpty(data, {"nickname"}));
            replaceIfNonEmpty(currentUser.area, restcall::firstNonEmpty(data, {"area"}));
            replaceIfNonEmpty(currentUser.account, restcall::firstNonEmpty(data, {"account"}));
            replaceIfNonEmpty(currentUser.sign,
                              restcall::firstNonEmpty(data, {"sign", "introduction"}));
            applyGender(currentUser.gender, data);
            emit userProfileLoaded(true, avatar, QStringLiteral("获取成功"));
        });
}

void NimService::improveProfile(const QString &nickname, int gender, const QString &icon,
                                const QString &area)
{
    QJsonObject body{{QStringLiteral("nickname"), nickname},
                     {QStringLiteral("gender"), gender},
                     {QStringLiteral("icon"), icon}};
    if (!area.isEmpty())
        body.insert(QStringLiteral("area"), area);
    QNetworkReply *reply =
        networkManager->put(buildRequest(QStringLiteral("/user/improve")), restcall::compact(body));
    restcall::onFinished(
        this, reply, [=](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit profileImproved(false, restcall::msgOr(env, QStringLiteral("保存失败")));
                return;
            }
            currentUser.nickname = nickname;
            currentUser.gender = gender;
            currentUser.avatarUrl = icon;
            replaceIfNonEmpty(currentUser.area, area);
            currentUser.userInfoComplete = true;
            emit profileImproved(true, QStringLiteral("资料完善成功"));
        });
}

void NimService::updateUserProfile(const QString &nickname, const QString &gender,
                                   const QString &area, const QString &sign,
                                   const QString &introduction)
{
    QJsonObject body;
    if (!nickname.isEmpty())
        body.insert(QStringLiteral("nickname"), nickname);
    bool whole = false;
    const int genderCode = gender.toInt(&whole);
    if (whole && genderCode > 0)
        body.insert(QStringLiteral("gender"), genderCode);
    body.insert(QStringLiteral("area"), area);
    const QString intro = sign.isEmpty() ? introduction : sign;
    body.insert(QStringLiteral("introduction"), intro);

    const QNetworkRequest request = buildRequest(QStringLiteral("/user/improve"));
    const QByteArray payload = restcall::compact(body);
    qDebug().noquote() << "[NimService] 更新用户资料 PUT" << request.url().toString()
                       << "body:" << QString::fromUtf8(payload);
    QNetworkReply *reply = networkManager->put(request, payload);
    restcall::onFinished(
        this, reply, [=](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            qDebug().noquote() << "[NimService] 更新用户资料响应 httpStatus:" << status
                               << "netError:" << r->error()
                               << "code:" << restcall::code(env, kCodeAbsentStrict)
                               << "body:" << restcall::outline(env);
            if (succeededOrZero(env)) {
                replaceIfNonEmpty(currentUser.nickname, nickname);
                if (!gender.isEmpty())
                    currentUser.gender = gender.toInt();
                currentUser.area = area;
                currentUser.sign = intro;
                qDebug().noquote() << "[NimService] 用户资料更新成功";
                syncMyInfoToSDK();
                emit userInfoUpdated(true, QStringLiteral("资料更新成功"));
                return;
            }
            QString text = restcall::msgOr(env, QString());
            if (text.isEmpty() && r->error() != QNetworkReply::NoError)
                text = QStringLiteral("更新失败(%1): %2").arg(status).arg(r->errorString());
            if (text.isEmpty())
                text = QStringLiteral("更新失败");
            qDebug().noquote() << "[NimService] 用户资料更新失败:" << servertext::logged(text);
            emit userInfoUpdated(false, text);
        });
}

void NimService::updateAvatar(const QString &url)
{
    if (url.isEmpty())
        return;
    const QJsonObject body{{QStringLiteral("icon"), url}};
    QNetworkReply *reply =
        networkManager->put(buildRequest(QStringLiteral("/user/improve")), restcall::compact(body));
    restcall::onFinished(
        this, reply, [=](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            qDebug().noquote() << "[NimService] 头像更新响应 code:"
                               << restcall::code(env, kCodeAbsentStrict)
                               << "body:" << restcall::outline(env);
            if (!succeededOrZero(env)) {
                QString text = restcall::msgOr(env, QString());
                emit userInfoUpdated(false, text.isEmpty() ? QStringLiteral("头像更新失败") : text);
                return;
            }
            currentUser.avatarUrl = url;
            syncMyInfoToSDK();
            emit userInfoUpdated(true, QStringLiteral("头像更新成功"));
        });
}

void NimService::changePassword(const QString &oldPassword, const QString &newPassword)
{
    const QJsonObject body{{QStringLiteral("oldPwd"), oldPassword},
                           {QStringLiteral("newPwd"), newPassword},
                           {QStringLiteral("comfirmPwd"), newPassword}};
    QNetworkReply *reply = networkManager->put(buildRequest(QStringLiteral("/user/setPassword")),
                                               restcall::indented(body));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (restcall::isOk(env))
                emit passwordChanged(true, restcall::msgOr(env, QStringLiteral("密码修改成功")));
            else
                emit passwordChanged(false, restcall::msgOr(env, QStringLiteral("密码修改失败")));
        });
}

void NimService::uploadFile(const QString &filePath)
{
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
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
    part.setBodyDevice(file.get());
    file.release()->setParent(multiPart);
    multiPart->append(part);

    QNetworkRequest request = buildRequest(QStringLiteral("/upload"));
    // The multipart body brings its own content type with the boundary.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    request.setTransferTimeout(replyguard::kUploadTransferTimeoutMs);
    request.setAttribute(replyguard::kUploadAttribute, true);
    QNetworkReply *reply = networkManager->post(request, multiPart);
    multiPart->setParent(reply);
    restcall::onFinished(
        this, reply, [this](QNetworkReply *r, const QByteArray &, const QJsonObject &env) {
            if (r->error() != QNetworkReply::NoError) {
                emit fileUploaded(false, QString(), replyguard::errorText(r));
                return;
            }
            const QString msg = env.value(QLatin1String("msg")).toString();
            if (restcall::isOk(env))
                emit fileUploaded(true, env.value(QLatin1String("data")).toString(), msg);
            else
                emit fileUploaded(false, QString(), msg);
        });
}

void NimService::checkAppUpdate()
{
    QNetworkReply *reply = networkManager->get(
        buildRequest(QStringLiteral("/app-update/last-version?platform=windows")));
    restcall::onFinished(
        this, reply, [this](QNetworkReply *, const QByteArray &, const QJsonObject &env) {
            if (!restcall::isOk(env)) {
                emit appUpdateChecked(false, QString(), QString(), QString());
                return;
            }
            const QJsonObject data = env.value(QLatin1String("data")).toObject();
            const QString version = restcall::firstNonEmpty(
                data, {"version", "versionName", "lastVersion", "versionNo"});
            const QString url =
                restcall::firstNonEmpty(data, {"url", "downloadUrl", "path", "apkUrl"});
            const QString desc =
                restcall::firstNonEmpty(data, {"content", "remark", "desc", "describe"});
            emit appUpdateChecked(isNewerVersion(appVersion, version), version, url, desc);
        });
}
