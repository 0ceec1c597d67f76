#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Types.h"

#include <QList>
#include <QString>
#include <QStringList>

// Control surface of the IM engine for tests. It acts for the client of nim::ActingClient (the
// program's unless a test says otherwise): a second account is signed in beside the first by
// running its SDK calls inside an ActingClient(1). Operations are named by their flat names
// ("nim_client_login", ...). Answers and notifications run on the engine's thread; waitForIdle
// waits for them and then runs what they handed to the application thread.
//
// A feature adds its notices here as one-line functions over inject(), for example
//   void injectReceivedMessage(const IMMessage &m) { inject(Talk::kReceiveKey, m); }
namespace nim::testing {

// Back to a fresh engine: no registrations, no scripts, no recorded calls, not initialised, no
// messages, sessions, teams, signalling channels or name cards, no second client. The audio
// module loader goes back to the scripted module. The session files this process wrote are
// deleted.
void reset();
// As reset(), but what the engine keeps on disk stays: the engine as a new run of the program
// finds it.
void restart();

// How the next call of op answers; plans queue up per operation.
void script(const QString &op, const Answer &plan);
void setNextResult(const QString &op, int code);
void answerTwice(const QString &op, int code = kResSuccess);
void neverAnswer(const QString &op);

// Delivers a notification to whatever is registered under key, on the engine's thread.
template<typename Fn, typename... Values>
void inject(CallbackKey<Fn> key, Values &&...values)
{
    Engine::instance().notify(key, std::forward<Values>(values)...);
}

void injectRelogin(int code, bool relogin = true, bool retrying = false);
void injectKickout(int reason);
void injectDisconnect();
void injectMultiSpotLogin(int notifyType);
// A message from another account (or the user's own, from another device): it enters the
// engine's log and sessions, then reaches the receive registration.
void injectReceivedMessage(const IMMessage &message);
// Recall notices: the messages they may take leave the log (Engine::forgetRecalled), then every
// notice reaches the recall registration.
void injectRecallNotices(const std::list<RecallMsgNotify> &notices, int code = kResSuccess);
// The engine's message log and recent sessions as they stand.
std::vector<IMMessage> messageLog();
std::vector<SessionData> sessions();
// Replaces the recent sessions (most recent first), as if the account had them already; after a
// login they are written to the account's session file as every change is.
void setSessions(const std::vector<SessionData> &sessions);
// A session-change notice, as the engine sends after a session changed.
void injectSessionChange(const SessionData &data, int totalUnread = 0);

// Signalling notices to the acting client: one online notice, or a list to the offline
// registration.
void injectSignalingNotice(const std::shared_ptr<SignalingNotifyInfo> &notice);
void injectOfflineSignalingNotices(const std::list<std::shared_ptr<SignalingNotifyInfo>> &notices);
// The signalling channels the engine keeps.
Engine::SignalingState signalingChannels();

// Client mode: the reconnect backoff's unit (1000 ms by default; delays are 1, 2, 4, 8, 8 ...
// units and up to an eighth more), and a dropped socket of the acting client, as a network
// failure would drop it.
void setReconnectDelayUnit(int ms);
void dropServerLink();
// The waits before each reconnect the acting client's link scheduled since its login, in ms.
QList<int> reconnectWaits();

// True when the engine's queue, its sessions-file writes and the application's queued calls ran
// out before the time-out, a bound against a hang that a loaded machine never nears.
bool waitForIdle(int timeoutMs = 120000);
// For a host that runs the calls handed to the application thread in slices: waitForIdle runs the
// rest of them through `drain` after the application's queue. Nothing by default.
void setApplicationDrain(std::function<void()> drain);

QList<CallRecord> calls();
QList<CallRecord> calls(const QString &op);
// Flat names of the recorded calls, in call order.
QStringList callNames();
void clearCalls();
bool isRegistered(const char *name);
Engine::ClientState clientState();

// The scripted audio module (installed by reset()).
void setAudioModuleLoadable(bool loadable);
// Ends the running capture as the module would: path null when no file was recorded.
void finishCapture(int code, const char *path, int durationMs);
void finishPlay(int code, const char *path);
// The module's captures and plays so far ("capture:<call id>", "stop", "play:<path>").
QStringList audioModuleActions();
// The module's microphone, counted in samples. What it hears while no capture runs is in no
// clip: the module's load lets loadSamples pass so, and so does readying what a capture needs,
// which the first capture does unless the module was readied before (openSamples).
void setAudioCosts(int loadSamples, int openSamples);
// The user says `samples` more into the microphone.
void speak(int samples);
qint64 heardSamples();
// The samples each stopped capture holds, oldest first.
QList<qint64> clipSamples();
// The module is loaded and readied, ahead of any capture.
bool audioInputReady();

} // namespace nim::testing
