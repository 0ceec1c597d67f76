/*
 * Hands device, phone and email binding, identity check and keyword requests to m_account, under
 * the same method names and with the same arguments. Nothing is checked or stored on the way, and
 * no method returns a result, so a caller can't conclude success from the call having returned.
 */
#include "app/NimService.h"

#include "core/AccountApi.h"

void SessionFront::logoutDevice(int id)
{
    m_account->logoutDevice(id);
}

void SessionFront::unbindDevice(int id)
{
    m_account->unbindDevice(id);
}

// Takes the number again together with the code. sendBindPhoneCode returns nothing, so this object
// hands over no code or token to carry from that call to this one.
void SessionFront::bindPhone(const QString &phone, const QString &code)
{
    m_account->bindPhone(phone, code);
}

void SessionFront::bindEmail(const QString &email, const QString &code)
{
    m_account->bindEmail(email, code);
}

// Unbinding goes by an int id, not by the phone number that bindPhone takes; unbindEmail works the
// same way.
void SessionFront::unbindPhone(int id)
{
    m_account->unbindPhone(id);
}

void SessionFront::unbindEmail(int id)
{
    m_account->unbindEmail(id);
}

void SessionFront::sendBindPhoneCode(const QString &phone)
{
    m_account->sendBindPhoneCode(phone);
}

void SessionFront::sendBindEmailCode(const QString &email)
{
    m_account->sendBindEmailCode(email);
}

void SessionFront::setAccount(const QString &account)
{
    m_account->setAccount(account);
}

void SessionFront::fetchDevices()
{
    m_account->fetchDevices();
}

void SessionFront::fetchPhoneList()
{
    m_account->fetchPhoneList();
}

void SessionFront::fetchEmailList()
{
    m_account->fetchEmailList();
}

void SessionFront::initAlipayAuth(const QString &name, const QString &idNo)
{
    m_account->initAlipayAuth(name, idNo);
}

// The caller has to keep name and idNo from initAlipayAuth and pass them again with the certifyId,
// as nothing is remembered here between the two calls.
void SessionFront::queryAlipayAuthResult(const QString &certifyId, const QString &name,
                                         const QString &idNo)
{
    m_account->queryAlipayAuthResult(certifyId, name, idNo);
}

void SessionFront::fetchUserKeywords()
{
    m_account->fetchUserKeywords();
}

void SessionFront::setUserKeywords(const QStringList &keywords)
{
    m_account->setUserKeywords(keywords);
}
