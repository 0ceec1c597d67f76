/*
 * Serves instant-messaging clients over WebSockets: signs them in, answers their requests and
 * pushes each account's stored inbox to its connections. An arriving text passes through receive
 * into its connection's queue, serveTurn takes it out in fair shares, and onText hands it to
 * onLogin, onAck or dispatch. Handlers run inside a store transaction; the pushes and signals they
 * queue are sent by flushAfterCommit once the commit is done. The shared state is m_peers, one
 * Peer per socket, where an empty account means not signed in. Connections that hold too much or
 * stall are marked by drop and aborted later.
 */
#include "devserver/ImServer.h"

#include "devserver/FakeBackend.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The client reads these in a frame's "code": 200, 302 and 404 come in replies, which carry the
// request's id; 400, 401 and 505 come in error frames, which carry none.
constexpr int kResOk = 200;
constexpr int kResBadFrame = 400;
constexpr int kResNotSignedIn = 401;
constexpr int kResLoginFailed = 302;
constexpr int kResUnknownType = 404;
constexpr int kResBadVersion = 505;
// A kick-out because the session's token ended on the back end.
constexpr int kKickTokenEnded = 2;
constexpr int kPushBatch = 200;

QString str(const QJsonObject &frame, const char *key)
{
    return frame.value(QLatin1String(key)).toString();
}

// A client signing out may close its socket before the stand-in served the frame that says so.
bool signsOut(const QStringList &waiting)
{
    // The substring test spares parsing every waiting text; the parse then rules out a message
    // that merely mentions logout.
    return std::any_of(waiting.cbegin(), waiting.cend(), [](const QString &text) {
        return text.contains(QLatin1String("logout")) &&
               str(QJsonDocument::fromJson(text.toUtf8()).object(), "type") ==
                   QLatin1String("logout");
    });
}

} // namespace

ImServer::ImServer(FakeBackend *backend, const QString &statePath, QObject *parent)
    : ImServer(backend, statePath, Limits(), parent)
{}

