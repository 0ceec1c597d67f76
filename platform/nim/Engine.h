#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/nim/Types.h"

class QObject;
class QThread;

namespace nim {

class RemoteLink;

// How the next call of an operation answers. Tests change it through nim::testing.
struct Answer
{
    int code = 200;
    int times = 1; // 0: the answer never comes; 2: it comes twice
    int delayMs = 0;
    bool onCallerThread = false; // answer synchronously on the calling thread
    bool withoutRecord = false;  // an answer that has a result record comes without it
};

struct CallRecord
{
    QString op; // the flat operation name, e.g. "nim_client_login"
    QVariantMap args;
    int client = 0; // the engine client the call acted for
};

// Which of the engine's clients the SDK calls of this thread act for, while the object lives.
// Client 0 is the program's; tests sign a second account in as client 1 beside it. Each client
// has its own login state, message log, sessions and registrations (teams, name cards and
// signalling channels are shared); engine tasks run for the client that queued them, so answers
// and notices reach that client's registrations.
class ActingClient
{
public:
    explicit ActingClient(int client);
    ~ActingClient();
    ActingClient(const ActingClient &) = delete;
    ActingClient &operator=(const ActingClient &) = delete;
    static int current();

private:
    int m_previous;
};

// Names a callback registration and fixes the type of its function.
template<typename Fn>
struct CallbackKey
{
    const char *name;
};

// The in-process IM engine: keeps the state of the signed-in accounts (see ActingClient) and calls
// back on a thread of its own. The wrapper classes (Client, Talk, Session, ...) are its only users
// besides tests. No answer depends on the GUI event loop: a caller blocked on a semaphore still
// gets answers posted here, and a blocking query reads the state under the engine's lock and
// returns at once.
//
// Adding an operation: a static method on its wrapper class that calls beginCall() with its flat
// name and arguments, changes the state under updateClientState()-style locked helpers, and
// hands its result to answer(). Adding a notification: a CallbackKey constant and a Reg...()
// method calling setCallback(); tests deliver it with nim::testing::inject().
class Engine
{
public:
    static Engine &instance();

    // Records the call and takes the answer plan scripted for its operation (default: 200 once).
    Answer beginCall(const char *op, const QVariantMap &args = QVariantMap());
    // Runs fn(code) as the plan says: on the engine thread unless the plan asks for the caller's.
    void answer(const Answer &plan, std::function<void(int code)> fn);
    // Queues fn on the engine thread; it runs acting for the current client.
    void post(std::function<void()> fn, int delayMs = 0);
    // As post(), for housekeeping no caller waits for: waitForIdle() does not wait for it.
    void postUnwaited(std::function<void()> fn, int delayMs);

    template<typename Fn>
    void setCallback(CallbackKey<Fn> key, const Fn &fn, const QVariantMap &args = QVariantMap())
    {
        beginCall(key.name, args);
        QMutexLocker lock(&m_mutex);
        acting().callbacks[key.name] = fn ? std::make_shared<Fn>(fn) : nullptr;
    }

    // Delivers a notification to the registered callback on the engine thread; the registration
    // is looked up when the notification runs, so one dropped meanwhile gets nothing.
    template<typename... Args, typename... Values>
    void notify(CallbackKey<std::function<void(Args...)>> key, Values &&...values)
    {
        using Fn = std::function<void(Args...)>;
        post([this, key, copies = std::make_tuple(std::decay_t<Values>(values)...)] {
            std::shared_ptr<Fn> fn = callback<Fn>(key);
            if (fn && *fn)
                std::apply(*fn, copies);
        });
    }

    template<typename Fn>
    std::shared_ptr<Fn> callback(CallbackKey<Fn> key) const
    {
        QMutexLocker lock(&m_mutex);
        auto client = m_clients.find(ActingClient::current());
        if (client == m_clients.end())
            return nullptr;
        auto it = client->second.callbacks.find(key.name);
        return it == client->second.callbacks.end() ? nullptr
                                                    : std::static_pointer_cast<Fn>(it->second);
    }

    void dropCallbacks();
    bool hasCallback(const char *name) const;

    // Client state of the acting client, read and written under the engine's lock.
    struct ClientState
    {
        bool initialized = false;
        bool loggedIn = false;
        std::string appKey;
        std::string dataDir;
        std::string account;
        std::string server; // empty: in-process mode
        std::string device; // this installation's id, kept in the data folder
    };
    ClientState clientState() const;
    void updateClientState(const std::function<void(ClientState &)> &change);
    // The other client signed in as account, or -1.
    int otherClientSignedInAs(const std::string &account) const;

    // The acting client's message log and recent sessions, read and written under a lock of
    // their own: a long text copied there never holds up a call into the engine, which the
    // application thread makes. Sends, received messages, recalls and deletes keep both in step,
    // so later history and session queries agree with them.
    // A log grows by the message for as long as the program runs: a deque grows without moving
    // what it holds, so a write under the lock is never a move of the whole log.
    using MessageLog = std::deque<IMMessage>;
    struct LogState
    {
        MessageLog messages; // in arrival order
        std::vector<SessionData> sessions;
        // The account the log belongs to since its login (see sessionfile::restore); empty before.
        std::string owner;
    };
    // Runs `read` on the log where it is, under the lock: a reader that wants a part of a long
    // log copies that part, not the log, and holds the lock no longer.
    void readLogState(const std::function<void(const LogState &)> &read) const;
    void updateLogState(const std::function<void(LogState &)> &change);
    // Appends a message to the log, makes its session the most recent one and sends the
    // session-change notice. In-process, the server's history keeps it too. The caller keeps the
    // sessions on disk (sessionfile::saveSoon) once its own notices are sent, so the write never
    // holds a notice back.
    void recordMessage(const IMMessage &message, bool incoming);

