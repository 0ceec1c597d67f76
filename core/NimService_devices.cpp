#include "core/NimService.h"

#include "core/ApiFailover.h"
#include "core/RestCall.h"

#include <QDebug>
#include <QJsonArray>
#include <QNetworkReply>

// Devices, bindings, account number, real-name verification and service keywords.

using restcall::call;
using restcall::encoded;
using restcall::isOk;
using restcall::JsonHandler;
using restcall::msgOr;

namespace {

const QString kCodeSentText = QStringLiteral("验证码已发送");
const QString kCodeSendFailedText = QStringLiteral("发送失败");
const QString kKeywordPath = QStringLiteral("/user/service/config/keyword");
// A started real-name check's certStatus when the person is verified already.
constexpr int kCertVerified = 1;

void getJson(NimService *service, const QString &path, JsonHandler handler)
{
    call(service, QNetworkAccessManager::GetOperation, path, QByteArray(), std::move(handler));
}

QJsonArray dataArray(const QJsonObject &json)
{
    return json.value(QLatin1String("data")).toArray();
}

using ResultSignal = void (NimService::*)(bool, const QString &);
using ListSignal = void (NimService::*)(bool, const QJsonArray &, const QString &);

// Judges the reply by its code: (true, `done`), or (false, the reply's msg or `failed`).
JsonHandler reportResult(NimService *service, ResultSignal signal, const QString &done,
                         const QString &failed)
{
    return [service, signal, done, failed](const QJsonObject &json) {
        if (isOk(json))
            emit(service->*signal)(true, done);
        else
            emit(service->*signal)(false, msgOr(json, failed));
    };
}

// Judges the reply by its code: (true, its "data" list, ""), or (false, [], msg or `failed`).
JsonHandler reportList(NimService *service, ListSignal signal, const QString &failed)
{
    return [service, signal, failed](const QJsonObject &json) {
        if (isOk(json))
            emit(service->*signal)(true, dataArray(json), QString());
        else
            emit(service->*signal)(false, QJsonArray(), msgOr(json, failed));
    };
}

} // namespace

void NimService::logoutDevice(int id)
{
    call(this, QNetworkAccessManager::DeleteOperation, QStringLiteral("/device/logout/%1").arg(id),
         QByteArray(),
         reportResult(this, &NimService::deviceOperationResult, QStringLiteral("设备已下线"),
                      QStringLiteral("下线失败")));
}

void NimService::unbindDevice(int id)
{
    call(this, QNetworkAccessManager::DeleteOperation, QStringLiteral("/device/unbind/%1").arg(id),
         QByteArray(),
         reportResult(this, &NimService::deviceOperationResult, QStringLiteral("设备已解绑"),
                      QStringLiteral("解绑失败")));
}

void NimService::bindPhone(const QString &phone, const QString &code)
{
    const QJsonObject body{{QStringLiteral("phone"), phone}, {QStringLiteral("code"), code}};
    call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/phone/add"),
         restcall::indented(body),
         reportResult(this, &NimService::bindResult, QStringLiteral("手机号绑定成功"),
                      QStringLiteral("绑定失败")));
}

void NimService::bindEmail(const QString &email, const QString &code)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("code"), code}};
    call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/email/add"),
         restcall::indented(body),
         reportResult(this, &NimService::bindResult, QStringLiteral("邮箱绑定成功"),
                      QStringLiteral("绑定失败")));
}

void NimService::unbindPhone(int id)
{
    call(this, QNetworkAccessManager::DeleteOperation, QStringLiteral("/phone/untie/%1").arg(id),
         QByteArray(),
         reportResult(this, &NimService::bindResult, QStringLiteral("手机号已解绑"),
                      QStringLiteral("解绑失败")));
}

void NimService::unbindEmail(int id)
{
    call(this, QNetworkAccessManager::DeleteOperation, QStringLiteral("/email/untie/%1").arg(id),
         QByteArray(),
         reportResult(this, &NimService::bindResult, QStringLiteral("邮箱已解绑"),
                      QStringLiteral("解绑失败")));
}

void NimService::sendBindPhoneCode(const QString &phone)
{
    getJson(this, QStringLiteral("/captcha-send/bind-phone?phone=") + encoded(phone),
            reportResult(this, &NimService::bindCodeSent, kCodeSentText, kCodeSendFailedText));
}

void NimService::sendBindEmailCode(const QString &email)
{
    getJson(this, QStringLiteral("/captcha-send/bind-email?email=") + encoded(email),
            reportResult(this, &NimService::bindCodeSent, kCodeSentText, kCodeSendFailedText));
}