ImServer::ImServer(FakeBackend *backend, const QString &statePath, const Limits &limits,
                   QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_store(statePath)
    , m_limits(limits)
{
    keepBackendState();
    connect(m_backend, &FakeBackend::sessionEnded, this, &ImServer::kick);
    connect(m_backend, &FakeBackend::roomEnsured, this, &ImServer::inviteToTeam);
    connect(m_backend, &FakeBackend::newWebSocketConnection, this, &ImServer::acceptConnections);
    installHandlers();
    installTeamHandlers();
    installSignalingHandlers();
    installSessionHandlers();
    installFileRoutes(statePath);
    // Lets the back end tell which account is signed in on a TCP connection. The function holds
    // this, which is why the destructor clears it.
    m_backend->signedInOnConnections = [this] {
        QHash<const QTcpSocket *, QString> accounts;
        for (const Peer &peer : std::as_const(m_peers)) {
            if (peer.raw && !peer.account.isEmpty())
                accounts.insert(peer.raw, peer.account);
        }
        return accounts;
    };
}

ImServer::~ImServer()
{
    if (m_backend)
        m_backend->signedInOnConnections = nullptr;
    // The map is emptied and the slots are disconnected before abort, which may emit disconnected:
    // the handler set in attach would otherwise run and schedule a second deletion.
    const QList<QWebSocket *> sockets = m_peers.keys();
    m_peers.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QString ImServer::url() const
{
    return QStringLiteral("ws://127.0.0.1:%1/im").arg(m_backend->port());
}

void ImServer::addCard(const QJsonObject &card)
{
    m_store.putCard(card, true);
}

void ImServer::addFriendship(const QString &a, const QString &b)
{
    m_store.addFriendship(a, b);
}

void ImServer::addTeam(const QJsonObject &info, const QStringList &members)
{
    const QString tid = str(info, "tid");
    m_store.begin();
    QJsonObject stored = info;
    // member_count replaces whatever the caller passed. For creator "a" and members a and b it
    // becomes 2, a is stored with type 2 and b with 0; a creator left out of members gets no row.
    stored.insert(QStringLiteral("member_count"), int(members.size()));
    m_store.putTeam(tid, stored, true);
    for (const QString &accid : members) {
        const bool owner = accid == str(info, "creator");
        m_store.putMember(tid,
                          {{QStringLiteral("tid"), tid},
                           {QStringLiteral("accid"), accid},
                           {QStringLiteral("nick"), QString()},
                           {QStringLiteral("type"), owner ? 2 : 0},
                           {QStringLiteral("create_timetag"), 0}},
                          true);
    }
    m_store.commit();
}

void ImServer::addRoomTeam(const QString &tid, const QString &owner, const QStringList &members)
{
    addTeam({{QStringLiteral("tid"), tid},
             {QStringLiteral("name"), QStringLiteral("Corva")},
             {QStringLiteral("creator"), owner},
             {QStringLiteral("type"), 1},
             {QStringLiteral("valid"), 1}},
            members);
}

void ImServer::setAutoAnswer(const QString &friendAccid, const QString &from, int delayMs)
{
    m_autoFriend = friendAccid;
    m_autoFrom = from;
    m_autoDelayMs = delayMs;
}

int ImServer::connectedClients() const
{
    return int(std::count_if(m_peers.begin(), m_peers.end(),
                             [](const Peer &peer) { return !peer.account.isEmpty(); }));
}

qint64 ImServer::unsentBytes() const
{
    qint64 total = 0;
    for (const Peer &peer : m_peers)
        total += peer.raw ? peer.raw->bytesToWrite() : 0;
    return total;
}

bool ImServer::isOnline(const QString &accid) const
{
    return !socketsOf(accid).isEmpty();
}

QList<QWebSocket *> ImServer::socketsOf(const QString &accid) const
{
    QList<QWebSocket *> out;
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        // Without the empty test, asking for an empty accid would return every connection not
        // signed in.
        if (!accid.isEmpty() && it->account == accid)
            out.append(it.key());
    }
    return out;
}

void ImServer::acceptConnections()
{
    // One signal may stand for several pending connections, so all are taken. release() passes
    // ownership on to attach, which makes the server the socket's parent.
    while (m_backend->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_backend->nextPendingWebSocketConnection();
        if (socket)
            attach(socket.release());
    }
}

void ImServer::attach(QWebSocket *socket)
{
    socket->setParent(this);
    // Those being dropped no longer count, though they stay in m_peers until their socket
    // disconnects.
    const auto unsigned_ = std::count_if(m_peers.cbegin(), m_peers.cend(), [](const Peer &peer) {
        return peer.account.isEmpty() && !peer.dropping;
    });
    // Refusing the newcomer would let one client that keeps the cap filled shut everyone out.
    if (unsigned_ >= m_limits.maxUnsigned)
        closeOldestUnsigned();
    socket->setMaxAllowedIncomingFrameSize(m_limits.maxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(m_limits.maxFrameBytes);
    Peer &peer = m_peers.insert(socket, Peer()).value();
    peer.serial = ++m_connectionSerial;
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        onMessageComplete(socket);
        receive(socket, text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        onMessageComplete(socket);
        sendError(socket, kResBadFrame, QStringLiteral("text frames only"));
    });
    // A message in several frames is held whole before it is handed on.
    connect(socket, &QWebSocket::textFrameReceived, this,
            [this, socket](const QString &frame, bool last) {
                onFrame(socket, frame.size() * qint64(sizeof(QChar)), last);
            });
    connect(socket, &QWebSocket::binaryFrameReceived, this,
            [this, socket](const QByteArray &frame, bool last) {
                onFrame(socket, frame.size(), last);
            });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        const auto peer = m_peers.constFind(socket);
        // A connection lost may come back as a reconnect; one closed after its sign-out not.
        if (peer != m_peers.cend() && !peer->account.isEmpty() && !signsOut(peer->waiting))
            m_lastSeen.insert(peer->account, m_now());
        m_peers.remove(socket);
        socket->deleteLater();
    });
    // The socket is the timer's context, so the callback dies with it. Signing in does not cancel
    // the timer; it fires and finds the account filled.
    QTimer::singleShot(m_limits.signInMs, socket, [this, socket] {
        const auto peer = m_peers.constFind(socket);
        if (peer != m_peers.cend() && peer->account.isEmpty())
            drop(socket, "not signed in in time");
    });
    watchConnection(socket, peer);
}

