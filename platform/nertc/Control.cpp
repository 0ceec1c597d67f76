/*
 * Holds the one Control that tests script and engines record into, with helpers that lock its
 * mutex for a single step each. Callers must not hold that mutex when calling them, as it is not
 * recursive.
 */
#include "platform/nertc/Control.h"

#include "platform/nertc/SystemAudio.h"

#include <thread>

namespace nertc {
namespace {

constexpr const char *kDefaultVersion = "5.6.0";

} // namespace

void Control::resetLocked()
{
    // Takes no lock: the caller holds the mutex, except in the constructor. The current engine is
    // left as it is.
    createFails = false;
    results.clear();
    versionNull = false;
    version = kDefaultVersion;
    automaticEvents = true;
    eventDelayMs = 0;
    calls.clear();
    lastContext = testing::ContextRecord();
    created = 0;
    destroyed = 0;
    audioDeviceFactory = nullptr;
}

Control &control()
{
    static Control instance;
    return instance;
}

void recordCall(const char *op, std::vector<std::string> args)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    control().calls.push_back({op, std::move(args), std::this_thread::get_id()});
}

std::optional<int> scriptedResult(const char *op)
{
    std::lock_guard<std::mutex> lock(control().mutex);
    const auto it = control().results.find(op);
    if (it == control().results.end())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<AudioDevice> makeAudioDevice()
{
    std::function<std::shared_ptr<AudioDevice>()> factory;
    {
        // Copied out and called after unlocking, so a factory may itself use control().
        std::lock_guard<std::mutex> lock(control().mutex);
        factory = control().audioDeviceFactory;
    }
    return factory ? factory() : systemAudioDevice();
}

} // namespace nertc
