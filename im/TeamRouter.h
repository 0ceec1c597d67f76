#pragma once

#include "core/Records.h"

#include <QString>

#include <functional>

// What the program knows of a team: a LAN room's, an ordinary team, or not known yet (its
// information is not on this machine and the server was asked).
enum class TeamKind { Room, Ordinary, Unknown };

// LAN rooms ride on IM teams. The IM services ask this hook which teams are rooms' and hand the
// rooms' messages to it; the composition root points it at the LAN-room service. Unset, no team
// is a room's and nothing is taken.
struct TeamRouter
{
    std::function<bool(const QString &teamId)> isRoomTeam;
    // A team found to be a room's, registered for the signed-in account.
    std::function<void(const QString &accid, const QString &teamId)> addRoomTeam;
    // A peer's message in a room's team.
    std::function<void(const IntranetRawMsg &message)> roomMessage;
    // A relayed room message from a peer; true when the room took it.
    std::function<bool(const QString &from, const QString &relay)> relayMessage;
};

namespace teamrouter {

// The name the program gives a LAN room's team, by which every member's program knows one for a
// room's, whether or not it ever ran the room.
bool isRoomTeamName(const QString &teamName);

// The process's one hook.
void set(const TeamRouter &router);
bool isRoomTeam(const QString &teamId);
void addRoomTeam(const QString &accid, const QString &teamId);
void roomMessage(const IntranetRawMsg &message);
bool relayMessage(const QString &from, const QString &relay);

} // namespace teamrouter