void ImServer::closeOldestUnsigned()
{
    QWebSocket *oldest = nullptr;
    qint64 oldestSerial = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (!it->account.isEmpty() || it->dropping)
            continue;
        // The lowest serial wins. Skipping those already dropping means that repeated calls before
        // the aborts run pick a new connection each time.
        if (!oldest || it->serial < oldestSerial) {
            oldest = it.key();
            oldestSerial = it->serial;
        }
    }
    if (oldest)
        drop(oldest, "oldest not signed in, at the cap");
}

// Frames wait in their connection's queue; each turn serves a few of every account's, its
// connections in turn, so neither a flood on one connection nor an account's many connections
// keep another account waiting longer than a short turn.
void ImServer::receive(QWebSocket *socket, const QString &text)
{
    const auto peer = m_peers.find(socket);
    if (peer == m_peers.end() || peer->dropping)
        return;
    peer->waitingBytes += text.size() * qint64(sizeof(QChar));
    if (peer->waitingBytes > m_limits.maxWaitingBytes) {
        peer->waiting.clear();
        drop(socket, "too many frames waiting");
        return;
    }
    if (!withinHeldBounds(socket))
        return;
    // A socket enters m_ready only as its queue goes from empty to filled, so it is listed once;
    // serveTurn puts it back while frames remain.
    if (peer->waiting.isEmpty())
        m_ready.append(socket);
    peer->waiting.append(text);
    // m_turnPlanned keeps at most one call queued, and going through the event loop lets sockets
    // be handled between turns.
    if (!std::exchange(m_turnPlanned, true))
        QMetaObject::invokeMethod(this, &ImServer::serveTurn, Qt::QueuedConnection);
}

bool ImServer::hasWaiting(QWebSocket *socket) const
{
    const auto peer = socket ? m_peers.constFind(socket) : m_peers.cend();
    return peer != m_peers.cend() && !peer->dropping && !peer->waiting.isEmpty();
}

void ImServer::serveTurn()
{
    m_turnPlanned = false;
    const QList<QPointer<QWebSocket>> ready = std::exchange(m_ready, {});
    // Frames served this turn by account (those not signed in count as one).
    QHash<QString, int> served;
    QList<QPointer<QWebSocket>> reached;
    for (const QPointer<QWebSocket> &socket : ready) {
        // hasWaiting is asked before each frame because serving one may drop this connection. With
        // framesPerTurn 4, one account's connection A holding 6 texts and B 3, this turn serves 4
        // of A and none of B. B then goes first and gets 3, A gets 1, and the last of A waits for
        // a third turn.
        while (hasWaiting(socket)) {
            const auto peer = m_peers.find(socket);
            int &share = served[peer->account];
            if (share >= m_limits.framesPerTurn)
                break;
            ++share;
            if (reached.isEmpty() || reached.last() != socket)
                reached.append(socket);
            const QString text = peer->waiting.takeFirst();
            peer->waitingBytes -= text.size() * qint64(sizeof(QChar));
            onText(socket, text);
        }
    }
    // Connections the turn did not reach go first in the next.
    for (const QPointer<QWebSocket> &socket : ready) {
        if (hasWaiting(socket) && !reached.contains(socket) && !m_ready.contains(socket))
            m_ready.append(socket);
    }
    for (const QPointer<QWebSocket> &socket : std::as_const(reached)) {
        if (hasWaiting(socket) && !m_ready.contains(socket))
            m_ready.append(socket);
    }
    if (!m_ready.isEmpty() && !std::exchange(m_turnPlanned, true))
        QMetaObject::invokeMethod(this, &ImServer::serveTurn, Qt::QueuedConnection);
}

QTcpSocket *ImServer::connectionOf(const QWebSocket *socket) const
{
    if (auto *raw = socket->findChild<QTcpSocket *>())
        return raw;
    // The HTTP server may keep the upgraded connection as a child of its own.
    for (QTcpSocket *raw : m_backend->findChildren<QTcpSocket *>()) {
        if (raw->peerPort() == socket->peerPort() && raw->peerAddress() == socket->peerAddress())
            return raw;
    }
    return nullptr;
}

