#include "core/NimService.h"

#include "im/ConversationChanges.h"
#include "im/Teams.h"

// The team list, members and nicknames, answered by Teams, which reads the IM sign-in, the
// user's account, name cards and conversation rows through this object.

void NimService::wireTeams()
{
    connect(m_teams, &Teams::teamListChanged, this, &NimService::teamListChanged);
    connect(m_teams, &Teams::teamInfoLoaded, this, &NimService::teamInfoLoaded);
    connect(m_teams, &Teams::teamMembersLoaded, this, &NimService::teamMembersLoaded);
    connect(m_teams, &Teams::teamOperationResult, this, &NimService::teamOperationResult);
    connect(m_teams, &Teams::teamNickUpdated, this, &NimService::teamNickUpdated);
    connect(m_teams, &Teams::teamMessageSendResult, this, &NimService::teamMessageSendResult);
    connect(m_teams, &Teams::intranetTeamMessagesFetched, this,
            &NimService::intranetTeamMessagesFetched);
}

// Read at each use: tests bind a service to another IM client after building it.
TeamsSeams NimService::teamsSeams()
{
    TeamsSeams seams;
    seams.sdkClient = [this] { return sdkClient; };
    seams.sdkLoggedIn = [this] { return sdkLoggedIn; };
    seams.accid = [this] { return currentUser.accid; };
    seams.avatarUrl = [this](const QString &accid) { return getAvatarUrl(accid); };
    seams.fetchNameCards = [this](const QList<QString> &accids) { fetchUserInfoFromSDK(accids); };
    seams.refreshConversations = [this] { fetchConversationList(); };
    seams.teamNamed = [this](const QString &teamId, const QString &name) {
        for (ConversationInfo &row : conversationList) {
            if (row.conversationId == teamId) {
                row.name = name;
                conversationChanges.note(teamId);
                break;
            }
        }
    };
    return seams;
}

QString TeamFront::getTeamName(const QString &teamId)
{
    return m_teams->getTeamName(teamId);
}

void TeamFront::fetchTeamList()
{
    m_teams->fetchTeamList();
}

void TeamFront::fetchTeamMembers(const QString &teamId)
{
    m_teams->fetchTeamMembers(teamId);
}

QList<TeamMemberData> TeamFront::getTeamMembers(const QString &teamId) const
{
    return m_teams->getTeamMembers(teamId);
}

QString TeamFront::getTeamMemberNick(const QString &teamId, const QString &accid) const
{
    return m_teams->getTeamMemberNick(teamId, accid);
}

int TeamFront::getMyTeamMemberType(const QString &teamId) const
{
    return m_teams->getMyTeamMemberType(teamId);
}

// Team notices reach the program's service, whichever IM client registered for them.
void TeamFront::onSdkTeamEvent(const nim::TeamEvent &event)
{
    Teams::onSdkTeamEvent(event, [] { return NimService::instance()->teams(); });
}
