#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class BackendClient;
class QJsonObject;
class Session;

// What contacts read of the conversations around them.
struct ContactsSeams
{
    // The conversation rows: a name or a picture no card or friend gives is looked up there.
    std::function<QList<ConversationInfo>()> conversationRows = [] {
        return QList<ConversationInfo>();
    };
    // The messages cached of one conversation, whose senders' cards are asked for.
    std::function<QList<MessageInfo>(const QString &conversationId)> cachedMessages =
        [](const QString &) { return QList<MessageInfo>(); };
};

// Friends, the blacklist, remarks (a summary written into a contact's remark included), user
// search, name cards asked of the IM SDK (first its local store, then its server), the own card
// written to the SDK, and the AI-partner directory the pages fill and read.
class Contacts : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Contacts)

public:
    Contacts(BackendClient *backend, Session *session, const ContactsSeams &seams = ContactsSeams(),
             QObject *parent = nullptr);

    void fetchFriendList();
    // A longer friend list is refused whole rather than cut: a cut list would show contacts as
    // removed. Far above any real account's list.
    static constexpr int kMaxFriendListEntries = 5000;
    QList<FriendInfo> getFriendList() const { return m_friends; }
    QList<FriendInfo> searchFriends(const QString &keyword) const;
    void addFriend(const QString &accid, const QString &noteName, const QString &remark,
                   int addMethod);
    void searchUser(const QString &keyword);
    void deleteFriend(const QString &friendId);
    void addToBlacklist(const QString &friendId);
    void removeFromBlacklist(const QString &friendId);
    void updateFriend(int friendId, const QString &noteName, const QString &remark,
                      const QStringList &phoneList, const QStringList &emailList);
    // Appends the summary to the contact's remark, adding the contact first when needed; answered
    // by contactRemarkSaved.
    void saveSummaryToContactRemark(const QString &accid, const QString &summary);
    // What the back end stores of a friend; answered by contactDetailsLoaded.
    void fetchContactDetails(const QString &accid);
    // The AI-partner directory as the pages read it: names and icons by account, and the accounts.
    const QMap<QString, QString> &aiPartnerNames() const { return m_aiPartnerNames; }
    const QSet<QString> &aiPartnerAccids() const { return m_aiPartnerAccids; }
    const QMap<QString, QString> &aiPartnerIcons() const { return m_aiPartnerIcons; }
    // An AI partner the back end named; an empty icon keeps the one known.
    void keepAiPartner(const QString &accid, const QString &name, const QString &icon);

    // Name cards
    void fetchUserInfoFromSDK(const QList<QString> &accids);
    void fetchSenderInfoForConversation(const QString &conversationId);
    // The account's card asked of the server again, caches or not: a friend who changed the
    // picture or name since the sign-in shows the new one (the friend entry's picture too, read
    // before the change). userInfoFetched follows when anything changed.
    void refreshUserCard(const QString &accid);
    QString getDisplayName(const QString &accid) const;
    QString getAvatarUrl(const QString &accid) const;
    // getAvatarUrl of many ids in one pass over the lists; ids without a picture are left out.
    // A caller that already read the ids' own conversation rows, and found no picture there,
    // skips the walk over every conversation.
    enum class AvatarSearch { FriendsAndRows, FriendsOnly };
    QHash<QString, QString> avatarUrls(const QStringList &accids,
                                       AvatarSearch search = AvatarSearch::FriendsAndRows) const;
    // Writes the user's own name card into the IM SDK.
    void syncMyInfoToSDK();
    // The user's own picture, known from the profile before the IM layer's card.
    void keepCardAvatar(const QString &accid, const QString &url)
    {
        m_avatarCache.insert(accid, url);
    }
    // What the friend list, the cards and the partner directory hold, as they hold it.
    const QList<FriendInfo> &friends() const { return m_friends; }
    QString cardName(const QString &accid) const { return m_nameCache.value(accid); }
    QString cardAvatar(const QString &accid) const { return m_avatarCache.value(accid); }
    QString partnerName(const QString &accid) const { return m_aiPartnerNames.value(accid); }
    // The friends and the name cards, as a sign-out leaves them.
    void clear();

    // The AI-partner directory as the partner page writes it: the list of all types replaces
    // the names and accounts; icons gather per partner until the page reloads its tabs.
    void setAiPartners(const QMap<QString, QString> &names, const QSet<QString> &accids);
    void setAiPartnerIcon(const QString &accid, const QString &icon);
    void clearAiPartnerIcons();

signals:
    void userInfoFetched();
    void friendListLoaded();
    void friendListChanged();
    void addFriendResult(bool success, const QString &msg);
    void removeFriendResult(bool success, const QString &msg);
    void searchUserResult(bool success, const QString &accid, const QString &nickname,
                          const QString &msg);
    void friendInfoUpdated(bool success, const QString &message);
    // found is false when the back end has no details of that friend or did not answer.
    void contactDetailsLoaded(const QString &accid, bool found, const QString &noteName,
                              const QString &remark, const QStringList &phones,
                              const QStringList &emails);
    void contactRemarkSaved(bool success, const QString &message);

private:
    friend class NimService; // binds its named fields to this state

    // The summary-to-remark chain
    void requestContactDetails(const QString &accid, const QString &summary, bool afterAdd);
    void addContactForRemark(const QString &accid, const QString &summary);
    void writeSummaryRemark(int friendId, const QJsonObject &details, const QString &summary);
    // One friend's blacklist calls go out one after the other.
    void sendBlacklistCall(const QString &friendId);

    BackendClient *const m_backend;
    Session *const m_session;
    const ContactsSeams m_seams;
    QList<FriendInfo> m_friends;
    // Only the answer to the latest friend-list fetch may replace the list: answers on parallel
    // connections can come back out of order.
    quint64 m_friendListAsked = 0;
    // Per friend id, the blacklist calls not yet answered, in the order they were asked (true
    // adds). The first is on the wire: a later one sent beside it could overtake it.
    QHash<QString, QList<bool>> m_blacklistCalls;
    // Name cards
    QMap<QString, QString> m_avatarCache;
    QMap<QString, QString> m_nameCache;
    QSet<QString> m_requestedNameCards;
    // The queued notice for accounts already known is on its way.
    bool m_knownNoticePosted = false;
    // AI partners: names and accounts written by the start-up fetch and by the partner page's
    // list of all types; icon URLs by every partner list, emptied when the partner page reloads
    // its tabs. The pages read them.
    QMap<QString, QString> m_aiPartnerNames;
    QSet<QString> m_aiPartnerAccids;
    QMap<QString, QString> m_aiPartnerIcons;
};
