#pragma once

#include <cstdint>

namespace nertc {

using ChannelId = std::uint64_t;
using UserId = std::uint64_t;

// Result codes of the engine's operations; 0 is success.
enum ErrorCode {
    kErrorOk = 0,
    kErrorInvalidArgument = 20001,
    kErrorNotInitialized = 20002,
    kErrorWrongState = 20003,
};

// Codes of IRtcEngineEventHandler::onError that leave the call running.
enum DeviceErrorCode {
    kErrorNoInputDevice = 40001,  // this side sends no sound
    kErrorNoOutputDevice = 40003, // this side plays no sound
};

} // namespace nertc
