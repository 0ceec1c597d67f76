/*
 * Builds a local back end with an IM server for tests and drives engine clients against it.
 * signInRemotely() registers callbacks that write into a Heard, then logs in; the callbacks run on
 * the engine's thread while the test reads copies through Heard's getters. Two mutexes keep this
 * in order: the one in HeardLife guards whether the Heard still exists, the one in Heard guards
 * its lists. The helpers that wait for an answer keep the test's event loop running and give up
 * after kTryLimitMs.
 */
#include "support/ImStandIn.h"

#include "platform/nim/Client.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/HangLimit.h"

#include <QAtomicInt>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace testsupport {

ImStandIn::ImStandIn(quint16 port)
    : ImStandIn(ImServer::Limits(), port)
{}

ImStandIn::ImStandIn(const ImServer::Limits &limits, quint16 port)
{
    const QStringList people{QStringLiteral("alice"), QStringLiteral("bob"),
                             QStringLiteral("carol")};
    int userId = 100;
    for (const QString &name : people) {
        FakeAccount account;
        // The ids come out as 101 for alice, 102 for bob and 103 for carol.
        account.userId = ++userId;
        account.username = name;
        account.password = QStringLiteral("pw");
        account.accid = name;
        account.nickname = name.left(1).toUpper() + name.mid(1);
        account.token = QStringLiteral("tk-") + name;
        backend.addAccount(account);
    }
    // Leaving here keeps ok false and im null, so url() is empty; a test has to look at ok before
    // it goes on.
    if (!dir.isValid() || !backend.listenLocal(port))
        return;
    // The server points at the backend and keeps its state file in dir. Both are declared before
    // im, so the server is destroyed first.
    im = std::make_unique<ImServer>(&backend, statePath(), limits);
    for (const QString &name : people) {
        im->addCard({{QStringLiteral("accid"), name},
                     {QStringLiteral("name"), name.left(1).toUpper() + name.mid(1)}});
    }
    im->addTeam({{QStringLiteral("tid"), QStringLiteral("700")},
                 {QStringLiteral("name"), QStringLiteral("Team")},
                 {QStringLiteral("creator"), QStringLiteral("alice")}},
                people);
    ok = im->isOpen();
}

Heard::Heard()
{
    // No lock is needed yet: until the constructor is done, no callback has been given this life.
    life->heard = this;
}

Heard::~Heard()
{
    // Waits for a callback that is writing right now. Later ones find null and drop what they were
    // given; they share ownership of the HeardLife, so its mutex is still there for them to lock.
    QMutexLocker lock(&life->mutex);
    life->heard = nullptr;
}

// Returns a copy made under the lock, so the caller can walk it while the engine's thread goes on
// appending. The other getters work in the same way.
QList<nim::IMMessage> Heard::received() const
{
    QMutexLocker lock(&mutex);
    return messages;
}

QStringList Heard::bodies() const
{
    // received() does the locking; taking the mutex here as well would deadlock, since it is not
    // recursive.
    QStringList out;
    for (const nim::IMMessage &m : received())
        out.append(QString::fromStdString(m.msg_body));
    return out;
}

QList<nim::RecallMsgNotify> Heard::recallList() const
{
    QMutexLocker lock(&mutex);
    return recalls;
}

int Heard::ackCount(int code) const
{
    QMutexLocker lock(&mutex);
    return int(std::count_if(acks.begin(), acks.end(),
                             [code](const nim::SendMessageArc &a) { return a.rescode == code; }));
}

// Holds the event types of online notices; those of offline notices are in offline(), while
// lastNotice() looks at both kinds.
QList<int> Heard::heardEvents() const
{
    QMutexLocker lock(&mutex);
    return events;
}

std::shared_ptr<nim::SignalingNotifyInfo> Heard::lastNotice() const
{
    QMutexLocker lock(&mutex);
    return notices.isEmpty() ? nullptr : notices.last();
}

int Heard::disconnectCount() const
{
    QMutexLocker lock(&mutex);
    return disconnects;
}

int Heard::reloginCount() const
{
    QMutexLocker lock(&mutex);
    return relogins;
}

QList<int> Heard::kickoutReasons() const
{
    QMutexLocker lock(&mutex);
    return kickouts;
}

QList<int> Heard::offline() const
{
    QMutexLocker lock(&mutex);
    return offlineEvents;
}

QList<nim::TeamEvent> Heard::teamEventList() const
{
    QMutexLocker lock(&mutex);
    return teamEvents;
}

namespace {

// An engine callback that hands what it is given to `change` with the Heard locked, and drops it
// once the Heard is gone.
template<typename Change>
auto recorder(const std::shared_ptr<HeardLife> &life, Change change)
{
    return [life, change](const auto &...values) {
        // Held until the change is done, so the Heard cannot be destroyed halfway through it. The
        // order is the life's mutex first and the Heard's second; code that took them the other
        // way round could deadlock.
        QMutexLocker alive(&life->mutex);
        if (!life->heard)
            return;
        QMutexLocker lock(&life->heard->mutex);
        change(*life->heard, values...);
    };
}

} // namespace

