#pragma once

#include <cstddef>
#include <cstdint>

struct OpusEncoder;

namespace nertc {

// Opus for one sender, set by an audio profile: 0 (default) 32 kbit/s voice, 1 24 kbit/s voice,
// 2 48 kbit/s voice, 3 64 kbit/s music; constant bitrate.
class VoiceEncoder
{
public:
    static bool validProfile(int profile);

    explicit VoiceEncoder(int profile = 0);
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder &) = delete;
    VoiceEncoder &operator=(const VoiceEncoder &) = delete;

    int profile() const { return m_profile; }
    // The packet for one frame in out; its size, 0 when encoding failed.
    std::size_t encode(const std::int16_t *frame, std::uint8_t *out, std::size_t capacity);

private:
    int m_profile;
    OpusEncoder *m_encoder = nullptr;
};

} // namespace nertc
