#pragma once

#include "platform/nim/Engine.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <json/value.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

class QNetworkAccessManager;
class QWebSocket;

namespace nim {

class MediaUpload;

// One engine client's WebSocket to the IM server, on the engine thread. It signs in with the
// account's token, sends request frames and hands their answers back, turns the server's pushes
// into the engine's notices, and keeps the session across link losses: it reconnects with
// backoff (1, 2, 4, 8, 8 ... times the delay unit, each wait up to an eighth longer at random),
// signs in again and resends every frame not yet answered; the server answers a resent frame
// without acting twice. Pushes carry a sequence number, so none is handled twice; each is
// acknowledged once the program's push keeper (Client::RegPushKeeper) says it was kept, in order.
class RemoteLink : public QObject
{
public:
    static constexpr int kMaxPendingFrames = 10000;
    static constexpr qint64 kMaxFrameBytes = 1024 * 1024;
    static constexpr int kLoginTimeoutMs = 15000;

    // The backoff's unit: 1000 ms unless a test shortens it.
    static void setDelayUnitMs(int ms);
    // The wait before reconnect attempt `attempt` (0 first): 1, 2, 4, then 8 units for ever.
    static int backoffMs(int attempt);
    // What is added to a wait of `backoff` ms: 0 to an eighth of it, at random.
    static int jitterMs(int backoff);
    // The waits (backoff and jitter) the link of `client` scheduled since its last login.
    static QList<int> reconnectWaits(int client);

    RemoteLink(int client, const std::string &server, const std::string &device);
    ~RemoteLink() override;

    void login(const std::string &account, const std::string &token, Engine::RemoteDone done);
    void logout();
    void request(const std::string &type, const Json::Value &body, Engine::RemoteDone done);
    // Puts the file the message names on the server's file store with the account's token (see
    // MediaUpload), once the link is online; a sign-out or the link's end fails it with
    // kResNotLoggedIn.
    void upload(const IMMessage &message, Engine::UploadDone done);

    // For tests: drops the socket as a network failure would.
    void dropSocket();

private:
    enum class State { Idle, Connecting, SigningIn, Online, Closed };
    struct HeldPush
    {
        qint64 seq = 0;
        bool kept = false;
    };
    struct Pending
    {
        std::string id;
        Json::Value frame;
        Engine::RemoteDone done;
        // Sent on the live socket and counted in flight (Engine::countFramesInFlight).
        bool inFlight = false;
    };

    void open();
    void lost();
    void scheduleReconnect();
    void onConnected();
    void onText(const QString &text);
    void onLoginAnswer(const Json::Value &frame);
    void onReply(const Json::Value &frame);
    void onPush(const Json::Value &frame);
    void onKicked(const Json::Value &frame);
    // Waits for the push's keeper; a push is acknowledged with every one before it kept.
    void hold(qint64 number);
    void kept(qint64 number);
    void sendAck(qint64 number);
    void send(const Json::Value &frame);
    // Sends a request frame, counted in flight until its answer was handed on or the link lost.
    void sendPending(Pending &pending);
    // The frames sent on a link now lost: no answer comes for them on it.
    void forgetInFlight();
    void failAll(int code);
    void abandonUploads(int code);
    void startWaitingUploads();
    void finishLogin(int code, const Json::Value &data = Json::Value());

    int m_client;
    QUrl m_url;
    QString m_device;
    std::string m_account;
    std::string m_token;
    State m_state = State::Idle;
    QWebSocket *m_socket = nullptr;
    QNetworkAccessManager *m_network = nullptr; // made at the first upload
    QList<QPointer<MediaUpload>> m_uploads;     // started or waiting
    QList<QPointer<MediaUpload>> m_waitingUploads; // for the link to be online
    QTimer m_retry;
    QTimer m_loginTimer;
    int m_attempt = 0;
    Engine::RemoteDone m_loginDone;       // set until the first login answers
    std::map<quint64, Pending> m_pending; // by sending order
    std::string m_idPrefix;
    quint64 m_nextId = 0;
    qint64 m_lastSeq = 0;
    qint64 m_ackedSeq = 0;
    std::deque<HeldPush> m_held; // handed on, not acknowledged yet; in order
};

} // namespace nim
