/*
 * Keeps the signed-in user's teams, members and nicknames in memory and runs the team operations,
 * with SDK answers and notifications coming back through guiCallback. A team's name decides
 * whether it belongs to a LAN room; the decision stays in m_roomKinds until forgetKinds, and a
 * team whose information is not at hand is asked about until the server settles it. m_teamCache
 * holds rooms' teams as well, while m_teamList, the list to show, leaves them out. Messages sent
 * for a room and history read for it pass straight through without entering these caches.
 */
#include "im/Teams.h"

#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "im/TeamInfoJson.h"
#include "im/TeamRouter.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const char *const kNotLoggedIn = "SDK未登录";
// The server's word that the user is in no such team: no room's either.
constexpr int kTeamNotExist = 803;
constexpr int kTeamNotMember = 804;
// The pause before a team's kind is asked again doubles between these two bounds: 1, 2, 4, 8, 16
// and 32 seconds, then 60 each time, as 64 is cut to the upper one.
constexpr int kFirstKindRetryMs = 1000;
constexpr int kLastKindRetryMs = 60 * 1000;
const char kUploadTag[] = "nim_default_im";

// Reports success or failure of a team operation with teamOperationResult; `refresh` (the
// conversation list read again) runs after a success. `applied` brings the cached team
// information up to date before the success is reported.
nim::Team::TeamEventCallback reportResult(Teams *teams, const QString &successText,
                                          const QString &failureText, bool failureWithCode,
                                          std::function<void()> refresh = {},
                                          std::function<void(Teams *)> applied = {})
{
    // Everything is captured by copy: the answer comes when the caller's strings and functions may
    // be gone.
    return guiCallback<nim::TeamEvent>(teams, [=](Teams *self, const nim::TeamEvent &event) {
        if (event.res_code != nim::kResSuccess) {
            // Only a text with a %1 may be combined with failureWithCode: "退出失败: %1" and code 408
            // give "退出失败: 408", while arg() on a text without the mark logs a warning.
            emit self->teamOperationResult(false, failureWithCode ? failureText.arg(event.res_code)
                                                                  : failureText);
            return;
        }
        if (applied)
            applied(self);
        emit self->teamOperationResult(true, successText);
        if (refresh)
            refresh();
    });
}

// Team information of a new team: an ordinary team of up to 200 members.
Json::Value newTeamInfo(const QString &name)
{
    Json::Value info(Json::objectValue);
    info["name"] = name.toStdString();
    info["type"] = 0;
    info["member_count"] = 200;
    return info;
}

// Lets the first answer through to `complete` and drops later ones, so that a caller's one-time
// callback cannot run twice.
nim::Team::TeamEventCallback onceOnly(Teams *teams,
                                      std::function<void(const nim::TeamEvent &)> complete)
{
    // Shared, not captured as a plain bool: a std::function can be copied, and its copies must all
    // see the same flag.
    auto answered = std::make_shared<bool>(false);
    return guiCallback<nim::TeamEvent>(teams,
                                       [answered, complete](Teams *, const nim::TeamEvent &event) {
                                           // The flag goes up before `complete` runs, so an answer
                                           // that comes in during that call is dropped as well.
                                           if (*answered)
                                               return;
                                           *answered = true;
                                           complete(event);
                                       });
}

// Reduces the answer to a creation to two values: true with the new team's "tid", or false with an
// empty id. The callback is copied into the closure, since the caller's own is held by reference
// only and the answer comes later.
nim::Team::TeamEventCallback
teamCreationAnswer(Teams *teams, const std::function<void(bool, const QString &)> &callback)
{
    return onceOnly(teams, [callback](const nim::TeamEvent &event) {
        if (!callback)
            return;
        if (event.res_code == nim::kResSuccess)
            callback(true, teamInfoText(event.team_info, "tid"));
        else
            callback(false, QString());
    });
}

