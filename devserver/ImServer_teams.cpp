/*
 * Answers questions about teams and carries out changes to them, with membership checked before a
 * team's content is shown or changed. Leave, update, mute and nickname share one frame around
 * them: installTeamChange loads the team, runs the given change, and then stores the result and
 * tells the members. Creating and joining go their own way, because there the account is not a
 * member yet; joining needs a waiting invitation or the owner's consent. pushTeamEvent sends the
 * news in each case, and m_store holds the teams, members and open requests between calls.
 */
#include "devserver/ImServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

// Teams: the account's teams, one team's information and members, and the changes a member
// makes (create, leave, update, mute, own nickname, join).

namespace {

constexpr int kResOk = 200;
constexpr int kResTeamNotExist = 803;
constexpr int kResTeamNotMember = 804;
constexpr int kResTeamNoRight = 802;
constexpr int kResTeamNotOwner = 806;
constexpr int kResTeamApplicationSent = 808;
constexpr int kResTeamAlreadyIn = 809;
constexpr int kResTeamNoApplication = 414;
constexpr int kMemberOwner = 2;
constexpr int kMemberManager = 1;
// "update_info_mode" of a team's information: whether plain members may change what
// kMemberEditable names (1) or only the owner and managers (0, the default).
constexpr int kUpdateInfoByAnyone = 1;
// The notification ids our IM layer's team events carry.
constexpr int kNotifyInvite = 0;
constexpr int kNotifyLeave = 2;
constexpr int kNotifyUpdate = 3;
constexpr int kNotifyApplyPass = 5;
constexpr int kNotifyMemberPropertyChanged = 1001;

QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Makes a new record with an empty nickname and the current time as the joining time. To change an
// existing member, edit its stored record instead, or both are lost.
QJsonObject member(const QString &tid, const QString &accid, int type)
{
    return {{QStringLiteral("tid"), tid},
            {QStringLiteral("accid"), accid},
            {QStringLiteral("nick"), QString()},
            {QStringLiteral("type"), type},
            {QStringLiteral("create_timetag"), QDateTime::currentMSecsSinceEpoch()}};
}

// An empty object means the account is not in the list, and callers use this as their test for
// membership.
QJsonObject findMember(const QJsonArray &members, const QString &accid)
{
    for (const QJsonValue &value : members) {
        if (str(value.toObject(), "accid") == accid)
            return value.toObject();
    }
    return QJsonObject();
}

// What the server keeps for itself, and what changes only through its own operation (mute).
bool isServerKept(const QString &key)
{
    static const QStringList kept{QStringLiteral("tid"),      QStringLiteral("creator"),
                                  QStringLiteral("valid"),    QStringLiteral("member_count"),
                                  QStringLiteral("mute_all"), QStringLiteral("mute_type")};
    return kept.contains(key);
}

bool isMemberEditable(const QString &key)
{
    static const QStringList editable{QStringLiteral("name"), QStringLiteral("intro"),
                                      QStringLiteral("icon")};
    return editable.contains(key);
}

// A member written again moves to the end of the list: the order is not part of a change.
QHash<QString, QJsonObject> byAccount(const QJsonArray &members)
{
    // Accounts are the keys, so two lists with the same records in a different order compare
    // equal.
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &value : members)
        out.insert(str(value.toObject(), "accid"), value.toObject());
    return out;
}

// An account that is not in the list gives 0, the same as a plain member. Membership therefore has
// to be checked first, as installTeamChange does before it runs a change.
int memberType(const QJsonArray &members, const QString &accid)
{
    return findMember(members, accid).value(QLatin1String("type")).toInt();
}

} // namespace

