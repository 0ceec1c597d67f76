/*
 * Starts lookups of account names and avatars through m_contacts and reads back what it holds. The
 * fetch methods return nothing, while getDisplayName, getAvatarUrl and avatarUrls are const and
 * answer at once.
 */
#include "app/NimService.h"

#include "im/Contacts.h"

// Names and avatars of accounts and the own card written to the IM SDK, answered by Contacts.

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
    // The service and Contacts have separate scoped enums that don't convert to each other, hence
    // the mapping. Whatever is not FriendsOnly becomes FriendsAndRows, so a third search mode
    // would land there silently unless this line is extended.
    return m_contacts->avatarUrls(accids, search == AvatarSearch::FriendsOnly
                                              ? Contacts::AvatarSearch::FriendsOnly
                                              : Contacts::AvatarSearch::FriendsAndRows);
}

void ContactFront::syncMyInfoToSDK()
{
    m_contacts->syncMyInfoToSDK();
}
