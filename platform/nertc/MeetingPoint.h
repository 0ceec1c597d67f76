#pragma once

#include "platform/nertc/ChannelKey.h"
#include "platform/nertc/Types.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace nertc {

// Where engines of different processes of one user find each other: a private folder (0700,
// owned by the user) under $XDG_RUNTIME_DIR, else under /tmp named with the uid. A member of a
// channel is a file "<channel id hex>-<uid>" on which its engine holds an exclusive lock; a
// file whose lock is free belongs to a process that died and counts as left; it holds the port
// of the member's audio socket. The first member of a channel publishes a random key there for
// the channel's packets ("<channel id hex>.key", 0600), the last one to leave removes it. Who
// joins or leaves holds the folder's lock meanwhile. No host process.
class MeetingPoint
{
public:
    MeetingPoint() = default;
    ~MeetingPoint();
    MeetingPoint(const MeetingPoint &) = delete;
    MeetingPoint &operator=(const MeetingPoint &) = delete;

    static std::string folderPath();

    // False when the folder is not private or the member file or the key cannot be made; the
    // engine then meets no one.
    bool enter(ChannelId channelId, UserId uid, std::uint16_t port);
    void exit();
    bool entered() const { return m_fd >= 0; }
    // The channel's key while entered.
    const ChannelKey &key() const { return m_key; }

    struct Members
    {
        std::map<UserId, std::uint16_t> live; // the other members whose engine holds its
                                              // file, with their ports
        std::set<UserId> died; // members whose process ended without leaving; files removed
    };
    Members scan();

private:
    bool takeKey(int folderFd);

    std::string m_folder;
    std::string m_prefix;
    std::string m_ownName;
    std::string m_keyName;
    ChannelKey m_key{};
    int m_fd = -1;
};

} // namespace nertc
