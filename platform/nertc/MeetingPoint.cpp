#include "platform/nertc/MeetingPoint.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nertc {
namespace {

// Made when missing; then accepted only as a real folder of ours that no one else can enter,
// since other users could otherwise plant or read members.
bool ensurePrivateFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool parseUid(const char *text, UserId *uid)
{
    if (*text < '1' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    *uid = value;
    return true;
}

bool sameFile(int dirFd, const char *name, int fd)
{
    struct stat named;
    struct stat opened;
    return ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
}

} // namespace

MeetingPoint::~MeetingPoint()
{
    exit();
}

std::string MeetingPoint::folderPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/nertc_sdk";
    return "/tmp/nertc_sdk-" + std::to_string(::getuid());
}

bool MeetingPoint::enter(ChannelId channelId, UserId uid)
{
    exit();
    m_folder = folderPath();
    if (!ensurePrivateFolder(m_folder))
        return false;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%016" PRIx64 "-", channelId);
    m_prefix = prefix;
    m_ownName = m_prefix + std::to_string(uid);

    // The file is locked under a hidden name and then renamed into place, so no one ever sees
    // it unlocked and takes it for a dead member's.
    const std::string staging =
        m_folder + "/." + m_ownName + "." + std::to_string(::getpid()) + ".tmp";
    const int fd =
        ::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(staging.c_str(), (m_folder + "/" + m_ownName).c_str()) != 0) {
        ::unlink(staging.c_str());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void MeetingPoint::exit()
{
    if (m_fd < 0)
        return;
    // Removed before the lock goes, so the others see a leave rather than a death.
    ::unlink((m_folder + "/" + m_ownName).c_str());
    ::close(m_fd);
    m_fd = -1;
}

MeetingPoint::Members MeetingPoint::scan()
{
    Members members;
    if (m_fd < 0)
        return members;
    DIR *dir = ::opendir(m_folder.c_str());
    if (!dir)
        return members;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        UserId uid = 0;
        if (std::strncmp(name, m_prefix.c_str(), m_prefix.size()) != 0 || m_ownName == name ||
            !parseUid(name + m_prefix.size(), &uid))
            continue;
        const int fd = ::openat(::dirfd(dir), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue; // left between the listing and now
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            // A member that left cleanly has unlinked its file already; one that came back
            // under the same name has a new file, which must stay.
            if (sameFile(::dirfd(dir), name, fd) && ::unlinkat(::dirfd(dir), name, 0) == 0)
                members.died.insert(uid);
        } else {
            members.live.insert(uid);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return members;
}

} // namespace nertc
