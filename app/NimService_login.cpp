/*
 * Sends sign-in, sign-out and keep-online requests to m_session and re-emits its signals from the
 * service. Both login methods return nothing, so the outcome is learned from loginSuccess or
 * loginFailed.
 */
#include "app/NimService.h"

#include "core/Session.h"

void NimService::wireSession()
{
    // loginSuccess, logoutSuccess and connectionStatusChanged are also fed by ImLink in wireImLink
    // (app/NimService_sdk.cpp). A listener may therefore hear one of them from either source and
    // should cope with hearing it more than once.
    connect(m_session, &Session::loginSuccess, this, &NimService::loginSuccess);
    connect(m_session, &Session::loginFailed, this, &NimService::loginFailed);
    connect(m_session, &Session::logoutSuccess, this, &NimService::logoutSuccess);
    connect(m_session, &Session::connectionStatusChanged, this,
            &NimService::connectionStatusChanged);
    connect(m_session, &Session::sessionExpired, this, &NimService::sessionExpired);
}

void SessionFront::login(const QString &account, const QString &password)
{
    m_session->login(account, password);
}

void SessionFront::loginByCode(const QString &username, const QString &code)
{
    m_session->loginByCode(username, code);
}

void SessionFront::processLoginJson(const QJsonObject &json)
{
    m_session->processLoginJson(json);
}

void SessionFront::startKeepOnline()
{
    m_session->startKeepOnline();
}

void SessionFront::stopKeepOnline()
{
    m_session->stopKeepOnline();
}

void SessionFront::logout()
{
    m_session->logout();
}

void SessionFront::resetCurrentUser()
{
    m_session->resetCurrentUser();
}

// Passes the flag on to Session and emits nothing itself.
void SessionFront::setLoggedIn(bool loggedIn)
{
    m_session->setLoggedIn(loggedIn);
}
