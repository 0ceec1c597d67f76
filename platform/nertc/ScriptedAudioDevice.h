#pragma once

#include "platform/nertc/AudioDevice.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nertc {

// A device for tests: a microphone that speaks a given buffer and a speaker that records what it
// is given. Both run on a sample clock that every scripted device of the machine shares, the
// monotonic clock counted in frames, so frame numbers compare across processes. At the tick of
// frame n the microphone hands over frame n - 1, just spoken, and the speaker takes frame n.
// A test that counts in frames steps the clock itself instead: then the devices of every process
// that shares the clock's file run a frame only when the test moves the clock on.
class NERTC_API ScriptedAudioDevice final : public AudioDevice
{
public:
    // What the speaker played from firstFrame on: per frame whether it played at all, and the
    // samples (silence where it did not).
    struct Recording
    {
        std::int64_t firstFrame = 0;
        std::vector<bool> played;
        std::vector<std::int16_t> samples;
    };

    // A device without microphone or speaker refuses to start that direction, as a machine
    // without a sound card does.
    explicit ScriptedAudioDevice(bool hasMicrophone = true, bool hasSpeaker = true);
    ~ScriptedAudioDevice() override;
    ScriptedAudioDevice(const ScriptedAudioDevice &) = delete;
    ScriptedAudioDevice &operator=(const ScriptedAudioDevice &) = delete;

    // The frame whose 20 ms run now on the shared clock.
    static std::int64_t clockFrame();
    // From now on the clock of this process's scripted devices is the frame counter kept in the
    // file at path (made when missing, starting at the monotonic clock's frame), which stands
    // still until stepClock moves it. Devices made before keep ticking on the new clock. False
    // when the file cannot be used.
    static bool useSteppedClock(const std::string &path);
    // Moves the stepped clock on by frames; the frame that runs now. Does nothing without one.
    static std::int64_t stepClock(std::int64_t frames = 1);

    // From startFrame on the microphone speaks pcm (over and over when loop), silence before
    // and after; it replaces what was set before.
    void speak(std::vector<std::int16_t> pcm, std::int64_t startFrame, bool loop);
    // Until frame has been played out completely (the tick of the frame after it has run);
    // false when that did not happen within timeoutMs.
    bool waitForFrame(std::int64_t frame, int timeoutMs = 10000);
    // Frames from..to-1; what is older than the last minute is forgotten.
    Recording recording(std::int64_t from, std::int64_t to) const;

    bool startCapture(CaptureSink sink) override;
    void stopCapture() override;
    bool startPlayback(PlaybackSource source) override;
    void stopPlayback() override;

private:
    void run();
    void tick(std::int64_t frame);
    std::vector<std::int16_t> spokenFrame(std::int64_t frame) const;

    const bool m_hasMicrophone;
    const bool m_hasSpeaker;

    // Held while the clock thread calls the sink or source, so stopping waits for a call in
    // progress.
    std::mutex m_callMutex;
    CaptureSink m_sink;
    PlaybackSource m_source;

    mutable std::mutex m_mutex;
    std::condition_variable m_ticked;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::int64_t m_lastTick = 0;
    std::vector<std::int16_t> m_speech;
    std::int64_t m_speechStart = 0;
    bool m_loop = false;
    std::int64_t m_firstRecorded = 0;
    std::deque<std::vector<std::int16_t>> m_recorded; // empty vector: nothing played
    std::thread m_thread;
};

} // namespace nertc
