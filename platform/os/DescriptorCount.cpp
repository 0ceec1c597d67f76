#include "platform/os/DescriptorCount.h"

#include <dirent.h>

#include <cstring>

namespace osinfo {

int openDescriptorCount()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    }
    ::closedir(dir);
    // The listing's own descriptor is not one of the process's.
    return count - 1;
}

} // namespace osinfo
