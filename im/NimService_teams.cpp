#include "core/NimService.h"

#include "core/GuiThread.h"
#include "im/TeamInfoJson.h"
#include "platform/nim/Team.h"

#include <QDebug>

// The team list, members and nicknames, and the team notifications about member changes.

QString NimService::getTeamName(const QString &teamId)
{
    const auto cached = teamCache.constFind(teamId);
    if (cached != teamCache.constEnd() && !cached->name.isEmpty())
        return cached->name;
    if (!sdkLoggedIn)
        return QString();
    const Json::Value info = nim::Team::QueryTeamInfoBlock(teamId.toStdString());
    const QString name = teamInfoText(info, "name");
    if (!name.isEmpty()) {
        teamCache.insert(teamId, briefTeamInfo(info));
        qDebug().noquote() << "[NimService] getTeamName同步获取:" << teamId << name;
    }
    return name;
}

void NimService::fetchTeamList()
{
    if (!sdkLoggedIn)
        return;
    const nim::ActingClient acting(sdkClient);
    nim::Team::QueryAllMyTeamsInfoAsync(guiCallback<int, std::list<Json::Value>>(
        this, [](NimService *self, int, const std::list<Json::Value> &infos) {
            self->handleTeamList(infos);
        }));
}

void NimService::handleTeamList(const std::list<Json::Value> &infos)
{
    QList<TeamInfoData> valid;
    for (const Json::Value &info : infos) {
        if (teamInfoInt(info, "valid") != 1)
            continue;
        const TeamInfoData data = teamInfoFromJson(info);
        valid.append(data);
        teamCache.insert(data.teamId, data);
    }
    teamList = valid;
    qDebug() << "[NimService] fetchTeamList 完成，群数量:" << valid.size();
    emit teamListChanged();
}

void NimService::fetchTeamMembers(const QString &teamId)
{
    if (!sdkLoggedIn)
        return;
    auto answer = guiCallback<std::list<Json::Value>>(
        this, [teamId](NimService *self, const std::list<Json::Value> &members) {
            self->handleTeamMembers(teamId, members);
        });
    nim::Team::QueryTeamMembersAsync(
        teamId.toStdString(), [answer](int, const std::string &, int,
                                       const std::list<Json::Value> &members) { answer(members); });
}

void NimService::handleTeamMembers(const QString &teamId, const std::list<Json::Value> &members)
{
    QList<TeamMemberData> list;
    QList<QString> accounts;
    QMap<QString, QString> nicks;
    for (const Json::Value &json : members) {
        TeamMemberData member = teamMemberFromJson(json);
        member.avatarUrl = getAvatarUrl(member.accid);
        list.append(member);
        if (member.accid.isEmpty())
            continue;
        accounts.append(member.accid);
        if (!member.nick.isEmpty())
            nicks.insert(member.accid, member.nick);
    }
    teamMembers.insert(teamId, list);
    teamMemberNicks.insert(teamId, nicks);
    emit teamMembersLoaded(teamId, list);
    if (!accounts.isEmpty())
        fetchUserInfoFromSDK(accounts);
}

QList<TeamMemberData> NimService::getTeamMembers(const QString &teamId) const
{
    return teamMembers.value(teamId);
}

QString NimService::getTeamMemberNick(const QString &teamId, const QString &accid) const
{
    return teamMemberNicks.value(teamId).value(accid);
}

int NimService::getMyTeamMemberType(const QString &teamId) const
{
    for (const TeamMemberData &member : teamMembers.value(teamId)) {
        if (member.accid == currentUser.accid)
            return member.type;
    }
    return 0;
}

void NimService::onSdkTeamEvent(const nim::TeamEvent &event)
{
    if (event.notification_id != nim::Team::kNotifyMemberPropertyChanged &&
        event.notification_id != nim::Team::kNotifyMyPropertyChanged)
        return;
    const QString teamId = QString::fromStdString(event.team_id);
    const QString accid = teamInfoText(event.member_property, "accid");
    const QString nick = teamInfoText(event.member_property, "nick");
    guiCallback<>(NimService::instance(), [teamId, accid, nick](NimService *service) {
        service->handleTeamMemberChanged(teamId, accid, nick);
    })();
}

void NimService::handleTeamMemberChanged(const QString &teamId, const QString &accid,
                                         const QString &nick)
{
    if (teamId.isEmpty() || accid.isEmpty())
        return;
    if (!nick.isEmpty())
        teamMemberNicks[teamId][accid] = nick;
    QList<TeamMemberData> &members = teamMembers[teamId];
    for (TeamMemberData &member : members) {
        if (member.accid == accid) {
            if (!nick.isEmpty())
                member.nick = nick;
            break;
        }
    }
    qDebug().noquote() << "[NimService] 群成员信息变更:" << teamId << accid << nick;
    fetchTeamMembers(teamId);
}
