/*
 * Hands friend, blacklist, remark and search requests to m_contacts with their arguments
 * unchanged, and re-emits its signals from the service. The methods that return void give the
 * caller no result or error code. getFriendList and searchFriends are the exception and answer
 * with a list straight away.
 */
#include "app/NimService.h"

#include "im/Contacts.h"

// Friends, the blacklist, remarks and user search, answered by Contacts.

static_assert(NimService::kMaxFriendListEntries == Contacts::kMaxFriendListEntries);

// Has to run once m_contacts points to a live object, and just once, since a repeated connect()
// would double the emissions. Qt drops the connections by itself when either end is destroyed.
void NimService::wireContacts()
{
    connect(m_contacts, &Contacts::userInfoFetched, this, &NimService::userInfoFetched);
    connect(m_contacts, &Contacts::friendListLoaded, this, &NimService::friendListLoaded);
    connect(m_contacts, &Contacts::friendListChanged, this, &NimService::friendListChanged);
    connect(m_contacts, &Contacts::addFriendResult, this, &NimService::addFriendResult);
    connect(m_contacts, &Contacts::removeFriendResult, this, &NimService::removeFriendResult);
    connect(m_contacts, &Contacts::searchUserResult, this, &NimService::searchUserResult);
    connect(m_contacts, &Contacts::friendInfoUpdated, this, &NimService::friendInfoUpdated);
    connect(m_contacts, &Contacts::contactDetailsLoaded, this, &NimService::contactDetailsLoaded);
    connect(m_contacts, &Contacts::contactRemarkSaved, this, &NimService::contactRemarkSaved);
}

void ContactFront::fetchFriendList()
{
    m_contacts->fetchFriendList();
}

// The list comes back by value, so adding or removing entries in it leaves the lists held by
// Contacts as they are.
QList<FriendInfo> ContactFront::getFriendList() const
{
    return m_contacts->getFriendList();
}

QList<FriendInfo> ContactFront::searchFriends(const QString &keyword) const
{
    return m_contacts->searchFriends(keyword);
}

// Returns nothing about whether the request went through. addFriendResult, joined in wireContacts,
// is the signal that exists for that outcome.
void ContactFront::addFriend(const QString &accid, const QString &noteName, const QString &remark,
                             int addMethod)
{
    m_contacts->addFriend(accid, noteName, remark, addMethod);
}

void ContactFront::searchUser(const QString &keyword)
{
    m_contacts->searchUser(keyword);
}

void ContactFront::deleteFriend(const QString &friendId)
{
    m_contacts->deleteFriend(friendId);
}

void ContactFront::addToBlacklist(const QString &friendId)
{
    m_contacts->addToBlacklist(friendId);
}

void ContactFront::removeFromBlacklist(const QString &friendId)
{
    m_contacts->removeFromBlacklist(friendId);
}

// The friend is named by an int here, while deleteFriend and the two blacklist methods take a
// QString friendId. The two kinds of id are different types, so one can't stand in for the other
// without a conversion.
void ContactFront::updateFriend(int friendId, const QString &noteName, const QString &remark,
                                const QStringList &phoneList, const QStringList &emailList)
{
    m_contacts->updateFriend(friendId, noteName, remark, phoneList, emailList);
}

// Addresses the contact by accid, not by the int id that updateFriend takes, and has
// contactRemarkSaved as its own signal in wireContacts.
void ContactFront::saveSummaryToContactRemark(const QString &accid, const QString &summary)
{
    m_contacts->saveSummaryToContactRemark(accid, summary);
}

void ContactFront::fetchContactDetails(const QString &accid)
{
    m_contacts->fetchContactDetails(accid);
}
