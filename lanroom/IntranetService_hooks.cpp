// Where the IM relay and the room binding join the service core. Each is filled in
// by the work that builds it; until then the core runs without them.
#include "lanroom/IntranetService.h"

#include "core/NimService.h"

#include <QDebug>

void IntranetService::bindIntranetGroup()
{
    if (selfAccid.isEmpty() || !NimService::instance()->sdkLoggedIn || ensureRequested)
        return;
    // The "room/ensure" request comes with the room binding; ensureRequested guards it then.
    qDebug().noquote() << "[intranet] ensure begin selfAccid=" + selfAccid
                       << "bearerAccid=" + userInfo().accid;
}

void IntranetService::myRooms() {}

void IntranetService::resetBinding()
{
    boundTeamId.clear();
    networkKey.clear();
    ensureRequested = false;
}
