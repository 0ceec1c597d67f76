#pragma once

#include <cstddef>

namespace nertc {

// A call's sound: 20 ms frames of 48 kHz mono 16-bit samples.
constexpr int kSampleRate = 48000;
constexpr int kFrameMs = 20;
constexpr int kFrameSamples = kSampleRate / 1000 * kFrameMs;

// No datagram on the wire is longer.
constexpr std::size_t kMaxDatagram = 1500;
// Frames a jitter buffer holds before it starts playing (about 60 ms), and at most.
constexpr int kJitterTargetFrames = 3;
constexpr int kJitterCapacityFrames = 25;

} // namespace nertc
