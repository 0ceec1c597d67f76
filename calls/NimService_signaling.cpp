#include "core/NimService.h"

#include "platform/nim/Signaling.h"

#include <QDebug>

void NimService::registerSignalingCallbacks()
{
    nim::Signaling::RegOnlineNotifyCb(&NimService::onSignalingOnlineNotify);
    nim::Signaling::RegOfflineNotifyCb(&NimService::onSignalingOfflineNotify);
    qDebug() << "[NimService] 信令回调注册完成";
}
