#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

class Contacts;

// NimService's forwarders to contacts and name cards (app/NimService_contacts.cpp,
// app/NimService_namecards.cpp).
class ContactFront
{
public:
    explicit ContactFront(Contacts *contacts)
        : m_contacts(contacts)
    {}

    // Writes the user's own name card into the IM SDK (app/NimService_namecards.cpp)
    void syncMyInfoToSDK();
    // Contacts (app/NimService_contacts.cpp)
    void fetchFriendList();
    // A longer friend list is refused whole rather than cut: a cut list would show contacts as
    // removed. Far above any real account's list.
    static constexpr int kMaxFriendListEntries = 5000;
    QList<FriendInfo> getFriendList() const;
    QList<FriendInfo> searchFriends(const QString &keyword) const;
    void addFriend(const QString &accid, const QString &noteName, const QString &remark,
                   int addMethod);
    void searchUser(const QString &keyword);
    void deleteFriend(const QString &friendId);
    void addToBlacklist(const QString &friendId);
    void removeFromBlacklist(const QString &friendId);
    void updateFriend(int friendId, const QString &noteName, const QString &remark,
                      const QStringList &phoneList, const QStringList &emailList);
    void saveSummaryToContactRemark(const QString &accid, const QString &summary);
    // What the back end stores of a friend; answered by contactDetailsLoaded.
    void fetchContactDetails(const QString &accid);
    // User info lookup and name cards (app/NimService_namecards.cpp)
    void fetchUserInfoFromSDK(const QList<QString> &accids);
    void fetchSenderInfoForConversation(const QString &conversationId);
    QString getDisplayName(const QString &accid) const;
    QString getAvatarUrl(const QString &accid) const;

protected:
    Contacts *const m_contacts;
};
