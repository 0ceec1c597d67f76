#pragma once

#include "core/Records.h"
#include "im/TeamRouter.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <list>
#include <optional>

namespace Json {
class Value;
}

namespace nim {
struct TeamEvent;
}

// What team code reads and asks of the IM side and the conversation list around it, asked at
// each use.
struct TeamsSeams
{
    // The IM engine client the team list is read for (0: the program's).
    std::function<int()> sdkClient = [] { return 0; };
    // The IM sign-in has succeeded; nothing is asked of the IM layer before it.
    std::function<bool()> sdkLoggedIn = [] { return false; };
    // The signed-in user's IM account.
    std::function<QString()> accid = [] { return QString(); };
    // The picture a member's row shows, as the name cards and conversation rows know it.
    std::function<QString(const QString &accid)> avatarUrl = [](const QString &) {
        return QString();
    };
    // Asks the IM layer for these users' name cards.
    std::function<void(const QList<QString> &accids)> fetchNameCards = [](const QList<QString> &) {
    };
    // Reads the conversation list again, after a team was created or left.
    std::function<void()> refreshConversations = [] {};
    // The server named a team: its conversation row, if there is one, takes the name.
    std::function<void(const QString &teamId, const QString &name)> teamNamed =
        [](const QString &, const QString &) {};
    // The user made or was added to a team that is no LAN room's: it becomes a conversation.
    std::function<void(const TeamInfoData &team)> teamJoined = [](const TeamInfoData &) {};
};

// Teams over the IM layer: the user's team list, members and their nicknames, the team
// operations, and the IM team behind a LAN room (its creation, mirrored messages and history).
class Teams : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Teams)

public:
    explicit Teams(const TeamsSeams &seams = TeamsSeams(), QObject *parent = nullptr);

    // A team notice, on the IM layer's thread. Member changes and the user's joining a team cross
    // to the GUI thread and reach the Teams `receiver` names; it is asked only for those.
    static void onSdkTeamEvent(const nim::TeamEvent &event,
                               const std::function<Teams *()> &receiver);

    void fetchTeamList();
    // The cached name, else the IM layer's, asked at once; empty while not signed in.
    QString getTeamName(const QString &teamId);
    // Asks the server for a team's information; the row is renamed and teamInfoLoaded follows.
    void fetchTeamInfoOnline(const QString &teamId);
    void fetchTeamMembers(const QString &teamId);
    QList<TeamMemberData> getTeamMembers(const QString &teamId) const;
    QString getTeamMemberNick(const QString &teamId, const QString &accid) const;
    int getMyTeamMemberType(const QString &teamId) const;
    // A member's role as the member list last read gave it (2 owner, 1 manager); 0 when not known.
    int memberType(const QString &teamId, const QString &accid) const;
    // The teams the list last read, and what is known of each team by id (fuller than the list's
    // entry once its information was read).
    const QList<TeamInfoData> &teamList() const { return m_teamList; }
    const QMap<QString, TeamInfoData> &teamCache() const { return m_teamCache; }
    void createTeam(const QString &name, const QList<QString> &memberAccids);
    void quitTeam(const QString &teamId);
    void updateTeamName(const QString &teamId, const QString &name);
    void updateTeamAnnouncement(const QString &teamId, const QString &announcement);
    void setTeamMute(const QString &teamId, bool mute);
    void updateSelfTeamNick(const QString &teamId, const QString &nick);
    void applyJoinTeam(const QString &teamId, const QString &message,
                       const std::function<void(bool joined, int code)> &done);

    // LAN-room teams
    void
    createTeamForIntranet(const QString &name,
                          const std::function<void(bool success, const QString &teamId)> &callback);
    void sendIntranetTeamText(const QString &teamId, const QString &text,
                              const QString &serverExtension, const QString &clientMsgId);
    void sendIntranetTeamImage(const QString &teamId, const QString &imagePath,
                               const QString &serverExtension, const QString &clientMsgId);
    void queryIntranetTeamMessages(const QString &teamId, int limit);
    // The IM layer answered a message sent into a LAN room's team; heard as teamMessageSendResult.
    void noteRoomSendAnswer(const QString &teamId, const QString &clientMsgId, bool ok);
    // The cached team's name (nullopt when the team is not cached), and a team the IM layer
    // reported kept.
    std::optional<QString> cachedTeamName(const QString &teamId) const;
    void keepTeam(const QString &teamId, const TeamInfoData &info)
    {
        m_teamCache.insert(teamId, info);
    }
    // Whether the team is a LAN room's, from the room registry, the team's information on this
    // machine or an answer of the server. Unknown asks the server (once at a time), and
    // teamKindKnown tells the answer; a room's team is registered for the room.
    TeamKind teamKind(const QString &teamId);
    // The sign-in ends: kinds are decided again for whoever signs in next.
    void forgetKinds();

signals:
    void teamListChanged();
    void teamInfoLoaded(const QString &teamId, const TeamInfoData &info);
    void teamMembersLoaded(const QString &teamId, const QList<TeamMemberData> &members);
    void teamOperationResult(bool success, const QString &msg);
    void teamNickUpdated(bool success, const QString &msg);
    void teamMessageSendResult(const QString &teamId, const QString &clientMsgId, bool ok);
    void intranetTeamMessagesFetched(const QString &teamId, const QList<IntranetRawMsg> &msgs);
    // A team teamKind did not know is known now.
    void teamKindKnown(const QString &teamId, bool room);

private:
    friend class NimService; // binds its named fields to this state

    void handleTeamList(const std::list<Json::Value> &infos);
    void handleTeamMembers(const QString &teamId, const std::list<Json::Value> &members);
    void handleTeamMemberChanged(const QString &teamId, const QString &accid, const QString &nick);
    // A team the user was added to (or whose members changed): the list is read again, and a
    // team new to this run is joined.
    void handleTeamInvite(const QString &teamId, const Json::Value &info);
    // A LAN room's team is registered for the room and stays out of the list; any other is
    // listed at once and becomes a conversation.
    void joinTeam(const TeamInfoData &team);
    void handleSelfTeamNickResult(const QString &teamId, const QString &nick, int code);
    // The team's kind is decided: kept for the run, registered when a room's, told when it was
    // asked.
    void decideKind(const QString &teamId, const QString &name);
    void askKind(const QString &teamId);
    void onKindAnswer(const QString &teamId, int code, const Json::Value &info);
    // Applies a confirmed change to the cached team information (m_teamCache and m_teamList).
    void updateCachedTeam(const QString &teamId, const std::function<void(TeamInfoData &)> &change);

    const TeamsSeams m_seams;
    QList<TeamInfoData> m_teamList;
    QMap<QString, TeamInfoData> m_teamCache;
    QMap<QString, QList<TeamMemberData>> m_teamMembers;
    QMap<QString, QMap<QString, QString>> m_teamMemberNicks;
    // Teams whose kind is decided (true: a room's), the ones the server is asked about, and the
    // pause before asking again after an answer that decided nothing.
    QHash<QString, bool> m_roomKinds;
    QSet<QString> m_kindAsked;
    int m_kindRetryMs = 0;
};
