#pragma once

#include "platform/nertc/AudioSession.h"
#include "platform/nertc/EngineLog.h"
#include "platform/nertc/EventThread.h"
#include "platform/nertc/IRtcEngine.h"
#include "platform/nertc/IRtcEngineEventHandler.h"
#include "platform/nertc/MeetingPoint.h"
#include "platform/nertc/testing.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace nertc {

// The engine behind createNERtcEngine. Joins meet engines of other processes through the
// meeting point, which tells who joined and who left and where each one's sound goes; the
// sound itself runs in an AudioSession from the join to the leave.
class Engine final : public IRtcEngine
{
public:
    using Event = std::function<void(IRtcEngineEventHandler &)>;

    Engine() = default;

    int initialize(const RtcEngineContext &context) override;
    void release() override;
    int setAudioProfile(int profile, int scenario) override;
    int joinChannel(const char *token, const char *channelName, UserId uid) override;
    int leaveChannel() override;
    int enableLocalAudio(bool enabled) override;
    int muteLocalAudioStream(bool mute) override;
    int setSpeakerEnabled(bool enabled) override;
    const char *getVersion(int *build) override;

    // Hands the event to the handler on the event thread after delay; dropped when the thread
    // is not running or there is no handler.
    void post(Event event, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Shared so a waiter outlives a destroy that happens meanwhile.
    std::shared_ptr<EventThread> events() const { return m_events; }
    std::thread::id eventThreadId() const { return m_events->id(); }
    testing::EngineState state() const;
    // The running call's sound, null outside a call; any thread.
    std::shared_ptr<AudioSession> audio() const;
    // Stops the event thread and leaves the meeting point; the engine is spent afterwards.
    void shutdown();

    static ChannelId channelIdFor(const std::string &channelName);

private:
    ~Engine() override;
    friend void ::destroyNERtcEngine(IRtcEngine *&engine);

    void meetPeers();
    bool isInitialized() const;
    // Into the meeting point with the call's sound running, and out again.
    void enterChannel(ChannelId channelId, UserId uid);
    void exitChannel();
    // Hands the settings to the running call on the event thread.
    void postAudioSettings();
    AudioSession::Settings audioSettings() const;

    mutable std::mutex m_mutex;
    bool m_initialized = false;
    bool m_inChannel = false;
    bool m_audioEnabled = true;
    bool m_audioMuted = false;
    bool m_speakerEnabled = true;
    int m_audioProfile = 0;
    int m_audioScenario = 0;
    std::string m_appKey;
    std::string m_logDir;
    std::string m_version;
    IRtcEngineEventHandler *m_handler = nullptr;
    std::shared_ptr<AudioDevice> m_device;
    // Set and cleared on the event thread.
    std::shared_ptr<AudioSession> m_audio;
    EngineLog m_log;

    // Event thread only.
    MeetingPoint m_meeting;
    std::set<UserId> m_peers;

    const std::shared_ptr<EventThread> m_events = std::make_shared<EventThread>();
};

} // namespace nertc
