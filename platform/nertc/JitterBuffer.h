#pragma once

#include "platform/nertc/Packet.h"

#include <cstdint>
#include <map>
#include <vector>

struct OpusDecoder;

namespace nertc {

// The frames of one sender, held until their turn and decoded for playback. It starts playing
// once kJitterTargetFrames are in, conceals a missing frame with the codec's loss concealment,
// drops frames that come too late or twice, and after a few missing frames in a row falls
// silent and waits to fill up again.
class JitterBuffer
{
public:
    enum class Put { Kept, Late, Duplicate };

    JitterBuffer();
    ~JitterBuffer();
    JitterBuffer(const JitterBuffer &) = delete;
    JitterBuffer &operator=(const JitterBuffer &) = delete;

    Put put(std::uint32_t sequence, PacketKind kind, const std::uint8_t *payload, std::size_t size);
    // Adds the next frame of this sender to mix (saturating).
    void mixNext(std::int16_t *mix);

    int buffered() const { return int(m_frames.size()); }
    std::uint64_t decoded() const { return m_decoded; }
    std::uint64_t concealed() const { return m_concealed; }

private:
    struct Frame
    {
        PacketKind kind;
        std::vector<std::uint8_t> payload;
    };
    // Sequence order that survives the wrap; the held frames never span more than the
    // capacity, so it is consistent among them.
    struct SequenceLess
    {
        bool operator()(std::uint32_t a, std::uint32_t b) const { return std::int32_t(a - b) < 0; }
    };

    bool decodeNext(std::int16_t *out);
    void correctDrift();

    OpusDecoder *m_decoder = nullptr;
    std::map<std::uint32_t, Frame, SequenceLess> m_frames;
    bool m_started = false; // m_next is the sequence after the last one played
    bool m_playing = false;
    std::uint32_t m_next = 0;
    int m_missesInRow = 0;
    int m_fullTicks = 0;
    std::uint64_t m_decoded = 0;
    std::uint64_t m_concealed = 0;
};

} // namespace nertc