// A team message from the signed-in user; the LAN room's own message object rides in the server
// extension when there is one.
nim::IMMessage roomMessage(const QString &ownAccid, const QString &teamId,
                           const QString &serverExtension, const QString &clientMsgId)
{
    nim::IMMessage msg;
    // The id is the caller's, not one made here, so the caller can recognize its message when a
    // send result names the id.
    msg.client_msg_id = clientMsgId.toStdString();
    msg.from_id = ownAccid.toStdString();
    msg.to_accid = teamId.toStdString();
    msg.to_type = nim::kSessionTypeTeam;
    if (!serverExtension.isEmpty()) {
        // The room's object is stored as text under one key and is not parsed or merged here, so
        // its own keys cannot clash with others in the extension.
        msg.server_ext = Json::Value(Json::objectValue);
        msg.server_ext["serverExtension"] = serverExtension.toStdString();
    }
    return msg;
}

} // namespace

Teams::Teams(const TeamsSeams &seams, QObject *parent)
    : QObject(parent)
    , m_seams(seams)
{}

// The team list, members and nicknames, and the team notifications about member changes.

QString Teams::getTeamName(const QString &teamId)
{
    // A cached entry with an empty name counts as no answer, and the SDK is asked again.
    const auto cached = m_teamCache.constFind(teamId);
    if (cached != m_teamCache.constEnd() && !cached->name.isEmpty())
        return cached->name;
    if (!m_seams.sdkLoggedIn())
        return QString();
    // This query returns its result directly, so the caller waits for it; an empty result is not
    // cached and leaves the next call free to try again.
    const Json::Value info = nim::Team::QueryTeamInfoBlock(teamId.toStdString());
    const QString name = teamInfoText(info, "name");
    if (!name.isEmpty()) {
        m_teamCache.insert(teamId, briefTeamInfo(info));
        qCDebug(lcTeams).noquote() << "[NimService] getTeamName同步获取:" << teamId << name;
    }
    return name;
}

void Teams::fetchTeamInfoOnline(const QString &teamId)
{
    nim::Team::QueryTeamInfoOnlineAsync(
        teamId.toStdString(),
        guiCallback<nim::TeamEvent>(this, [teamId](Teams *self, const nim::TeamEvent &event) {
            if (event.res_code != nim::kResSuccess)
                return;
            const TeamInfoData data = briefTeamInfo(event.team_info);
            // Stored under the id that was asked for, whatever "tid" the answer holds. The cache
            // is filled before the signal, so its receivers already find the name through
            // cachedTeamName.
            self->m_teamCache.insert(teamId, data);
            self->m_seams.teamNamed(teamId, data.name);
            // The row shows the name with the next change signal.
            emit self->teamInfoLoaded(teamId, data);
            qCDebug(lcTeams).noquote() << "[NimService] 服务器获取群名称:" << teamId << data.name;
        }));
}

void Teams::fetchTeamList()
{
    if (!m_seams.sdkLoggedIn())
        return;
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Team::QueryAllMyTeamsInfoAsync(guiCallback<int, std::list<Json::Value>>(
        this, [](Teams *self, int, const std::list<Json::Value> &infos) {
            self->handleTeamList(infos);
        }));
}

void Teams::handleTeamList(const std::list<Json::Value> &infos)
{
    // The new list is built aside and then replaces the old one whole, so a team no longer in the
    // answer, or without "valid" at 1, drops out. m_teamCache is only added to, so the name of
    // such a team can still be looked up.
    QList<TeamInfoData> valid;
    for (const Json::Value &info : infos) {
        if (teamInfoInt(info, "valid") != 1)
            continue;
        const TeamInfoData data = teamInfoFromJson(info);
        m_teamCache.insert(data.teamId, data);
        // A kind already decided stands, even when the team has been renamed since.
        if (!m_roomKinds.contains(data.teamId))
            decideKind(data.teamId, data.name);
        // remove() is true only while the kind is being asked. Whoever waits for it is told here,
        // and onKindAnswer then finds the id gone and ignores the server's later answer.
        if (m_kindAsked.remove(data.teamId))
            emit teamKindKnown(data.teamId, m_roomKinds.value(data.teamId));
        // A LAN room's team is the room's: no search hit or list row opens it as a chat.
        if (teamrouter::isRoomTeam(data.teamId) || m_roomKinds.value(data.teamId))
            continue;
        valid.append(data);
    }
    m_teamList = valid;
    qCDebug(lcTeams) << "[NimService] fetchTeamList 完成，群数量:" << valid.size();
    emit teamListChanged();
}

