/*
 * Relays the account service's signals as NimService's own and passes account requests from
 * SessionFront on to that service. Requests go down through the m_account pointer SessionFront
 * holds, and the forwarders return nothing, so a caller learns an outcome only from a signal.
 * Listeners can therefore connect to the NimService object alone, without knowing AccountApi.
 */
#include "app/NimService.h"

#include "core/AccountApi.h"

// Runs once, from the constructor body, when the SessionFront base has already set m_account; a
// second call would connect every pair again and emit each signal twice. Each connection joins
// signal to signal, so the arguments pass through unchanged and no slot stands between. The
// member-pointer form makes the compiler check that the parameter lists fit, so a changed
// signature must be changed on both classes.
void NimService::wireAccount()
{
    connect(m_account, &AccountApi::verifyCodeSent, this, &NimService::verifyCodeSent);
    connect(m_account, &AccountApi::registerResult, this, &NimService::registerResult);
    connect(m_account, &AccountApi::imageCaptchaLoaded, this, &NimService::imageCaptchaLoaded);
    connect(m_account, &AccountApi::registerCodeSent, this, &NimService::registerCodeSent);
    connect(m_account, &AccountApi::passwordResetResult, this, &NimService::passwordResetResult);
    connect(m_account, &AccountApi::loginPasswordSet, this, &NimService::loginPasswordSet);
    connect(m_account, &AccountApi::passwordChanged, this, &NimService::passwordChanged);
    connect(m_account, &AccountApi::profileImproved, this, &NimService::profileImproved);
    connect(m_account, &AccountApi::userInfoUpdated, this, &NimService::userInfoUpdated);
    connect(m_account, &AccountApi::userProfileLoaded, this, &NimService::userProfileLoaded);
    connect(m_account, &AccountApi::fileUploaded, this, &NimService::fileUploaded);
    connect(m_account, &AccountApi::appUpdateChecked, this, &NimService::appUpdateChecked);
    connect(m_account, &AccountApi::devicesLoaded, this, &NimService::devicesLoaded);
    connect(m_account, &AccountApi::deviceOperationResult, this,
            &NimService::deviceOperationResult);
    connect(m_account, &AccountApi::phoneListLoaded, this, &NimService::phoneListLoaded);
    connect(m_account, &AccountApi::emailListLoaded, this, &NimService::emailListLoaded);
    connect(m_account, &AccountApi::bindResult, this, &NimService::bindResult);
    connect(m_account, &AccountApi::bindCodeSent, this, &NimService::bindCodeSent);
    connect(m_account, &AccountApi::accountSetResult, this, &NimService::accountSetResult);
    connect(m_account, &AccountApi::alipayAuthInited, this, &NimService::alipayAuthInited);
    connect(m_account, &AccountApi::alipayAuthResultReady, this,
            &NimService::alipayAuthResultReady);
    connect(m_account, &AccountApi::userKeywordsLoaded, this, &NimService::userKeywordsLoaded);
    connect(m_account, &AccountApi::userKeywordsSaved, this, &NimService::userKeywordsSaved);
}

void SessionFront::sendLoginCode(const QString &account)
{
    m_account->sendLoginCode(account);
}

void SessionFront::fetchImageCaptcha(const QString &bizType)
{
    m_account->fetchImageCaptcha(bizType);
}

// Both code and codeId are plain strings, so swapping them still compiles; keep the order the same
// as in AccountApi.
void SessionFront::sendRegisterCode(const QString &username, const QString &code,
                                    const QString &codeId)
{
    m_account->sendRegisterCode(username, code, codeId);
}

void SessionFront::registerAccount(const QString &username, const QString &code)
{
    m_account->registerAccount(username, code);
}

// Nothing is compared here: two differing passwords reach the account service just as they were
// given.
void SessionFront::resetPassword(const QString &username, const QString &code,
                                 const QString &newPassword, const QString &confirmPassword)
{
    m_account->resetPassword(username, code, newPassword, confirmPassword);
}

void SessionFront::setLoginPassword(const QString &password, const QString &confirmPassword)
{
    m_account->setLoginPassword(password, confirmPassword);
}
