#pragma once

#include "platform/nertc/Types.h"

#include <set>
#include <string>

namespace nertc {

// Where engines of different processes of one user find each other: a private folder (0700,
// owned by the user) under $XDG_RUNTIME_DIR, else under /tmp named with the uid. A member of a
// channel is a file "<channel id hex>-<uid>" on which its engine holds an exclusive lock; a
// file whose lock is free belongs to a process that died and counts as left. No host process.
class MeetingPoint
{
public:
    MeetingPoint() = default;
    ~MeetingPoint();
    MeetingPoint(const MeetingPoint &) = delete;
    MeetingPoint &operator=(const MeetingPoint &) = delete;

    static std::string folderPath();

    // False when the folder is not private or the member file cannot be made; the engine then
    // meets no one.
    bool enter(ChannelId channelId, UserId uid);
    void exit();
    bool entered() const { return m_fd >= 0; }

    struct Members
    {
        std::set<UserId> live; // the other members whose engine holds its file
        std::set<UserId> died; // members whose process ended without leaving; files removed
    };
    Members scan();

private:
    std::string m_folder;
    std::string m_prefix;
    std::string m_ownName;
    int m_fd = -1;
};

} // namespace nertc
