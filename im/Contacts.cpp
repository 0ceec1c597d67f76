/*
 * Contact requests go to the back end and report through signals; addFriend, deleteFriend and
 * updateFriend read the whole friend list again once the server accepts. Name cards from the SDK
 * go into m_nameCache and m_avatarCache, and the lookups try these before friends and conversation
 * rows. Listeners learn from userInfoFetched that the caches are worth reading again.
 * m_requestedNameCards lets the batch ask name an account once until clear(), and onGui hands the
 * SDK's cards over to the GUI thread, where they enter the caches.
 */
#include "im/Contacts.h"

#include "core/BackendClient.h"
#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "core/ReplyGuard.h"
#include "core/RestCall.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "im/UserNames.h"
#include "platform/nim/User.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMetaObject>
#include <QNetworkReply>

// The friend list and the contact calls of the back end, which answer with a "success" flag.
// Names and avatars of accounts: lookups over the caches, the friends and the conversation rows;
// name cards asked of the IM SDK (first its local store, then its server); the own card written
// to the SDK.

using restcall::call;
using restcall::isTrue;
using restcall::JsonHandler;
using restcall::msgOr;

namespace {

// The name-card asks of each message received: off unless asked for
// ("nuvarin.im.contacts.asks.debug=true"), so a burst of thousands does not format and write them
// on the GUI thread.
Q_LOGGING_CATEGORY(lcNameCardAsks, "nuvarin.im.contacts.asks", QtInfoMsg)

const QString kOnlineStatus = QStringLiteral("1");

bool succeeded(const QJsonObject &json)
{
    return isTrue(json.value(QLatin1String("success")));
}

// An account's picture as a friend or a conversation row has it.
struct Picture
{
    // Both pointers borrow from the friend list or a list of rows, so neither list may change or
    // go away while a Picture is in use.
    const QString *id;
    const QString *url;
};

// Each `open` id gets the first of `pictures` it has. Only the shorter of the two lists goes into
// a table: a full reload asks for every conversation without a picture of its own, and few of
// them have one elsewhere.
void takeFirstPictures(const QStringList &open, const QList<Picture> &pictures,
                       QHash<QString, QString> &found)
{
    if (pictures.isEmpty())
        return;
    if (pictures.size() < open.size()) {
        // With 3 pictures and 500 open ids the table has 3 entries and the 500 ids are looked up
        // in it; the other way round, the open ids form the set below.
        QHash<QString, QString> firstOf;
        firstOf.reserve(pictures.size());
        for (const Picture &picture : pictures) {
            // The first picture stays, so the order of `pictures` is the order of preference.
            if (!firstOf.contains(*picture.id))
                firstOf.insert(*picture.id, *picture.url);
        }
        for (const QString &id : open) {
            const auto it = firstOf.constFind(id);
            if (it != firstOf.constEnd())
                found.insert(id, *it);
        }
        return;
    }
    QSet<QString> waiting(open.cbegin(), open.cend());
    // remove() succeeds once for an id, so a later picture of the same account is passed over.
    for (const Picture &picture : pictures) {
        if (waiting.remove(*picture.id))
            found.insert(*picture.id, *picture.url);
    }
}

// The update and add calls of the contact details answer either way.
bool codeOrSuccess(const QJsonObject &json)
{
    return restcall::isOk(json) || succeeded(json);
}

QString text(const QJsonObject &object, const char *key)
{
    // A missing field or one that is not a string gives an empty string.
    return object.value(QLatin1String(key)).toString();
}

FriendInfo friendFromJson(const QJsonObject &item)
{
    FriendInfo info;
    const QJsonValue id = item.value(QLatin1String("friendId"));
    // An id that is not a JSON number becomes "0", and updateFriend turns down ids below 1.
    info.friendId = QString::number(id.isDouble() ? id.toInteger() : 0);
    // The first non-empty of nickName, noteName and username: with only noteName "Desk" and
    // username "a1" filled, the name is "Desk".
    info.name = text(item, "nickName");
    if (info.name.isEmpty())
        info.name = text(item, "noteName");
    if (info.name.isEmpty())
        info.name = text(item, "username");
    info.avatarUrl = text(item, "icon");
    info.username = text(item, "username");
    info.accid = text(item, "accid");
    const QJsonValue status = item.value(QLatin1String("status"));
    // The status may come as 1 or "1"; both end as "1" here, and a missing one as "0", which is
    // offline.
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
    // toInt() gives 0 for a string, so the id "17" is read by the second step. 0 is left when
    // neither form fits, and the callers take it as no contact.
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

// The body names all four fields in every update, so a caller that changes one passes the present
// values of the others.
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
    // A blank line parts the new summary from what was there; an empty remark gets none.
    if (!remark.isEmpty())
        remark += QStringLiteral("\n\n");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("M月d日 HH:mm"));
    // arg() applies to the literal only, so a % in the old remark is left alone, and the
    // two-argument form fills both places in one pass, so a "%1" inside the summary stays as
    // written.
    return remark + QStringLiteral("【聊天总结 %1】\n%2").arg(stamp, summary);
}

