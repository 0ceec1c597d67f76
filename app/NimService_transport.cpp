/*
 * Gives the login code and its neighbours access to request building and server selection in
 * m_backend. The build methods return a request without sending it.
 */
#include "app/NimService.h"

#include "core/BackendClient.h"

#include <QNetworkRequest>

QNetworkRequest SessionFront::buildLoginRequest(const QString &path) const
{
    return m_backend->buildLoginRequest(path);
}

QNetworkRequest SessionFront::buildRequest(const QString &path) const
{
    return m_backend->buildRequest(path);
}

QString SessionFront::buildDeviceInfo() const
{
    return m_backend->buildDeviceInfo();
}

// Returns nothing, and requests already built keep the URL they were built with, since
// QNetworkRequest is a value.
void SessionFront::switchToNextBaseUrl()
{
    m_backend->switchToNextBaseUrl();
}

void SessionFront::setNetworkManager(QNetworkAccessManager *manager)
{
    m_backend->setNetworkManager(manager);
}

void SessionFront::setBaseUrls(const QStringList &urls)
{
    m_backend->setBaseUrls(urls);
}
