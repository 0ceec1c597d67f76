#include "core/NimService.h"

#include "core/ReplyGuard.h"
#include "core/RestCall.h"
#include "core/ServerText.h"
#include "im/UserNames.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QNetworkReply>

// The friend list and the contact calls of the back end, which answer with a "success" flag.

using restcall::call;
using restcall::isTrue;
using restcall::JsonHandler;
using restcall::msgOr;

namespace {

const QString kOnlineStatus = QStringLiteral("1");

bool succeeded(const QJsonObject &json)
{
    return isTrue(json.value(QLatin1String("success")));
}

// The update and add calls of the contact details answer either way.
bool codeOrSuccess(const QJsonObject &json)
{
    return restcall::isOk(json) || succeeded(json);
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

FriendInfo friendFromJson(const QJsonObject &item)
{
    FriendInfo info;
    const QJsonValue id = item.value(QLatin1String("friendId"));
    info.friendId = QString::number(id.isDouble() ? id.toInteger() : 0);
    info.name = text(item, "nickName");
    if (info.name.isEmpty())
        info.name = text(item, "noteName");
    if (info.name.isEmpty())
        info.name = text(item, "username");
    info.avatarUrl = text(item, "icon");
    info.username = text(item, "username");
    info.accid = text(item, "accid");
    const QJsonValue status = item.value(QLatin1String("status"));
    const QString statusText =
        status.isString() ? status.toString() : QString::number(status.toInt());
    info.isOnline = statusText == kOnlineStatus;
    info.statusText = info.isOnline ? QStringLiteral("在线") : QStringLiteral("离线");
    info.isRegistered = info.isOnline;
    return info;
}

int detailsFriendId(const QJsonObject &data)
{
    const QJsonValue id = data.value(QLatin1String("friendId"));
    const int number = id.toInt();
    return number != 0 ? number : id.toString().toInt(nullptr, 10);
}

QStringList storedPhones(const QJsonObject &details)
{
    return usernamesFromJsonArray(details.value(QLatin1String("detailPhonelList")).toArray());
}

QStringList storedEmails(const QJsonObject &details)
{
    return usernamesFromJsonArray(details.value(QLatin1String("detailEmailList")).toArray());
}

QJsonObject updateBody(const QString &noteName, const QString &remark, const QStringList &phoneList,
                       const QStringList &emailList)
{
    return {{QStringLiteral("noteName"), noteName},
            {QStringLiteral("remark"), remark},
            {QStringLiteral("phoneList"), QJsonArray::fromStringList(phoneList)},
            {QStringLiteral("emailList"), QJsonArray::fromStringList(emailList)}};
}

QString remarkWithSummary(const QString &oldRemark, const QString &summary)
{
    QString remark = oldRemark;
    if (!remark.isEmpty())
        remark += QStringLiteral("\n\n");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("M月d日 HH:mm"));
    return remark + QStringLiteral("【聊天总结 %1】\n%2").arg(stamp, summary);
}

} // namespace

void NimService::fetchFriendList()
{
    qDebug() << "[NimService] fetchFriendList";
    QNetworkReply *reply =
        restcall::send(this, QNetworkAccessManager::PostOperation, QStringLiteral("/friend/list"),
                       restcall::indented(QJsonObject()));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << "[NimService] 获取好友列表网络错误:" << replyguard::errorText(reply);
            return;
        }
        const QJsonObject json = restcall::parseObject(reply->readAll());
        // The entries carry friends' phone numbers: only the outline is logged.
        qDebug().noquote() << "[NimService] 获取好友列表响应:" << restcall::outline(json);
        if (!succeeded(json)) {
            qDebug().noquote() << "[NimService] 获取好友列表失败:"
                               << servertext::logged(msgOr(json, QString()));
            return;
        }
        const QJsonArray entries = json.value(QLatin1String("data")).toArray();
        if (entries.size() > kMaxFriendListEntries) {
            qDebug().noquote() << "[NimService] 获取好友列表失败: 好友数量" << entries.size()
                               << "超过上限" << kMaxFriendListEntries;
            return;
        }
        friendList.clear();
        for (const QJsonValue &item : entries)
            friendList.append(friendFromJson(item.toObject()));
        emit friendListLoaded();
        emit friendListChanged();
        QList<QString> accids;
        for (const FriendInfo &info : std::as_const(friendList)) {
            if (!info.accid.isEmpty())
                accids.append(info.accid);
        }
        if (!accids.isEmpty())
            fetchUserInfoFromSDK(accids);
    });
}

