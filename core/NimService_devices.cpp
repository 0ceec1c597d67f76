/*
 * Passes device, phone, email, Alipay authentication and keyword calls on to m_account, so that
 * callers deal with NimService alone. The methods add no checks, keep no state and return nothing,
 * so argument rules and the handling of outcomes belong to AccountApi. m_account must be set
 * before any of them is called.
 */
#include "core/NimService.h"

#include "core/AccountApi.h"

void NimService::logoutDevice(int id)
{
    m_account->logoutDevice(id);
}

void NimService::unbindDevice(int id)
{
    m_account->unbindDevice(id);
}

void NimService::bindPhone(const QString &phone, const QString &code)
{
    m_account->bindPhone(phone, code);
}

void NimService::bindEmail(const QString &email, const QString &code)
{
    m_account->bindEmail(email, code);
}

void NimService::unbindPhone(int id)
{
    m_account->unbindPhone(id);
}

void NimService::unbindEmail(int id)
{
    m_account->unbindEmail(id);
}

void NimService::sendBindPhoneCode(const QString &phone)
{
    m_account->sendBindPhoneCode(phone);
}

void NimService::sendBindEmailCode(const QString &email)
{
    m_account->sendBindEmailCode(email);
}

void NimService::setAccount(const QString &account)
{
    m_account->setAccount(account);
}

void NimService::fetchDevices()
{
    m_account->fetchDevices();
}

void NimService::fetchPhoneList()
{
    m_account->fetchPhoneList();
}

void NimService::fetchEmailList()
{
    m_account->fetchEmailList();
}

void NimService::initAlipayAuth(const QString &name, const QString &idNo)
{
    m_account->initAlipayAuth(name, idNo);
}

// The name and idNo have to be given again together with certifyId, as initAlipayAuth stores
// neither of them here.
void NimService::queryAlipayAuthResult(const QString &certifyId, const QString &name,
                                       const QString &idNo)
{
    m_account->queryAlipayAuthResult(certifyId, name, idNo);
}

void NimService::fetchUserKeywords()
{
    m_account->fetchUserKeywords();
}

void NimService::setUserKeywords(const QStringList &keywords)
{
    m_account->setUserKeywords(keywords);
}