// Holds its own copies of the SDK card's strings, so it can cross to another thread after the
// SDK's list is gone.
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
QPair<int, int> store(QMap<QString, QString> &names, QMap<QString, QString> &icons,
                      const Cards &cards)
{
    int nameCount = 0;
    int iconCount = 0;
    for (const Card &card : cards) {
        // An empty name or icon is no news: what the cache already has stays.
        if (!card.name.isEmpty()) {
            names.insert(card.accid, card.name);
            ++nameCount;
        }
        if (!card.icon.isEmpty()) {
            icons.insert(card.accid, card.icon);
            ++iconCount;
        }
    }
    return {nameCount, iconCount};
}

// A name-card answer: the cards reach the GUI thread converted.
nim::User::GetUserNameCardCallback onGui(Contacts *contacts,
                                         std::function<void(Contacts *, const Cards &)> handler)
{
    auto hop = guiCallback<Cards>(contacts, std::move(handler));
    // fromSdk runs inside the SDK's callback, while the list it was given by reference is still
    // there; only the copies travel on.
    return [hop](const std::list<nim::UserNameCard> &cards) { hop(fromSdk(cards)); };
}

} // namespace

Contacts::Contacts(BackendClient *backend, Session *session, const ContactsSeams &seams,
                   QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_session(session)
    , m_seams(seams)
{}

void Contacts::fetchFriendList()
{
    qCDebug(lcContacts) << "[NimService] fetchFriendList";
    // Numbers the requests: if 1 and 2 are both out, the answer to 1 finds the counter at 2 and is
    // dropped, whichever arrives first.
    const quint64 asked = ++m_friendListAsked;
    QNetworkReply *reply =
        restcall::send(m_backend, QNetworkAccessManager::PostOperation,
                       QStringLiteral("/friend/list"), restcall::indented(QJsonObject()));
    connect(reply, &QNetworkReply::finished, this, [this, reply, asked] {
        // Ahead of the early returns, so that each of them releases the reply; the deletion waits
        // for the event loop, and the reply can still be read below.
        reply->deleteLater();
        if (asked != m_friendListAsked)
            return; // a later fetch is on its way and answers with the newer list
        // A failed fetch leaves m_friends as it is and emits nothing.
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(lcContacts) << "[NimService] 获取好友列表网络错误:"
                                << replyguard::errorText(reply);
            return;
        }
        const QJsonObject json = restcall::parseObject(reply->readAll());
        // The entries carry friends' phone numbers: only the outline is logged.
        qCDebug(lcContacts).noquote()
            << "[NimService] 获取好友列表响应:" << restcall::outline(json);
        if (!succeeded(json)) {
            qCDebug(lcContacts).noquote()
                << "[NimService] 获取好友列表失败:" << servertext::logged(msgOr(json, QString()));
            return;
        }
        const QJsonArray entries = json.value(QLatin1String("data")).toArray();
        // Checked before the clear, so an answer over the limit leaves the present list standing.
        if (entries.size() > kMaxFriendListEntries) {
            qCDebug(lcContacts).noquote() << "[NimService] 获取好友列表失败: 好友数量"
                                          << entries.size() << "超过上限" << kMaxFriendListEntries;
            return;
        }
        m_friends.clear();
        for (const QJsonValue &item : entries)
            m_friends.append(friendFromJson(item.toObject()));
        emit friendListLoaded();
        emit friendListChanged();
        QList<QString> accids;
        for (const FriendInfo &info : std::as_const(m_friends)) {
            if (!info.accid.isEmpty())
                accids.append(info.accid);
        }
        if (!accids.isEmpty())
            fetchUserInfoFromSDK(accids);
    });
}

