#pragma once

#include "core/Records.h"

#include <QObject>
#include <QString>

#include <functional>

class BackendClient;
class QJsonObject;
class QNetworkReply;
class QTimer;

// What the session hands on to the IM side above it. Each hook runs at its place in the sign-in
// or logout, in the order the signals around it name; the defaults do nothing.
struct SessionSeams
{
    // The user's record is complete, before loginSuccess: the friend list is asked for.
    std::function<void()> fetchContacts = [] {};
    // After loginSuccess and connectionStatusChanged: the IM sign-in.
    std::function<void()> signInIm = [] {};
    // A logout ends, before logoutSuccess: the IM clean-up, which empties the user record too.
    std::function<void()> cleanUpIm = [] {};
};

// The back-end session: password and code sign-in, the keep-online heartbeat, logout, the
// session's expiry and the signed-in user's record.
class Session : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Session)

public:
    explicit Session(BackendClient *backend, const SessionSeams &seams = SessionSeams(),
                     QObject *parent = nullptr);

    void login(const QString &account, const QString &password);
    void loginByCode(const QString &username, const QString &code);
    // A sign-in answer (of a login, or of a registration that signs in): the record, the user's
    // details, then loginSuccess or loginFailed.
    void processLoginJson(const QJsonObject &json);
    void startKeepOnline();
    void stopKeepOnline();
    void logout();
    // The user record back to a fresh one, and its logged-in state, for a window whose session
    // ended under it.
    void resetCurrentUser();
    void setLoggedIn(bool loggedIn);
    // A new sign-in or registration may report the next expiry again.
    void clearSessionExpiry();
    // The message of the last expiry, kept until a window has shown it.
    const QString &sessionExpiredMessage() const { return m_sessionExpiredMessage; }
    void forgetSessionExpiredMessage() { m_sessionExpiredMessage.clear(); }

    // The signed-in user's record; the account calls update it in place.
    UserInfo &user() { return m_user; }
    const UserInfo &user() const { return m_user; }

signals:
    void loginSuccess();
    void loginFailed(const QString &reason);
    void logoutSuccess();
    void connectionStatusChanged(bool connected);
    void sessionExpired(const QString &msg);

private:
    friend class NimService; // binds its named fields to this state

    enum class LoginKind { Password, Code };
    void doHTTPLogin(const QString &account, const QString &password);
    void handleLoginReply(QNetworkReply *reply, LoginKind kind);
    void handleUserDetailsReply(QNetworkReply *reply);
    void endPendingLogout();
    // Heard from the back-end client.
    void onSessionEnded(int code, const QString &message);

    BackendClient *const m_backend;
    SessionSeams m_seams;
    UserInfo m_user;
    QString m_loginAccount;
    QString m_loginPassword;
    int m_loginRetryCount = 0;
    bool m_sessionExpiredEmitted = false;
    QString m_sessionExpiredMessage;
    QTimer *m_keepOnlineTimer = nullptr;
    // The logout waiting for its answer (empty when none); a new sign-in ends it first.
    std::function<void()> m_finishPendingLogout;
};
