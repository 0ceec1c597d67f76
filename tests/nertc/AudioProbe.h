#pragma once

// Tones for the scripted microphones and what the scripted speakers heard, frame by frame.

#include "platform/nertc/AudioFormat.h"
#include "platform/nertc/ScriptedAudioDevice.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace audioprobe {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneAmplitude = 8000;
// A frame quieter than this is silence: far below any tone, above rounding noise.
constexpr double kSilence = 30;

// One second of a sine: a whole number of periods for a whole frequency, so it loops cleanly.
inline std::vector<std::int16_t> tone(double hz,
                                      int frames = nertc::kSampleRate / nertc::kFrameSamples)
{
    std::vector<std::int16_t> pcm(std::size_t(frames) * nertc::kFrameSamples);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] =
            std::int16_t(kToneAmplitude * std::sin(2 * kPi * hz * double(i) / nertc::kSampleRate));
    return pcm;
}

// Amplitude of the hz component of n samples (Goertzel).
inline double amplitudeAt(const std::int16_t *samples, int n, double hz)
{
    const double coefficient = 2 * std::cos(2 * kPi * hz / nertc::kSampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (int i = 0; i < n; ++i) {
        const double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    return 2 * std::sqrt(std::max(power, 0.0)) / n;
}

inline double rms(const std::int16_t *samples, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / n);
}

// The frame carries the tone: loud enough, and most of what is in it.
inline bool frameHasTone(const std::int16_t *frame, double hz)
{
    const double amplitude = amplitudeAt(frame, nertc::kFrameSamples, hz);
    const double level = rms(frame, nertc::kFrameSamples);
    return amplitude > kToneAmplitude / 4 && amplitude / std::sqrt(2.0) > level * 0.7;
}

inline const std::int16_t *frameAt(const nertc::ScriptedAudioDevice::Recording &recording,
                                   int index)
{
    return recording.samples.data() + std::size_t(index) * nertc::kFrameSamples;
}

// Index (from the recording's first frame) of the first frame with the tone; -1 when none.
inline int firstToneFrame(const nertc::ScriptedAudioDevice::Recording &recording, double hz)
{
    for (int i = 0; i < int(recording.played.size()); ++i) {
        if (frameHasTone(frameAt(recording, i), hz))
            return i;
    }
    return -1;
}

inline int toneFrames(const nertc::ScriptedAudioDevice::Recording &recording, double hz)
{
    int count = 0;
    for (int i = 0; i < int(recording.played.size()); ++i)
        count += frameHasTone(frameAt(recording, i), hz) ? 1 : 0;
    return count;
}

// Frames of the recording that are not silence.
inline int audibleFrames(const nertc::ScriptedAudioDevice::Recording &recording)
{
    int count = 0;
    for (int i = 0; i < int(recording.played.size()); ++i)
        count += rms(frameAt(recording, i), nertc::kFrameSamples) > kSilence ? 1 : 0;
    return count;
}

inline int playedFrames(const nertc::ScriptedAudioDevice::Recording &recording)
{
    int count = 0;
    for (bool played : recording.played)
        count += played ? 1 : 0;
    return count;
}

} // namespace audioprobe