QList<FriendInfo> Contacts::searchFriends(const QString &keyword) const
{
    QList<FriendInfo> result;
    // Every string contains the empty one, so without this the whole list would match.
    if (keyword.isEmpty())
        return result;
    const QString lower = keyword.toLower();
    for (const FriendInfo &info : m_friends) {
        if (info.name.toLower().contains(lower) || info.account.toLower().contains(lower) ||
            info.username.contains(keyword) || info.email.toLower().contains(lower))
            result.append(info);
    }
    return result;
}

void Contacts::addFriend(const QString &accid, const QString &noteName, const QString &remark,
                         int addMethod)
{
    qCDebug(lcContacts) << "[NimService] 添加好友, accid:" << accid << "addMethod:" << addMethod;
    const QJsonObject body{{QStringLiteral("faccid"), accid},
                           {QStringLiteral("noteName"), noteName},
                           {QStringLiteral("remark"), remark},
                           {QStringLiteral("addMethod"), addMethod}};
    call(m_backend, this, QNetworkAccessManager::PostOperation, QStringLiteral("/friend/add"),
         restcall::indented(body), [this](const QJsonObject &json) {
             if (!succeeded(json)) {
                 emit addFriendResult(false, msgOr(json, QStringLiteral("添加失败")));
                 return;
             }
             // The result goes out before the list is read again: a listener does not find the new
             // friend in m_friends yet.
             emit addFriendResult(true, QStringLiteral("好友添加成功"));
             fetchFriendList();
         });
}

void Contacts::searchUser(const QString &keyword)
{
    // The keyword is a phone number or an e-mail address more often than not.
    qCDebug(lcContacts).noquote() << "[NimService] 搜索用户, keyword:"
                                  << QStringLiteral("(%1 chars)").arg(keyword.size());
    QNetworkReply *reply =
        restcall::send(m_backend, QNetworkAccessManager::GetOperation,
                       QStringLiteral("/user/search?keyword=") + restcall::encoded(keyword));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QJsonObject json = restcall::parseObject(reply->readAll());
        qCDebug(lcContacts).noquote() << "[NimService] 搜索用户响应:" << restcall::outline(json);
        if (!succeeded(json)) {
            emit searchUserResult(false, QString(), QString(),
                                  msgOr(json, QStringLiteral("搜索失败")));
            return;
        }
        const QJsonObject data = json.value(QLatin1String("data")).toObject();
        const QString accid = text(data, "accid");
        // A successful answer can still name nobody; a missing accid is reported as not found.
        if (accid.isEmpty())
            emit searchUserResult(false, QString(), QString(), QStringLiteral("未找到该用户"));
        else
            emit searchUserResult(true, accid, text(data, "nickname"), QString());
    });
}

void Contacts::deleteFriend(const QString &friendId)
{
    qCDebug(lcContacts) << "[NimService] 删除好友, friendId:" << friendId;
    call(m_backend, this, QNetworkAccessManager::DeleteOperation,
         QStringLiteral("/friend/defriend/") + restcall::encoded(friendId), QByteArray(),
         [this](const QJsonObject &json) {
             if (!succeeded(json)) {
                 emit removeFriendResult(false, msgOr(json, QStringLiteral("删除失败")));
                 return;
             }
             emit removeFriendResult(true, QStringLiteral("好友已删除"));
             // The entry is not removed locally: m_friends shows the friend until this new list
             // arrives.
             fetchFriendList();
         });
}