// The connection under the WebSocket tells what the WebSocket does not: how much waits unsent,
// and that bytes came without making a whole message.
void ImServer::watchConnection(QWebSocket *socket, Peer &peer)
{
    peer.raw = connectionOf(socket);
    if (!peer.raw) {
        qWarning() << "im: no connection found under a WebSocket; its bounds are not watched";
        return;
    }
    if (m_limits.sendBufferBytes > 0)
        peer.raw->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                  m_limits.sendBufferBytes);
    peer.frameTimer = new QTimer(socket);
    peer.frameTimer->setSingleShot(true);
    connect(peer.frameTimer, &QTimer::timeout, this,
            [this, socket] { drop(socket, "frame unfinished in time"); });
    connect(peer.raw, &QTcpSocket::readyRead, this, [this, socket] { onBytesArrived(socket); });
    connect(peer.raw, &QTcpSocket::bytesWritten, this, [this, socket] {
        const auto peer = m_peers.find(socket);
        // Resumes a pump that stopped for a full buffer. Without the backlog test each write that
        // drained would start a read of the store, even for a client with nothing waiting.
        if (peer != m_peers.end() && peer->backlog && !peer->dropping &&
            peer->raw->bytesToWrite() < m_limits.pumpBelowBytes)
            pump(socket);
    });
}

void ImServer::onMessageComplete(QWebSocket *socket)
{
    const auto peer = m_peers.find(socket);
    if (peer == m_peers.end() || !peer->frameTimer)
        return;
    peer->messageThisRead = true;
    peer->frameTimer->stop();
}

void ImServer::onFrame(QWebSocket *socket, qint64 bytes, bool last)
{
    const auto peer = m_peers.find(socket);
    if (peer == m_peers.end())
        return;
    // Parts add up until the last one, which resets the count: after 300 and 200 bytes the peer
    // holds 500, and the final part brings it to 0 as the message moves on to receive.
    peer->fragmentBytes = last ? 0 : peer->fragmentBytes + bytes;
    if (!last)
        withinHeldBounds(socket);
}

void ImServer::onBytesArrived(QWebSocket *socket)
{
    const auto peer = m_peers.find(socket);
    if (peer == m_peers.end() || !peer->frameTimer)
        return;
    // Bytes that made no whole message begin (or go on with) a frame. The WebSocket may read
    // them before or after this: bytes it has taken already and made a message of are done.
    const bool taken = peer->raw->bytesAvailable() == 0;
    // The flag is cleared at each read, whichever way the test goes. If a message was completed
    // but bytes are left, they are taken as the start of another frame and the timer runs.
    if (std::exchange(peer->messageThisRead, false) && taken)
        return;
    // A running timer is not restarted, so sending a frame byte by byte gains a client no extra
    // time.
    if (!peer->frameTimer->isActive())
        peer->frameTimer->start(m_limits.frameMs);
    // A frame's bytes wait in the connection until it is whole.
    withinHeldBounds(socket);
}

