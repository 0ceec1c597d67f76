/*
 * Holds the interface's destructor, which gives its vtable one home.
 */
#include "platform/nertc/AudioDevice.h"

namespace nertc {

AudioDevice::~AudioDevice() = default;

} // namespace nertc
