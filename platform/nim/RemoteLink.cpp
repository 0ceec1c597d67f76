/*
 * Runs one client's session with the IM server as a state machine: login() opens a socket,
 * onConnected() signs in, and onLoginAnswer() puts the link online and sends what waited. Requests
 * stay in m_pending from request() until onReply() or failAll() answers them, so a broken link
 * loses none. A failing socket ends in lost(), which either fails the login still waiting or
 * schedules the next open(). Pushes go through onPush(), hold() and kept(), which together decide
 * when an acknowledgement may go out. Callbacks can call back into the link, so state is settled
 * or moved aside before they run.
 */
#include "platform/nim/RemoteLink.h"

#include "platform/nim/Client.h"
#include "platform/nim/MediaUpload.h"
#include "platform/nim/RemoteFrames.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Talk.h"
#include "platform/nim/User.h"

#include <QAtomicInt>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUuid>
#include <QWebSocket>

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace nim {
namespace {

constexpr int kProtocolVersion = 1;
// With its jitter the longest wait stays under 9 units: a client is back within 10 s of the server.
constexpr int kMaxBackoffSteps = 8;
constexpr int kJitterDivisor = 8;
// A fixed id, as the login frame is never in m_pending. Request ids start with m_idPrefix and a
// dash, so the two cannot be confused.
const char *const kLoginId = "login";

QAtomicInt delayUnitMs(1000);

// The waits each client's link scheduled since its login, for tests.
struct ScheduledWaits
{
    // Guards byClient, which login() and scheduleReconnect() write while reconnectWaits() may read
    // it from another thread.
    QMutex mutex;
    std::map<int, QList<int>> byClient;
};

ScheduledWaits &scheduledWaits()
{
    static ScheduledWaits waits;
    return waits;
}

// Accepts only a JSON object: a valid text such as "[1]" gives false, because the callers look up
// string keys, which jsoncpp does not allow on an array. The reader works on pointers into bytes,
// so that buffer has to outlive the parse.
bool parse(const QString &text, Json::Value &out)
{
    const QByteArray bytes = text.toUtf8();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &out, &errors) &&
           out.isObject();
}

std::string str(const Json::Value &object, const char *key)
{
    const Json::Value &v = object[key];
    return v.isString() ? v.asString() : std::string();
}

// An answer without an integer code counts as a network error, so a malformed reply never passes
// for a success.
int code(const Json::Value &frame)
{
    const Json::Value &v = frame["code"];
    return v.isInt() ? v.asInt() : kResNetworkError;
}

} // namespace

// At least 1 ms, so a wait is never zero. Waits already started keep their length.
void RemoteLink::setDelayUnitMs(int ms)
{
    delayUnitMs.storeRelaxed(std::max(1, ms));
}

// The prefix is 12 hex digits of a random UUID, which keeps the ids of different link objects
// apart though each counts from 1. Nothing connects until login().
RemoteLink::RemoteLink(int client, const std::string &server, const std::string &device)
    : m_client(client)
    , m_url(QString::fromStdString(server))
    , m_device(QString::fromStdString(device))
    , m_idPrefix(QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString())
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { open(); });
    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, [this] {
        const ActingClient acting(m_client);
        // finishLogin() clears m_loginDone and the state becomes Closed before lost() runs, so
        // lost() only drops the socket: it neither answers the login a second time nor schedules a
        // reconnect.
        if (m_loginDone) {
            finishLogin(kResTimeout);
            m_state = State::Closed;
            lost();
        }
    });
}

// Uploads are answered here, but request callbacks still in m_pending are dropped uncalled; only
// their in-flight count is given back. The socket's signals are cut first, so aborting it cannot
// call lost() on an object being destroyed.
RemoteLink::~RemoteLink()
{
    forgetInFlight();
    abandonUploads(kResNotLoggedIn);
    if (m_socket) {
        m_socket->disconnect(this);
        // The last acknowledgements go out, or the server sends their pushes again next time.
        m_socket->flush();
        m_socket->abort();
        delete m_socket;
    }
}

