/*
 * Wraps one Opus encoder for mono frames of kFrameSamples samples. The constructor picks bitrate
 * and tuning from a table by profile number, and encode then turns one frame at a time into a
 * packet. The encoder carries state between frames, so one object serves one stream, in order.
 */
#include "platform/nertc/VoiceEncoder.h"

#include "platform/nertc/AudioFormat.h"

#include <opus/opus.h>

namespace nertc {
namespace {

struct Profile
{
    int bitrate;
    bool music;
};

constexpr Profile kProfiles[] = {{32000, false}, {24000, false}, {48000, false}, {64000, true}};
constexpr int kProfileCount = int(sizeof kProfiles / sizeof kProfiles[0]);

} // namespace

bool VoiceEncoder::validProfile(int profile)
{
    return profile >= 0 && profile < kProfileCount;
}

// A number outside the table falls back to profile 0, so profile() may differ from what was asked.
VoiceEncoder::VoiceEncoder(int profile)
    : m_profile(validProfile(profile) ? profile : 0)
{
    const Profile &settings = kProfiles[m_profile];
    int error = OPUS_OK;
    m_encoder = opus_encoder_create(
        kSampleRate, 1, settings.music ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK) {
        m_encoder = nullptr;
        return;
    }
    opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(settings.bitrate));
    // Constant bitrate: the length of a packet tells an eavesdropper nothing of what is said.
    opus_encoder_ctl(m_encoder, OPUS_SET_VBR(0));
    opus_encoder_ctl(m_encoder,
                     OPUS_SET_SIGNAL(settings.music ? OPUS_SIGNAL_MUSIC : OPUS_SIGNAL_VOICE));
}

VoiceEncoder::~VoiceEncoder()
{
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
}

std::size_t VoiceEncoder::encode(const std::int16_t *frame, std::uint8_t *out, std::size_t capacity)
{
    if (!m_encoder)
        return 0;
    const opus_int32 size = opus_encode(m_encoder, frame, kFrameSamples, out, opus_int32(capacity));
    // Opus reports errors as negative sizes; they become 0 here, as does an encoder that could not
    // be created.
    return size > 0 ? std::size_t(size) : 0;
}

} // namespace nertc