void Teams::fetchTeamMembers(const QString &teamId)
{
    if (!m_seams.sdkLoggedIn())
        return;
    // Only the member list is handed on; the team is known from the captured id, not from the
    // SDK's arguments.
    auto answer = guiCallback<std::list<Json::Value>>(
        this, [teamId](Teams *self, const std::list<Json::Value> &members) {
            self->handleTeamMembers(teamId, members);
        });
    nim::Team::QueryTeamMembersAsync(
        teamId.toStdString(), [answer](int, const std::string &, int,
                                       const std::list<Json::Value> &members) { answer(members); });
}

void Teams::handleTeamMembers(const QString &teamId, const std::list<Json::Value> &members)
{
    QList<TeamMemberData> list;
    QList<QString> accounts;
    QMap<QString, QString> nicks;
    for (const Json::Value &json : members) {
        TeamMemberData member = teamMemberFromJson(json);
        member.avatarUrl = m_seams.avatarUrl(member.accid);
        list.append(member);
        // A member without an account stays in the list but can have neither a nickname entry nor
        // a name card.
        if (member.accid.isEmpty())
            continue;
        accounts.append(member.accid);
        if (!member.nick.isEmpty())
            nicks.insert(member.accid, member.nick);
    }
    // Both maps are replaced for the whole team, so members who left and nicknames that were
    // cleared disappear. They are set before the signal, since its receivers may read them through
    // the getters.
    m_teamMembers.insert(teamId, list);
    m_teamMemberNicks.insert(teamId, nicks);
    emit teamMembersLoaded(teamId, list);
    if (!accounts.isEmpty())
        m_seams.fetchNameCards(accounts);
}

QList<TeamMemberData> Teams::getTeamMembers(const QString &teamId) const
{
    // A team not loaded yet gives an empty list, and value() adds no entry for it.
    return m_teamMembers.value(teamId);
}

QString Teams::getTeamMemberNick(const QString &teamId, const QString &accid) const
{
    // Empty means no nickname, an unknown member or a team not loaded; the three cannot be told
    // apart here.
    return m_teamMemberNicks.value(teamId).value(accid);
}

int Teams::getMyTeamMemberType(const QString &teamId) const
{
    return memberType(teamId, m_seams.accid());
}

// Reads the cache alone and never asks the SDK, unlike getTeamName. No value means the team is
// unknown, while an empty text means it is known without a name.
std::optional<QString> Teams::cachedTeamName(const QString &teamId) const
{
    const auto team = m_teamCache.constFind(teamId);
    if (team == m_teamCache.constEnd())
        return std::nullopt;
    return team->name;
}

// Searches the loaded members only. 0 is returned for a member whose type is 0, but also for one
// not found or a team not loaded, so it proves nothing until fetchTeamMembers has been answered.
int Teams::memberType(const QString &teamId, const QString &accid) const
{
    for (const TeamMemberData &member : m_teamMembers.value(teamId)) {
        if (member.accid == accid)
            return member.type;
    }
    return 0;
}

// Sorts the SDK's notifications: an invitation or an accepted application leads to
// handleTeamInvite, a changed member property to handleTeamMemberChanged, and the rest are
// dropped. What is needed is copied out of the event first, so the closures do not depend on its
// lifetime, and the object is reached only through the receiver.
void Teams::onSdkTeamEvent(const nim::TeamEvent &event, const std::function<Teams *()> &receiver)
{
    if (event.notification_id == nim::Team::kNotifyInvite ||
        event.notification_id == nim::Team::kNotifyApplyPass) {
        const QString teamId = QString::fromStdString(event.team_id);
        const Json::Value info = event.team_info;
        // guiCallback returns a function; the empty parentheses at the end call it at once.
        guiCallback<>(receiver(),
                      [teamId, info](Teams *teams) { teams->handleTeamInvite(teamId, info); })();
        return;
    }
    // A change of the user's own property takes the same path as another member's: the account is
    // read from the property itself.
    if (event.notification_id != nim::Team::kNotifyMemberPropertyChanged &&
        event.notification_id != nim::Team::kNotifyMyPropertyChanged)
        return;
    const QString teamId = QString::fromStdString(event.team_id);
    const QString accid = teamInfoText(event.member_property, "accid");
    const QString nick = teamInfoText(event.member_property, "nick");
    guiCallback<>(receiver(), [teamId, accid, nick](Teams *teams) {
        teams->handleTeamMemberChanged(teamId, accid, nick);
    })();
}

