#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BackendClient;
class Session;

// What the account calls hand on to the IM side, at the point of each change.
struct AccountSeams
{
    // The profile named the signed-in user's picture: the name cards take it.
    std::function<void(const QString &accid, const QString &url)> ownAvatarLoaded =
        [](const QString &, const QString &) {};
    // The profile or picture changed on the back end: the IM name card follows.
    std::function<void()> profileChanged = [] {};
};

// The account's back-end calls: registration, codes and passwords; the profile, uploads and the
// update check; devices, bindings, the account number, real-name verification and keywords. The
// signed-in user's record is the session's.
class AccountApi : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AccountApi)

public:
    AccountApi(BackendClient *backend, Session *session, const AccountSeams &seams = AccountSeams(),
               QObject *parent = nullptr);

    // Registration, verification codes and passwords
    void sendLoginCode(const QString &account);
    void fetchImageCaptcha(const QString &bizType);
    void sendRegisterCode(const QString &username, const QString &code, const QString &codeId);
    void registerAccount(const QString &username, const QString &code);
    void resetPassword(const QString &username, const QString &code, const QString &newPassword,
                       const QString &confirmPassword);
    void setLoginPassword(const QString &password, const QString &confirmPassword);
    // Profile, uploads and update check
    void fetchUserProfile();
    void improveProfile(const QString &nickname, int gender, const QString &icon,
                        const QString &area);
    void updateUserProfile(const QString &nickname, const QString &gender, const QString &area,
                           const QString &sign, const QString &introduction);
    void updateAvatar(const QString &url);
    void changePassword(const QString &oldPassword, const QString &newPassword);
    void uploadFile(const QString &filePath);
    void checkAppUpdate();
    // Devices, bindings, account number, real-name verification, keywords
    void logoutDevice(int id);
    void unbindDevice(int id);
    void bindPhone(const QString &phone, const QString &code);
    void bindEmail(const QString &email, const QString &code);
    void unbindPhone(int id);
    void unbindEmail(int id);
    void sendBindPhoneCode(const QString &phone);
    void sendBindEmailCode(const QString &email);
    void setAccount(const QString &account);
    void fetchDevices();
    void fetchPhoneList();
    void fetchEmailList();
    void initAlipayAuth(const QString &name, const QString &idNo);
    void queryAlipayAuthResult(const QString &certifyId, const QString &name, const QString &idNo);
    void fetchUserKeywords();
    void setUserKeywords(const QStringList &keywords);

signals:
    // Registration, codes, passwords
    void verifyCodeSent(bool success, const QString &msg);
    void registerResult(bool success, const QString &msg);
    void imageCaptchaLoaded(bool success, const QString &imageBase64, const QString &codeId,
                            const QString &msg);
    void registerCodeSent(bool success, const QString &msg);
    void passwordResetResult(bool success, const QString &msg);
    void loginPasswordSet(bool success, const QString &msg);
    void passwordChanged(bool success, const QString &msg);
    // Profile, uploads, update
    void profileImproved(bool success, const QString &msg);
    void userInfoUpdated(bool success, const QString &msg);
    void userProfileLoaded(bool success, const QString &avatarUrl, const QString &msg);
    void fileUploaded(bool success, const QString &url, const QString &msg);
    void appUpdateChecked(bool hasNew, const QString &version, const QString &url,
                          const QString &desc);
    // Account settings
    void devicesLoaded(bool success, const QJsonArray &devices, const QString &msg);
    void deviceOperationResult(bool success, const QString &msg);
    void phoneListLoaded(bool success, const QJsonArray &phones, const QString &msg);
    void emailListLoaded(bool success, const QJsonArray &emails, const QString &msg);
    void bindResult(bool success, const QString &msg);
    void bindCodeSent(bool success, const QString &msg);
    void accountSetResult(bool success, const QString &msg);
    void alipayAuthInited(bool success, const QString &certifyId, const QString &authUrl,
                          int certStatus, const QString &msg);
    void alipayAuthResultReady(bool passed, const QString &msg);
    void userKeywordsLoaded(bool success, const QStringList &keywords);
    void userKeywordsSaved(bool success, const QString &msg);

private:
    BackendClient *const m_backend;
    Session *const m_session;
    AccountSeams m_seams;
};
