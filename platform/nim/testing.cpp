/*
 * Lets tests steer the IM engine and stand in for its audio module. The engine functions are thin
 * calls into Engine::instance() that queue answers, deliver notifications or read state back, some
 * of them changing the engine's log or client state before the notice goes out. The audio half is
 * a scripted module whose microphone is a sample counter: the loader, the module and the free
 * functions meet in one ScriptedAudioState behind its mutex. restart() installs that loader and
 * clears scripted costs, so costs and loadability are set after it.
 */
#include "platform/nim/testing.h"

#include "platform/nim/Audio.h"
#include "platform/nim/Client.h"
#include "platform/nim/RemoteLink.h"
#include "platform/nim/Session.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/Talk.h"
#include "platform/nim/User.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace nim::testing {
namespace {

// Outlives the modules it describes, so actions and clips can still be read after a module is
// unloaded. `live` does not own: the module's constructor sets it and its destructor clears it.
struct ScriptedAudioState
{
    QMutex mutex;
    bool loadable = true;
    QStringList actions;
    AudioModule *live = nullptr;
    int loadSamples = 0;
    int openSamples = 0;
    // Running total that only a restart sets back. Clips are differences of it, so what passes
    // outside a capture falls in no clip.
    qint64 heard = 0;
    bool inputReady = false; // the live module's input is open
    bool capturing = false;
    qint64 clipStart = 0;
    QList<qint64> clips;
};

ScriptedAudioState &audioState()
{
    static ScriptedAudioState s;
    return s;
}

class ScriptedAudioModule : public AudioModule
{
public:
    ScriptedAudioModule()
    {
        QMutexLocker lock(&audioState().mutex);
        // A newly loaded module starts with its input closed, so readying it costs openSamples
        // again.
        audioState().live = this;
        audioState().inputReady = false;
    }
    ~ScriptedAudioModule() override
    {
        QMutexLocker lock(&audioState().mutex);
        // A replacement may have registered itself before the old module is destroyed; its state
        // must then stay.
        if (audioState().live == this) {
            audioState().live = nullptr;
            audioState().inputReady = false;
            audioState().capturing = false;
        }
    }
    bool init(const QString &) override { return true; }
    void prepare() override
    {
        QMutexLocker lock(&audioState().mutex);
        openInput();
    }
    bool startCapture(const QString &callId, int, int) override
    {
        {
            // The scope releases the mutex before act(), which locks it again; QMutex is not
            // recursive, so holding it would deadlock.
            QMutexLocker lock(&audioState().mutex);
            openInput();
            audioState().capturing = true;
            // Taken after openInput(), so the cost of opening lies before the clip. With heard at
            // 1000 and openSamples at 160 the clip starts at 1160; speak(500) then stop gives a
            // clip of 500.
            audioState().clipStart = audioState().heard;
        }
        return act(QStringLiteral("capture:") + callId);
    }
    void stopCapture() override
    {
        {
            QMutexLocker lock(&audioState().mutex);
            ScriptedAudioState &s = audioState();
            // A stop with no capture running adds no clip, yet "stop" is still recorded as an
            // action.
            if (std::exchange(s.capturing, false))
                s.clips.append(s.heard - s.clipStart);
        }
        act(QStringLiteral("stop"));
    }
    bool play(const QString &filePath, int) override { return act("play:" + filePath); }
    void stopPlay() override { act(QStringLiteral("stopPlay")); }

