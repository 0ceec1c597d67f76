#pragma once

#include "platform/nertc/ChannelKey.h"
#include "platform/nertc/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nertc {

// What a datagram of a call carries: a frame of sound or, from a muted sender, silence.
enum class PacketKind : std::uint8_t { Audio = 0, Silence = 1 };

struct PacketHeader
{
    PacketKind kind = PacketKind::Audio;
    ChannelId channelId = 0;
    UserId uid = 0;
    std::uint32_t sequence = 0;
};

// On the wire: version, kind, two zero bytes, channel id, sender uid and sequence (big-endian),
// the payload, then a MAC of everything before it made with the channel's key.
constexpr std::size_t kPacketHeaderSize = 24;
constexpr std::size_t kPacketMacSize = 32;

std::vector<std::uint8_t> sealPacket(const PacketHeader &header, const std::uint8_t *payload,
                                     std::size_t size, const ChannelKey &key);

// The header as the datagram states it, not yet trusted; nullopt when the datagram is too short
// or of another version or kind.
std::optional<PacketHeader> peekPacket(const std::uint8_t *data, std::size_t size);
// Whether the MAC was made with key; needs a datagram peekPacket accepted.
bool packetAuthentic(const std::uint8_t *data, std::size_t size, const ChannelKey &key);
std::size_t packetPayloadSize(std::size_t datagramSize);
inline const std::uint8_t *packetPayload(const std::uint8_t *data)
{
    return data + kPacketHeaderSize;
}

} // namespace nertc
