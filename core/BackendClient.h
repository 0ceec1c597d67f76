#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class NimService;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// What the back-end client takes from the session above it.
struct BackendSeams
{
    // The signed-in session's token, sent as the bearer of every request; empty while no one is
    // signed in.
    std::function<QString()> token;
};

// The back end's REST transport: the base addresses and their failover, the network manager and
// its reply hook, the requests' headers, and the small load and change calls that features share.
class BackendClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(BackendClient)

public:
    explicit BackendClient(const BackendSeams &seams = BackendSeams(), QObject *parent = nullptr);

    QNetworkRequest buildRequest(const QString &path) const;
    QNetworkRequest buildLoginRequest(const QString &path) const;
    QString buildDeviceInfo() const;
    void switchToNextBaseUrl();
    // Seams for tests and deployments: the client takes ownership of the manager.
    void setNetworkManager(QNetworkAccessManager *manager);
    void setBaseUrls(const QStringList &urls);

    QNetworkAccessManager *networkManager() const { return m_manager; }
    QString baseUrl() const { return m_baseUrl; }
    QStringList baseUrls() const { return m_baseUrls; }
    QString appVersion() const { return m_appVersion; }

    // A POST without a body whose answer nobody reads.
    void postOnce(const QString &path);
    // A load emits `loaded` with the envelope of a reply whose "code" is 200; a change hands
    // `done` its outcome. `operation` is a QNetworkAccessManager::Operation.
    void sendBackendLoad(const QString &path, std::function<void(const QJsonObject &)> loaded);
    void sendBackendChange(int operation, const QString &path, const QByteArray &body,
                           bool failover, std::function<void(bool, const QString &)> done);

    // The notice for a reply that says the session is over; empty for any other reply.
    static QString sessionEndText(QNetworkReply *reply);

signals:
    // An answer to a request of the signed-in session said that session is over (401, or the
    // missing user's 2002); `message` is the notice to show. Sign-in requests never report it.
    void sessionEnded(int code, const QString &message);

private:
    friend class NimService; // binds its named fields to this state

    void onNetworkReplyFinished(QNetworkReply *reply);
    QString sessionToken() const;

    BackendSeams m_seams;
    QString m_appVersion;
    QString m_deviceId;
    QString m_baseUrl;
    QStringList m_baseUrls;
    int m_baseUrlIndex = 0;
    int m_consecutiveBaseSwitches = 0;
    QNetworkAccessManager *m_manager = nullptr;
};
