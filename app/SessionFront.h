#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class AccountApi;
class BackendClient;
class QNetworkAccessManager;
class QNetworkRequest;
class Session;

// NimService's forwarders to the back end's transport, the HTTP session and the account API:
// the bodies are in app/NimService_transport.cpp, _login.cpp, _account.cpp, _profile.cpp and
// _devices.cpp.
class SessionFront
{
public:
    SessionFront(BackendClient *backend, Session *session, AccountApi *account)
        : m_backend(backend)
        , m_session(session)
        , m_account(account)
    {}

    // REST transport (core/BackendClient.cpp)
    QNetworkRequest buildRequest(const QString &path) const;
    QNetworkRequest buildLoginRequest(const QString &path) const;
    QString buildDeviceInfo() const;
    void switchToNextBaseUrl();
    // Seams for tests and deployments: the service takes ownership of the manager.
    void setNetworkManager(QNetworkAccessManager *manager);
    void setBaseUrls(const QStringList &urls);

    // HTTP login, keep-online and logout (core/Session.cpp)
    void login(const QString &account, const QString &password);
    void loginByCode(const QString &username, const QString &code);
    void processLoginJson(const QJsonObject &json);
    void startKeepOnline();
    void stopKeepOnline();
    void logout();
    // The session's user record back to a fresh one, and its logged-in state, for a window
    // whose session ended under it.
    void resetCurrentUser();
    void setLoggedIn(bool loggedIn);

    // Registration, verification codes and passwords (core/AccountApi.cpp)
    void sendLoginCode(const QString &account);
    void fetchImageCaptcha(const QString &bizType);
    void sendRegisterCode(const QString &username, const QString &code, const QString &codeId);
    void registerAccount(const QString &username, const QString &code);
    void resetPassword(const QString &username, const QString &code, const QString &newPassword,
                       const QString &confirmPassword);
    void setLoginPassword(const QString &password, const QString &confirmPassword);
    // Profile, uploads and update check (core/AccountApi.cpp)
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
    // (core/AccountApi.cpp)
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

protected:
    BackendClient *const m_backend;
    Session *const m_session;
    AccountApi *const m_account;
};
