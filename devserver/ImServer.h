#pragma once

#include "devserver/ImStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class FakeBackend;
struct FakeAccount;
class QTcpSocket;
class QTimer;
class QTemporaryDir;
class QTemporaryFile;
class QWebSocket;
struct FakeReply;
struct RecordedRequest;

// The IM service of the stand-in: clients of our IM layer connect with a WebSocket to the back
// end's own port (any path; "/im" by convention) and sign in with the account's back-end session
// token. Frames are JSON text objects with "v" (kProtocolVersion) and "type":
//
//   client -> server   login, send, recall, ack, card_get, card_update, teams_mine, team_info,
//                      team_members, team_create, team_leave, team_update, team_mute,
//                      team_update_my_property, team_apply_join, team_pass_apply (the
//                      owner's approval: "tid", "accid"), sig_call, sig_accept,
//                      sig_reject, sig_leave, session_top, session_mute, session_read,
//                      session_delete ("to_type", "session_id"), history ("session_id",
//                      "to_type", "limit", "from_time", "end_time", "end_msg_id", "reverse";
//                      answered with "msgs"), logout; each
//                      but "ack" carries an "id" and gets a "reply" with that id, "code", "data"
//                      (the login's "data" holds the account's "sessions")
//   server -> client   reply; push ("seq", "kind": msg, recall or team, "data"), acknowledged
//                      by the client's ack of the seq (a push that echoes one device's own act
//                      names that "device", which skips it); signal (one signalling notice);
//                      signal_offline (the invitations kept while the account was away); kicked;
//                      error
//
// Files of pictures, voice clips and files go up over HTTP on the same port before their message:
// POST "/im/files?name=<name>" with the file as body and the back-end token as bearer (at most
// kMaxFileBytes, else 413; without a valid token 401, past the account's quota of unsent uploads
// 507, all before the body is read) answers {"url", "size", "md5"}; the body goes to a temporary
// file as it arrives; the uploads of an account under way count against its quota with what they
// announced, and one that would take the quota past its bound once whole is not kept (507).
// GET on that url answers the bytes to the uploader and to the receivers of
// the messages whose attachment names it (401 without a valid token, 403 for anyone else); a
// message naming one of these files that its sender may not read is refused (403). The
// files are kept, the owner's alone, in a folder beside the state file; one that no message
// named within a day is removed.
//
// Each account's pushes wait in its inbox until a device acknowledges them, so a client that
// was away gets them in order at its next login, and a restart loses nothing acknowledged: the
// store commits before a reply or push goes out. A resent frame (same id) gets the stored reply
// without acting twice; a resent message (same sender and client message id) is stored once.
class ImServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kProtocolVersion = 1;
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;

    // What one client may cost: a socket not signed in within signInMs is closed, and one past
    // maxUnsigned such sockets closes the oldest of them (an honest sign-in takes milliseconds);
    // a client that leaves more than maxUnsentBytes unread is disconnected, and so is one whose
    // frame, once begun, is not whole within frameMs, or one that has more than
    // maxWaitingBytes of frames waiting to be served. Each turn of the event loop serves at most
    // framesPerTurn frames of each account (those not signed in count as one), its connections
    // in turn from one turn to the next, so more sockets buy no more of a turn.
    // What connections hold (a frame or message begun and not whole, frames waiting to be
    // served, bytes written and not taken) is bounded per account too, over all its connections
    // and source addresses (those not signed in count as one account): past maxAccountBytes its
    // connection holding the most is closed, so signing in on more sockets buys no more room.
    // Past maxHeldBytes, all accounts together, the account holding the most loses its
    // connections, the largest first.
    // An account holds at most maxSocketsPerAccount signed-in sockets, and one device of it
    // maxSocketsPerDevice: a device signing in past its bound replaces its own oldest socket (one
    // it lost may linger), an account past its bound the one signed in most recently, so sockets
    // held long stay and a fresh sign-in always gets in.
    // A client's frame (and message) is at most maxFrameBytes, a history page half of it. A
    // device has at most maxQueuedFrames pushes unacknowledged, the rest wait in its inbox; the
    // inbox goes out while less than pumpBelowBytes waits unsent, the rest as the client reads.
    // What a client leaves unread waits in the system up to its own buffers, sendBufferBytes on
    // this side when set (0: the system's choice), and past them here, where the bounds count it.
    struct Limits
    {
        int signInMs = 3000;
        int maxUnsigned = 64;
        qint64 maxUnsentBytes = 8 * 1024 * 1024;
        int frameMs = 30000;
        qint64 maxWaitingBytes = 8 * 1024 * 1024;
        int framesPerTurn = 8;
        qint64 maxAccountBytes = 8 * 1024 * 1024;
        qint64 maxHeldBytes = 64 * 1024 * 1024;
        int maxSocketsPerAccount = 8;
        int maxSocketsPerDevice = 2;
        qint64 maxFrameBytes = 1024 * 1024;
        int maxQueuedFrames = 10000;
        qint64 pumpBelowBytes = 1024 * 1024;
        int sendBufferBytes = 0;
    };

    // Serves WebSocket upgrades of the back end's port and keeps its state at statePath. The
    // back end's sessions kept there from an earlier run are signed in again, and its accounts
    // get back the profiles, account numbers, passwords and uploaded pictures its routes
    // acknowledged (ImServer_backend.cpp).
    ImServer(FakeBackend *backend, const QString &statePath, QObject *parent = nullptr);
    ImServer(FakeBackend *backend, const QString &statePath, const Limits &limits,
             QObject *parent = nullptr);
    ~ImServer() override;
    bool isOpen() const { return m_store.isOpen(); }
    QString url() const; // "ws://127.0.0.1:<port>/im"
    QString filesUrl() const; // "http://127.0.0.1:<port>/im/files"

    // Demo data: kept when the store already has it.
    void addCard(const QJsonObject &card);
    void addFriendship(const QString &a, const QString &b);
    void addTeam(const QJsonObject &info, const QStringList &members);
    // A LAN room's team as the program makes one: named "Corva", by which every member's program
    // knows it for a room's team (and shows its messages in the room, under their anonymous names
    // too), whether or not it ever ran the room.
    void addRoomTeam(const QString &tid, const QString &owner, const QStringList &members);

    // The stand-in answers each plain text from `from` to `friendAccid` after delayMs with
    // "收到：" and the text, while no client of `friendAccid` is signed in and none lost its
    // connection within kAbsentMs (a reconnect is no absence; a sign-out is). The answer reaches
    // the devices of `friendAccid` too, as sent from another device.
    void setAutoAnswer(const QString &friendAccid, const QString &from, int delayMs = 1000);
    static constexpr qint64 kAbsentMs = 10 * 1000;

    // Other times or bounds from now on: a socket keeps the sign-in time it connected with.
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    // Uploads that no message named within keepUnsentMs are removed; an account's unsent
    // uploads together, with what its uploads under way announced, stay within unsentQuota (past
    // it, 507 before the body is read), from any number of its tokens. An upload under way holds
    // its share until it is kept, or for uploadMs, as long as the back end lets a body take: one
    // given up is not told to this service.
    struct FileLimits
    {
        qint64 keepUnsentMs = 24 * 60 * 60 * 1000;
        qint64 unsentQuota = 200 * 1024 * 1024;
        qint64 uploadMs = 30 * 1000;
    };
    void setFileLimits(const FileLimits &limits) { m_fileLimits = limits; }
    // Milliseconds since the epoch; tests move it on instead of waiting.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // Removes the uploads unsent for longer than keepUnsentMs; runs every hour and on upload.
    void removeLapsedFiles();
    QString filesFolder() const { return m_filesDir; }

    // The account may join the team without the owner's approval (the back end invites the
    // members of a network to its room).
    void inviteToTeam(const QString &tid, const QString &accid);

    int connectedClients() const;
    bool isOnline(const QString &accid) const;
    // Bytes written to the clients and not yet taken by them, all clients together.
    qint64 unsentBytes() const;
    // The most bytes one client has held written and not taken, since the start or the last
    // reset: what a client that does not read costs.
    qint64 mostUnsentBytes() const { return m_mostUnsent; }
    void resetMostUnsentBytes() { m_mostUnsent = 0; }
    // The most bytes one account's connections held together, and all connections together,
    // since the start or the last reset: what the per-account and overall bounds allowed.
    qint64 mostAccountBytes() const { return m_mostAccountHeld; }
    qint64 mostHeldBytes() const { return m_mostHeld; }
    void resetMostHeldBytes() { m_mostAccountHeld = m_mostHeld = 0; }
    // Inbox rows read to be pushed since the start: each row is read once per device.
    qint64 inboxRowsRead() const { return m_inboxRowsRead; }

