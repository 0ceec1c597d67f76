/*
 * Runs posted tasks one after another on a thread started by the first post, and holds the state
 * the client calls work on. A thread-local number names the acting client; a task takes it along
 * from the poster, so state, log and link are looked up for the right client on the engine thread
 * too. Teams, channels and the server history are shared by the clients. One mutex guards the logs
 * and the history, another the rest, and they are taken one after the other, not nested. Remote
 * links are used and deleted on the engine thread. Counters of open tasks and frames let
 * waitForIdle tell when work has ended.
 */
#include "platform/nim/Engine.h"

#include "platform/nim/RemoteLink.h"
#include "platform/nim/Session.h"
#include "platform/nim/SessionFile.h"
#include "platform/os/ThreadPriority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace nim {
namespace {

// A new thread starts as client 0, whichever client its creator was acting for.
thread_local int actingClient = 0;

// How often a wait for the server's answers looks again, running the application's loop between.
constexpr int kInFlightPollMs = 10;

// An unknown team, an absent member and a type that is no number all give an ordinary member, so
// incomplete data grants no rights.
int memberType(const Engine::TeamState &teams, const std::string &teamId, const std::string &accid)
{
    const auto team = teams.find(teamId);
    if (team == teams.end())
        return kTeamMemberOrdinary;
    for (const Json::Value &member : team->second.members) {
        if (member["accid"].isString() && member["accid"].asString() == accid)
            return member["type"].isNumeric() ? member["type"].asInt() : kTeamMemberOrdinary;
    }
    return kTeamMemberOrdinary;
}

void shutdownEngine()
{
    Engine::instance().shutdown();
}

// The server knows a message by its sender and the client's id for it.
std::string serverKey(const IMMessage &message)
{
    // The separator keeps pairs apart that would join to the same text: "a" with "bc" and "ab"
    // with "c".
    return message.from_id + '\x1f' + message.client_msg_id;
}

} // namespace

ActingClient::ActingClient(int client)
    : m_previous(actingClient)
{
    actingClient = client;
}

ActingClient::~ActingClient()
{
    // Going back to the previous client, not to 0, lets scopes nest: client 3 inside client 2
    // returns to 2. A scope must end on the thread that opened it.
    actingClient = m_previous;
}

int ActingClient::current()
{
    return actingClient;
}

Engine &Engine::instance()
{
    static Engine engine;
    return engine;
}

Engine::Engine() = default;

Engine::~Engine()
{
    shutdown();
}

// Starts the thread for the first task, and again for a task posted after a shutdown.
void Engine::ensureThread()
{
    // Called with m_mutex held.
    if (m_thread)
        return;
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("nim-engine"));
    // Whatever is queued to this object runs on the engine thread, because the object was moved
    // there; it has no parent, as a child cannot be moved.
    m_context = new QObject();
    m_context->moveToThread(m_thread);
    m_thread->start();
    // A burst's frames are read and answered between the window's frames, not in their place.
    QMetaObject::invokeMethod(m_context, &osinfo::runBeneathInteractive, Qt::QueuedConnection);
    // The thread must end while the application object still exists: callbacks post to it.
    if (QCoreApplication::instance())
        qAddPostRoutine(shutdownEngine);
}

// Must run on a thread other than the engine's, since it waits for that one to end. A second call
// finds no thread and returns early.
void Engine::shutdown()
{
    QThread *thread = nullptr;
    QObject *context = nullptr;
    std::map<int, RemoteLink *> links;
    {
        QMutexLocker lock(&m_mutex);
        links.swap(m_links);
    }
    // The links go while the thread still runs: their deletion is queued to its loop and waited
    // for.
    deleteLinks(links);
    {
        QMutexLocker lock(&m_mutex);
        thread = m_thread;
        context = m_context;
        m_thread = nullptr;
        m_context = nullptr;
        // Tasks still in the queue will not run, so the counts are cleared by hand and the waiters
        // woken; they would otherwise wait for tasks that cannot finish.
        m_pending = 0;
        m_framesInFlight = 0;
        m_idle.wakeAll();
    }
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    // With its thread ended, the context may be deleted from here, and the events left for it go
    // too.
    delete context;
    delete thread;
}

