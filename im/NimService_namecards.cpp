#include "core/NimService.h"

#include "core/GuiThread.h"
#include "platform/nim/User.h"

#include <QDebug>
#include <QMetaObject>

// Names and avatars of accounts: lookups over the caches, the friends and the conversation rows;
// name cards asked of the IM SDK (first its local store, then its server); the own card written
// to the SDK.

namespace {

struct Card
{
    QString accid;
    QString name;
    QString icon;
};

using Cards = QList<Card>;

Cards fromSdk(const std::list<nim::UserNameCard> &cards)
{
    Cards result;
    for (const nim::UserNameCard &card : cards)
        result.append({QString::fromStdString(card.accid), QString::fromStdString(card.name),
                       QString::fromStdString(card.icon_url)});
    return result;
}

std::list<std::string> toSdk(const QStringList &accids)
{
    std::list<std::string> list;
    for (const QString &accid : accids)
        list.push_back(accid.toStdString());
    return list;
}

// Takes the cards into the caches; returns the names and icons stored.
QPair<int, int> store(NimService *service, const Cards &cards)
{
    int names = 0;
    int icons = 0;
    for (const Card &card : cards) {
        if (!card.name.isEmpty()) {
            service->nameCache.insert(card.accid, card.name);
            ++names;
        }
        if (!card.icon.isEmpty()) {
            service->avatarCache.insert(card.accid, card.icon);
            ++icons;
        }
    }
    return {names, icons};
}

// A name-card answer: the cards reach the GUI thread converted.
nim::User::GetUserNameCardCallback onGui(NimService *service,
                                         std::function<void(NimService *, const Cards &)> handler)
{
    auto hop = guiCallback<Cards>(service, std::move(handler));
    return [hop](const std::list<nim::UserNameCard> &cards) { hop(fromSdk(cards)); };
}

} // namespace

void NimService::fetchUserInfoFromSDK(const QList<QString> &accids)
{
    if (accids.isEmpty())
        return;
    qDebug() << "[NimService] 从SDK批量获取用户信息, count:" << accids.size();
    QStringList wanted;
    for (const QString &accid : accids) {
        if (accid.isEmpty() || !avatarCache.value(accid).isEmpty() ||
            requestedNameCards.contains(accid))
            continue;
        requestedNameCards.insert(accid);
        wanted.append(accid);
    }
    if (wanted.isEmpty()) {
        qDebug() << "[NimService] 所有用户信息已在缓存中";
        QMetaObject::invokeMethod(this, &NimService::userInfoFetched, Qt::QueuedConnection);
        return;
    }
    qDebug() << "[NimService] 需要从SDK获取的用户数量:" << wanted.size();
    nim::User::GetUserNameCard(
        toSdk(wanted), onGui(this, [wanted](NimService *service, const Cards &cards) {
            qDebug() << "[NimService] SDK返回用户信息数量:" << cards.size();
            const QPair<int, int> stored = store(service, cards);
            qDebug() << "[NimService] 名片回填: 名称" << stored.first << "头像" << stored.second;
            QStringList missing;
            for (const QString &accid : wanted) {
                if (service->nameCache.value(accid).isEmpty())
                    missing.append(accid);
            }
            if (missing.isEmpty()) {
                emit service->userInfoFetched();
                return;
            }
            qDebug() << "[NimService] 本地名片缺失，在线拉取:" << missing.size();
            nim::User::GetUserNameCardOnline(
                toSdk(missing), onGui(service, [](NimService *service, const Cards &cards) {
                    qDebug() << "[NimService] SDK在线返回用户信息数量:" << cards.size();
                    store(service, cards);
                    emit service->userInfoFetched();
                }));
        }));
}

void NimService::fetchSenderInfoForConversation(const QString &conversationId)
{
    const auto cached = messageCache.constFind(conversationId);
    if (cached == messageCache.constEnd())
        return;
    QStringList senders;
    QSet<QString> seen;
    for (const MessageInfo &m : *cached) {
        if (m.senderId.isEmpty() || m.senderId == currentUser.accid || seen.contains(m.senderId))
            continue;
        seen.insert(m.senderId);
        senders.append(m.senderId);
    }
    if (!senders.isEmpty())
        fetchUserInfoFromSDK(senders);
}

QString NimService::getDisplayName(const QString &accid) const
{
    if (accid.isEmpty())
        return QString();
    const QString cached = nameCache.value(accid);
    if (!cached.isEmpty())
        return cached;
    for (const FriendInfo &f : friendList) {
        if (f.accid == accid)
            return f.name;
    }
    for (const ConversationInfo &row : conversationList) {
        if (row.conversationId == accid && !row.name.isEmpty())
            return row.name;
    }
    const auto partner = aiPartnerNames.constFind(accid);
    if (partner != aiPartnerNames.constEnd())
        return *partner;
    return accid;
}

QString NimService::getAvatarUrl(const QString &accid) const
{
    if (accid.isEmpty())
        return QString();
    const QString cached = avatarCache.value(accid);
    if (!cached.isEmpty())
        return cached;
    for (const FriendInfo &f : friendList) {
        if (f.accid == accid && !f.avatarUrl.isEmpty())
            return f.avatarUrl;
    }
    for (const ConversationInfo &row : conversationList) {
        if (row.conversationId == accid && !row.avatarUrl.isEmpty())
            return row.avatarUrl;
    }
    return QString();
}

QHash<QString, QString> NimService::avatarUrls(const QStringList &accids, AvatarSearch search) const
{
    QHash<QString, QString> found;
    QSet<QString> open;
    open.reserve(accids.size());
    for (const QString &accid : accids) {
        if (accid.isEmpty())
            continue;
        const QString cached = avatarCache.value(accid);
        if (!cached.isEmpty())
            found.insert(accid, cached);
        else
            open.insert(accid);
    }
    if (open.isEmpty())
        return found;
    const auto take = [&found, &open](const QString &id, const QString &url) {
        if (!url.isEmpty() && open.remove(id))
            found.insert(id, url);
    };
    for (const FriendInfo &f : friendList)
        take(f.accid, f.avatarUrl);
    if (search == AvatarSearch::FriendsOnly)
        return found;
    for (const ConversationInfo &row : conversationList)
        take(row.conversationId, row.avatarUrl);
    return found;
}

void NimService::syncMyInfoToSDK()
{
    if (currentUser.accid.isEmpty()) {
        qDebug() << "[NimService] syncMyInfoToSDK 跳过：accid 为空";
        return;
    }
    // Only the fields the user has are named, so empty ones do not wipe the stored card.
    nim::UserNameCard card;
    card.accid = currentUser.accid.toStdString();
    if (!currentUser.nickname.isEmpty())
        card.SetName(currentUser.nickname.toStdString());
    if (!currentUser.avatarUrl.isEmpty())
        card.SetIconUrl(currentUser.avatarUrl.toStdString());
    if (!currentUser.sign.isEmpty())
        card.SetSignature(currentUser.sign.toStdString());
    card.SetGender(currentUser.gender);
    nim::User::UpdateMyUserNameCard(card, [](int code) {
        runOnGuiThread(
            [code] { qDebug().nospace() << "[NimService] 同步 SDK 名片结果 code=" << code; });
    });
}
