#include "core/NimService.h"

#include "im/Contacts.h"

// Names and avatars of accounts and the own card written to the IM SDK, answered by Contacts.
// The pictures of many ids at once stay here: they walk the conversation rows in one pass.

void ContactFront::fetchUserInfoFromSDK(const QList<QString> &accids)
{
    m_contacts->fetchUserInfoFromSDK(accids);
}

void ContactFront::fetchSenderInfoForConversation(const QString &conversationId)
{
    m_contacts->fetchSenderInfoForConversation(conversationId);
}

QString ContactFront::getDisplayName(const QString &accid) const
{
    return m_contacts->getDisplayName(accid);
}

QString ContactFront::getAvatarUrl(const QString &accid) const
{
    return m_contacts->getAvatarUrl(accid);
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

void ContactFront::syncMyInfoToSDK()
{
    m_contacts->syncMyInfoToSDK();
}
