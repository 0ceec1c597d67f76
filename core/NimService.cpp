#include "core/NimService.h"

#include "core/BackendNetworkManager.h"
#include "core/InstanceSlot.h"
#include "core/Paths.h"
// The changed sessions the service keeps are the IM layer's records.
#include "platform/nim/Types.h"

#include <BuildConfig.h>

#include <QDebug>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

int processInstanceSlot = -1;
QString deviceIdOfProcess;
// Held until the process ends, so other instances see the slot as taken.
std::unique_ptr<QLockFile> &slotLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

void chooseInstanceSlot()
{
    const QString folder = paths::instancesDir();
    InstanceSlot chosen = InstanceSlot::acquire(folder);
    deviceIdOfProcess = chosen.deviceId;
    processInstanceSlot = chosen.slot;
    if (chosen.stored) {
        slotLock() = std::move(chosen.lock);
        qDebug() << "[NimService] 多开实例槽:" << chosen.slot << "deviceId:" << deviceIdOfProcess;
    } else {
        qDebug() << "[NimService] 实例槽全部占用，回退临时 deviceId:" << deviceIdOfProcess;
    }
}

} // namespace

NimService *NimService::instance()
{
    static QMutex creationMutex;
    static NimService *service = nullptr;
    QMutexLocker lock(&creationMutex);
    if (!service)
        service = new NimService();
    return service;
}

int NimService::instanceSlot() { return processInstanceSlot; }

QString NimService::processDeviceId() { return deviceIdOfProcess; }

NimService::NimService(QObject *parent)
    : QObject(parent)
    , appVersion(buildconfig::appVersion())
{
    if (processInstanceSlot == -1)
        chooseInstanceSlot();
    deviceId = deviceIdOfProcess;
    networkManager = new BackendNetworkManager(this);
    connect(this, &NimService::userInfoFetched, this, &NimService::applyUserInfoToConversations);
    for (const QString &root : buildconfig::apiHostRoots())
        baseUrls.append(root + QStringLiteral("/app-api"));
    baseUrlIndex = 0;
    baseUrl = baseUrls.value(0);
    connect(networkManager, &QNetworkAccessManager::finished, this,
            &NimService::onNetworkReplyFinished);
}

NimService::~NimService() { cleanup(); }
