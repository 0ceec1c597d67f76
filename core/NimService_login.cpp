/*
 * Hands sign-in, keep-online and sign-out calls to m_session and relays its signals as
 * NimService's own. m_session must exist before any call, and wireSession must have run for the
 * outcomes to reach NimService's listeners.
 */
#include "core/NimService.h"

#include "core/Session.h"

// Connects signal to signal. Call it once per session object: a second run would add duplicate
// connections, and each signal would arrive twice.
void NimService::wireSession()
{
    connect(m_session, &Session::loginSuccess, this, &NimService::loginSuccess);
    connect(m_session, &Session::loginFailed, this, &NimService::loginFailed);
    connect(m_session, &Session::logoutSuccess, this, &NimService::logoutSuccess);
    connect(m_session, &Session::connectionStatusChanged, this,
            &NimService::connectionStatusChanged);
    connect(m_session, &Session::sessionExpired, this, &NimService::sessionExpired);
}

void NimService::login(const QString &account, const QString &password)
{
    m_session->login(account, password);
}

void NimService::loginByCode(const QString &username, const QString &code)
{
    m_session->loginByCode(username, code);
}

void NimService::processLoginJson(const QJsonObject &json)
{
    m_session->processLoginJson(json);
}

void NimService::startKeepOnline()
{
    m_session->startKeepOnline();
}

void NimService::stopKeepOnline()
{
    m_session->stopKeepOnline();
}

void NimService::logout()
{
    m_session->logout();
}

void NimService::resetCurrentUser()
{
    m_session->resetCurrentUser();
}

void NimService::setLoggedIn(bool loggedIn)
{
    m_session->setLoggedIn(loggedIn);
}
