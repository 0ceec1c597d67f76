#pragma once

#include "platform/nertc/AudioDevice.h"
#include "platform/nertc/AudioLink.h"
#include "platform/nertc/EngineLog.h"

#include <functional>
#include <memory>

namespace nertc {

// The sound of one joined channel: the device's microphone and speaker wired to the link.
// Lives on the engine's event thread from the join to the leave.
class AudioSession
{
public:
    struct Settings
    {
        bool capture = true;
        bool playback = true;
        bool muted = false;
        int profile = 0;
    };

    // Told once per call and direction, with the engine's device code, when a device is missing.
    using DeviceMissing = std::function<void(int code, const char *message)>;

    AudioSession(std::shared_ptr<AudioDevice> device, ChannelId channelId, UserId uid,
                 EngineLog &log, DeviceMissing deviceMissing = {});
    // Frees the device before the link goes.
    ~AudioSession();
    AudioSession(const AudioSession &) = delete;
    AudioSession &operator=(const AudioSession &) = delete;

    // The socket's port; 0 when there is none.
    std::uint16_t bind() { return m_link.bind(); }
    void start(const ChannelKey &key, const Settings &settings);
    void apply(const Settings &settings);
    AudioLink &link() { return m_link; }

private:
    void setCapture(bool on);
    void setPlayback(bool on);

    std::shared_ptr<AudioDevice> m_device;
    AudioLink m_link;
    EngineLog &m_log;
    DeviceMissing m_deviceMissing;
    bool m_capturing = false;
    bool m_playing = false;
    // A missing device is told once per call, not at every switch.
    bool m_toldNoInput = false;
    bool m_toldNoOutput = false;
};

} // namespace nertc
