/*
 * Builds and checks the datagrams of a call. sealPacket() lays out header and payload and appends
 * a MAC over both; on receipt peekPacket() must come first, because packetAuthentic() and
 * packetPayloadSize() subtract fixed sizes without checking the length.
 */
#include "platform/nertc/Packet.h"

#include <sodium.h>

#include <algorithm>
#include <tuple>

// libsodium takes the key and MAC as bare pointers, so a size mismatch would read or write past
// their ends.
static_assert(crypto_auth_BYTES == nertc::kPacketMacSize, "MAC size");
static_assert(crypto_auth_KEYBYTES == std::tuple_size<nertc::ChannelKey>::value, "key size");

namespace nertc {
namespace {

constexpr std::uint8_t kVersion = 1;

void putBigEndian(std::uint8_t *out, std::uint64_t value, int bytes)
{
    // Filled from the last byte back: 0x0102 in 4 bytes becomes 00 00 01 02.
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = std::uint8_t(value & 0xff);
        value >>= 8;
    }
}

std::uint64_t getBigEndian(const std::uint8_t *in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

std::vector<std::uint8_t> sealPacket(const PacketHeader &header, const std::uint8_t *payload,
                                     std::size_t size, const ChannelKey &key)
{
    cryptoReady();
    // The zero fill also sets bytes 2 and 3, which peekPacket() requires to be zero.
    std::vector<std::uint8_t> out(kPacketHeaderSize + size + kPacketMacSize, 0);
    out[0] = kVersion;
    out[1] = std::uint8_t(header.kind);
    putBigEndian(&out[4], header.channelId, 8);
    putBigEndian(&out[12], header.uid, 8);
    putBigEndian(&out[20], header.sequence, 4);
    std::copy(payload, payload + size, out.begin() + kPacketHeaderSize);
    crypto_auth(&out[kPacketHeaderSize + size], out.data(), kPacketHeaderSize + size, key.data());
    return out;
}

std::optional<PacketHeader> peekPacket(const std::uint8_t *data, std::size_t size)
{
    // The length is tested first, so the header reads below stay in bounds. A new PacketKind above
    // Silence is refused until this limit is raised.
    if (size < kPacketHeaderSize + kPacketMacSize || data[0] != kVersion || data[2] != 0 ||
        data[3] != 0 || data[1] > std::uint8_t(PacketKind::Silence))
        return std::nullopt;
    PacketHeader header;
    header.kind = PacketKind(data[1]);
    header.channelId = getBigEndian(&data[4], 8);
    header.uid = getBigEndian(&data[12], 8);
    header.sequence = std::uint32_t(getBigEndian(&data[20], 4));
    return header;
}

bool packetAuthentic(const std::uint8_t *data, std::size_t size, const ChannelKey &key)
{
    cryptoReady();
    const std::size_t signedSize = size - kPacketMacSize;
    return crypto_auth_verify(data + signedSize, data, signedSize, key.data()) == 0;
}

std::size_t packetPayloadSize(std::size_t datagramSize)
{
    // A datagram of 156 bytes carries 100 of payload; below 56 the unsigned result would wrap to a
    // huge size.
    return datagramSize - kPacketHeaderSize - kPacketMacSize;
}

} // namespace nertc