QList<FriendInfo> NimService::getFriendList() const
{
    return friendList;
}

QList<FriendInfo> NimService::searchFriends(const QString &keyword) const
{
    QList<FriendInfo> result;
    if (keyword.isEmpty())
        return result;
    const QString lower = keyword.toLower();
    for (const FriendInfo &info : friendList) {
        if (info.name.toLower().contains(lower) || info.account.toLower().contains(lower) ||
            info.username.contains(keyword) || info.email.toLower().contains(lower))
            result.append(info);
    }
    return result;
}

void NimService::addFriend(const QString &accid, const QString &noteName, const QString &remark,
                           int addMethod)
{
    qDebug() << "[NimService] 添加好友, accid:" << accid << "addMethod:" << addMethod;
    const QJsonObject body{{QStringLiteral("faccid"), accid},
                           {QStringLiteral("noteName"), noteName},
                           {QStringLiteral("remark"), remark},
                           {QStringLiteral("addMethod"), addMethod}};
    call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/friend/add"),
         restcall::indented(body), [this](const QJsonObject &json) {
             if (!succeeded(json)) {
                 emit addFriendResult(false, msgOr(json, QStringLiteral("添加失败")));
                 return;
             }
             emit addFriendResult(true, QStringLiteral("好友添加成功"));
             fetchFriendList();
         });
}

void NimService::searchUser(const QString &keyword)
{
    // The keyword is a phone number or an e-mail address more often than not.
    qDebug().noquote() << "[NimService] 搜索用户, keyword:"
                       << QStringLiteral("(%1 chars)").arg(keyword.size());
    QNetworkReply *reply =
        restcall::send(this, QNetworkAccessManager::GetOperation,
                       QStringLiteral("/user/search?keyword=") + restcall::encoded(keyword));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QJsonObject json = restcall::parseObject(reply->readAll());
        qDebug().noquote() << "[NimService] 搜索用户响应:" << restcall::outline(json);
        if (!succeeded(json)) {
            emit searchUserResult(false, QString(), QString(),
                                  msgOr(json, QStringLiteral("搜索失败")));
            return;
        }
        const QJsonObject data = json.value(QLatin1String("data")).toObject();
        const QString accid = text(data, "accid");
        if (accid.isEmpty())
            emit searchUserResult(false, QString(), QString(), QStringLiteral("未找到该用户"));
        else
            emit searchUserResult(true, accid, text(data, "nickname"), QString());
    });
}

void NimService::deleteFriend(const QString &friendId)
{
    qDebug() << "[NimService] 删除好友, friendId:" << friendId;
    call(this, QNetworkAccessManager::DeleteOperation,
         QStringLiteral("/friend/defriend/") + restcall::encoded(friendId), QByteArray(),
         [this](const QJsonObject &json) {
             if (!succeeded(json)) {
                 emit removeFriendResult(false, msgOr(json, QStringLiteral("删除失败")));
                 return;
             }
             emit removeFriendResult(true, QStringLiteral("好友已删除"));
             fetchFriendList();
         });
}

void NimService::addToBlacklist(const QString &friendId)
{
    call(this, QNetworkAccessManager::GetOperation,
         QStringLiteral("/friend/add-blacklist/") + restcall::encoded(friendId), QByteArray(),
         [this](const QJsonObject &) { fetchFriendList(); });
}

void NimService::removeFromBlacklist(const QString &friendId)
{
    call(this, QNetworkAccessManager::GetOperation,
         QStringLiteral("/friend/del-blacklist/") + restcall::encoded(friendId), QByteArray(),
         [this](const QJsonObject &) { fetchFriendList(); });
}

