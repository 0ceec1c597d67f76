#include "core/NimService.h"

#include <QDebug>

// The IM SDK layer is not linked in yet: initialisation always fails and the service stays in
// HTTP mode.
bool NimService::initSDK()
{
    if (sdkInitialized) {
        qDebug() << "[NimService] 已初始化";
        return true;
    }
    if (appKey.isEmpty()) {
        qDebug() << "[NimService] AppKey 为空，跳过 SDK 初始化";
        return false;
    }
    qDebug() << "[NimService] 正在初始化 NIM SDK...";
    qDebug() << "[NimService] NIM SDK 初始化失败";
    return false;
}

void NimService::cleanup()
{
    sdkLoggedIn = false;
    sdkInitialized = false;
    currentUser = UserInfo();
    storedLastMessages.clear();
}
