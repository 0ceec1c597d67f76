// Where the IM relay joins the service core. It is filled in by the work that builds it; until
// then the core runs without it.
#include "lanroom/IntranetService.h"

#include "core/NimService.h"

#include <QDebug>

void IntranetService::onTeamHistoryFetched(const QString &teamId, const QList<IntranetRawMsg> &msgs)
{
    // The bound team's history is taken over with the IM relay.
}