void ImServer::drop(QWebSocket *socket, const char *why)
{
    const auto peer = m_peers.find(socket);
    if (peer == m_peers.end() || peer->dropping)
        return;
    // Set at once, though the abort comes later: from here heldBy counts the peer as 0, sendFrame
    // refuses it and receive ignores its texts.
    peer->dropping = true;
    // What it waited to have served goes now, not when the socket does.
    peer->waiting.clear();
    peer->waitingBytes = 0;
    qDebug() << "im: connection dropped:" << why;
    // Callers may be walking the peers: the socket goes once they are done.
    QMetaObject::invokeMethod(
        socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
}

// Stamps the protocol version on the frame and returns false if the peer is being dropped, whether
// before or because of this send. Callers that loop must stop on false; true does not mean that
// the client has received anything.
bool ImServer::sendFrame(QWebSocket *socket, QJsonObject frame)
{
    const auto peer = m_peers.constFind(socket);
    if (peer != m_peers.cend() && peer->dropping)
        return false;
    frame.insert(QStringLiteral("v"), kProtocolVersion);
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    if (peer == m_peers.cend() || !peer->raw)
        return true;
    const qint64 unsent = peer->raw->bytesToWrite();
    m_mostUnsent = std::max(m_mostUnsent, unsent);
    if (unsent > m_limits.maxUnsentBytes) {
        drop(socket, "too much unsent");
        return false;
    }
    return withinHeldBounds(socket);
}

// Adds up queued texts, the parts of an unfinished message and the bytes waiting in the TCP socket
// either way. A dropping peer counts as nothing, so shed cannot choose it twice.
qint64 ImServer::heldBy(const Peer &peer) const
{
    if (peer.dropping)
        return 0;
    const qint64 raw = peer.raw ? peer.raw->bytesToWrite() + peer.raw->bytesAvailable() : 0;
    return peer.waitingBytes + peer.fragmentBytes + raw;
}

// Recounts every connection at each call, first against the account's limit and then against the
// limit for all. Returns false only if the given socket is itself being dropped; shedding others
// leaves the result true.
bool ImServer::withinHeldBounds(QWebSocket *socket)
{
    const auto self = m_peers.constFind(socket);
    if (self == m_peers.cend())
        return true;
    const QString account = self->account;
    // All connections not signed in share the empty key and so one account's allowance.
    QHash<QString, qint64> perAccount;
    qint64 total = 0;
    for (const Peer &peer : std::as_const(m_peers)) {
        const qint64 held = heldBy(peer);
        perAccount[peer.account] += held;
        total += held;
    }
    m_mostAccountHeld = std::max(m_mostAccountHeld, perAccount.value(account));
    m_mostHeld = std::max(m_mostHeld, total);
    const qint64 excess = perAccount.value(account) - m_limits.maxAccountBytes;
    // With a limit of 100 and connections holding 70 and 50, the excess is 20; shed drops the 70,
    // and both sums fall by 70, not 20.
    if (excess > 0) {
        const qint64 freed = shed(account, excess, "the account's connections hold too much");
        perAccount[account] -= freed;
        total -= freed;
    }
    while (total > m_limits.maxHeldBytes) {
        const auto fullest = std::max_element(perAccount.begin(), perAccount.end());
        const qint64 freed =
            shed(fullest.key(), total - m_limits.maxHeldBytes, "all connections hold too much");
        // Nothing could be freed, so going on would loop forever.
        if (freed == 0)
            break;
        *fullest -= freed;
        total -= freed;
    }
    return !self->dropping;
}

// Drops the account's fullest connections until enough is freed, possibly more than asked.
// Starting from most = 0 leaves connections that hold nothing alone and ends the search once no
// other is left.
qint64 ImServer::shed(const QString &account, qint64 excess, const char *why)
{
    qint64 freed = 0;
    while (freed < excess) {
        QWebSocket *largest = nullptr;
        qint64 most = 0;
        for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
            if (it->account == account && heldBy(*it) > most) {
                largest = it.key();
                most = heldBy(*it);
            }
        }
        if (!largest)
            break;
        drop(largest, why);
        freed += most;
    }
    return freed;
}

void ImServer::sendError(QWebSocket *socket, int code, const QString &text)
{
    sendFrame(socket, {{QStringLiteral("type"), QStringLiteral("error")},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("text"), text}});
}

void ImServer::onText(QWebSocket *socket, const QString &text)
{
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        sendError(socket, kResBadFrame, QStringLiteral("malformed frame"));
        return;
    }
    const QJsonObject frame = document.object();
    if (frame.value(QLatin1String("v")).toInt() != kProtocolVersion) {
        sendError(socket, kResBadVersion, QStringLiteral("unsupported version"));
        return;
    }
    const QString type = str(frame, "type");
    // login has to come before the account check, as it is the one type accepted on a connection
    // not signed in.
    if (type == QLatin1String("login")) {
        onLogin(socket, *peer, frame);
        return;
    }
    if (peer->account.isEmpty()) {
        sendError(socket, kResNotSignedIn, QStringLiteral("not signed in"));
        return;
    }
    // An ack gets no reply and needs no id, so it bypasses dispatch and its stored replies.
    if (type == QLatin1String("ack"))
        onAck(socket, *peer, frame);
    else
        dispatch(socket, *peer, frame);
}