int signInRemotely(int client, const QString &url, const std::string &account,
                   const std::string &token, const QString &dataDir, Heard *heard)
{
    const nim::ActingClient acting(client);
    nim::SDKConfig config;
    config.server_address = url.toStdString();
    if (!nim::Client::Init("key", dataDir.toStdString(), "", config))
        return -1;
    const std::shared_ptr<HeardLife> &life = heard->life;
    // Every callback is registered before Login, so that what arrives during or right after the
    // sign-in is recorded too.
    nim::Talk::RegReceiveCb(
        recorder(life, [](Heard &h, const nim::IMMessage &m) { h.messages.append(m); }));
    nim::Talk::RegSendMsgCb(
        recorder(life, [](Heard &h, const nim::SendMessageArc &arc) { h.acks.append(arc); }));
    nim::Talk::RegRecallMsgsCallback(
        recorder(life, [](Heard &h, int, const std::list<nim::RecallMsgNotify> &notices) {
            for (const nim::RecallMsgNotify &n : notices)
                h.recalls.append(n);
        }));
    nim::Signaling::RegOnlineNotifyCb(
        recorder(life, [](Heard &h, const std::shared_ptr<nim::SignalingNotifyInfo> &notice) {
            h.events.append(notice->event_type);
            h.notices.append(notice);
        }));
    nim::Signaling::RegOfflineNotifyCb(recorder(
        life, [](Heard &h, const std::list<std::shared_ptr<nim::SignalingNotifyInfo>> &notices) {
            for (const auto &notice : notices) {
                h.offlineEvents.append(notice->event_type);
                h.notices.append(notice);
            }
        }));
    nim::Client::RegDisconnectCb(recorder(life, [](Heard &h) { ++h.disconnects; }));
    // A relogin that failed is not counted, so reloginCount() tells how often the client really
    // came back.
    nim::Client::RegReloginCb(recorder(life, [](Heard &h, const nim::LoginRes &res) {
        if (res.res_code == nim::kResSuccess)
            ++h.relogins;
    }));
    nim::Client::RegKickoutCb(recorder(
        life, [](Heard &h, const nim::KickoutRes &res) { h.kickouts.append(res.kick_reason); }));
    nim::Team::RegTeamEventCb(
        recorder(life, [](Heard &h, const nim::TeamEvent &event) { h.teamEvents.append(event); }));
    // The callback shares ownership of the code, because it may still run after this function gave
    // up and returned. The value -1 stands for no answer yet.
    auto code = std::make_shared<QAtomicInt>(-1);
    nim::Client::Login("key", account, token,
                       [code](const nim::LoginRes &res) { code->storeRelease(res.res_code); });
    if (!QTest::qWaitFor([&] { return code->loadAcquire() != -1; }, kTryLimitMs))
        return -1;
    return code->loadAcquire();
}

Fetched fetch(const QString &url, const QString &token)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Declared after the manager, so the reply is deleted before it.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that is already finished will not send its signal again, and waiting for it would
    // use up the whole limit.
    if (!reply->isFinished() && !finished.wait(kTryLimitMs))
        return Fetched();
    // Without an HTTP answer, as when the connection is refused, the attribute is empty and the
    // status becomes 0.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

nim::TeamEvent createTeamAs(int client, const std::string &name,
                            const std::list<std::string> &members)
{
    // Both are shared with the callback, which may run after the wait below timed out.
    auto made = std::make_shared<nim::TeamEvent>();
    auto done = std::make_shared<QAtomicInt>(0);
    {
        // The guard covers the call alone and is gone before the wait, so code run by the event
        // loop meanwhile does not act as this client.
        const nim::ActingClient acting(client);
        Json::Value info(Json::objectValue);
        info["name"] = name;
        info["type"] = 1;
        nim::Team::CreateTeamAsync(info, members, "", [made, done](const nim::TeamEvent &e) {
            *made = e;
            // Set after the event is written: a reader that sees 1 with loadAcquire() also sees
            // the whole event.
            done->storeRelease(1);
        });
    }
    if (QTest::qWaitFor([&] { return done->loadAcquire() == 1; }, kTryLimitMs))
        return *made;
    nim::TeamEvent none;
    none.res_code = -1;
    return none;
}

// Sets these five fields and leaves the rest of the message at its defaults.
nim::IMMessage outgoing(const std::string &to, const std::string &clientId, const std::string &body,
                        int toType, int type)
{
    nim::IMMessage m;
    m.to_accid = to;
    m.to_type = toType;
    m.client_msg_id = clientId;
    m.msg_body = body;
    m.msg_type = type;
    return m;
}

} // namespace testsupport
