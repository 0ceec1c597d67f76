/*
 * Keeps one engine for the whole process and exposes it as C functions. tovilink_init creates and
 * initializes it, the call functions forward to it, and tovilink_destroy ends it, after which init
 * can start again. Callbacks are stored apart from the engine, so they can be set before init and
 * stay set after destroy.
 */
#include "bridge/tovilink.h"

#include "bridge/BridgeEventHandler.h"

#include <string>

namespace {

constexpr int kNoEngine = -1;
constexpr int kLogLevel = 3;
constexpr int kLogFileMaxSize = 102400;
constexpr int kAudioProfile = 1;
constexpr int kAudioScenario = 1;

nertc::IRtcEngine *engine = nullptr;
std::string versionText;
// Lives as long as the library, so the address given to each engine in tovilink_init outlasts that
// engine.
BridgeEventHandler eventHandler;

} // namespace

extern "C" {

void tovilink_destroy(void)
{
    if (!engine)
        return;
    // The channel is left while the engine still exists; the pointer is cleared last, so later
    // calls get kNoEngine and a new init builds a fresh engine.
    engine->leaveChannel();
    nertc::IRtcEngine *doomed = engine;
    destroyNERtcEngine(doomed);
    engine = nullptr;
}

int tovilink_enable_local_audio(int enabled)
{
    return engine ? engine->enableLocalAudio(enabled != 0) : kNoEngine;
}

const char *tovilink_get_version(void)
{
    // The pointer belongs to versionText: it stays readable after tovilink_destroy, but a later
    // init that stores a new version can invalidate it.
    return versionText.c_str();
}

int tovilink_init(const char *app_key, const char *log_dir)
{
    // A second init changes nothing: its app_key and log_dir are ignored until tovilink_destroy
    // has run.
    if (engine)
        return 0;
    engine = createNERtcEngine();
    if (!engine)
        return kNoEngine;
    nertc::RtcEngineContext context;
    context.app_key = app_key;
    context.event_handler = &eventHandler;
    context.log_dir_path = log_dir;
    context.log_level = kLogLevel;
    context.log_file_max_size = kLogFileMaxSize;
    const int result = engine->initialize(context);
    // An engine that failed to initialize is not kept, or the next init would return 0 for it and
    // the other calls would use it.
    if (result != 0) {
        nertc::IRtcEngine *failed = engine;
        destroyNERtcEngine(failed);
        engine = nullptr;
        return result;
    }
    engine->setAudioProfile(kAudioProfile, kAudioScenario);
    int build = 0;
    if (const char *version = engine->getVersion(&build))
        versionText = version;
    return 0;
}

int tovilink_join_channel(const char *token, const char *channel_name, uint64_t uid)
{
    if (!engine)
        return kNoEngine;
    return engine->joinChannel(token ? token : "", channel_name, uid);
}

int tovilink_leave_channel(void)
{
    return engine ? engine->leaveChannel() : kNoEngine;
}

int tovilink_mute_local_audio(int mute)
{
    return engine ? engine->muteLocalAudioStream(mute != 0) : kNoEngine;
}

int tovilink_set_audio_profile(int profile, int scenario)
{
    return engine ? engine->setAudioProfile(profile, scenario) : kNoEngine;
}

void tovilink_set_callbacks(tovilink_join_channel_cb on_join_channel,
                            tovilink_leave_channel_cb on_leave_channel,
                            tovilink_remote_user_joined_cb on_remote_user_joined,
                            tovilink_remote_user_left_cb on_remote_user_left,
                            tovilink_error_cb on_error,
                            tovilink_connection_state_changed_cb on_connection_state_changed)
{
    // All six slots are replaced on each call, so a null argument clears its slot rather than
    // keeping the earlier callback.
    bridgeCallbacks.onJoinChannel = on_join_channel;
    bridgeCallbacks.onLeaveChannel = on_leave_channel;
    bridgeCallbacks.onRemoteUserJoined = on_remote_user_joined;
    bridgeCallbacks.onRemoteUserLeft = on_remote_user_left;
    bridgeCallbacks.onError = on_error;
    bridgeCallbacks.onConnectionStateChanged = on_connection_state_changed;
}

int tovilink_set_speaker(int enabled)
{
    return engine ? engine->setSpeakerEnabled(enabled != 0) : kNoEngine;
}

} // extern "C"