void Teams::handleTeamMemberChanged(const QString &teamId, const QString &accid,
                                    const QString &nick)
{
    if (teamId.isEmpty() || accid.isEmpty())
        return;
    // An empty nickname also stands for a missing key, so it does not erase the stored one; the
    // members fetched below bring the current state.
    if (!nick.isEmpty())
        m_teamMemberNicks[teamId][accid] = nick;
    // A reference, so that the change lands in the map itself; for a team not loaded yet this adds
    // an empty list.
    QList<TeamMemberData> &members = m_teamMembers[teamId];
    for (TeamMemberData &member : members) {
        if (member.accid == accid) {
            if (!nick.isEmpty())
                member.nick = nick;
            break;
        }
    }
    qCDebug(lcTeams).noquote() << "[NimService] 群成员信息变更:" << teamId << accid << nick;
    // Until the answer comes, the getters serve the values patched above. No signal is sent here;
    // teamMembersLoaded follows with the full list.
    fetchTeamMembers(teamId);
}

// Asks the nearest source first: the router, the kinds already decided, the SDK's information on
// this machine, and last the server. Unknown means that the server's answer is awaited;
// teamKindKnown brings it, and the caller has to hold back until then.
TeamKind Teams::teamKind(const QString &teamId)
{
    if (teamrouter::isRoomTeam(teamId))
        return TeamKind::Room;
    const auto decided = m_roomKinds.constFind(teamId);
    if (decided != m_roomKinds.constEnd())
        return *decided ? TeamKind::Room : TeamKind::Ordinary;
    Json::Value info;
    {
        // The inner scope ends this ActingClient as soon as the query returns, before askKind sets
        // up its own.
        const nim::ActingClient acting(m_seams.sdkClient());
        info = nim::Team::QueryTeamInfoBlock(teamId.toStdString());
    }
    if (info.empty()) {
        askKind(teamId);
        return TeamKind::Unknown;
    }
    // Information without a name decides for an ordinary team, since an empty text is no room's
    // name.
    decideKind(teamId, teamInfoText(info, "name"));
    return m_roomKinds.value(teamId) ? TeamKind::Room : TeamKind::Ordinary;
}

// Besides the decisions this drops the open questions: a late answer or a retry timer finds its id
// gone and does nothing, unless the team has been asked about again since.
void Teams::forgetKinds()
{
    m_roomKinds.clear();
    m_kindAsked.clear();
    m_kindRetryMs = 0;
}

void Teams::decideKind(const QString &teamId, const QString &name)
{
    const bool room = teamrouter::isRoomTeamName(name);
    // Stored before the router is told, so a teamKind call made from within addRoomTeam already
    // finds the decision.
    m_roomKinds.insert(teamId, room);
    if (room)
        teamrouter::addRoomTeam(m_seams.accid(), teamId);
}

void Teams::askKind(const QString &teamId)
{
    // One question per team at a time: the id stays in the set from the query through the pauses
    // between retries until the kind is settled.
    if (m_kindAsked.contains(teamId))
        return;
    // Marked before the query goes out, because onKindAnswer ignores an answer whose id is not in
    // the set.
    m_kindAsked.insert(teamId);
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Team::QueryTeamInfoOnlineAsync(
        teamId.toStdString(),
        guiCallback<nim::TeamEvent>(this, [teamId](Teams *self, const nim::TeamEvent &event) {
            self->onKindAnswer(teamId, event.res_code, event.team_info);
        }));
}