void Contacts::addToBlacklist(const QString &friendId)
{
    // Calls for one friend form a queue whose front is the one under way. Adding, removing and
    // adding again at once gives [true, false, true]; only the first is sent here, the others
    // follow as answers come, so the server gets them in the order asked.
    QList<bool> &calls = m_blacklistCalls[friendId];
    calls.append(true);
    if (calls.size() == 1)
        sendBlacklistCall(friendId);
}

void Contacts::removeFromBlacklist(const QString &friendId)
{
    QList<bool> &calls = m_blacklistCalls[friendId];
    calls.append(false);
    // A longer queue has a call under way, whose answer will lead to this one.
    if (calls.size() == 1)
        sendBlacklistCall(friendId);
}

void Contacts::sendBlacklistCall(const QString &friendId)
{
    // The queue must not be empty. The front is only read; it comes off when its answer arrives,
    // which keeps a new call from being sent alongside.
    const bool add = m_blacklistCalls.value(friendId).constFirst();
    const QString path =
        add ? QStringLiteral("/friend/add-blacklist/") : QStringLiteral("/friend/del-blacklist/");
    call(m_backend, this, QNetworkAccessManager::GetOperation, path + restcall::encoded(friendId),
         QByteArray(), [this, friendId](const QJsonObject &) {
             // The entry stays until its last call is answered, sign-out or not.
             QList<bool> &calls = m_blacklistCalls[friendId];
             // The answer's content is not looked at: a refused call also comes off, so the next
             // ones are not held up.
             calls.removeFirst();
             // The last answer drops the whole entry, and `calls` refers to nothing after that.
             if (calls.isEmpty())
                 m_blacklistCalls.remove(friendId);
             else
                 sendBlacklistCall(friendId);
             // Asked after each answer, accepted or not; the request number in fetchFriendList
             // lets only the last of them fill the list.
             fetchFriendList();
         });
}

