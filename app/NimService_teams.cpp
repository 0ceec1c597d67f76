/*
 * Requests team lists and members through m_teams, re-emits its signals and reads back the names,
 * members and roles it holds. The fetch methods return nothing; the getters answer at once. SDK
 * team events take another way in, through a static function that finds the receiving Teams by
 * itself.
 */
#include "app/NimService.h"

#include "im/Teams.h"

// The team list, members and nicknames, answered by Teams.

void NimService::wireTeams()
{
    connect(m_teams, &Teams::teamListChanged, this, &NimService::teamListChanged);
    connect(m_teams, &Teams::teamInfoLoaded, this, &NimService::teamInfoLoaded);
    connect(m_teams, &Teams::teamMembersLoaded, this, &NimService::teamMembersLoaded);
    // Conversations also feeds this service signal (wireConversations in
    // app/NimService_conversations.cpp), so a listener hears the results of both.
    connect(m_teams, &Teams::teamOperationResult, this, &NimService::teamOperationResult);
    connect(m_teams, &Teams::teamNickUpdated, this, &NimService::teamNickUpdated);
    connect(m_teams, &Teams::teamMessageSendResult, this, &NimService::teamMessageSendResult);
    // Carries the answer to queryIntranetTeamMessages in app/NimService_intranetteam.cpp, which
    // returns nothing itself.
    connect(m_teams, &Teams::intranetTeamMessagesFetched, this,
            &NimService::intranetTeamMessagesFetched);
}

// Not const, unlike the other getters here, so it needs a non-const TeamFront.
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
    // As with recall notices, the lambda captures nothing and finds the service when it is called,
    // so m_teams of this object is not used.
    Teams::onSdkTeamEvent(event, [] { return NimService::instance()->teams(); });
}