void Engine::deleteLinks(const std::map<int, RemoteLink *> &links)
{
    if (links.empty())
        return;
    auto drop = [links] {
        for (const auto &entry : links)
            delete entry.second;
    };
    QObject *context = nullptr;
    {
        // The lock is let go before the blocking call: a task ahead of the deletion may need it,
        // and the two threads would wait for each other. On the engine thread itself a blocking
        // call would deadlock, so the deletion runs directly.
        QMutexLocker lock(&m_mutex);
        context = m_context;
    }
    // Links live on the engine thread and are deleted there.
    if (context && QThread::currentThread() != context->thread())
        QMetaObject::invokeMethod(context, drop, Qt::BlockingQueuedConnection);
    else
        drop();
}

bool Engine::isRemote() const
{
    QMutexLocker lock(&m_mutex);
    auto client = m_clients.find(ActingClient::current());
    return client != m_clients.end() && !client->second.state.server.empty();
}

// The pointer is used after the lock is gone. That holds on the engine thread, where links are
// deleted, so callers look it up inside a posted task.
RemoteLink *Engine::link() const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_links.find(ActingClient::current());
    return it == m_links.end() ? nullptr : it->second;
}

// Runs on the engine thread, from the task remoteLogin posts. A new sign-in replaces the client's
// link, made from the server and device known at that moment.
RemoteLink *Engine::newLink()
{
    const int client = ActingClient::current();
    ClientState state;
    RemoteLink *old = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_links.find(client);
        if (it != m_links.end())
            old = it->second;
        state = acting().state;
    }
    // The old link is deleted and the new one built without the lock, so code of RemoteLink that
    // calls the engine does not block on it.
    delete old;
    auto *made = new RemoteLink(client, state.server, state.device);
    QMutexLocker lock(&m_mutex);
    m_links[client] = made;
    return made;
}

void Engine::remoteLogin(const std::string &account, const std::string &token, RemoteDone done)
{
    post([this, account, token, done] { newLink()->login(account, token, done); });
}

void Engine::remoteLogout()
{
    post([this] {
        if (RemoteLink *current = link())
            current->logout();
    });
}

void Engine::remoteRequest(const char *type, const Json::Value &body, RemoteDone done)
{
    // The type is copied into a string, since the caller's pointer may be gone when the task runs.
    // Without a link the request is still answered, with kResNotLoggedIn.
    post([this, type = std::string(type), body, done] {
        if (RemoteLink *current = link())
            current->request(type, body, done);
        else if (done)
            done(kResNotLoggedIn, Json::Value());
    });
}

void Engine::remoteUpload(const IMMessage &message, UploadDone done)
{
    post([this, message, done] {
        if (RemoteLink *current = link())
            current->upload(message, done);
        else if (done)
            done(kResNotLoggedIn, message);
    });
}

void Engine::dropRemote()
{
    RemoteLink *dropped = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_links.find(ActingClient::current());
        if (it == m_links.end())
            return;
        dropped = it->second;
        // The entry goes at once, so requests that have not yet looked up their link are answered
        // as not signed in. The deletion queues behind the tasks already posted, one of which may
        // be using the link.
        m_links.erase(it);
    }
    post([dropped] { delete dropped; });
}

void Engine::remoteDropSocket()
{
    post([this] {
        if (RemoteLink *current = link())
            current->dropSocket();
    });
}

void Engine::countFramesInFlight(int change)
{
    QMutexLocker lock(&m_mutex);
    // A shutdown sets the count to 0 while frames may still be out; a late -1 then stays at 0
    // instead of hiding the next frame.
    m_framesInFlight = std::max(0, m_framesInFlight + change);
    if (m_framesInFlight == 0)
        m_idle.wakeAll();
}

void Engine::finishTask()
{
    QMutexLocker lock(&m_mutex);
    if (m_pending > 0)
        --m_pending;
    if (m_pending == 0)
        m_idle.wakeAll();
}

