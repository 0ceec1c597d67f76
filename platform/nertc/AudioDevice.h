#pragma once

#include "platform/nertc/Export.h"

#include <cstdint>
#include <functional>

namespace nertc {

// Where a call's sound comes from and goes to, one frame (AudioFormat.h) at a time, on the
// device's own thread.
class NERTC_API AudioDevice
{
public:
    using CaptureSink = std::function<void(const std::int16_t *frame)>;
    // Fills the frame to be played.
    using PlaybackSource = std::function<void(std::int16_t *frame)>;

    virtual ~AudioDevice();

    // False when there is no such device; the function is not called then.
    virtual bool startCapture(CaptureSink sink) = 0;
    // No sink call runs after it returns.
    virtual void stopCapture() = 0;
    virtual bool startPlayback(PlaybackSource source) = 0;
    // No source call runs after it returns.
    virtual void stopPlayback() = 0;
};

} // namespace nertc
