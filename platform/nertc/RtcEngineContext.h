#pragma once

namespace nertc {

class IRtcEngineEventHandlerEx;

constexpr int kDefaultLogLevel = 1;
constexpr int kDefaultLogFileMaxSize = 20480;

// What an engine is initialised with. The engine copies the texts it keeps.
struct RtcEngineContext
{
    const char *app_key = nullptr;
    IRtcEngineEventHandlerEx *event_handler = nullptr;
    const char *log_dir_path = nullptr;
    int log_level = kDefaultLogLevel;
    int log_file_max_size = kDefaultLogFileMaxSize;
};

} // namespace nertc
