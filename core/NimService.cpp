#include "core/NimService.h"

#include "core/BackendClient.h"
#include "core/InstanceSlot.h"
#include "core/Paths.h"
// The changed sessions the service keeps are the IM layer's records.
#include "platform/nim/Types.h"

#include <QDebug>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>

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

// The composition of the feature services: each is built here, the fields that name its state
// are bound to it, and its signals are re-emitted as this object's before anyone else connects.
NimService::NimService(QObject *parent)
    : QObject(parent)
    , m_backend(new BackendClient(BackendSeams{[this] { return currentUser.token; }}, this))
    , baseUrl(m_backend->m_baseUrl)
    , baseUrls(m_backend->m_baseUrls)
    , baseUrlIndex(m_backend->m_baseUrlIndex)
    , consecutiveBaseSwitches(m_backend->m_consecutiveBaseSwitches)
    , appVersion(m_backend->m_appVersion)
    , deviceId(m_backend->m_deviceId)
    , networkManager(m_backend->m_manager)
{
    if (processInstanceSlot == -1)
        chooseInstanceSlot();
    deviceId = deviceIdOfProcess;
    connect(m_backend, &BackendClient::sessionEnded, this, &NimService::onSessionEnded);
    connect(this, &NimService::userInfoFetched, this, &NimService::applyUserInfoToConversations);
}

NimService::~NimService() { cleanup(); }