void RemoteLink::login(const std::string &account, const std::string &token,
                       Engine::RemoteDone done)
{
    // The same account keeps its numbers, so pushes the server sends again after a new login are
    // still recognised. Another account has its own sequence and starts from 0.
    if (account != m_account) {
        m_lastSeq = 0;
        m_ackedSeq = 0;
        m_held.clear();
    }
    m_account = account;
    m_token = token;
    m_loginDone = std::move(done);
    m_attempt = 0;
    {
        ScheduledWaits &waits = scheduledWaits();
        QMutexLocker lock(&waits.mutex);
        waits.byClient.erase(m_client);
    }
    m_retry.stop();
    m_loginTimer.start(kLoginTimeoutMs);
    // The old socket's signals are cut before the abort. Otherwise lost() would run with the new
    // m_loginDone already set and fail the login that is just starting.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    open();
}

void RemoteLink::logout()
{
    // This frame bypasses m_pending: nobody waits for its answer, and onReply() ignores a reply
    // whose id it does not find.
    if (m_state == State::Online) {
        Json::Value frame(Json::objectValue);
        frame["type"] = "logout";
        frame["id"] = m_idPrefix + "-logout-" + std::to_string(++m_nextId);
        send(frame);
    }
    // Closed is set before the socket closes, so the disconnect that follows makes lost() return
    // without reconnecting.
    m_state = State::Closed;
    m_retry.stop();
    m_loginTimer.stop();
    m_token.clear();
    if (m_socket)
        m_socket->close();
    failAll(kResNotLoggedIn);
}

// Refusals call done at once, inside this call. While the link is connecting or signing in the
// frame is accepted and only stored; onLoginAnswer() sends it later.
void RemoteLink::request(const std::string &type, const Json::Value &body, Engine::RemoteDone done)
{
    if (m_pending.size() >= size_t(kMaxPendingFrames)) {
        if (done)
            done(kResQueueFull, Json::Value());
        return;
    }
    if (m_state == State::Closed || m_state == State::Idle) {
        if (done)
            done(kResNotLoggedIn, Json::Value());
        return;
    }
    Json::Value frame = body.isObject() ? body : Json::Value(Json::objectValue);
    frame["type"] = type;
    // The number is the map key, so resending follows the order of the requests. Sorted as text,
    // "10" would come before "2".
    const quint64 order = ++m_nextId;
    frame["id"] = m_idPrefix + "-" + std::to_string(order);
    Pending &pending = m_pending[order];
    pending = Pending{frame["id"].asString(), frame, std::move(done)};
    if (m_state == State::Online)
        sendPending(pending);
}

// The flag keeps a frame sent twice on one socket from being counted twice. Without a socket
// send() does nothing, so nothing is counted either.
void RemoteLink::sendPending(Pending &pending)
{
    send(pending.frame);
    if (m_socket && !pending.inFlight) {
        pending.inFlight = true;
        Engine::instance().countFramesInFlight(1);
    }
}

// The entries stay in m_pending with the flag cleared, so the next sendPending() counts them
// again.
void RemoteLink::forgetInFlight()
{
    int forgotten = 0;
    for (auto &entry : m_pending) {
        if (entry.second.inFlight) {
            entry.second.inFlight = false;
            ++forgotten;
        }
    }
    if (forgotten > 0)
        Engine::instance().countFramesInFlight(-forgotten);
}

