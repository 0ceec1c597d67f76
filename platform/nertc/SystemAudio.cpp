#include "platform/nertc/SystemAudio.h"

#include "platform/nertc/AudioDevice.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace nertc {
namespace {

using DeviceEntry = AudioDevice *(*)();

class NoAudioDevice final : public AudioDevice
{
public:
    bool startCapture(CaptureSink) override { return false; }
    void stopCapture() override {}
    bool startPlayback(PlaybackSource) override { return false; }
    void stopPlayback() override {}
};

// The folder this library was loaded from.
std::string ownFolder()
{
    Dl_info info{};
    // The address of a function in this library leads dladdr to the library's own file.
    if (!dladdr(reinterpret_cast<void *>(&systemAudioDevice), &info) || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Loaded once and kept: devices made from it may outlive any engine.
DeviceEntry loadEntry()
{
    const std::string file = ownFolder() + '/' + kSystemAudioModuleFile;
    void *module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A missing module and a missing symbol both give null, which leads to NoAudioDevice.
    return module ? reinterpret_cast<DeviceEntry>(dlsym(module, kSystemAudioModuleEntry)) : nullptr;
}

} // namespace

std::shared_ptr<AudioDevice> systemAudioDevice()
{
    static std::once_flag once;
    static DeviceEntry entry = nullptr;
    std::call_once(once, [] { entry = loadEntry(); });
    AudioDevice *device = entry ? entry() : nullptr;
    if (!device)
        return std::make_shared<NoAudioDevice>();
    return std::shared_ptr<AudioDevice>(device);
}

} // namespace nertc