    // Reports to the sink without the state's lock, so a sink that calls back into the module can
    // take it. A null path reaches the sink as a null pointer, and a given one points to a local
    // string that lives only until the sink returns.
    void capture(int code, const char *path, int durationMs)
    {
        const QString file = path ? QString::fromUtf8(path) : QString();
        if (m_sink.captureStopped)
            m_sink.captureStopped(code, path ? &file : nullptr, durationMs);
    }
    void played(int code, const char *path)
    {
        // Unlike capture(), a null path arrives here as an empty string.
        if (m_sink.playStopped)
            m_sink.playStopped(code, QString::fromUtf8(path));
    }

private:
    // Under the state's lock.
    static void openInput()
    {
        ScriptedAudioState &s = audioState();
        // The exchange charges openSamples once per module, whether prepare() or the first capture
        // comes first.
        if (!std::exchange(s.inputReady, true))
            s.heard += s.openSamples;
    }
    bool act(const QString &action)
    {
        QMutexLocker lock(&audioState().mutex);
        audioState().actions.append(action);
        return true;
    }
};

bool scriptedModuleAvailable(const QString &)
{
    QMutexLocker lock(&audioState().mutex);
    return audioState().loadable;
}

std::unique_ptr<AudioModule> loadScriptedModule(const QString &)
{
    QMutexLocker lock(&audioState().mutex);
    // A refused load returns before the counter moves, so it costs no samples.
    if (!audioState().loadable)
        return nullptr;
    audioState().heard += audioState().loadSamples;
    // The module's constructor takes the same mutex, so it must be free by then.
    lock.unlock();
    return std::make_unique<ScriptedAudioModule>();
}

ScriptedAudioModule *liveModule()
{
    QMutexLocker lock(&audioState().mutex);
    // The downcast holds because the ScriptedAudioModule constructor is the one place that stores
    // a non-null `live`.
    return static_cast<ScriptedAudioModule *>(audioState().live);
}

} // namespace

void reset()
{
    // The files go last: restart() flushes session writes, which could put deleted files back.
    restart();
    sessionfile::removeWrittenFiles();
}

void restart()
{
    // Called before the lock is taken, since a scripted module destroyed here locks the same mutex
    // in its destructor.
    Audio::Cleanup();
    {
        // `live` and inputReady are not touched here; the module's own constructor and destructor
        // keep them.
        QMutexLocker lock(&audioState().mutex);
        ScriptedAudioState &s = audioState();
        s.loadable = true;
        s.actions.clear();
        s.loadSamples = s.openSamples = 0;
        s.heard = s.clipStart = 0;
        s.capturing = false;
        s.clips.clear();
    }
    Audio::SetModuleLoader({scriptedModuleAvailable, loadScriptedModule});
    // What the program would have written by its quit.
    Engine::instance().waitForIdle(5000);
    // Flushed while the engine still has its sessions; the reset below empties them.
    sessionfile::flushAll();
    Engine::instance().reset();
    clearNameCards();
}

void script(const QString &op, const Answer &plan)
{
    Engine::instance().script(op, plan);
}

void setNextResult(const QString &op, int code)
{
    Answer plan;
    plan.code = code;
    script(op, plan);
}

// `times` is the number of answers one call gets: 2 here, 0 in neverAnswer().
void answerTwice(const QString &op, int code)
{
    Answer plan;
    plan.code = code;
    plan.times = 2;
    script(op, plan);
}

void neverAnswer(const QString &op)
{
    Answer plan;
    plan.times = 0;
    script(op, plan);
}

void injectRelogin(int code, bool relogin, bool retrying)
{
    LoginRes res;
    res.res_code = code;
    res.relogin = relogin;
    res.retrying = retrying;
    inject(Client::kReloginKey, res);
}

void injectKickout(int reason)
{
    // Cleared before the notice, so a kickout handler that asks for the client state already finds
    // it logged out.
    Engine::instance().updateClientState([](Engine::ClientState &s) { s.loggedIn = false; });
    KickoutRes res;
    res.kick_reason = reason;
    inject(Client::kKickoutKey, res);
}

void injectDisconnect()
{
    Engine::instance().notify(Client::kDisconnectKey);
}

void injectMultiSpotLogin(int notifyType)
{
    MultiSpotLoginRes res;
    res.notify_type = notifyType;
    inject(Client::kMultispotKey, res);
}

void injectReceivedMessage(const IMMessage &message)
{
    // Recorded first, so a receive handler that looks in the log finds the message there.
    Engine::instance().recordMessage(message, true);
    inject(Talk::kReceiveKey, message);
    sessionfile::saveSoon();
}

void injectRecallNotices(const std::list<RecallMsgNotify> &notices, int code)
{
    // Done for each notice whatever `code` says, and before delivery, so a handler sees the log
    // after the recall.
    for (const RecallMsgNotify &notice : notices)
        Engine::instance().forgetRecalled(notice);
    inject(Talk::kRecallKey, code, notices);
}

std::vector<IMMessage> messageLog()
{
    std::vector<IMMessage> log;
    Engine::instance().readLogState(
        [&log](const Engine::LogState &s) { log.assign(s.messages.begin(), s.messages.end()); });
    return log;
}

