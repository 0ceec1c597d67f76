#pragma once

#include "platform/nertc/testing.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nertc {

class AudioDevice;
class Engine;

// What the test control surface sets and what the engines record, shared by every engine.
struct Control
{
    std::mutex mutex;
    bool createFails = false;
    std::map<std::string, int> results;
    bool versionNull = false;
    std::string version;
    bool automaticEvents = true;
    int eventDelayMs = 0;
    std::vector<testing::Call> calls;
    testing::ContextRecord lastContext;
    int created = 0;
    int destroyed = 0;
    Engine *current = nullptr;
    std::function<std::shared_ptr<AudioDevice>()> audioDeviceFactory;

    Control() { resetLocked(); }
    void resetLocked();
};

Control &control();

void recordCall(const char *op, std::vector<std::string> args);
std::optional<int> scriptedResult(const char *op);
// The sound device a new engine takes: the factory's when a test set one, else the machine's.
std::shared_ptr<AudioDevice> makeAudioDevice();

} // namespace nertc