void Engine::post(std::function<void()> fn, int delayMs)
{
    QObject *context = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        ensureThread();
        context = m_context;
        // Counted before it is queued, so a waiter cannot see an idle engine in between. m_posted
        // is not lowered when a task ends, which shows waitForIdle that tasks came and went.
        ++m_pending;
        ++m_posted;
    }
    auto task = [this, fn = std::move(fn), client = ActingClient::current()] {
        {
            const ActingClient acting(client);
            fn();
        }
        // The task counts until its function has returned, so a follow-up keeps the engine busy: 1
        // open task, 2 after it posts another, 1 once it ends.
        finishTask();
    };
    if (delayMs <= 0) {
        QMetaObject::invokeMethod(context, task, Qt::QueuedConnection);
        return;
    }
    // The timer has to start on a thread whose loop will fire it, hence the hop. A delayed task
    // counts as open for its whole delay, and tasks posted later may overtake it.
    QMetaObject::invokeMethod(
        context, [context, task, delayMs] { QTimer::singleShot(delayMs, context, task); },
        Qt::QueuedConnection);
}

// Leaves both counters alone, so waitForIdle does not wait for this task. Even a zero delay goes
// through the timer.
void Engine::postUnwaited(std::function<void()> fn, int delayMs)
{
    QObject *context = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        ensureThread();
        context = m_context;
    }
    auto task = [fn = std::move(fn), client = ActingClient::current()] {
        const ActingClient acting(client);
        fn();
    };
    QMetaObject::invokeMethod(
        context, [context, task, delayMs] { QTimer::singleShot(delayMs, context, task); },
        Qt::QueuedConnection);
}

// Records the call, then takes the oldest answer scripted for it. Scripts are shared by the
// clients, so the first to call gets the first answer.
Answer Engine::beginCall(const char *op, const QVariantMap &args)
{
    QMutexLocker lock(&m_mutex);
    const QString name = QString::fromLatin1(op);
    m_calls.append(CallRecord{name, args, ActingClient::current()});
    auto it = m_scripts.find(name);
    if (it == m_scripts.end() || it->second.isEmpty())
        return Answer();
    return it->second.takeFirst();
}

void Engine::answer(const Answer &plan, std::function<void(int code)> fn)
{
    if (!fn)
        return;
    // A plan with times 0 gives no answer, and one with 2 gives the same code twice. On the
    // caller's thread the delay is ignored and the function runs before this returns.
    for (int i = 0; i < plan.times; ++i) {
        if (plan.onCallerThread)
            fn(plan.code);
        else
            post([fn, code = plan.code] { fn(code); }, plan.delayMs);
    }
}

// Makes the slot when the client has none, so it needs m_mutex held; const readers use find and
// add nothing.
Engine::ClientSlot &Engine::acting()
{
    return m_clients[ActingClient::current()];
}

void Engine::dropCallbacks()
{
    QMutexLocker lock(&m_mutex);
    acting().callbacks.clear();
}

bool Engine::hasCallback(const char *name) const
{
    QMutexLocker lock(&m_mutex);
    auto client = m_clients.find(ActingClient::current());
    if (client == m_clients.end())
        return false;
    auto it = client->second.callbacks.find(name);
    return it != client->second.callbacks.end() && it->second;
}

Engine::ClientState Engine::clientState() const
{
    QMutexLocker lock(&m_mutex);
    auto client = m_clients.find(ActingClient::current());
    return client == m_clients.end() ? ClientState() : client->second.state;
}

void Engine::updateClientState(const std::function<void(ClientState &)> &change)
{
    QMutexLocker lock(&m_mutex);
    // The change runs under a lock that is not recursive: calling back into a method that takes
    // m_mutex would deadlock. The team and signaling updates have the same rule.
    change(acting().state);
}

int Engine::otherClientSignedInAs(const std::string &account) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &[id, client] : m_clients) {
        if (id != ActingClient::current() && client.state.loggedIn &&
            client.state.account == account)
            return id;
    }
    // Client 0 is a real client, so -1 stands for none.
    return -1;
}

void Engine::readLogState(const std::function<void(const LogState &)> &read) const
{
    QMutexLocker lock(&m_logMutex);
    auto log = m_logs.find(ActingClient::current());
    // The reference is good during the call and not after it; a client without a log gets an empty
    // one.
    read(log == m_logs.end() ? LogState() : log->second);
}