void Contacts::updateFriend(int friendId, const QString &noteName, const QString &remark,
                            const QStringList &phoneList, const QStringList &emailList)
{
    // The "0" that friendFromJson gives an unreadable id would end here, before a request is made.
    if (friendId < 1) {
        emit friendInfoUpdated(false, QStringLiteral("该联系人不支持编辑"));
        return;
    }
    qCDebug(lcContacts) << "[NimService] 更新好友, friendId:" << friendId;
    call(m_backend, this, QNetworkAccessManager::PutOperation,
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

void Contacts::saveSummaryToContactRemark(const QString &accid, const QString &summary)
{
    if (accid.isEmpty()) {
        emit contactRemarkSaved(false, QStringLiteral("无法获取对方账号信息"));
        return;
    }
    // Starts a chain: read the details, add the contact if there is none, read the details again,
    // then write the remark. Each way out of it emits contactRemarkSaved.
    requestContactDetails(accid, summary, false);
}

void Contacts::requestContactDetails(const QString &accid, const QString &summary, bool afterAdd)
{
    call(m_backend, this, QNetworkAccessManager::GetOperation,
         QStringLiteral("/friend/details/accid/") + restcall::encoded(accid), QByteArray(),
         [this, accid, summary, afterAdd](const QJsonObject &json) {
             const QJsonObject data = json.value(QLatin1String("data")).toObject();
             const int friendId = detailsFriendId(data);
             // Only the id decides. `afterAdd` limits the chain to one add: if the contact still
             // has no id after it, the chain ends with a failure instead of adding again.
             if (friendId > 0)
                 writeSummaryRemark(friendId, data, summary);
             else if (afterAdd)
                 emit contactRemarkSaved(false, QStringLiteral("获取联系人信息失败"));
             else
                 addContactForRemark(accid, summary);
         });
}

void Contacts::fetchContactDetails(const QString &accid)
{
    call(m_backend, this, QNetworkAccessManager::GetOperation,
         QStringLiteral("/friend/details/accid/") + restcall::encoded(accid), QByteArray(),
         [this, accid](const QJsonObject &json) {
             const QJsonObject data = json.value(QLatin1String("data")).toObject();
             // Both the flag and a positive id are needed. The signal goes out either way and
             // carries the accid, so a listener can tell whose answer it is.
             const bool found = succeeded(json) && detailsFriendId(data) > 0;
             emit contactDetailsLoaded(accid, found, text(data, "noteName"), text(data, "remark"),
                                       storedPhones(data), storedEmails(data));
         });
}

void Contacts::addContactForRemark(const QString &accid, const QString &summary)
{
    // The contact is added bare; the remark is written later by writeSummaryRemark, once the
    // details give its id.
    const QJsonObject body{{QStringLiteral("faccid"), accid},
                           {QStringLiteral("noteName"), QString()},
                           {QStringLiteral("remark"), QString()},
                           {QStringLiteral("addMethod"), 0}};
    call(m_backend, this, QNetworkAccessManager::PostOperation, QStringLiteral("/friend/add"),
         restcall::compact(body), [this, accid, summary](const QJsonObject &json) {
             if (!codeOrSuccess(json)) {
                 emit contactRemarkSaved(false, msgOr(json, QStringLiteral("添加联系人失败")));
                 return;
             }
             requestContactDetails(accid, summary, true);
         });
}

void Contacts::writeSummaryRemark(int friendId, const QJsonObject &details, const QString &summary)
{
    const QString remark = remarkWithSummary(text(details, "remark"), summary);
    // The note name, phones and e-mails just read go back unchanged, since the update body names
    // them too; only the remark grows.
    const QJsonObject body =
        updateBody(text(details, "noteName"), remark, storedPhones(details), storedEmails(details));
    call(m_backend, this, QNetworkAccessManager::PutOperation,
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

void Contacts::fetchUserInfoFromSDK(const QList<QString> &accids)
{
    if (accids.isEmpty())
        return;
    qCDebug(lcNameCardAsks) << "[NimService] 从SDK批量获取用户信息, count:" << accids.size();
    QStringList wanted;
    for (const QString &accid : accids) {
        // A cached picture or an earlier ask rules an account out; a cached name alone does not.
        if (accid.isEmpty() || !m_avatarCache.value(accid).isEmpty() ||
            m_requestedNameCards.contains(accid))
            continue;
        // Marked at the ask, not at the answer: this also removes doubles in the list, so [a, a,
        // b] with b's picture cached leaves [a]. An account whose card comes back empty is not
        // asked for again here before clear().
        m_requestedNameCards.insert(accid);
        wanted.append(accid);
    }
    if (wanted.isEmpty()) {
        qCDebug(lcNameCardAsks) << "[NimService] 所有用户信息已在缓存中";
        // Listeners read the caches again: one notice answers every such call of a turn (a
        // burst asks once per message).
        if (!m_knownNoticePosted) {
            m_knownNoticePosted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Lowered before the signal, so an ask made by a listener can post a notice of
                    // its own.
                    m_knownNoticePosted = false;
                    emit userInfoFetched();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    qCDebug(lcContacts) << "[NimService] 需要从SDK获取的用户数量:" << wanted.size();
    nim::User::GetUserNameCard(
        toSdk(wanted), onGui(this, [wanted](Contacts *self, const Cards &cards) {
            qCDebug(lcContacts) << "[NimService] SDK返回用户信息数量:" << cards.size();
            const QPair<int, int> stored = store(self->m_nameCache, self->m_avatarCache, cards);
            qCDebug(lcContacts) << "[NimService] 名片回填: 名称" << stored.first << "头像"
                                << stored.second;
            QStringList missing;
            // Only a missing name sends an account on to the server; a missing picture does not.
            // With a and b wanted and a name stored for a alone, b is asked online, and
            // userInfoFetched waits for that second answer.
            for (const QString &accid : wanted) {
                if (self->m_nameCache.value(accid).isEmpty())
                    missing.append(accid);
            }
            if (missing.isEmpty()) {
                emit self->userInfoFetched();
                return;
            }
            qCDebug(lcContacts) << "[NimService] 本地名片缺失，在线拉取:" << missing.size();
            nim::User::GetUserNameCardOnline(
                toSdk(missing), onGui(self, [](Contacts *self, const Cards &cards) {
                    qCDebug(lcContacts) << "[NimService] SDK在线返回用户信息数量:" << cards.size();
                    store(self->m_nameCache, self->m_avatarCache, cards);
                    // Sent even when no card came back; for accounts still without a cached name
                    // getDisplayName goes on to its other sources.
                    emit self->userInfoFetched();
                }));
        }));
}

void Contacts::refreshUserCard(const QString &accid)
{
    if (accid.isEmpty())
        return;
    // Goes straight to the server, past the caches and m_requestedNameCards, which would hold back
    // an account already asked for.
    nim::User::GetUserNameCardOnline(
        toSdk({accid}), onGui(this, [](Contacts *self, const Cards &cards) {
            bool changed = false;
            for (const Card &card : cards) {
                // Compared before storing, so userInfoFetched goes out only when a name or picture
                // really differs.
                if (!card.name.isEmpty() && self->m_nameCache.value(card.accid) != card.name) {
                    self->m_nameCache.insert(card.accid, card.name);
                    changed = true;
                }
                if (card.icon.isEmpty() || self->m_avatarCache.value(card.accid) == card.icon)
                    continue;
                self->m_avatarCache.insert(card.accid, card.icon);
                changed = true;
                // Friends carry their own copy of the picture address, which has to follow. An
                // entry without one is left empty; getAvatarUrl asks the cache before it anyway.
                for (FriendInfo &entry : self->m_friends) {
                    if (entry.accid == card.accid && !entry.avatarUrl.isEmpty())
                        entry.avatarUrl = card.icon;
                }
            }
            if (!changed)
                return;
            qCDebug(lcContacts) << "[Contacts] 名片已更新";
            emit self->userInfoFetched();
        }));
}

void Contacts::fetchSenderInfoForConversation(const QString &conversationId)
{
    const QList<MessageInfo> cached = m_seams.cachedMessages(conversationId);
    const QString &ownAccid = m_session->user().accid;
    QStringList senders;
    QSet<QString> seen;
    for (const MessageInfo &m : cached) {
        // Own messages need no card, and each peer counts once, in the order of first appearance:
        // senders x, own, y, x give [x, y].
        if (m.senderId.isEmpty() || m.senderId == ownAccid || seen.contains(m.senderId))
            continue;
        seen.insert(m.senderId);
        senders.append(m.senderId);
    }
    if (!senders.isEmpty())
        fetchUserInfoFromSDK(senders);
}

void Contacts::keepAiPartner(const QString &accid, const QString &name, const QString &icon)
{
    m_aiPartnerAccids.insert(accid);
    // The name is replaced on each call, an icon only by a non-empty one, so a known icon survives
    // a call without one.
    m_aiPartnerNames[accid] = name;
    if (!icon.isEmpty())
        m_aiPartnerIcons[accid] = icon;
}

QString Contacts::getDisplayName(const QString &accid) const
{
    if (accid.isEmpty())
        return QString();
    // From the first choice to the last: SDK card, friend entry, conversation row, AI partner,
    // then the accid itself.
    const QString cached = m_nameCache.value(accid);
    if (!cached.isEmpty())
        return cached;
    for (const FriendInfo &f : m_friends) {
        if (f.accid == accid)
            return f.name;
    }
    // Shared with the service's list, not copied: read through a const list.
    const QList<ConversationInfo> rows = m_seams.conversationRows();
    for (const ConversationInfo &row : rows) {
        if (row.conversationId == accid && !row.name.isEmpty())
            return row.name;
    }
    const auto partner = m_aiPartnerNames.constFind(accid);
    if (partner != m_aiPartnerNames.constEnd())
        return *partner;
    return accid;
}

QString Contacts::getAvatarUrl(const QString &accid) const
{
    if (accid.isEmpty())
        return QString();
    const QString cached = m_avatarCache.value(accid);
    if (!cached.isEmpty())
        return cached;
    // Sources without a picture are passed over, so a friend entry lacking one still leaves the
    // row to be tried; an empty result means none of them has it.
    for (const FriendInfo &f : m_friends) {
        if (f.accid == accid && !f.avatarUrl.isEmpty())
            return f.avatarUrl;
    }
    const QList<ConversationInfo> rows = m_seams.conversationRows();
    for (const ConversationInfo &row : rows) {
        if (row.conversationId == accid && !row.avatarUrl.isEmpty())
            return row.avatarUrl;
    }
    return QString();
}

void Contacts::clear()
{
    ++m_friendListAsked; // a list asked before the sign-out is not this account's
    m_friends.clear();
    m_avatarCache.clear();
    m_nameCache.clear();
    // Without this the next sign-in would skip accounts asked for before, though their cards are
    // gone. AI partner data and blacklist queues are left alone.
    m_requestedNameCards.clear();
}

// Does for many accounts in one pass what getAvatarUrl does for one. Accounts without a picture
// are absent from the result, not mapped to an empty string.
QHash<QString, QString> Contacts::avatarUrls(const QStringList &accids, AvatarSearch search) const
{
    QHash<QString, QString> found;
    QStringList open;
    for (const QString &accid : accids) {
        if (accid.isEmpty())
            continue;
        const QString cached = m_avatarCache.value(accid);
        if (!cached.isEmpty())
            found.insert(accid, cached);
        else
            open.append(accid);
    }
    if (open.isEmpty())
        return found;
    // A friend's picture comes before a row's.
    QList<Picture> pictures;
    for (const FriendInfo &f : m_friends) {
        if (!f.avatarUrl.isEmpty())
            pictures.append(Picture{&f.accid, &f.avatarUrl});
    }
    // Kept in a named list because `pictures` points into it: it has to live until
    // takeFirstPictures is done. Being const, it is not detached by the loop.
    const QList<ConversationInfo> rows = search == AvatarSearch::FriendsOnly
                                             ? QList<ConversationInfo>()
                                             : m_seams.conversationRows();
    for (const ConversationInfo &row : rows) {
        if (!row.avatarUrl.isEmpty())
            pictures.append(Picture{&row.conversationId, &row.avatarUrl});
    }
    takeFirstPictures(open, pictures, found);
    return found;
}

void Contacts::syncMyInfoToSDK()
{
    const UserInfo &user = m_session->user();
    if (user.accid.isEmpty()) {
        qCDebug(lcContacts) << "[NimService] syncMyInfoToSDK 跳过：accid 为空";
        return;
    }
    // Only the fields the user has are named, so empty ones do not wipe the stored card.
    nim::UserNameCard card;
    card.accid = user.accid.toStdString();
    if (!user.nickname.isEmpty())
        card.SetName(user.nickname.toStdString());
    if (!user.avatarUrl.isEmpty())
        card.SetIconUrl(user.avatarUrl.toStdString());
    if (!user.sign.isEmpty())
        card.SetSignature(user.sign.toStdString());
    // Sent every time, with no test for an unset value.
    card.SetGender(user.gender);
    // Captures nothing of this object, so the answer may come after it is gone; the result is only
    // logged.
    nim::User::UpdateMyUserNameCard(card, [](int code) {
        runOnGuiThread([code] {
            qCDebug(lcContacts).nospace() << "[NimService] 同步 SDK 名片结果 code=" << code;
        });
    });
}

void Contacts::setAiPartners(const QMap<QString, QString> &names, const QSet<QString> &accids)
{
    m_aiPartnerNames = names;
    m_aiPartnerAccids = accids;
}

void Contacts::setAiPartnerIcon(const QString &accid, const QString &icon)
{
    // An empty icon is stored as well, unlike in keepAiPartner.
    m_aiPartnerIcons.insert(accid, icon);
}

void Contacts::clearAiPartnerIcons()
{
    m_aiPartnerIcons.clear();
}