void Teams::onKindAnswer(const QString &teamId, int code, const Json::Value &info)
{
    // Decided meanwhile by the team list.
    if (!m_kindAsked.contains(teamId))
        return;
    // These three codes settle the kind. The two refusals leave the name empty, which makes the
    // team an ordinary one; any other code leads to another try.
    if (code == nim::kResSuccess || code == kTeamNotExist || code == kTeamNotMember) {
        m_kindAsked.remove(teamId);
        // The pause is shared by all teams, so one settled answer puts the others' next failure
        // back to the shortest pause.
        m_kindRetryMs = 0;
        const QString name = code == nim::kResSuccess ? teamInfoText(info, "name") : QString();
        decideKind(teamId, name);
        // Only an ordinary team with a name is cached and announced as loaded; for a room's team
        // the kind is the whole answer.
        if (!name.isEmpty() && !m_roomKinds.value(teamId)) {
            const TeamInfoData data = briefTeamInfo(info);
            m_teamCache.insert(teamId, data);
            emit teamInfoLoaded(teamId, data);
        }
        qCDebug(lcTeams).noquote()
            << "[Teams] 群类型已确定:" << teamId << (m_roomKinds.value(teamId) ? "room" : "team");
        // Sent last, when kind and name are stored, so a receiver that calls teamKind or
        // getTeamName finds both.
        emit teamKindKnown(teamId, m_roomKinds.value(teamId));
        return;
    }
    // No word from the server (signed out, no answer): asked again after a pause that grows.
    m_kindRetryMs = qBound(kFirstKindRetryMs, m_kindRetryMs * 2, kLastKindRetryMs);
    // With one pause for all teams, two failing in a row wait 1 and 2 seconds. The id must leave
    // the set before askKind, which returns at once for one still in it. If the kind was settled
    // or forgotten during the pause, remove() is false and the retries end.
    QTimer::singleShot(m_kindRetryMs, this, [this, teamId] {
        if (m_kindAsked.remove(teamId))
            askKind(teamId);
    });
}

void Teams::handleTeamInvite(const QString &teamId, const Json::Value &info)
{
    if (teamId.isEmpty())
        return;
    // Looked up before the steps below, which can themselves put the team into the cache.
    const bool known = m_teamCache.contains(teamId);
    fetchTeamList();
    TeamInfoData team = teamInfoFromJson(info);
    // The notification's id is the one to trust to be there: the information may come without
    // "tid".
    team.teamId = teamId;
    // A team already known, or one without a name, is left to the list just requested. Only a new
    // one with a name joins at once, without waiting for that answer.
    if (known || team.name.isEmpty())
        return;
    m_teamCache.insert(teamId, team);
    joinTeam(team);
}

// Takes in a team the user has just entered: settles its kind, tells whoever was waiting for it,
// and lists and announces the team unless it is a room's. Both an invitation and the user's own
// creation end here.
void Teams::joinTeam(const TeamInfoData &team)
{
    if (!m_roomKinds.contains(team.teamId))
        decideKind(team.teamId, team.name);
    if (m_kindAsked.remove(team.teamId))
        emit teamKindKnown(team.teamId, m_roomKinds.value(team.teamId));
    if (teamrouter::isRoomTeam(team.teamId) || m_roomKinds.value(team.teamId))
        return;
    // The list may have been fetched with the team already in it; a second entry would show it
    // twice.
    const bool listed =
        std::any_of(m_teamList.cbegin(), m_teamList.cend(),
                    [&team](const TeamInfoData &t) { return t.teamId == team.teamId; });
    if (!listed) {
        m_teamList.append(team);
        emit teamListChanged();
    }
    // Runs for a team already listed too; only a room's team never gets this far.
    m_seams.teamJoined(team);
}

// Team operations: create (also for a LAN room), leave, rename, announcement, mute, own
// nickname, apply to join.

void Teams::createTeam(const QString &name, const QList<QString> &memberAccids)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    const Json::Value info = newTeamInfo(name);
    std::list<std::string> ids;
    for (const QString &accid : memberAccids)
        ids.push_back(accid.toStdString());
    nim::Team::CreateTeamAsync(
        info, ids, std::string(),
        guiCallback<nim::TeamEvent>(this, [](Teams *self, const nim::TeamEvent &event) {
            if (event.res_code != nim::kResSuccess) {
                emit self->teamOperationResult(
                    false, QStringLiteral("创建群失败: %1").arg(event.res_code));
                return;
            }
            const QString teamId = teamInfoText(event.team_info, "tid");
            // On success the text is the new team's id, not a message to show as in reportResult.
            emit self->teamOperationResult(true, teamId);
            self->m_seams.refreshConversations();
            TeamInfoData team = teamInfoFromJson(event.team_info);
            team.teamId = teamId;
            // Cached before joinTeam, so a later invitation notice for the same team finds it
            // known and does not join it again.
            self->m_teamCache.insert(teamId, team);
            self->joinTeam(team);
            self->fetchTeamList();
        }));
}

