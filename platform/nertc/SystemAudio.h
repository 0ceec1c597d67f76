#pragma once

#include <memory>

namespace nertc {

class AudioDevice;

// The module beside this library that holds the machine's sound device and its entry.
inline constexpr const char *kSystemAudioModuleFile = "libnertc_portaudio.so";
inline constexpr const char *kSystemAudioModuleEntry = "nertc_portaudio_create_device";

// The machine's default input and output, from the module: the sound stack (PortAudio, ALSA,
// JACK) is loaded when an engine is initialised, not with every program that links the engine.
// Without the module the device has no input and no output.
std::shared_ptr<AudioDevice> systemAudioDevice();

} // namespace nertc
