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

// Codes of IRtcEngineEventHandler::onError that leave the call running: a side without a sound
// device. They lie apart from the device errors 40000 to 40008, which mean something else.
enum DeviceErrorCode {
    kErrorNoInputDevice = 49001,  // this side sends no sound
    kErrorNoOutputDevice = 49003, // this side plays no sound
};

} // namespace nertc