signals:
    void clientSignedIn(const QString &accid);

private:
    struct Peer
    {
        QString account;
        QString token;
        QString device;
        qint64 serial = 0;        // connection order
        qint64 signedInAt = 0;    // sign-in order
        qint64 fragmentBytes = 0; // frames of a message not whole yet
        qint64 pushed = 0; // last inbox seq sent
        qint64 loaded = 0; // last inbox seq read from the store
        qint64 acked = 0;
        QList<ImStore::InboxEntry> unsent; // read, not sent yet
        QStringList waiting;               // frames received, not served yet
        qint64 waitingBytes = 0;
        QPointer<QTcpSocket> raw;     // the connection under the WebSocket
        QTimer *frameTimer = nullptr; // runs while a frame is unfinished
        bool messageThisRead = false; // a whole message came since bytes last arrived
        bool backlog = false;         // the inbox waits for the client to read
        bool dropping = false;        // over a bound: closed once control returns
    };
    struct Outcome
    {
        int code = 200;
        QJsonObject data;
    };
    using Handler = std::function<Outcome(Peer &, const QJsonObject &)>;

    void acceptConnections();
    void attach(QWebSocket *socket);
    void closeOldestUnsigned();
    void receive(QWebSocket *socket, const QString &text);
    void serveTurn();
    void onText(QWebSocket *socket, const QString &text);
    void onLogin(QWebSocket *socket, Peer &peer, const QJsonObject &frame);
    // Closes the sockets past the account's and the device's bounds before `socket` signs in.
    void makeRoomToSignIn(QWebSocket *socket, const QString &account, const QString &device);
    void onAck(QWebSocket *socket, Peer &peer, const QJsonObject &frame);
    void dispatch(QWebSocket *socket, Peer &peer, const QJsonObject &frame);
    // False when the socket is closing or has just passed its unsent bound.
    bool sendFrame(QWebSocket *socket, QJsonObject frame);
    void drop(QWebSocket *socket, const char *why);
    qint64 heldBy(const Peer &peer) const;
    // Closes connections past the account's and the overall bound; false when `socket` is one.
    bool withinHeldBounds(QWebSocket *socket);
    // Closes the account's connections, the largest first, until they held `excess` bytes.
    qint64 shed(const QString &account, qint64 excess, const char *why);
    QTcpSocket *connectionOf(const QWebSocket *socket) const;
    void watchConnection(QWebSocket *socket, Peer &peer);
    void onBytesArrived(QWebSocket *socket);
    void onMessageComplete(QWebSocket *socket);
    void onFrame(QWebSocket *socket, qint64 bytes, bool last);
    void sendError(QWebSocket *socket, int code, const QString &text);
    void kick(const QString &token);
    QList<QWebSocket *> socketsOf(const QString &accid) const;

    // Work for after the commit: pumps of accounts whose inbox grew, signalling notices.
    void appendPush(const QString &account, const QString &kind, const QJsonObject &data);
    void queueSignal(const QString &account, const QJsonObject &notice);
    void flushAfterCommit();
    void pump(QWebSocket *socket);
    bool hasWaiting(QWebSocket *socket) const;

    // Restores what the back end acknowledged in an earlier run and keeps what it acknowledges.
    void keepBackendState();
    void keepProfile(const FakeAccount &account, bool passwordChanged);
    void installHandlers();
    Outcome sendMessage(Peer &peer, const QJsonObject &frame);
    Outcome recallMessage(Peer &peer, const QJsonObject &frame);
    Outcome historyPage(Peer &peer, const QJsonObject &frame);
    void autoAnswer(const QJsonObject &message);
    void installFileRoutes(const QString &statePath);
    FakeReply admitFile(const RecordedRequest &request);
    FakeReply storeFile(const RecordedRequest &request, QTemporaryFile &body);
    FakeReply serveFile(const RecordedRequest &request);
    // Bytes the account's uploads under way announced; forgets those past their time.
    qint64 bytesUnderway(const QString &account);
    // The receivers may read the file that the message's attachment names, if its sender may.
    void shareAttachment(const QJsonObject &message, const QStringList &receivers);
    QString fileUrlOf(const QJsonObject &message) const;
    // False when the message names a file of this service that `from` may not read: stored, it
    // would let a reader of that file (its owner too) hand it to the sender by a forward.
    bool mayPassOn(const QJsonObject &message, const QString &from) const;
    void installTeamHandlers();
    // A change by a member of an existing team; the handler answers with the team's information.
    // The change's code: anything but 200 refuses it, and nothing is changed.
    using TeamChange = std::function<int(const QString &tid, const QString &account,
                                         QJsonObject &info, const QJsonObject &frame)>;
    void installTeamChange(const QString &type, int notification, const TeamChange &change);
    void pushTeamEvent(const Peer &peer, const QStringList &members, int notification,
                       const QJsonObject &info, const QJsonObject &property);
    static QStringList memberIds(const QJsonArray &members);
    // Adds the account to the team and tells the members; the answer's data.
    QJsonObject joinTeam(const Peer &peer, const QString &tid, const QString &accid);
    void installSessionHandlers();
    Outcome changeSession(Peer &peer, const QJsonObject &frame, const char *key,
                          const QJsonValue &value);
    // The sender's and each receiver's session of a stored message.
    void recordRecents(const QJsonObject &message, const QStringList &receivers);
    // The account's sessions as a device that acknowledged its inbox up to ackedSeq starts from.
    QJsonArray sessionListFor(const QString &account, qint64 ackedSeq) const;
    void installSignalingHandlers();
    Outcome signalingCall(Peer &peer, const QJsonObject &frame);
    Outcome signalingAnswer(Peer &peer, const QJsonObject &frame, bool accept);
    Outcome signalingLeave(Peer &peer, const QJsonObject &frame);
    void deliverOfflineInvitations(QWebSocket *socket, const QString &account);

    // A test may end the back end before the IM service it serves.
    QPointer<FakeBackend> m_backend;
    ImStore m_store;
    Limits m_limits;
    QHash<QWebSocket *, Peer> m_peers;
    qint64 m_connectionSerial = 0;
    // Connections with frames waiting, in the order they are served.
    QList<QPointer<QWebSocket>> m_ready;
    bool m_turnPlanned = false;
    qint64 m_inboxRowsRead = 0;
    qint64 m_mostUnsent = 0;
    qint64 m_mostAccountHeld = 0;
    qint64 m_mostHeld = 0;
    QHash<QString, Handler> m_handlers;
    QSet<QString> m_dirtyAccounts;
    QList<QPair<QString, QJsonObject>> m_signals;
    // When each account's last signed-in socket closed.
    QHash<QString, qint64> m_lastSeen;
    QString m_autoFriend;
    QString m_autoFrom;
    int m_autoDelayMs = 1000;
    qint64 m_channelSerial = 0;
    QString m_filesDir;
    FileLimits m_fileLimits;
    struct Upload
    {
        QString account;
        qint64 bytes = 0;
        qint64 admittedAt = 0;
    };
    QList<Upload> m_uploads; // admitted, not kept yet, oldest first
    std::function<qint64()> m_now;
    QTimer *m_lapseTimer = nullptr;
    std::unique_ptr<QTemporaryDir> m_memoryFiles; // for a state kept in memory
};