void ImServer::onLogin(QWebSocket *socket, Peer &peer, const QJsonObject &frame)
{
    const QString account = str(frame, "account");
    const QString token = str(frame, "token");
    const FakeAccount *owner = m_backend->accountByToken(token);
    QJsonObject reply{{QStringLiteral("type"), QStringLiteral("reply")},
                      {QStringLiteral("id"), frame.value(QLatin1String("id"))}};
    // The token must belong to the very account named. A connection already signed in gets the
    // refusal too but keeps its session; only one not signed in is closed.
    if (!peer.account.isEmpty() || !owner || account.isEmpty() || owner->accid != account) {
        reply.insert(QStringLiteral("code"), kResLoginFailed);
        sendFrame(socket, reply);
        if (peer.account.isEmpty())
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
    }
    // Drops made here only mark peers and leave m_peers as it is, so the peer reference stays
    // valid.
    makeRoomToSignIn(socket, account, str(frame, "device"));
    peer.account = account;
    peer.token = token;
    peer.device = str(frame, "device");
    peer.signedInAt = ++m_connectionSerial;
    qint64 start = m_store.deviceAcked(account, peer.device);
    if (start < 0) {
        // A device seen for the first time gets what no device of the account took yet.
        start = m_store.accountAcked(account);
        // Kept right away: should this device leave before its first ack, its starting point no
        // longer depends on accountAcked.
        m_store.setDeviceAcked(account, peer.device, start);
    }
    // From here on acked <= pushed <= loaded holds: confirmed by the client, sent, and read from
    // the store. All three begin at start, so pump continues right after it.
    peer.pushed = start;
    peer.loaded = start;
    peer.acked = start;
    reply.insert(QStringLiteral("code"), kResOk);
    reply.insert(QStringLiteral("data"),
                 QJsonObject{{QStringLiteral("sessions"), sessionListFor(account, start)}});
    sendFrame(socket, reply);
    pump(socket);
    deliverOfflineInvitations(socket, account);
    emit clientSignedIn(account);
}

void ImServer::makeRoomToSignIn(QWebSocket *socket, const QString &account, const QString &device)
{
    QList<QWebSocket *> ofAccount;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it.key() != socket && !it->dropping && it->account == account)
            ofAccount.append(it.key());
    }
    // Oldest first.
    std::sort(ofAccount.begin(), ofAccount.end(), [this](QWebSocket *a, QWebSocket *b) {
        return m_peers.constFind(a)->signedInAt < m_peers.constFind(b)->signedInAt;
    });
    QList<QWebSocket *> ofDevice;
    std::copy_if(
        ofAccount.cbegin(), ofAccount.cend(), std::back_inserter(ofDevice),
        [this, &device](QWebSocket *other) { return m_peers.constFind(other)->device == device; });
    // With a limit of 2 and two connections already there, the older goes and the newcomer makes
    // two again. The isEmpty test ends the loop even for a limit of 0.
    while (!ofDevice.isEmpty() && ofDevice.size() >= m_limits.maxSocketsPerDevice) {
        QWebSocket *oldest = ofDevice.takeFirst();
        ofAccount.removeOne(oldest);
        drop(oldest, "the device signed in again, past its sockets");
    }
    while (!ofAccount.isEmpty() && ofAccount.size() >= m_limits.maxSocketsPerAccount)
        drop(ofAccount.takeLast(), "the account signed in again, past its sockets");
}

void ImServer::onAck(QWebSocket *socket, Peer &peer, const QJsonObject &frame)
{
    const qint64 seq = frame.value(QLatin1String("seq")).toInteger();
    // Acks may skip ahead but not go back. With acked 10 and pushed 20, seq 10 and 21 are ignored,
    // and 15 confirms everything up to 15 at once.
    if (seq <= peer.acked || seq > peer.pushed)
        return;
    peer.acked = seq;
    m_store.setDeviceAcked(peer.account, peer.device, seq);
    pump(socket);
}

void ImServer::pump(QWebSocket *socket)
{
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end() || peer->account.isEmpty())
        return;
    // A page at a time, and the next only once the client has read most of what went. Rows read
    // and not sent yet wait in the peer, so no row is read twice.
    peer->backlog = false;
    for (;;) {
        if (peer->unsent.isEmpty()) {
            // With maxQueuedFrames 300 and consecutive seqs, loaded = acked = 100 gives room 300
            // and a read of up to 200 rows. At loaded 300 the room is 100, at 400 it is 0, and
            // pump stops until an ack.
            const qint64 room = m_limits.maxQueuedFrames - (peer->loaded - peer->acked);
            if (room <= 0)
                return;
            peer->unsent = m_store.inboxAfter(peer->account, peer->loaded,
                                              int(std::min<qint64>(room, kPushBatch)),
                                              m_limits.pumpBelowBytes);
            if (peer->unsent.isEmpty())
                return;
            m_inboxRowsRead += peer->unsent.size();
            peer->loaded = peer->unsent.last().seq;
        }
        while (!peer->unsent.isEmpty()) {
            if (peer->raw && peer->raw->bytesToWrite() >= m_limits.pumpBelowBytes) {
                // Leaves the rest to the bytesWritten handler, which calls pump again once the
                // buffer drains. The test comes before takeFirst so that the row stays in unsent.
                peer->backlog = true;
                return;
            }
            const ImStore::InboxEntry entry = peer->unsent.takeFirst();
            if (!sendFrame(socket, {{QStringLiteral("type"), QStringLiteral("push")},
                                    {QStringLiteral("seq"), entry.seq},
                                    {QStringLiteral("kind"), entry.kind},
                                    {QStringLiteral("data"), entry.data}}))
                return;
            // pushed moves only after a successful send. A row taken out but refused by sendFrame
            // remains unacknowledged, so the device's next sign-in starts before it.
            peer->pushed = entry.seq;
        }
    }
}

