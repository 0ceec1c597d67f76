/*
 * Orders one sender's frames by sequence number and turns them into samples, one frame per
 * mixNext() call. put() files or refuses a packet, judging it against m_next once playback has
 * begun; decodeNext() takes the frame at m_next, or conceals its absence, and moves on. There is
 * no lock here, so calls to put() and mixNext() must not overlap.
 */
#include "platform/nertc/JitterBuffer.h"

#include "platform/nertc/AudioFormat.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace nertc {
namespace {

// Missing frames concealed in a row once nothing else is buffered; then the sender counts as
// quiet.
constexpr int kMaxConcealedInRow = 3;
// A buffer that stays this much above its target for this many frames has drifted ahead of
// the playback clock and drops a frame.
constexpr int kDriftSlackFrames = 2;
constexpr int kDriftPatienceFrames = 50;

// How far `to` lies after `from`, across the wrap of the sequence.
std::int64_t distance(std::uint32_t from, std::uint32_t to)
{
    // The unsigned difference read as signed: from 0xffffffff to 1 gives 2, and from 1 to
    // 0xffffffff gives -2.
    return std::int32_t(to - from);
}

std::int16_t saturate(int value)
{
    return std::int16_t(std::clamp(value, int(std::numeric_limits<std::int16_t>::min()),
                                   int(std::numeric_limits<std::int16_t>::max())));
}

} // namespace

JitterBuffer::JitterBuffer()
{
    int error = OPUS_OK;
    m_decoder = opus_decoder_create(kSampleRate, 1, &error);
    if (error != OPUS_OK)
        m_decoder = nullptr;
}

JitterBuffer::~JitterBuffer()
{
    if (m_decoder)
        opus_decoder_destroy(m_decoder);
}

JitterBuffer::Put JitterBuffer::put(std::uint32_t sequence, PacketKind kind,
                                    const std::uint8_t *payload, std::size_t size)
{
    if (m_started) {
        // m_started outlasts a silent spell, so frames behind m_next are still refused then. A
        // repeat of a frame already played also counts as Late, since it is no longer in m_frames.
        const std::int64_t ahead = distance(m_next, sequence);
        if (ahead < 0 && ahead > -kJitterCapacityFrames)
            return Put::Late;
        if (std::abs(ahead) >= kJitterCapacityFrames) {
            // Far from where the sender was: its stream started anew.
            m_frames.clear();
            m_started = false;
            m_playing = false;
        }
    }
    // Before playback there is no m_next, so the earliest held frame is the reference. Letting
    // distant sequences mix would break the ordering SequenceLess relies on.
    if (!m_started && !m_frames.empty() &&
        std::abs(distance(m_frames.begin()->first, sequence)) >= kJitterCapacityFrames)
        m_frames.clear();
    if (m_frames.count(sequence))
        return Put::Duplicate;
    m_frames.emplace(sequence, Frame{kind, std::vector<std::uint8_t>(payload, payload + size)});
    if (int(m_frames.size()) > kJitterCapacityFrames)
        m_frames.erase(m_frames.begin());
    return Put::Kept;
}

void JitterBuffer::mixNext(std::int16_t *mix)
{
    std::int16_t frame[kFrameSamples];
    if (!decodeNext(frame))
        return;
    for (int i = 0; i < kFrameSamples; ++i)
        mix[i] = saturate(mix[i] + frame[i]);
}

bool JitterBuffer::decodeNext(std::int16_t *out)
{
    if (!m_playing) {
        if (int(m_frames.size()) < kJitterTargetFrames)
            return false;
        m_playing = true;
        m_started = true;
        m_next = m_frames.begin()->first;
        m_missesInRow = 0;
        m_fullTicks = 0;
    }
    correctDrift();
    // Looked up only after correctDrift(), which may erase a frame and advance m_next.
    const auto it = m_frames.find(m_next);
    // Playback stops only with nothing buffered: after three concealed frames the fourth call
    // returns false. If later frames are held, the gap is concealed until m_next reaches them.
    if (it == m_frames.end() && m_frames.empty() && m_missesInRow >= kMaxConcealedInRow) {
        m_playing = false;
        return false;
    }
    ++m_next;
    std::memset(out, 0, kFrameSamples * sizeof(std::int16_t));
    if (it == m_frames.end()) {
        ++m_missesInRow;
        ++m_concealed;
        // A null payload asks Opus for loss concealment; any result but a full frame is replaced
        // by silence.
        if (m_decoder && opus_decode(m_decoder, nullptr, 0, out, kFrameSamples, 0) != kFrameSamples)
            std::memset(out, 0, kFrameSamples * sizeof(std::int16_t));
        return true;
    }
    m_missesInRow = 0;
    ++m_decoded;
    const Frame frame = std::move(it->second);
    m_frames.erase(it);
    // A Silence frame skips the decoder and leaves the zeros in out, yet counts as decoded.
    if (frame.kind == PacketKind::Audio && m_decoder &&
        opus_decode(m_decoder, frame.payload.data(), opus_int32(frame.payload.size()), out,
                    kFrameSamples, 0) != kFrameSamples)
        std::memset(out, 0, kFrameSamples * sizeof(std::int16_t));
    return true;
}

void JitterBuffer::correctDrift()
{
    if (int(m_frames.size()) <= kJitterTargetFrames + kDriftSlackFrames) {
        m_fullTicks = 0;
        return;
    }
    // Only the 50th call in a row above the limit gets past here; one call at or below it restarts
    // the count.
    if (++m_fullTicks < kDriftPatienceFrames)
        return;
    m_fullTicks = 0;
    // If the frame due is missing, skipping its number alone shortens the delay, and no held frame
    // is lost.
    if (m_frames.begin()->first == m_next)
        m_frames.erase(m_frames.begin());
    ++m_next;
}

} // namespace nertc