void NimService::setAccount(const QString &account)
{
    const QJsonObject body{{QStringLiteral("account"), account}};
    call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/user/setAccount"),
         restcall::indented(body), [this, account](const QJsonObject &json) {
             if (isOk(json)) {
                 currentUser.account = account;
                 emit accountSetResult(true, QStringLiteral("Nuvarin号设置成功"));
             } else {
                 emit accountSetResult(false, msgOr(json, QStringLiteral("设置失败")));
             }
         });
}

void NimService::fetchDevices()
{
    getJson(this, QStringLiteral("/device/info"),
            reportList(this, &NimService::devicesLoaded, QStringLiteral("获取设备失败")));
}

void NimService::fetchPhoneList()
{
    getJson(this, QStringLiteral("/phone/list"),
            reportList(this, &NimService::phoneListLoaded, QStringLiteral("获取失败")));
}

void NimService::fetchEmailList()
{
    getJson(this, QStringLiteral("/email/list"),
            reportList(this, &NimService::emailListLoaded, QStringLiteral("获取失败")));
}

void NimService::initAlipayAuth(const QString &name, const QString &idNo)
{
    const QString path =
        QStringLiteral("/user/alipay-auth-init?name=%1&idno=%2").arg(encoded(name), encoded(idNo));
    getJson(this, path, [this](const QJsonObject &json) {
        if (!isOk(json)) {
            emit alipayAuthInited(false, QString(), QString(), 0,
                                  msgOr(json, QStringLiteral("认证初始化失败")));
            return;
        }
        const QJsonObject data = json.value(QLatin1String("data")).toObject();
        const int certStatus = data.value(QLatin1String("certStatus")).toInt();
        // The back end has verified the person already: the record says so too, so the gate
        // and the rebuilt page agree with it.
        if (certStatus == kCertVerified)
            currentUser.approveStatus = true;
        emit alipayAuthInited(true, data.value(QLatin1String("certifyId")).toString(),
                              data.value(QLatin1String("urlBycertifyId")).toString(), certStatus,
                              QString());
    });
}

void NimService::queryAlipayAuthResult(const QString &certifyId, const QString &name,
                                       const QString &idNo)
{
    const QString path = QStringLiteral("/user/alipay-auth-result?certifyId=%1&name=%2&idno=%3")
                             .arg(encoded(certifyId), encoded(name), encoded(idNo));
    getJson(this, path, [this](const QJsonObject &json) {
        if (!isOk(json)) {
            emit alipayAuthResultReady(false, msgOr(json, QStringLiteral("轮询失败")));
            return;
        }
        const QJsonValue data = json.value(QLatin1String("data"));
        const bool passed =
            restcall::isTrue(data) ||
            (data.isObject() && restcall::isTrue(data.toObject().value(QLatin1String("passed"))));
        if (!passed) {
            emit alipayAuthResultReady(false, QStringLiteral("等待认证"));
            return;
        }
        currentUser.approveStatus = true;
        emit alipayAuthResultReady(true, QStringLiteral("认证成功"));
    });
}

void NimService::fetchUserKeywords()
{
    getWithFailover(
        this, [this] { return buildRequest(kKeywordPath); },
        [this](QNetworkReply *reply) {
            reply->deleteLater();
            bool success = false;
            QStringList keywords;
            if (reply->error() == QNetworkReply::NoError) {
                const QJsonObject json = restcall::parseObject(reply->readAll());
                success = isOk(json);
                const QJsonArray data = success ? dataArray(json) : QJsonArray();
                for (const QJsonValue &item : data) {
                    const QString keyword = item.toString().trimmed();
                    if (!keyword.isEmpty())
                        keywords.append(keyword);
                }
            }
            qDebug() << "[NimService] 用户关键词查询:" << success << keywords;
            emit userKeywordsLoaded(success, keywords);
        });
}

void NimService::setUserKeywords(const QStringList &keywords)
{
    const QString path =
        kKeywordPath + QStringLiteral("?keywords=") + encoded(keywords.join(QLatin1Char(',')));
    requestWithFailover(
        this, QNetworkAccessManager::PostOperation, [this, path] { return buildRequest(path); },
        QByteArray(),
        [this](QNetworkReply *reply) {
            reply->deleteLater();
            bool success = false;
            QString text = QStringLiteral("添加失败");
            if (reply->error() != QNetworkReply::NoError) {
                text = QStringLiteral("添加失败!");
            } else {
                const QJsonObject json = restcall::parseObject(reply->readAll());
                success = isOk(json);
                const QString msg = json.value(QLatin1String("msg")).toString();
                if (success)
                    text = QStringLiteral("添加成功");
                else if (!msg.isEmpty())
                    text = msg;
            }
            qDebug() << "[NimService] 用户关键词保存:" << success << text;
            emit userKeywordsSaved(success, text);
        });
}