void RemoteLink::upload(const IMMessage &message, Engine::UploadDone done)
{
    if (m_state == State::Closed || m_state == State::Idle || m_token.empty()) {
        if (done)
            done(kResNotLoggedIn, message);
        return;
    }
    if (m_uploads.size() >= kMaxPendingFrames) {
        // Entries turn null when their upload object is deleted. They are swept out before the
        // limit is judged, so finished uploads do not use up places.
        m_uploads.removeAll(nullptr);
        if (m_uploads.size() >= kMaxPendingFrames) {
            if (done)
                done(kResQueueFull, message);
            return;
        }
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    // The callback holds the client's number and not the link, so it does not depend on the link
    // when the destructor abandons the upload.
    const int client = m_client;
    auto *upload = new MediaUpload(
        m_network, MediaUpload::storeUrl(m_url.toString().toStdString()), m_token, message,
        [client, done](int code, const IMMessage &sent) {
            const ActingClient acting(client);
            if (done)
                done(code, sent);
        },
        this);
    m_uploads.removeAll(nullptr);
    m_uploads.append(upload);
    // The file store is the same server: like a frame, the file waits for the link to be back.
    if (m_state == State::Online)
        upload->start();
    else
        m_waitingUploads.append(upload);
}

void RemoteLink::startWaitingUploads()
{
    // The list is emptied before anything starts, so an upload queued meanwhile does not change
    // the list being walked.
    const QList<QPointer<MediaUpload>> waiting = std::exchange(m_waitingUploads, {});
    for (const QPointer<MediaUpload> &upload : waiting) {
        if (upload)
            upload->start();
    }
}

void RemoteLink::abandonUploads(int code)
{
    // Waiting uploads are in m_uploads too, so clearing this list loses none and each is abandoned
    // once.
    m_waitingUploads.clear();
    const QList<QPointer<MediaUpload>> uploads = std::exchange(m_uploads, {});
    for (const QPointer<MediaUpload> &upload : uploads) {
        if (upload)
            upload->abandon(code);
    }
}

// The signals stay connected here, unlike in login() and lost(), so the abort is handled as a real
// loss of the link.
void RemoteLink::dropSocket()
{
    if (m_socket)
        m_socket->abort();
}

// Expects m_socket to be null, as login() and lost() leave it, because the pointer is overwritten.
void RemoteLink::open()
{
    m_state = State::Connecting;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Both limits are needed: one message may arrive split over several frames, each of them small
    // enough.
    m_socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    QWebSocket *socket = m_socket;
    connect(socket, &QWebSocket::connected, this, [this] { onConnected(); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { onText(text); });
    // The captured pointer tells this socket from its successor, so a late signal of a replaced
    // socket cannot tear down the new one. A failure may raise both error and disconnected; lost()
    // cuts both connections, so it is handled once.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            lost();
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket] {
                if (socket == m_socket)
                    lost();
            });
    socket->open(m_url);
}

void RemoteLink::lost()
{
    const ActingClient acting(m_client);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    forgetInFlight();
    const State was = m_state;
    if (was == State::Closed || was == State::Idle)
        return;
    if (m_loginDone) {
        // The first login never reached the server: it fails, as a login without network does.
        finishLogin(kResNetworkError);
        m_state = State::Closed;
        failAll(kResNotLoggedIn);
        return;
    }
    // Only a link that was online reports the disconnect, so a row of failed reconnects after it
    // stays silent.
    if (was == State::Online)
        Engine::instance().notify(Client::kDisconnectKey);
    scheduleReconnect();
}

// Attempts 0, 1, 2 and 3 give 1, 2, 4 and 8 steps; attempt 4 gives 16, cut to 8. The clamp keeps
// the shift at 32 or less however long the server is away.
int RemoteLink::backoffMs(int attempt)
{
    const int steps = std::min(1 << std::clamp(attempt, 0, 5), kMaxBackoffSteps);
    return steps * delayUnitMs.loadRelaxed();
}

// bounded() excludes its upper end, hence the 1: a backoff of 8000 ms draws from 0 to 1000, a wait
// of 8000 to 9000 ms. Below 8 ms the result is 0.
int RemoteLink::jitterMs(int backoff)
{
    return int(QRandomGenerator::global()->bounded(backoff / kJitterDivisor + 1));
}

QList<int> RemoteLink::reconnectWaits(int client)
{
    ScheduledWaits &waits = scheduledWaits();
    QMutexLocker lock(&waits.mutex);
    const auto it = waits.byClient.find(client);
    return it == waits.byClient.end() ? QList<int>() : it->second;
}