void Engine::updateLogState(const std::function<void(LogState &)> &change)
{
    QMutexLocker lock(&m_logMutex);
    change(m_logs[ActingClient::current()]);
}

void Engine::recordMessage(const IMMessage &message, bool incoming)
{
    const ClientState state = clientState();
    // A one-to-one session is named by the peer; the own side of a sent message is the receiver.
    const bool own = !incoming || message.from_id == state.account;
    // For account "a", a message from "b" and one sent to "b" both belong to session "b"; a team
    // message belongs to the team. An incoming message that "a" itself sent counts as own.
    const std::string id =
        (message.to_type == kSessionTypeTeam || own) ? message.to_accid : message.from_id;
    // The text's copies are made before the lock and moved in under it.
    IMMessage logged = message;
    // With a server the history is kept there, so the copy stays empty and is not used.
    IMMessage kept = state.server.empty() ? message : IMMessage();
    std::string content = message.msg_body;
    std::string oldText;
    SessionData data;
    int totalUnread = 0;
    {
        QMutexLocker lock(&m_logMutex);
        LogState &log = m_logs[ActingClient::current()];
        log.messages.push_back(std::move(logged));
        if (state.server.empty())
            keepOnServer(std::move(kept));
        auto &sessions = log.sessions;
        // The type is compared too: a team and a person with the same id are two sessions.
        auto it = std::find_if(sessions.begin(), sessions.end(), [&](const SessionData &s) {
            return s.id == id && s.type == message.to_type;
        });
        // Only the sessions before it move: a burst in one session is not a walk of the list.
        if (it == sessions.end())
            it = sessions.insert(sessions.begin(), SessionData());
        else
            std::rotate(sessions.begin(), it, std::next(it));
        // The session is first by now, new or found: a message in c turns [a, b, c] into [c, a,
        // b].
        SessionData &front = sessions.front();
        front.id = id;
        front.type = message.to_type;
        front.msg_timetag = message.time;
        front.msg_type = message.msg_type;
        if (!own)
            ++front.unread_count;
        // Swapped, not copied, under the lock: the notice's copy is made after it, and the old
        // text freed there.
        oldText.swap(front.msg_content);
        // Copied while the text is swapped out, so the copy is short; the notice gets its text
        // after the lock.
        data = front;
        front.msg_content.swap(content);
        for (const SessionData &s : sessions)
            totalUnread += s.unread_count;
    }
    data.msg_content = message.msg_body;
    // Sent after the lock is released, so a callback may read or change the log.
    notify(Session::kChangeKey, int(kResSuccess), data, totalUnread);
}

Engine::MessageLog Engine::serverHistory() const
{
    QMutexLocker lock(&m_logMutex);
    return m_serverHistory;
}

void Engine::readServerHistory(const std::function<void(const MessageLog &)> &read) const
{
    QMutexLocker lock(&m_logMutex);
    read(m_serverHistory);
}

void Engine::updateServerHistory(const std::function<void(MessageLog &)> &change)
{
    QMutexLocker lock(&m_logMutex);
    change(m_serverHistory);
    // The change may have removed or added messages, so the keys are built again; a stale key
    // would keep a removed message from being stored anew.
    m_serverKeys.clear();
    for (const IMMessage &kept : m_serverHistory)
        m_serverKeys.insert(serverKey(kept));
}

// The server keeps one copy of a message however many of its parties logged it.
void Engine::keepOnServer(IMMessage message)
{
    // Needs m_logMutex held. When sender and receiver both log a message, the second insert fails
    // and the first copy stays.
    if (m_serverKeys.insert(serverKey(message)).second)
        m_serverHistory.push_back(std::move(message));
}

