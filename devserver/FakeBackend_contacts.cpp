/*
 * Keeps each account's friend list and answers the calls that read or change it. The handlers get
 * the account from signedIn and reach its data through settingsOf, so a change is seen by the next
 * request. Most calls after adding name a friend by friendId, the last path segment, while details
 * are looked up by accid. Blacklisting only sets a flag on the entry, and each route decides
 * whether to heed it.
 */
#include "devserver/FakeBackend.h"

#include <QJsonArray>
#include <QJsonObject>

// Friends, blacklist, user search, contact details and remarks. These calls answer with a
// "success" flag.

namespace {

FakeReply contactReply(bool success, const QString &msg, const QJsonValue &data = QJsonValue())
{
    QJsonObject object{{QStringLiteral("success"), success}, {QStringLiteral("msg"), msg}};
    // QJsonValue() is JSON null, not undefined, so a call that passes no data still sends "data":
    // null.
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    return FakeReply::json(object);
}

// "/friend/defriend/12" gives "12"; a path ending in a slash gives an empty string, which callers
// turn into id 0.
QString lastSegment(const RecordedRequest &request)
{
    return request.path.section(QLatin1Char('/'), -1);
}

// The pointer leads into the stored list, so writing through it changes the friend itself. It must
// not be used after entries are added or removed.
FakeFriend *friendById(FakeAccountSettings &settings, int id)
{
    for (FakeFriend &entry : settings.friends) {
        if (entry.friendId == id)
            return &entry;
    }
    return nullptr;
}

// The remark, phones and e-mails are not part of a list entry; the details route sends them.
QJsonObject listEntry(const FakeFriend &entry)
{
    return {
        {QStringLiteral("friendId"), entry.friendId}, {QStringLiteral("nickName"), entry.nickName},
        {QStringLiteral("noteName"), entry.noteName}, {QStringLiteral("username"), entry.username},
        {QStringLiteral("icon"), entry.icon},         {QStringLiteral("accid"), entry.accid},
        {QStringLiteral("status"), entry.status}};
}

// Each value is wrapped in an object under "username", for phone numbers and e-mail addresses
// alike.
QJsonArray usernameList(const QStringList &values)
{
    QJsonArray list;
    for (const QString &value : values)
        list.append(QJsonObject{{QStringLiteral("username"), value}});
    return list;
}

// Anything but an array gives an empty list, and an item that is not a string becomes an empty
// string.
QStringList strings(const QJsonValue &value)
{
    QStringList result;
    for (const QJsonValue &item : value.toArray())
        result.append(item.toString());
    return result;
}

} // namespace

// The first access creates default settings for the account, so callers need no check. The
// reference is to the stored record, not a copy.
FakeAccountSettings &FakeBackend::settingsOf(const FakeAccount &account)
{
    return accountSettings[account.userId];
}

// An empty accid finds nobody, so a request without one cannot hit an account whose own accid is
// still empty.
FakeAccount *FakeBackend::accountByAccid(const QString &accid)
{
    for (FakeAccount &account : accounts) {
        if (!accid.isEmpty() && account.accid == accid)
            return &account;
    }
    return nullptr;
}