void ImServer::installTeamHandlers()
{
    m_handlers.insert(QStringLiteral("teams_mine"), [this](Peer &peer, const QJsonObject &) {
        QJsonArray teams;
        for (const QString &tid : m_store.teamsOf(peer.account))
            teams.append(m_store.team(tid));
        return Outcome{kResOk, {{QStringLiteral("teams"), teams}}};
    });
    // A team is shown to its members only.
    m_handlers.insert(QStringLiteral("team_info"), [this](Peer &peer, const QJsonObject &frame) {
        const QString tid = str(frame, "tid");
        const QJsonObject info = m_store.team(tid);
        if (info.isEmpty())
            return Outcome{kResTeamNotExist, {}};
        if (findMember(m_store.members(tid), peer.account).isEmpty())
            return Outcome{kResTeamNotMember, {}};
        return Outcome{kResOk, {{QStringLiteral("info"), info}}};
    });
    m_handlers.insert(QStringLiteral("team_members"), [this](Peer &peer, const QJsonObject &frame) {
        const QString tid = str(frame, "tid");
        // An unknown team is told apart from one the account is not in, so the two cases get
        // different codes.
        if (m_store.team(tid).isEmpty())
            return Outcome{kResTeamNotExist, {}};
        const QJsonArray members = m_store.members(tid);
        if (findMember(members, peer.account).isEmpty())
            return Outcome{kResTeamNotMember, {}};
        return Outcome{kResOk, {{QStringLiteral("members"), members}}};
    });
    m_handlers.insert(QStringLiteral("team_create"), [this](Peer &peer, const QJsonObject &frame) {
        const QString tid = m_store.newTeamId();
        // The creator stands first, and empty or repeated ids are dropped: if a creates a team
        // with b, "", a and b, the list is a, b and the member count is 2.
        QStringList ids{peer.account};
        for (const QJsonValue &id : frame.value(QLatin1String("ids")).toArray()) {
            if (!id.toString().isEmpty() && !ids.contains(id.toString()))
                ids.append(id.toString());
        }
        QJsonObject info = frame.value(QLatin1String("info")).toObject();
        // These fields are set after the client's info is taken over, so whatever the client sent
        // for them is overwritten.
        info.insert(QStringLiteral("tid"), tid);
        info.insert(QStringLiteral("creator"), peer.account);
        info.insert(QStringLiteral("valid"), 1);
        info.insert(QStringLiteral("member_count"), int(ids.size()));
        m_store.putTeam(tid, info);
        for (const QString &id : ids)
            m_store.putMember(tid, member(tid, id, id == peer.account ? kMemberOwner : 0));
        // The creator is among the ids too, so its other devices learn of the new team.
        pushTeamEvent(peer, ids, kNotifyInvite, info, member(tid, peer.account, kMemberOwner));
        return Outcome{kResOk, {{QStringLiteral("tid"), tid}, {QStringLiteral("info"), info}}};
    });
    installTeamChange(
        QStringLiteral("team_leave"), kNotifyLeave,
        [this](const QString &tid, const QString &me, QJsonObject &, const QJsonObject &) {
            // Only the member record is removed here. The new count and the event to the members,
            // the leaver included, come from installTeamChange.
            m_store.removeMember(tid, me);
            return kResOk;
        });
    installTeamChange(
        QStringLiteral("team_update"), kNotifyUpdate,
        [this](const QString &tid, const QString &me, QJsonObject &info, const QJsonObject &frame) {
            const int type = memberType(m_store.members(tid), me);
            // The owner and managers may change all but the server-kept keys. Plain members are
            // limited to the editable keys, and only if the team's mode allows it.
            const bool manages = type == kMemberOwner || type == kMemberManager;
            const bool anyone =
                info.value(QLatin1String("update_info_mode")).toInt() == kUpdateInfoByAnyone;
            const QJsonObject change = frame.value(QLatin1String("info")).toObject();
            // The first pass only checks, so a change is taken whole or not at all: in a team open
            // to anyone, a plain member who sends "name" along with "update_info_mode" gets
            // kResTeamNoRight and the name stays.
            for (auto it = change.begin(); it != change.end(); ++it) {
                // Server-kept keys are passed over rather than refused, so a client may send back
                // the whole info it was given.
                if (isServerKept(it.key()))
                    continue;
                if (!manages && !(anyone && isMemberEditable(it.key())))
                    return kResTeamNoRight;
            }
            for (auto it = change.begin(); it != change.end(); ++it) {
                if (!isServerKept(it.key()))
                    info.insert(it.key(), it.value());
            }
            return kResOk;
        });
    installTeamChange(
        QStringLiteral("team_mute"), kNotifyUpdate,
        [this](const QString &tid, const QString &me, QJsonObject &info, const QJsonObject &frame) {
            // Managers may update the information but not mute the team; this is for the owner
            // alone.
            if (memberType(m_store.members(tid), me) != kMemberOwner)
                return kResTeamNotOwner;
            const int mute = frame.value(QLatin1String("mute")).toBool() ? 1 : 0;
            // Both fields are written together and hold the same 0 or 1.
            info.insert(QStringLiteral("mute_all"), mute);
            info.insert(QStringLiteral("mute_type"), mute);
            return kResOk;
        });
    installTeamChange(
        QStringLiteral("team_update_my_property"), kNotifyMemberPropertyChanged,
        [this](const QString &tid, const QString &me, QJsonObject &, const QJsonObject &frame) {
            // The stored record is edited rather than made anew, so the member's type and joining
            // time survive. A missing or empty nick clears the nickname.
            QJsonObject mine = findMember(m_store.members(tid), me);
            mine.insert(QStringLiteral("nick"), str(frame, "nick"));
            m_store.putMember(tid, mine);
            return kResOk;
        });
    // An invited account joins at once; anyone else's application waits for the owner, who
    // learns nothing of the team's content by it.
    m_handlers.insert(
        QStringLiteral("team_apply_join"), [this](Peer &peer, const QJsonObject &frame) {
            const QString tid = str(frame, "tid");
            if (m_store.team(tid).isEmpty())
                return Outcome{kResTeamNotExist, {}};
            // An account that is already in gets the team's info along with the code, as it may
            // see it anyway.
            if (!findMember(m_store.members(tid), peer.account).isEmpty())
                return Outcome{
                    kResTeamAlreadyIn,
                    {{QStringLiteral("tid"), tid}, {QStringLiteral("info"), m_store.team(tid)}}};
            // The answer of takeTeamRequest decides the path: with an invitation waiting, the
            // account joins now; without one, an application is recorded and only the tid goes
            // back.
            if (!m_store.takeTeamRequest(tid, peer.account, ImStore::TeamRequest::Invitation)) {
                m_store.addTeamRequest(tid, peer.account, ImStore::TeamRequest::Application);
                return Outcome{kResTeamApplicationSent, {{QStringLiteral("tid"), tid}}};
            }
            return Outcome{kResOk, joinTeam(peer, tid, peer.account)};
        });
    m_handlers.insert(
        QStringLiteral("team_pass_apply"), [this](Peer &peer, const QJsonObject &frame) {
            const QString tid = str(frame, "tid");
            if (m_store.team(tid).isEmpty())
                return Outcome{kResTeamNotExist, {}};
            // For an account that is not a member the type is undefined, which does not equal
            // kMemberOwner, so outsiders are refused by the same check.
            if (findMember(m_store.members(tid), peer.account).value(QLatin1String("type")) !=
                kMemberOwner)
                return Outcome{kResTeamNotOwner, {}};
            const QString applicant = str(frame, "accid");
            // The owner can let in only an account that has applied; naming any other does not add
            // it.
            if (!m_store.takeTeamRequest(tid, applicant, ImStore::TeamRequest::Application))
                return Outcome{kResTeamNoApplication, {}};
            return Outcome{kResOk, joinTeam(peer, tid, applicant)};
        });
}