// Clients that lost the same server do not all come back in the same instant.
void RemoteLink::scheduleReconnect()
{
    m_state = State::Connecting;
    // The counter goes back to 0 only at a login or a successful sign-in, not when a socket
    // connects, so a server that accepts and drops connections still meets growing waits.
    const int backoff = backoffMs(m_attempt++);
    const int wait = backoff + jitterMs(backoff);
    {
        ScheduledWaits &waits = scheduledWaits();
        QMutexLocker lock(&waits.mutex);
        waits.byClient[m_client].append(wait);
    }
    m_retry.start(wait);
}

// Requests keep queueing in this state, so the login is the first frame on each new socket. It is
// built afresh every time and is not counted in flight.
void RemoteLink::onConnected()
{
    m_state = State::SigningIn;
    Json::Value frame(Json::objectValue);
    frame["type"] = "login";
    frame["id"] = kLoginId;
    frame["account"] = m_account;
    frame["token"] = m_token;
    frame["device"] = m_device.toStdString();
    send(frame);
}

void RemoteLink::send(const Json::Value &frame)
{
    if (!m_socket)
        return;
    // The version goes into a copy, leaving the frame stored in m_pending as it was.
    Json::Value versioned = frame;
    versioned["v"] = kProtocolVersion;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    m_socket->sendTextMessage(QString::fromStdString(Json::writeString(builder, versioned)));
}

void RemoteLink::onText(const QString &text)
{
    const ActingClient acting(m_client);
    Json::Value frame;
    if (!parse(text, frame))
        return;
    const std::string type = str(frame, "type");
    if (type == "reply" && str(frame, "id") == kLoginId)
        onLoginAnswer(frame);
    else if (type == "reply")
        onReply(frame);
    else if (type == "push")
        onPush(frame);
    else if (type == "signal")
        remote::deliverSignal(frame["data"]);
    else if (type == "signal_offline")
        remote::deliverOfflineSignals(frame["data"]);
    else if (type == "kicked")
        onKicked(frame);
}

void RemoteLink::finishLogin(int code, const Json::Value &data)
{
    m_loginTimer.stop();
    // The callback is moved out and the member cleared before the call, so a login started from
    // inside it is not wiped. The explicit nullptr matters: a moved-from std::function need not be
    // empty.
    auto done = std::move(m_loginDone);
    m_loginDone = nullptr;
    if (done)
        done(code, data);
}

void RemoteLink::onLoginAnswer(const Json::Value &frame)
{
    const int code = nim::code(frame);
    // Read now, because finishLogin() clears m_loginDone.
    const bool first = bool(m_loginDone);
    if (code != kResSuccess) {
        // A refused sign-in is final: with Closed set, the socket's end starts no reconnect with
        // the same token.
        m_state = State::Closed;
        if (first) {
            finishLogin(code);
        } else {
            // The token ended while the link was down.
            Engine::instance().updateClientState(
                [](Engine::ClientState &s) { s.loggedIn = false; });
            KickoutRes res;
            res.kick_reason = 2;
            Engine::instance().notify(Client::kKickoutKey, res);
        }
        failAll(kResNotLoggedIn);
        if (m_socket)
            m_socket->close();
        return;
    }
    m_state = State::Online;
    m_attempt = 0;
    if (first) {
        finishLogin(kResSuccess, frame["data"]);
    } else {
        LoginRes res;
        res.res_code = kResSuccess;
        res.relogin = true;
        Engine::instance().notify(Client::kReloginKey, res);
    }
    // Covers requests made while offline and those whose answer was lost with the old socket. One
    // sent from the login callback goes out again here but is counted once.
    for (auto &entry : m_pending)
        sendPending(entry.second);
    startWaitingUploads();
}

void RemoteLink::onReply(const Json::Value &frame)
{
    const std::string id = str(frame, "id");
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [&](const auto &entry) { return entry.second.id == id; });
    if (it == m_pending.end())
        return;
    // The entry is taken apart and erased first: done may call request() or logout(), which change
    // m_pending and could invalidate the iterator.
    Engine::RemoteDone done = std::move(it->second.done);
    const bool inFlight = it->second.inFlight;
    m_pending.erase(it);
    if (done)
        done(code(frame), frame["data"]);
    // After what the answer queued: a wait for the engine to be idle sees that next.
    if (inFlight)
        Engine::instance().countFramesInFlight(-1);
}

