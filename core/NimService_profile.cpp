/*
 * Forwards profile, avatar, password, upload and update-check calls unchanged to m_account, which
 * must be set beforehand. Nothing is returned or validated at this level.
 */
#include "core/NimService.h"

#include "core/AccountApi.h"

void NimService::fetchUserProfile()
{
    m_account->fetchUserProfile();
}

void NimService::improveProfile(const QString &nickname, int gender, const QString &icon,
                                const QString &area)
{
    m_account->improveProfile(nickname, gender, icon, area);
}

// Takes gender as text, whereas improveProfile takes it as an int, so a value for one can't be
// handed to the other without converting it.
void NimService::updateUserProfile(const QString &nickname, const QString &gender,
                                   const QString &area, const QString &sign,
                                   const QString &introduction)
{
    m_account->updateUserProfile(nickname, gender, area, sign, introduction);
}

void NimService::updateAvatar(const QString &url)
{
    m_account->updateAvatar(url);
}

void NimService::changePassword(const QString &oldPassword, const QString &newPassword)
{
    m_account->changePassword(oldPassword, newPassword);
}

void NimService::uploadFile(const QString &filePath)
{
    m_account->uploadFile(filePath);
}

void NimService::checkAppUpdate()
{
    m_account->checkAppUpdate();
}