void Teams::quitTeam(const QString &teamId)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    nim::Team::LeaveAsync(teamId.toStdString(), reportResult(this, QStringLiteral("已退出群聊"),
                                                             QStringLiteral("退出失败: %1"), true,
                                                             m_seams.refreshConversations));
}

void Teams::updateTeamName(const QString &teamId, const QString &name)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    Json::Value info(Json::objectValue);
    // Only the key to change is sent, not the team's whole record.
    info["name"] = name.toStdString();
    nim::Team::UpdateTeamInfoAsync(
        teamId.toStdString(), info,
        reportResult(this, QStringLiteral("群名已更新"), QStringLiteral("更新失败"), false));
}

void Teams::updateTeamAnnouncement(const QString &teamId, const QString &announcement)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    Json::Value info(Json::objectValue);
    info["announcement"] = announcement.toStdString();
    nim::Team::UpdateTeamInfoAsync(
        teamId.toStdString(), info,
        reportResult(this, QStringLiteral("公告已更新"), QStringLiteral("更新失败"), false, {},
                     [teamId, announcement](Teams *self) {
                         // The inner function may capture by reference, as updateCachedTeam calls
                         // it before returning. The outer one waits for the server's answer and
                         // needs its own copies.
                         self->updateCachedTeam(
                             teamId, [&](TeamInfoData &team) { team.announcement = announcement; });
                     }));
}

void Teams::setTeamMute(const QString &teamId, bool mute)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    nim::Team::MuteAsync(
        teamId.toStdString(), mute,
        reportResult(this, QStringLiteral("禁言设置已更新"), QStringLiteral("设置失败"), false, {},
                     [teamId, mute](Teams *self) {
                         self->updateCachedTeam(teamId,
                                                [&](TeamInfoData &team) { team.muteAll = mute; });
                     }));
}

// The cache and the list hold separate records of a team, so the change is applied to both; a team
// missing from one, as a room's is from the list, is skipped there. `change` can thus run more
// than once and must set a value, not toggle or add. No signal is sent from here.
void Teams::updateCachedTeam(const QString &teamId,
                             const std::function<void(TeamInfoData &)> &change)
{
    const auto cached = m_teamCache.find(teamId);
    if (cached != m_teamCache.end())
        change(*cached);
    for (TeamInfoData &team : m_teamList) {
        if (team.teamId == teamId)
            change(team);
    }
}

void Teams::updateSelfTeamNick(const QString &teamId, const QString &nick)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamNickUpdated(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    if (teamId.isEmpty()) {
        emit teamNickUpdated(false, QStringLiteral("群ID为空"));
        return;
    }
    Json::Value prop(Json::objectValue);
    // The team's id travels inside the property object, as the call takes no separate one.
    prop["tid"] = teamId.toStdString();
    prop["nick"] = nick.toStdString();
    nim::Team::UpdateMyPropertyAsync(
        prop,
        guiCallback<nim::TeamEvent>(this, [teamId, nick](Teams *self, const nim::TeamEvent &event) {
            self->handleSelfTeamNickResult(teamId, nick, event.res_code);
        }));
}

void Teams::handleSelfTeamNickResult(const QString &teamId, const QString &nick, int code)
{
    qCDebug(lcTeams).noquote() << "[NimService] 修改群昵称结果:" << code << "team:" << teamId
                               << "nick:" << nick;
    if (code != nim::kResSuccess) {
        emit teamNickUpdated(false, QStringLiteral("保存失败（%1）").arg(code));
        return;
    }
    // Stored at once, so getTeamMemberNick gives the new nickname before the members arrive; the
    // member list itself changes only with that fetch.
    m_teamMemberNicks[teamId][m_seams.accid()] = nick;
    fetchTeamMembers(teamId);
    emit teamNickUpdated(true, QStringLiteral("保存成功"));
}

void Teams::applyJoinTeam(const QString &teamId, const QString &message,
                          const std::function<void(bool joined, int code)> &done)
{
    if (!m_seams.sdkLoggedIn()) {
        // -1 marks a call made while signed out, and `done` runs before this method returns;
        // otherwise it runs with the SDK's answer.
        if (done)
            done(false, -1);
        return;
    }
    nim::Team::ApplyJoinAsync(
        teamId.toStdString(), message.toStdString(),
        onceOnly(this, [done](const nim::TeamEvent &event) {
            const int code = event.res_code;
            // Being in the team already counts as joined; the code is passed along so the caller
            // can still tell the two cases apart.
            if (done)
                done(code == nim::kResSuccess || code == nim::kResTeamAlreadyIn, code);
        }));
}