void ImServer::dispatch(QWebSocket *socket, Peer &peer, const QJsonObject &frame)
{
    const QString id = str(frame, "id");
    if (id.isEmpty()) {
        sendError(socket, kResBadFrame, QStringLiteral("frame without id"));
        return;
    }
    QJsonObject reply;
    // A client repeating a request under the same id, after a lost reply for instance, gets the
    // stored answer, and the handler does not run twice.
    if (m_store.reply(peer.account, id, &reply)) {
        sendFrame(socket, reply);
        return;
    }
    const QString type = str(frame, "type");
    if (type == QLatin1String("logout")) {
        sendFrame(socket, {{QStringLiteral("type"), QStringLiteral("reply")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("code"), kResOk}});
        // Signing out is an absence at once; only a socket that is lost may be a reconnect.
        m_lastSeen.remove(peer.account);
        // Cleared before close so that the disconnected handler does not enter the account in
        // m_lastSeen again.
        peer.account.clear();
        socket->close();
        return;
    }
    const auto handler = m_handlers.constFind(type);
    Outcome outcome{kResUnknownType, QJsonObject()};
    // The handler's changes and the reply share one transaction, so a stored reply stands for
    // changes that were stored with it.
    m_store.begin();
    if (handler != m_handlers.constEnd())
        outcome = (*handler)(peer, frame);
    reply = {{QStringLiteral("type"), QStringLiteral("reply")},
             {QStringLiteral("id"), id},
             {QStringLiteral("code"), outcome.code},
             {QStringLiteral("data"), outcome.data}};
    m_store.putReply(peer.account, id, reply);
    m_store.commit();
    // Sent after the commit, so the client is not told of something unsaved, and before the flush,
    // so the requester sees its reply ahead of the pushes it caused.
    sendFrame(socket, reply);
    flushAfterCommit();
}

// Only stores the entry and marks the account; sending is left to flushAfterCommit. As the marks
// form a set, several pushes to one account cost one pump per connection.
void ImServer::appendPush(const QString &account, const QString &kind, const QJsonObject &data)
{
    m_store.appendInbox(account, kind, data);
    m_dirtyAccounts.insert(account);
}

// A signal is not put in the inbox: an account with no connection at flush time misses it.
void ImServer::queueSignal(const QString &account, const QJsonObject &notice)
{
    m_signals.append({account, notice});
}

void ImServer::flushAfterCommit()
{
    // Both collections are taken out before sending, so anything queued meanwhile waits for a
    // later flush instead of being lost.
    const QSet<QString> dirty = std::exchange(m_dirtyAccounts, {});
    const auto notices = std::exchange(m_signals, {});
    for (const QString &account : dirty) {
        for (QWebSocket *socket : socketsOf(account))
            pump(socket);
    }
    for (const auto &[account, notice] : notices) {
        for (QWebSocket *socket : socketsOf(account))
            sendFrame(socket, {{QStringLiteral("type"), QStringLiteral("signal")},
                               {QStringLiteral("data"), notice}});
    }
}

void ImServer::kick(const QString &token)
{
    m_store.removeSession(token);
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        // An empty token would match peers that have not signed in; those without an account have
        // no session to end.
        if (token.isEmpty() || it->token != token || it->account.isEmpty())
            continue;
        // Cleared first, so that frames still queued are refused as not signed in and the
        // disconnect is not recorded as a lost connection. Connections of the same account under
        // another token stay.
        it->account.clear();
        QWebSocket *socket = it.key();
        sendFrame(socket, {{QStringLiteral("type"), QStringLiteral("kicked")},
                           {QStringLiteral("reason"), kKickTokenEnded}});
        socket->close();
    }
}
