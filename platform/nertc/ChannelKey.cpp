/*
 * Makes random channel keys and passes them between processes as small files in a folder given by
 * descriptor. Publishing goes through a private staging file, and reading checks the opened file
 * before taking its bytes.
 */
#include "platform/nertc/ChannelKey.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nertc {

bool cryptoReady()
{
    // sodium_init() gives 1 when the library is already set up, so only a negative value is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

ChannelKey randomChannelKey()
{
    cryptoReady();
    ChannelKey key;
    randombytes_buf(key.data(), key.size());
    return key;
}

bool publishChannelKey(int dirFd, const std::string &name, const ChannelKey &key)
{
    // The process id keeps publishers in different processes apart; a leftover of the same name is
    // removed because O_EXCL refuses an existing file.
    const std::string staging = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    ::unlinkat(dirFd, staging.c_str(), 0);
    const int fd = ::openat(dirFd, staging.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, key.data(), key.size()) == ssize_t(key.size());
    ::close(fd);
    if (!written || ::renameat(dirFd, staging.c_str(), dirFd, name.c_str()) != 0) {
        ::unlinkat(dirFd, staging.c_str(), 0);
        return false;
    }
    return true;
}

bool readChannelKey(int dirFd, const std::string &name, ChannelKey *key)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info;
    // The checks use the open descriptor, so they describe the very file that is read.
    const bool sound = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       info.st_uid == ::getuid() && (info.st_mode & 0777) == 0600 &&
                       info.st_size == off_t(key->size()) &&
                       ::read(fd, key->data(), key->size()) == ssize_t(key->size());
    ::close(fd);
    return sound;
}

} // namespace nertc