bool Engine::forgetRecalled(const RecallMsgNotify &notice)
{
    if (notice.from_id.empty())
        return false;
    // An empty operator means the sender recalls the message. Someone else must be owner or
    // manager of the team, which rules out others in a one-to-one session.
    const std::string &actor = notice.operator_id.empty() ? notice.from_id : notice.operator_id;
    if (actor != notice.from_id) {
        const int role = notice.session_type == kSessionTypeTeam
                             ? memberType(teamState(), notice.to_id, actor)
                             : kTeamMemberOrdinary;
        if (role != kTeamMemberOwner && role != kTeamMemberManager)
            return false;
    }
    // The client's id is matched together with sender and receiver, as it names a message just
    // within its sender.
    const auto recalled = [&notice](const IMMessage &m) {
        return m.client_msg_id == notice.msg_id && m.from_id == notice.from_id &&
               m.to_accid == notice.to_id;
    };
    const auto forget = [&recalled](MessageLog &messages) {
        messages.erase(std::remove_if(messages.begin(), messages.end(), recalled), messages.end());
    };
    updateLogState([&forget](LogState &s) { forget(s.messages); });
    updateServerHistory(forget);
    // True says the recall was allowed, not that a message was found.
    return true;
}

Engine::TeamState Engine::teamState() const
{
    QMutexLocker lock(&m_mutex);
    return m_teams;
}

void Engine::updateTeamState(const std::function<void(TeamState &)> &change)
{
    QMutexLocker lock(&m_mutex);
    change(m_teams);
}

Engine::SignalingState Engine::signalingState() const
{
    QMutexLocker lock(&m_mutex);
    return m_channels;
}

void Engine::updateSignalingState(const std::function<void(SignalingState &)> &change)
{
    QMutexLocker lock(&m_mutex);
    change(m_channels);
}

void Engine::script(const QString &op, const Answer &plan)
{
    QMutexLocker lock(&m_mutex);
    m_scripts[op].append(plan);
}

QList<CallRecord> Engine::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void Engine::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

// Not for the engine thread: the task that waits counts as open itself, so the wait could not
// succeed.
bool Engine::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    const bool onApplicationThread =
        QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    // An answer handed to the application thread may call the engine again, and that task's own
    // answer may be handed over after the application's queue was run: repeat until a run of the
    // queue started no engine task and the engine is idle.
    for (;;) {
        quint64 postedBefore = 0;
        {
            QMutexLocker lock(&m_mutex);
            // The wait gives up the mutex so that tasks can finish, and the count is checked again
            // after each wake-up.
            while (m_pending > 0) {
                if (!m_idle.wait(&m_mutex, deadline))
                    return false;
            }
            if (m_framesInFlight > 0) {
                // The server's answers are still on their way. A server of this process may be
                // served by the application thread itself: its loop runs meanwhile.
                if (deadline.hasExpired())
                    return false;
                if (!onApplicationThread) {
                    m_idle.wait(&m_mutex, QDeadlineTimer(kInFlightPollMs));
                    continue;
                }
                // Handlers run by the loop may post to the engine, which needs this lock.
                // Afterwards the checks start over, since new tasks may be open.
                lock.unlock();
                QCoreApplication::processEvents(QEventLoop::AllEvents, kInFlightPollMs);
                continue;
            }
            postedBefore = m_posted;
        }
        if (onApplicationThread) {
            // Runs the calls queued to this thread's objects, and leaves timers and input alone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            if (m_applicationDrain)
                m_applicationDrain();
        }
        QMutexLocker lock(&m_mutex);
        // No open task is not enough: if the count was 7 before the queue ran and is 8 now, a task
        // came and went, and its answer may still be queued.
        if (m_pending == 0 && m_posted == postedBefore)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

void Engine::setApplicationDrain(std::function<void()> drain)
{
    // No lock guards this, so it must not be changed while a wait is running.
    m_applicationDrain = std::move(drain);
}

void Engine::reset()
{
    // The result is not checked: after five seconds the state is cleared even if tasks are still
    // open. The thread itself goes on running.
    waitForIdle(5000);
    std::map<int, RemoteLink *> links;
    {
        QMutexLocker lock(&m_mutex);
        links.swap(m_links);
    }
    deleteLinks(links);
    {
        QMutexLocker lock(&m_mutex);
        m_clients.clear();
        m_scripts.clear();
        m_calls.clear();
        m_teams = TeamState();
        m_channels = SignalingState();
    }
    QMutexLocker lock(&m_logMutex);
    m_logs.clear();
    m_serverHistory.clear();
    m_serverKeys.clear();
}

} // namespace nim