// LAN-room messages mirrored into the room's IM team, and the team's history read back for the
// room. Nothing here touches the chat caches or the store.

void Teams::createTeamForIntranet(
    const QString &name, const std::function<void(bool success, const QString &teamId)> &callback)
{
    if (!m_seams.sdkLoggedIn()) {
        // The callback runs before this method returns here, so the caller must be ready for it
        // during the call.
        if (callback)
            callback(false, QString());
        return;
    }
    const Json::Value info = newTeamInfo(name);
    // No members are invited, and the answer goes to the callback alone: unlike createTeam, this
    // emits no signal, caches nothing and does not call joinTeam.
    nim::Team::CreateTeamAsync(info, {}, std::string(), teamCreationAnswer(this, callback));
}

void Teams::sendIntranetTeamText(const QString &teamId, const QString &text,
                                 const QString &serverExtension, const QString &clientMsgId)
{
    // Nothing is reported when the message is not sent for one of these reasons.
    if (!m_seams.sdkLoggedIn() || teamId.isEmpty())
        return;
    nim::IMMessage msg = roomMessage(m_seams.accid(), teamId, serverExtension, clientMsgId);
    msg.msg_type = nim::kMessageTypeText;
    msg.msg_body = text.toStdString();
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Talk::SendMsg(msg);
}

void Teams::sendIntranetTeamImage(const QString &teamId, const QString &imagePath,
                                  const QString &serverExtension, const QString &clientMsgId)
{
    if (!m_seams.sdkLoggedIn() || teamId.isEmpty() || imagePath.isEmpty())
        return;
    nim::IMMessage msg = roomMessage(m_seams.accid(), teamId, serverExtension, clientMsgId);
    msg.msg_type = nim::kMessageTypeImage;
    nim::IMImage image;
    // The local path serves twice, here in the attachment and below as local_res_path. The image's
    // fields have to be set before CreateImageAttach makes the attachment from them.
    image.url = imagePath.toStdString();
    image.upload_tag = kUploadTag;
    msg.msg_attach = nim::Talk::CreateImageAttach(image);
    msg.local_res_path = imagePath.toStdString();
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Talk::SendMsg(msg);
}

void Teams::queryIntranetTeamMessages(const QString &teamId, int limit)
{
    if (!m_seams.sdkLoggedIn() || teamId.isEmpty()) {
        // Every call is meant to end in this signal, so a request that cannot be made gets an
        // empty list, emitted before the method returns.
        emit intranetTeamMessagesFetched(teamId, {});
        return;
    }
    auto answer = guiCallback<std::list<nim::IMMessage>>(
        this, [teamId](Teams *self, const std::list<nim::IMMessage> &messages) {
            QList<IntranetRawMsg> raw;
            for (const nim::IMMessage &m : messages)
                raw.append(IntranetRawMsg::fromImMessage(m, teamId));
            emit self->intranetTeamMessagesFetched(teamId, raw);
        });
    // The server's history, not the local log: a client that was away, or has just started,
    // holds none of what the room said meanwhile.
    const nim::ActingClient acting(m_seams.sdkClient());
    // The result tells only whether the query was taken on; the messages come through the
    // callback.
    const bool asked = nim::MsgLog::QueryMsgOnlineAsync(
        teamId.toStdString(), nim::kSessionTypeTeam, limit, 0, 0, 0, false, false,
        [answer](int, const std::string &, int, const nim::QueryMsglogResult &result) {
            // The result code is not looked at: the list is passed on as it came, so a failed
            // query still brings the room its signal.
            answer(result.msglogs_);
        });
    // A refused query (a limit of 0 or less) never answers: the room still gets its empty list.
    if (!asked)
        emit intranetTeamMessagesFetched(teamId, {});
}

void Teams::noteRoomSendAnswer(const QString &teamId, const QString &clientMsgId, bool ok)
{
    // The team's id and the message's id together tell the receiver which send this result belongs
    // to.
    emit teamMessageSendResult(teamId, clientMsgId, ok);
}
