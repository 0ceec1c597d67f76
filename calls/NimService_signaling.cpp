#include "core/NimService.h"

#include "platform/nim/Signaling.h"

#include <QDebug>

void NimService::registerSignalingCallbacks()
{
    nim::Signaling::RegOnlineNotifyCb(&NimService::onSignalingOnlineNotify);
    nim::Signaling::RegOfflineNotifyCb(&NimService::onSignalingOfflineNotify);
    qDebug() << "[NimService] 信令回调注册完成";
}

// Invitations and the peer's answers are handled by the call pages, which are not built yet; until
// then a notification is only logged.
void NimService::onSignalingOnlineNotify(const std::shared_ptr<nim::SignalingNotifyInfo> &info)
{
    qDebug() << "[NIM SDK] 在线信令通知";
}

void NimService::onSignalingOfflineNotify(
    const std::list<std::shared_ptr<nim::SignalingNotifyInfo>> &infos)
{
    qDebug() << "[NIM SDK] 离线信令通知, 条数:" << infos.size();
}
