/*
 * Hands profile, password, upload and update-check requests to m_account with unchanged arguments
 * and without returning a result.
 */
#include "app/NimService.h"

#include "core/AccountApi.h"

void SessionFront::fetchUserProfile()
{
    m_account->fetchUserProfile();
}

void SessionFront::improveProfile(const QString &nickname, int gender, const QString &icon,
                                  const QString &area)
{
    m_account->improveProfile(nickname, gender, icon, area);
}

// gender is a QString here but an int in improveProfile, so a value kept for one call can't be
// passed to the other as it is.
void SessionFront::updateUserProfile(const QString &nickname, const QString &gender,
                                     const QString &area, const QString &sign,
                                     const QString &introduction)
{
    m_account->updateUserProfile(nickname, gender, area, sign, introduction);
}

// Takes a URL, not a local path; uploadFile is the method that takes a file path.
void SessionFront::updateAvatar(const QString &url)
{
    m_account->updateAvatar(url);
}

void SessionFront::changePassword(const QString &oldPassword, const QString &newPassword)
{
    m_account->changePassword(oldPassword, newPassword);
}

void SessionFront::uploadFile(const QString &filePath)
{
    m_account->uploadFile(filePath);
}

void SessionFront::checkAppUpdate()
{
    m_account->checkAppUpdate();
}
