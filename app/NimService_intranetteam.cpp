#include "app/NimService.h"

#include "im/Teams.h"

// LAN-room messages mirrored into the room's IM team, and the team's history read back for the
// room, answered by Teams.

void TeamFront::sendIntranetTeamText(const QString &teamId, const QString &text,
                                     const QString &serverExtension, const QString &clientMsgId)
{
    m_teams->sendIntranetTeamText(teamId, text, serverExtension, clientMsgId);
}

void TeamFront::sendIntranetTeamImage(const QString &teamId, const QString &imagePath,
                                      const QString &serverExtension, const QString &clientMsgId)
{
    m_teams->sendIntranetTeamImage(teamId, imagePath, serverExtension, clientMsgId);
}

void TeamFront::queryIntranetTeamMessages(const QString &teamId, int limit)
{
    m_teams->queryIntranetTeamMessages(teamId, limit);
}
