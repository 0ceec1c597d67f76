#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nertc {

// The secret the members of a channel make their packets' MACs with.
using ChannelKey = std::array<std::uint8_t, 32>;

// Sets up the crypto library once; false when it cannot work.
bool cryptoReady();
ChannelKey randomChannelKey();

// Writes the key as name in the folder dirFd (0600), replacing an older one at once, so a reader
// never sees half a key.
bool publishChannelKey(int dirFd, const std::string &name, const ChannelKey &key);
// Reads it back: only a regular file of this user's, 0600, of a key's size, is taken.
bool readChannelKey(int dirFd, const std::string &name, ChannelKey *key);

} // namespace nertc
