/*
 * Holds the process's one set of callbacks and passes each room question or message to its
 * callback; an unset one answers false or does nothing.
 */
#include "im/TeamRouter.h"

namespace {

TeamRouter &hook()
{
    // Built on first use, so calls before set() find an empty router.
    static TeamRouter router;
    return router;
}

} // namespace

namespace teamrouter {

bool isRoomTeamName(const QString &teamName)
{
    // Case counts: " Corva " matches, "corva" does not.
    return teamName.trimmed() == QLatin1String("Corva");
}

void set(const TeamRouter &router)
{
    hook() = router;
}

bool isRoomTeam(const QString &teamId)
{
    return hook().isRoomTeam && hook().isRoomTeam(teamId);
}

void addRoomTeam(const QString &accid, const QString &teamId)
{
    if (hook().addRoomTeam)
        hook().addRoomTeam(accid, teamId);
}

void roomMessage(const IntranetRawMsg &message)
{
    if (hook().roomMessage)
        hook().roomMessage(message);
}

bool relayMessage(const QString &from, const QString &relay)
{
    return hook().relayMessage && hook().relayMessage(from, relay);
}

} // namespace teamrouter
