#include "platform/nertc/PortAudioDevice.h"

// The module's one entry: the engine library loads it by name and owns what it returns.
extern "C" NERTC_API nertc::AudioDevice *nertc_portaudio_create_device()
{
    return new nertc::PortAudioDevice;
}
