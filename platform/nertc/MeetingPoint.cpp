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

// A member file holds the port of the member's audio socket on loopback; 0 when it has none.
std::uint16_t readPort(int fd)
{
    char text[16] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return (end != text && *end == '\n' && value <= 0xffff) ? std::uint16_t(value) : 0;
}

// Holds the folder's lock, under which members come and go and the channel key changes hands.
class FolderLock
{
public:
    explicit FolderLock(const std::string &folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The other members of the channel whose files start with prefix; files of dead members are
// removed on the way.
MeetingPoint::Members scanFolder(const std::string &folder, const std::string &prefix,
                                 const std::string &ownName)
{
    MeetingPoint::Members members;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return members;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        UserId uid = 0;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || ownName == name ||
            !parseUid(name + prefix.size(), &uid))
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
            members.live[uid] = readPort(fd);
        }
        ::close(fd);
    }
    ::closedir(dir);
    return members;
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

bool MeetingPoint::enter(ChannelId channelId, UserId uid, std::uint16_t port)
{
    exit();
    m_folder = folderPath();
    if (!ensurePrivateFolder(m_folder))
        return false;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%016" PRIx64 "-", channelId);
    m_prefix = prefix;
    m_ownName = m_prefix + std::to_string(uid);
    m_keyName = m_prefix.substr(0, m_prefix.size() - 1) + ".key";

    const FolderLock lock(m_folder);
    if (lock.fd() < 0 || !takeKey(lock.fd()))
        return false;
    // The file is locked under a hidden name and then renamed into place, so no one ever sees
    // it unlocked and takes it for a dead member's.
    const std::string staging =
        m_folder + "/." + m_ownName + "." + std::to_string(::getpid()) + ".tmp";
    const int fd =
        ::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const std::string portLine = std::to_string(port) + "\n";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd, portLine.data(), portLine.size()) != ssize_t(portLine.size()) ||
        ::rename(staging.c_str(), (m_folder + "/" + m_ownName).c_str()) != 0) {
        ::unlink(staging.c_str());
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool MeetingPoint::takeKey(int folderFd)
{
    // The first member makes the channel's key; a key left by members that all died is
    // replaced, so no two calls share one.
    if (!scanFolder(m_folder, m_prefix, m_ownName).live.empty() &&
        readChannelKey(folderFd, m_keyName, &m_key))
        return true;
    m_key = randomChannelKey();
    return publishChannelKey(folderFd, m_keyName, m_key);
}

void MeetingPoint::exit()
{
    if (m_fd < 0)
        return;
    const FolderLock lock(m_folder);
    // Removed before the lock goes, so the others see a leave rather than a death.
    ::unlink((m_folder + "/" + m_ownName).c_str());
    ::close(m_fd);
    m_fd = -1;
    if (lock.fd() >= 0 && scanFolder(m_folder, m_prefix, m_ownName).live.empty())
        ::unlinkat(lock.fd(), m_keyName.c_str(), 0);
}

MeetingPoint::Members MeetingPoint::scan()
{
    if (m_fd < 0)
        return Members();
    return scanFolder(m_folder, m_prefix, m_ownName);
}

} // namespace nertc
