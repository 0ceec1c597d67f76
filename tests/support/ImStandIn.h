#pragma once

#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Types.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <list>
#include <memory>
#include <string>

namespace testsupport {

// The stand-in back end with its IM service on a free loopback port, state in a temporary
// folder, and three accounts already signed in on the back end: "alice" (token "tk-alice"),
// "bob" and "carol", each with a name card ("Alice", ...), all members of team "700". A port
// other than 0 starts it again where an earlier one listened; `limits` are the IM service's.
struct ImStandIn
{
    explicit ImStandIn(quint16 port = 0);
    explicit ImStandIn(const ImServer::Limits &limits, quint16 port = 0);
    QString url() const { return im ? im->url() : QString(); }
    QString statePath() const { return dir.path() + QStringLiteral("/im.sqlite"); }

    QTemporaryDir dir;
    FakeBackend backend;
    std::unique_ptr<ImServer> im;
    bool ok = false;
};

struct Heard;

// Whether a Heard still exists, for the engine's callbacks, which may run after it went (the
// disconnect that a stopped stand-in causes, say).
struct HeardLife
{
    QMutex mutex;
    Heard *heard = nullptr;
};

// What the IM layer told one engine client, recorded from the engine's thread.
struct Heard
{
    Heard();
    ~Heard();
    Heard(const Heard &) = delete;
    Heard &operator=(const Heard &) = delete;

    const std::shared_ptr<HeardLife> life = std::make_shared<HeardLife>();
    mutable QMutex mutex;
    QList<nim::IMMessage> messages;
    QList<nim::RecallMsgNotify> recalls;
    QList<nim::SendMessageArc> acks;
    QList<int> events; // signalling notices' event types
    QList<std::shared_ptr<nim::SignalingNotifyInfo>> notices;
    QList<int> offlineEvents;
    int disconnects = 0;
    int relogins = 0;
    QList<int> kickouts;
    QList<nim::TeamEvent> teamEvents;

    QList<nim::IMMessage> received() const;
    QStringList bodies() const;
    QList<nim::RecallMsgNotify> recallList() const;
    int ackCount(int code = nim::kResSuccess) const;
    QList<int> heardEvents() const;
    std::shared_ptr<nim::SignalingNotifyInfo> lastNotice() const;
    int disconnectCount() const;
    int reloginCount() const;
    QList<int> kickoutReasons() const;
    QList<int> offline() const;
    QList<nim::TeamEvent> teamEventList() const;
};

// Signs `account` in as engine client `client` against the IM server at `url`, with its data
// in `dataDir` and every notice recorded in `heard`; the login's code, or -1 when none came.
int signInRemotely(int client, const QString &url, const std::string &account,
                   const std::string &token, const QString &dataDir, Heard *heard);

// A message as a client sends it.
nim::IMMessage outgoing(const std::string &to, const std::string &clientId, const std::string &body,
                        int toType = nim::kSessionTypeP2P, int type = nim::kMessageTypeText);

// A GET of `url` with `token` as bearer (none when empty), as a receiver of a message's file
// makes it: the HTTP status (0 when no answer came) and the body.
struct Fetched
{
    int status = 0;
    QByteArray body;
};
Fetched fetch(const QString &url, const QString &token);

// Engine client `client` makes a team named `name` with `members` and waits for the answer; the
// event's res_code is -1 when none came.
nim::TeamEvent createTeamAs(int client, const std::string &name,
                            const std::list<std::string> &members);

} // namespace testsupport