    // In-process mode: what the IM server would keep of every client's messages, shared by the
    // clients and kept after a local delete; recalled messages leave it. Client mode asks the
    // server instead.
    MessageLog serverHistory() const;
    void readServerHistory(const std::function<void(const MessageLog &)> &read) const;
    void updateServerHistory(const std::function<void(MessageLog &)> &change);
    // A recall takes one sender's message of one conversation out of the acting client's log and
    // the server's history: the id, sender and receiver the notice names. Only the sender
    // recalls its message, or in a team an owner or manager; false when the notice is refused.
    bool forgetRecalled(const RecallMsgNotify &notice);

    // Teams the account knows: each team's information JSON ("tid", "name", "creator",
    // "member_count", ...), whether the local store has it, and its members; the account's own
    // teams are those that list it as a member. A blocking query reads only local
    // teams; an online query reads any and keeps the answer locally.
    struct StoredTeam
    {
        Json::Value info;
        bool local = false;
        std::vector<Json::Value> members; // "accid", "nick", "type", "create_timetag"
    };
    using TeamState = std::map<std::string, StoredTeam>;
    TeamState teamState() const;
    void updateTeamState(const std::function<void(TeamState &)> &change);

    // Signalling channels, shared by the clients. An invitation waits in its channel until the
    // invitee accepts or rejects it or the inviter leaves; one with offline notification for an
    // account that is not signed in waits for that account's next login.
    struct Invitation
    {
        std::string inviter;
        std::string invitee;
        std::string requestId;
        std::string customInfo;
        std::string rtcToken;
        bool offline = false;  // waiting for the invitee's login
        uint64_t sequence = 0; // order of sending
    };
    struct Channel
    {
        SignalingChannelInfo info;
        std::vector<std::string> members;
        std::vector<Invitation> invitations;
    };
    using SignalingState = std::map<std::string, Channel>; // by channel id
    SignalingState signalingState() const;
    void updateSignalingState(const std::function<void(SignalingState &)> &change);

    // Client mode: the acting client talks to the IM server named at Client::Init. The link
    // lives on the engine thread; its answers and the server's pushes run there, acting for the
    // client, like every other callback.
    bool isRemote() const;
    using RemoteDone = std::function<void(int code, const Json::Value &data)>;
    // done gets the login answer's code and data (the server's session list among it).
    void remoteLogin(const std::string &account, const std::string &token, RemoteDone done);
    void remoteLogout();
    // Sends one request frame of `type` with body's keys; done runs with the server's answer,
    // after any reconnects it takes.
    void remoteRequest(const char *type, const Json::Value &body, RemoteDone done);
    // Puts the local file a picture, voice clip or file message names on the server's file
    // store; done gets the code and the message with its attachment filled in (see MediaUpload).
    using UploadDone = std::function<void(int code, const IMMessage &message)>;
    void remoteUpload(const IMMessage &message, UploadDone done);
    void dropRemote();
    // Drops the acting client's socket as a network failure would (tests).
    void remoteDropSocket();
    // Request frames on a live link whose answers have not come (RemoteLink counts them up when
    // it sends one and down once its answer was handed on, or the link that carried it is lost):
    // waitForIdle waits for them.
    void countFramesInFlight(int change);

    // Control surface (see testing.h).
    void script(const QString &op, const Answer &plan);
    QList<CallRecord> calls() const;
    void clearCalls();
    bool waitForIdle(int timeoutMs);
    void setApplicationDrain(std::function<void()> drain);
    void reset();
    void shutdown();

private:
    struct ClientSlot
    {
        ClientState state;
        std::map<std::string, std::shared_ptr<void>> callbacks;
    };

    Engine();
    ~Engine();
    void ensureThread();
    // On the engine thread: the acting client's link or null; a login makes a new one.
    RemoteLink *link() const;
    RemoteLink *newLink();
    void deleteLinks(const std::map<int, RemoteLink *> &links);
    void finishTask();
    // Called with m_mutex held.
    ClientSlot &acting();
    // Under m_logMutex.
    void keepOnServer(IMMessage message);

    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    int m_pending = 0;
    int m_framesInFlight = 0;
    quint64 m_posted = 0; // tasks ever posted
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    std::map<int, ClientSlot> m_clients;
    std::map<QString, QList<Answer>> m_scripts;
    QList<CallRecord> m_calls;
    TeamState m_teams;
    SignalingState m_channels;
    // The logs, by client, and the server's history: under m_logMutex, never taken with m_mutex
    // held nor the other way round.
    mutable QMutex m_logMutex;
    std::map<int, LogState> m_logs;
    MessageLog m_serverHistory;
    // What m_serverHistory holds, by serverKey().
    // A tree: a hash grown past its size moves every key under the lock at once.
    std::set<std::string> m_serverKeys;
    std::map<int, RemoteLink *> m_links; // by client; owned, engine thread
    // Read and set on the application thread only.
    std::function<void()> m_applicationDrain;
};

} // namespace nim
