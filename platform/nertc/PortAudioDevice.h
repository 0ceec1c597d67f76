#pragma once

#include "platform/nertc/AudioDevice.h"

#include <mutex>

namespace nertc {

// The default input and output of the machine through PortAudio. Each started direction holds
// its stream, and PortAudio with it, until it is stopped, so a call frees the sound card when
// it ends.
class PortAudioDevice final : public AudioDevice
{
public:
    PortAudioDevice() = default;
    ~PortAudioDevice() override;
    PortAudioDevice(const PortAudioDevice &) = delete;
    PortAudioDevice &operator=(const PortAudioDevice &) = delete;

    bool startCapture(CaptureSink sink) override;
    void stopCapture() override;
    bool startPlayback(PlaybackSource source) override;
    void stopPlayback() override;

private:
    std::mutex m_mutex;
    void *m_input = nullptr;
    void *m_output = nullptr;
    CaptureSink m_sink;
    PlaybackSource m_source;
};

} // namespace nertc
