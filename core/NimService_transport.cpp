/*
 * Passes request building, device information, base-address switching and network set-up straight
 * through to m_backend, whose results come back unchanged. m_backend must be set before any of
 * these methods is called.
 */
#include "core/NimService.h"

#include "core/BackendClient.h"

#include <QNetworkRequest>

QNetworkRequest NimService::buildLoginRequest(const QString &path) const
{
    return m_backend->buildLoginRequest(path);
}

QNetworkRequest NimService::buildRequest(const QString &path) const
{
    return m_backend->buildRequest(path);
}

QString NimService::buildDeviceInfo() const
{
    return m_backend->buildDeviceInfo();
}

void NimService::switchToNextBaseUrl()
{
    m_backend->switchToNextBaseUrl();
}

void NimService::setNetworkManager(QNetworkAccessManager *manager)
{
    m_backend->setNetworkManager(manager);
}

void NimService::setBaseUrls(const QStringList &urls)
{
    m_backend->setBaseUrls(urls);
}