// Only records the invitation. The account becomes a member when it sends team_apply_join itself.
void ImServer::inviteToTeam(const QString &tid, const QString &accid)
{
    m_store.addTeamRequest(tid, accid, ImStore::TeamRequest::Invitation);
}

// Last step of both ways in, by invitation and by the owner's consent. The caller must have
// checked the right to join, since nothing is checked here.
QJsonObject ImServer::joinTeam(const Peer &peer, const QString &tid, const QString &accid)
{
    QJsonObject info = m_store.team(tid);
    // The member is stored first so that the count read next includes it: a team of 3 is stored
    // with 4. The event's list is read afterwards too, so the new member's devices get it as well.
    m_store.putMember(tid, member(tid, accid, 0));
    info.insert(QStringLiteral("member_count"), int(m_store.members(tid).size()));
    m_store.putTeam(tid, info);
    pushTeamEvent(peer, memberIds(m_store.members(tid)), kNotifyApplyPass, info,
                  member(tid, accid, 0));
    return {{QStringLiteral("tid"), tid}, {QStringLiteral("info"), info}};
}

// A change gets the team id, the acting member, the info to edit in place and the frame. It
// returns kResOk or the code to answer with. It writes member records itself but leaves the info
// to this method, and it must finish its checks before it writes, because a refusal here undoes
// nothing.
void ImServer::installTeamChange(const QString &type, int notification, const TeamChange &change)
{
    // The change is copied into the handler, which is called long after this method has returned.
    m_handlers.insert(type, [this, notification, change](Peer &peer, const QJsonObject &frame) {
        const QString tid = str(frame, "tid");
        QJsonObject info = m_store.team(tid);
        if (info.isEmpty())
            return Outcome{kResTeamNotExist, {}};
        // Everyone who was a member hears of it, a member who leaves included.
        const QJsonArray before = m_store.members(tid);
        if (findMember(before, peer.account).isEmpty())
            return Outcome{kResTeamNotMember, {}};
        // Kept for the comparison below, since the change edits info in place.
        const QJsonObject infoBefore = info;
        const int code = change(tid, peer.account, info, frame);
        // On a refusal the edited info is simply dropped: it has not been stored and no one is
        // told.
        if (code != kResOk)
            return Outcome{code, {}};
        // The members are read again because the change may have removed one: after a leave from a
        // team of 3 the count is 2. It is set before the comparison so that it takes part in it.
        info.insert(QStringLiteral("member_count"), int(m_store.members(tid).size()));
        // A change to what is already there is answered, and no member's devices hear of it.
        if (info == infoBefore && byAccount(m_store.members(tid)) == byAccount(before))
            return Outcome{kResOk, {{QStringLiteral("tid"), tid}, {QStringLiteral("info"), info}}};
        m_store.putTeam(tid, info);
        // Someone who left is no longer in the current list, so the event takes the record from
        // before the change.
        QJsonObject property = findMember(m_store.members(tid), peer.account);
        if (property.isEmpty())
            property = findMember(before, peer.account);
        pushTeamEvent(peer, memberIds(before), notification, info, property);
        return Outcome{kResOk, {{QStringLiteral("tid"), tid}, {QStringLiteral("info"), info}}};
    });
}

// The members' devices hear of a change as a team event; the device that made it has its answer.
void ImServer::pushTeamEvent(const Peer &peer, const QStringList &members, int notification,
                             const QJsonObject &info, const QJsonObject &property)
{
    // The same event goes to each account, the acting one included; the device field lets the
    // client that made the change recognise it as its own.
    const QJsonObject event{{QStringLiteral("tid"), str(info, "tid")},
                            {QStringLiteral("notification_id"), notification},
                            {QStringLiteral("info"), info},
                            {QStringLiteral("member_property"), property},
                            {QStringLiteral("device"), peer.device}};
    for (const QString &accid : members)
        appendPush(accid, QStringLiteral("team"), event);
}

// Keeps the order of the list and gives one id per record.
QStringList ImServer::memberIds(const QJsonArray &members)
{
    QStringList ids;
    for (const QJsonValue &value : members)
        ids.append(str(value.toObject(), "accid"));
    return ids;
}