void FakeBackend::installContactRoutes()
{
    route("POST", QStringLiteral("/friend/list"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              QJsonArray list;
              // Looping over the const view keeps Qt from detaching, and so copying, the shared
              // list.
              for (const FakeFriend &entry : std::as_const(settingsOf(*account).friends)) {
                  if (!entry.blacklisted)
                      list.append(listEntry(entry));
              }
              return contactReply(true, QString(), list);
          }));
    route("POST", QStringLiteral("/friend/add"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QJsonObject body = request.json();
              const FakeAccount *peer =
                  accountByAccid(body.value(QStringLiteral("faccid")).toString());
              if (!peer)
                  return contactReply(false, QStringLiteral("用户不存在"));
              FakeAccountSettings &settings = settingsOf(*account);
              // One entry per accid. Blacklisted friends are in this list too, so adding one of
              // them again is refused as already a friend.
              for (const FakeFriend &entry : std::as_const(settings.friends)) {
                  if (entry.accid == peer->accid)
                      return contactReply(false, QStringLiteral("已是好友"));
              }
              FakeFriend entry;
              entry.friendId = ++entrySerial;
              // These are copies taken now: a later change of the peer's nickname, avatar or
              // online state does not reach the entry. The friendship is one-sided, as the peer's
              // own list is left alone.
              entry.accid = peer->accid;
              entry.nickName = peer->nickname;
              entry.username = peer->username;
              entry.icon = peer->avatar;
              entry.status = peer->keptOnline ? 1 : 0;
              entry.noteName = body.value(QStringLiteral("noteName")).toString();
              entry.remark = body.value(QStringLiteral("remark")).toString();
              settings.friends.append(entry);
              return contactReply(true, QStringLiteral("添加成功"));
          }));
    route(
        "GET", QStringLiteral("/user/search"),
        signedIn([this](FakeAccount *, const RecordedRequest &request) {
            // Full decoding turns escapes such as "%2B" back into "+" before the comparison.
            const QString keyword =
                request.query.queryItemValue(QStringLiteral("keyword"), QUrl::FullyDecoded);
            for (const FakeAccount &candidate : accounts) {
                // The match is exact, on username or account number. The check for an empty
                // keyword keeps it from matching accounts that have no number yet.
                if (!keyword.isEmpty() &&
                    (candidate.username == keyword || candidate.account == keyword))
                    return contactReply(
                        true, QString(),
                        QJsonObject{{QStringLiteral("accid"), candidate.accid},
                                    {QStringLiteral("nickname"), candidate.nickname}});
            }
            // Finding nobody still counts as success; the caller tells by the empty "accid".
            return contactReply(true, QString(), QJsonObject{{QStringLiteral("accid"), QString()}});
        }));
    routePrefix("DELETE", QStringLiteral("/friend/defriend/"),
                signedIn([this](FakeAccount *account, const RecordedRequest &request) {
                    FakeAccountSettings &settings = settingsOf(*account);
                    const int id = lastSegment(request).toInt();
                    for (qsizetype i = 0; i < settings.friends.size(); ++i) {
                        if (settings.friends.at(i).friendId == id) {
                            // The handler returns right after the removal, so the loop never goes
                            // on with shifted indexes.
                            settings.friends.removeAt(i);
                            return contactReply(true, QStringLiteral("删除成功"));
                        }
                    }
                    return contactReply(false, QStringLiteral("好友不存在"));
                }));
    // One body serves both routes. `add` is captured by value, so each handler keeps the flag of
    // its own turn.
    for (const bool add : {true, false}) {
        const QString prefix = add ? QStringLiteral("/friend/add-blacklist/")
                                   : QStringLiteral("/friend/del-blacklist/");
        routePrefix("GET", prefix,
                    signedIn([this, add](FakeAccount *account, const RecordedRequest &request) {
                        FakeFriend *entry =
                            friendById(settingsOf(*account), lastSegment(request).toInt());
                        if (!entry)
                            return contactReply(false, QStringLiteral("好友不存在"));
                        // The entry stays in the list with its note and contact data, so taking it
                        // off the blacklist restores it as it was. Repeating a call changes
                        // nothing.
                        entry->blacklisted = add;
                        return contactReply(true, QString());
                    }));
    }
    routePrefix("PUT", QStringLiteral("/friend/update/"),
                signedIn([this](FakeAccount *account, const RecordedRequest &request) {
                    FakeFriend *entry =
                        friendById(settingsOf(*account), lastSegment(request).toInt());
                    // Unlike its neighbours, this route answers with the code envelope instead of
                    // the "success" flag, on failure and on success.
                    if (!entry)
                        return FakeReply::envelope(500, QStringLiteral("好友不存在"));
                    const QJsonObject body = request.json();
                    // All four fields are overwritten. One missing from the body is cleared, so
                    // the caller has to send the values it wants to keep.
                    entry->noteName = body.value(QStringLiteral("noteName")).toString();
                    entry->remark = body.value(QStringLiteral("remark")).toString();
                    entry->phones = strings(body.value(QStringLiteral("phoneList")));
                    entry->emails = strings(body.value(QStringLiteral("emailList")));
                    return FakeReply::ok();
                }));
    routePrefix(
        "GET", QStringLiteral("/friend/details/accid/"),
        signedIn([this](FakeAccount *account, const RecordedRequest &request) {
            const QString accid = lastSegment(request);
            // Priced AI partners are answered before the friend list is searched. Even if one is
            // also a friend, the reply holds just the price and no friendId.
            if (aiVoicePrices.contains(accid))
                return contactReply(true, QString(),
                                    QJsonObject{{QStringLiteral("servicePrice"),
                                                 aiVoicePrices.value(accid)}});
            // The blacklist flag is not looked at here, so details of a blacklisted friend can
            // still be read.
            for (const FakeFriend &entry : std::as_const(settingsOf(*account).friends)) {
                if (entry.accid == accid)
                    return contactReply(
                        true, QString(),
                        QJsonObject{
                            {QStringLiteral("friendId"), entry.friendId},
                            {QStringLiteral("noteName"), entry.noteName},
                            {QStringLiteral("remark"), entry.remark},
                            {QStringLiteral("detailPhonelList"), usernameList(entry.phones)},
                            {QStringLiteral("detailEmailList"), usernameList(entry.emails)}});
            }
            return contactReply(false, QStringLiteral("不是好友"), QJsonObject());
        }));
}