void RemoteLink::onPush(const Json::Value &frame)
{
    const Json::Value &seq = frame["seq"];
    if (!seq.isIntegral())
        return;
    const qint64 number = seq.asInt64();
    // With m_lastSeq 7 and m_ackedSeq 5, push 4 sent again is answered with an acknowledgement of
    // 5, while push 6 gets none until kept() reaches it.
    if (number <= m_lastSeq) {
        // Sent again after a reconnect: acknowledged now if it was kept, else once it is.
        if (number <= m_ackedSeq)
            sendAck(m_ackedSeq);
        return;
    }
    m_lastSeq = number;
    const std::string kind = str(frame, "kind");
    if (kind == "msg")
        remote::deliverMessage(frame["data"]);
    else if (kind == "recall")
        remote::deliverRecall(frame["data"]);
    else if (kind == "team")
        remote::deliverTeamEvent(frame["data"]);
    // A push of an unknown kind is held too; left out, it would never be acknowledged.
    hold(number);
}

void RemoteLink::hold(qint64 number)
{
    m_held.push_back({number, false});
    std::shared_ptr<Client::PushKeeper> keeper =
        Engine::instance().callback(Client::kPushKeeperKey);
    if (!keeper || !*keeper) {
        kept(number);
        return;
    }
    // Behind the notices the push queued on this thread, so the keeper hears of it after them.
    QPointer<RemoteLink> self(this);
    const int client = m_client;
    // The task shares ownership of the keeper, so a registration replaced meanwhile does not
    // destroy it. kept() runs from a second posted task, and the QPointer covers a link deleted
    // before then.
    Engine::instance().post([keeper, self, client, number] {
        (*keeper)([self, client, number] {
            const ActingClient acting(client);
            Engine::instance().post([self, number] {
                if (self)
                    self->kept(number);
            });
        });
    });
}

// Acknowledges only an unbroken run from the front. With 5, 6 and 7 held, keeping 6 sends nothing;
// keeping 5 then removes both and sends a single acknowledgement of 6. A number no longer held, as
// when a keeper answers twice, is ignored.
void RemoteLink::kept(qint64 number)
{
    auto it = std::find_if(m_held.begin(), m_held.end(),
                           [number](const HeldPush &held) { return held.seq == number; });
    if (it == m_held.end())
        return;
    it->kept = true;
    qint64 upTo = m_ackedSeq;
    while (!m_held.empty() && m_held.front().kept) {
        upTo = m_held.front().seq;
        m_held.pop_front();
    }
    if (upTo > m_ackedSeq) {
        m_ackedSeq = upTo;
        sendAck(upTo);
    }
}

// Not stored for resending: if it is lost, the server sends the push again and onPush() repeats
// the acknowledgement.
void RemoteLink::sendAck(qint64 number)
{
    Json::Value ack(Json::objectValue);
    ack["type"] = "ack";
    ack["seq"] = Json::Int64(number);
    send(ack);
}

void RemoteLink::onKicked(const Json::Value &frame)
{
    // Closed comes first, so when the socket ends lost() does not reconnect. The login state is
    // cleared before the notice goes out.
    m_state = State::Closed;
    m_retry.stop();
    Engine::instance().updateClientState([](Engine::ClientState &s) { s.loggedIn = false; });
    KickoutRes res;
    res.kick_reason = frame["reason"].isInt() ? frame["reason"].asInt() : 2;
    Engine::instance().notify(Client::kKickoutKey, res);
    failAll(kResNotLoggedIn);
}

void RemoteLink::failAll(int code)
{
    abandonUploads(code);
    std::map<quint64, Pending> pending;
    // The callbacks run on a swapped-out map, so they may touch m_pending freely. As in onReply(),
    // the in-flight count drops only after them.
    pending.swap(m_pending);
    int inFlight = 0;
    for (auto &entry : pending) {
        if (entry.second.done)
            entry.second.done(code, Json::Value());
        inFlight += entry.second.inFlight ? 1 : 0;
    }
    if (inFlight > 0)
        Engine::instance().countFramesInFlight(-inFlight);
}

} // namespace nim
