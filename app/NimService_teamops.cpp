/*
 * Hands changes to a team to m_teams with unchanged arguments. Most methods return nothing and
 * take no callback, so their outcome has to be followed through the team signals. applyJoinTeam
 * and createTeamForIntranet take a function that receives the result instead.
 */
#include "app/NimService.h"

#include "im/Teams.h"

// Team operations, answered by Teams: create (also for a LAN room), leave, rename,
// announcement, mute, own nickname, apply to join.

void TeamFront::createTeam(const QString &name, const QList<QString> &memberAccids)
{
    m_teams->createTeam(name, memberAccids);
}

void TeamFront::quitTeam(const QString &teamId)
{
    m_teams->quitTeam(teamId);
}

void TeamFront::updateTeamName(const QString &teamId, const QString &name)
{
    m_teams->updateTeamName(teamId, name);
}

void TeamFront::updateTeamAnnouncement(const QString &teamId, const QString &announcement)
{
    m_teams->updateTeamAnnouncement(teamId, announcement);
}

void TeamFront::setTeamMute(const QString &teamId, bool mute)
{
    m_teams->setTeamMute(teamId, mute);
}

void TeamFront::updateSelfTeamNick(const QString &teamId, const QString &nick)
{
    m_teams->updateSelfTeamNick(teamId, nick);
}

// done is handed over as a copyable function and may outlive this call, so whatever it captures
// has to stay valid until it has run.
void TeamFront::applyJoinTeam(const QString &teamId, const QString &message,
                              const std::function<void(bool joined, int code)> &done)
{
    m_teams->applyJoinTeam(teamId, message, done);
}

// Here the caller gets the new team's id through the callback, which createTeam has no parameter
// for. Check success before using teamId.
void TeamFront::createTeamForIntranet(
    const QString &name, const std::function<void(bool success, const QString &teamId)> &callback)
{
    m_teams->createTeamForIntranet(name, callback);
}
