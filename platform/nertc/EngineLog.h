#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace nertc {

// The engine's log: "nertc_sdk.log" in the folder the engine was initialised with, started
// afresh once it passes its size limit; standard error when there is no folder.
class EngineLog
{
public:
    void open(const std::string &folder, int maxSizeKb);
    void warn(const std::string &text);

private:
    std::mutex m_mutex;
    std::string m_path;
    std::int64_t m_maxBytes = 0;
};

} // namespace nertc