std::vector<SessionData> sessions()
{
    std::vector<SessionData> sessions;
    Engine::instance().readLogState(
        [&sessions](const Engine::LogState &s) { sessions = s.sessions; });
    return sessions;
}

// Replaces the list without sending a change notice; a test that needs one calls
// injectSessionChange(), which in turn leaves the stored list alone.
void setSessions(const std::vector<SessionData> &sessions)
{
    Engine::instance().updateLogState([&](Engine::LogState &s) { s.sessions = sessions; });
    sessionfile::save();
}

void injectSessionChange(const SessionData &data, int totalUnread)
{
    inject(Session::kChangeKey, int(kResSuccess), data, totalUnread);
}

void injectSignalingNotice(const std::shared_ptr<SignalingNotifyInfo> &notice)
{
    inject(Signaling::kOnlineNotifyKey, notice);
}

void injectOfflineSignalingNotices(const std::list<std::shared_ptr<SignalingNotifyInfo>> &notices)
{
    inject(Signaling::kOfflineNotifyKey, notices);
}

Engine::SignalingState signalingChannels()
{
    return Engine::instance().signalingState();
}

void setReconnectDelayUnit(int ms)
{
    RemoteLink::setDelayUnitMs(ms);
}

void dropServerLink()
{
    Engine::instance().remoteDropSocket();
}

QList<int> reconnectWaits()
{
    return RemoteLink::reconnectWaits(ActingClient::current());
}

bool waitForIdle(int timeoutMs)
{
    // Each wait gets the full time-out, so 5000 may take up to about 10 seconds. If the engine
    // does not run idle, the file writes are not waited for.
    return Engine::instance().waitForIdle(timeoutMs) && sessionfile::waitForWrites(timeoutMs);
}

void setApplicationDrain(std::function<void()> drain)
{
    Engine::instance().setApplicationDrain(std::move(drain));
}

QList<CallRecord> calls()
{
    return Engine::instance().calls();
}

QList<CallRecord> calls(const QString &op)
{
    QList<CallRecord> result;
    for (const CallRecord &call : Engine::instance().calls()) {
        if (call.op == op)
            result.append(call);
    }
    return result;
}

QStringList callNames()
{
    QStringList names;
    for (const CallRecord &call : Engine::instance().calls())
        names.append(call.op);
    return names;
}

void clearCalls()
{
    Engine::instance().clearCalls();
}

bool isRegistered(const char *name)
{
    return Engine::instance().hasCallback(name);
}

Engine::ClientState clientState()
{
    return Engine::instance().clientState();
}

// Applies to later loads; a module already loaded stays.
void setAudioModuleLoadable(bool loadable)
{
    QMutexLocker lock(&audioState().mutex);
    audioState().loadable = loadable;
}

// Does nothing without a live module. It only reports the end to the sink: the clip is counted
// when stopCapture() runs.
void finishCapture(int code, const char *path, int durationMs)
{
    if (ScriptedAudioModule *module = liveModule())
        module->capture(code, path, durationMs);
}

void finishPlay(int code, const char *path)
{
    if (ScriptedAudioModule *module = liveModule())
        module->played(code, path);
}

QStringList audioModuleActions()
{
    QMutexLocker lock(&audioState().mutex);
    return audioState().actions;
}

// Costs are read when a module loads and when its input opens, so set them before those steps.
void setAudioCosts(int loadSamples, int openSamples)
{
    QMutexLocker lock(&audioState().mutex);
    audioState().loadSamples = loadSamples;
    audioState().openSamples = openSamples;
}

// Counts whether or not a capture runs; samples spoken between start and stop are what a clip
// holds.
void speak(int samples)
{
    QMutexLocker lock(&audioState().mutex);
    audioState().heard += samples;
}

qint64 heardSamples()
{
    QMutexLocker lock(&audioState().mutex);
    return audioState().heard;
}

QList<qint64> clipSamples()
{
    QMutexLocker lock(&audioState().mutex);
    return audioState().clips;
}

bool audioInputReady()
{
    QMutexLocker lock(&audioState().mutex);
    return audioState().live && audioState().inputReady;
}

} // namespace nim::testing
