// Interim bodies for operations whose features land in later changes (teams, calls). Each later
// change replaces its functions here with the real ones in its own file and deletes them from
// this one.
#include "core/NimService.h"

#include "platform/nim/Types.h"

#include <QDebug>

// Calls: signalling notifications.
void NimService::onSignalingOnlineNotify(const std::shared_ptr<nim::SignalingNotifyInfo> &info)
{
    qDebug() << "[NIM SDK] 在线信令通知";
}

void NimService::onSignalingOfflineNotify(
    const std::list<std::shared_ptr<nim::SignalingNotifyInfo>> &infos)
{
    qDebug() << "[NIM SDK] 离线信令通知, 条数:" << infos.size();
}
