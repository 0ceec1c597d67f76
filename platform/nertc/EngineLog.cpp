/*
 * Appends timestamped warning lines to a log file, or to standard error when no path is set or the
 * file cannot be opened. open() only records path and limit; warn() opens, writes and closes the
 * file for each line, under the same mutex.
 */
#include "platform/nertc/EngineLog.h"

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nertc {
namespace {

std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

void EngineLog::open(const std::string &folder, int maxSizeKb)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = folder.empty() ? std::string() : folder + "/nertc_sdk.log";
    m_maxBytes = std::int64_t(maxSizeKb > 0 ? maxSizeKb : 0) * 1024;
}

void EngineLog::warn(const std::string &text)
{
    const std::string line = timestamp() + " [warning] " + text + "\n";
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_path.empty()) {
        std::fputs(line.c_str(), stderr);
        return;
    }
    struct stat info;
    // The new line counts too: with a limit of 1024 bytes, 1000 in the file and a 60-byte line
    // make 1060, so the file is emptied first. A limit of 0 turns this off.
    const bool full = m_maxBytes > 0 && ::stat(m_path.c_str(), &info) == 0 &&
                      info.st_size + std::int64_t(line.size()) > m_maxBytes;
    const int fd =
        ::open(m_path.c_str(),
               O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (full ? O_TRUNC : O_APPEND), 0600);
    if (fd < 0) {
        std::fputs(line.c_str(), stderr);
        return;
    }
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

} // namespace nertc
