#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

#include <functional>

class Teams;

namespace nim {
struct TeamEvent;
} // namespace nim

// NimService's forwarders to teams and LAN-room teams (app/NimService_teams.cpp,
// app/NimService_teamops.cpp, app/NimService_intranetteam.cpp).
class TeamFront
{
public:
    explicit TeamFront(Teams *teams)
        : m_teams(teams)
    {}

    // IM SDK team events (im/Teams.cpp) run on the SDK's thread and cross to the program's
    // service's Teams on the GUI thread themselves.
    static void onSdkTeamEvent(const nim::TeamEvent &event);
    // The team list, fetched after the SDK login (app/NimService_teams.cpp)
    void fetchTeamList();
    // Team information the conversation list needs (app/NimService_teams.cpp)
    QString getTeamName(const QString &teamId);
    void fetchTeamMembers(const QString &teamId);
    // Teams (app/NimService_teams.cpp, app/NimService_teamops.cpp)
    QList<TeamMemberData> getTeamMembers(const QString &teamId) const;
    QString getTeamMemberNick(const QString &teamId, const QString &accid) const;
    int getMyTeamMemberType(const QString &teamId) const;
    void createTeam(const QString &name, const QList<QString> &memberAccids);
    void quitTeam(const QString &teamId);
    void updateTeamName(const QString &teamId, const QString &name);
    void updateTeamAnnouncement(const QString &teamId, const QString &announcement);
    void setTeamMute(const QString &teamId, bool mute);
    void updateSelfTeamNick(const QString &teamId, const QString &nick);
    void applyJoinTeam(const QString &teamId, const QString &message,
                       const std::function<void(bool joined, int code)> &done);
    // LAN-room teams (creation: app/NimService_teamops.cpp; the rest:
    // app/NimService_intranetteam.cpp)
    void
    createTeamForIntranet(const QString &name,
                          const std::function<void(bool success, const QString &teamId)> &callback);
    void sendIntranetTeamText(const QString &teamId, const QString &text,
                              const QString &serverExtension, const QString &clientMsgId);
    void sendIntranetTeamImage(const QString &teamId, const QString &imagePath,
                               const QString &serverExtension, const QString &clientMsgId);
    void queryIntranetTeamMessages(const QString &teamId, int limit);

protected:
    Teams *const m_teams;
};