void NimService::updateFriend(int friendId, const QString &noteName, const QString &remark,
                              const QStringList &phoneList, const QStringList &emailList)
{
    if (friendId < 1) {
        emit friendInfoUpdated(false, QStringLiteral("该联系人不支持编辑"));
        return;
    }
    qDebug() << "[NimService] 更新好友, friendId:" << friendId;
    call(this, QNetworkAccessManager::PutOperation,
         QStringLiteral("/friend/update/%1").arg(friendId),
         restcall::compact(updateBody(noteName, remark, phoneList, emailList)),
         [this](const QJsonObject &json) {
             if (!codeOrSuccess(json)) {
                 emit friendInfoUpdated(false, msgOr(json, QStringLiteral("保存失败")));
                 return;
             }
             emit friendInfoUpdated(true, QStringLiteral("联系人信息已保存"));
             fetchFriendList();
         });
}

void NimService::saveSummaryToContactRemark(const QString &accid, const QString &summary)
{
    if (accid.isEmpty()) {
        emit contactRemarkSaved(false, QStringLiteral("无法获取对方账号信息"));
        return;
    }
    requestContactDetails(accid, summary, false);
}

void NimService::requestContactDetails(const QString &accid, const QString &summary, bool afterAdd)
{
    call(this, QNetworkAccessManager::GetOperation,
         QStringLiteral("/friend/details/accid/") + restcall::encoded(accid), QByteArray(),
         [this, accid, summary, afterAdd](const QJsonObject &json) {
             const QJsonObject data = json.value(QLatin1String("data")).toObject();
             const int friendId = detailsFriendId(data);
             if (friendId > 0)
                 writeSummaryRemark(friendId, data, summary);
             else if (afterAdd)
                 emit contactRemarkSaved(false, QStringLiteral("获取联系人信息失败"));
             else
                 addContactForRemark(accid, summary);
         });
}

void NimService::fetchContactDetails(const QString &accid)
{
    call(this, QNetworkAccessManager::GetOperation,
         QStringLiteral("/friend/details/accid/") + restcall::encoded(accid), QByteArray(),
         [this, accid](const QJsonObject &json) {
             const QJsonObject data = json.value(QLatin1String("data")).toObject();
             const bool found = succeeded(json) && detailsFriendId(data) > 0;
             emit contactDetailsLoaded(accid, found, text(data, "noteName"), text(data, "remark"),
                                       storedPhones(data), storedEmails(data));
         });
}

void NimService::addContactForRemark(const QString &accid, const QString &summary)
{
    const QJsonObject body{{QStringLiteral("faccid"), accid},
                           {QStringLiteral("noteName"), QString()},
                           {QStringLiteral("remark"), QString()},
                           {QStringLiteral("addMethod"), 0}};
    call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/friend/add"),
         restcall::compact(body), [this, accid, summary](const QJsonObject &json) {
             if (!codeOrSuccess(json)) {
                 emit contactRemarkSaved(false, msgOr(json, QStringLiteral("添加联系人失败")));
                 return;
             }
             requestContactDetails(accid, summary, true);
         });
}

void NimService::writeSummaryRemark(int friendId, const QJsonObject &details,
                                    const QString &summary)
{
    const QString remark = remarkWithSummary(text(details, "remark"), summary);
    const QJsonObject body =
        updateBody(text(details, "noteName"), remark, storedPhones(details), storedEmails(details));
    call(this, QNetworkAccessManager::PutOperation,
         QStringLiteral("/friend/update/%1").arg(friendId), restcall::compact(body),
         [this](const QJsonObject &json) {
             if (!codeOrSuccess(json)) {
                 emit contactRemarkSaved(false, msgOr(json, QStringLiteral("保存失败")));
                 return;
             }
             emit contactRemarkSaved(true, QStringLiteral("已保存到联系人备注"));
             fetchFriendList();
         });
}
