#include "platform/nertc/testing.h"

#include "platform/nertc/Control.h"
#include "platform/nertc/Engine.h"
#include "platform/nertc/MeetingPoint.h"

#include <optional>

namespace nertc::testing {
namespace {

using Locker = std::lock_guard<std::mutex>;

bool fire(Engine::Event event)
{
    Locker lock(control().mutex);
    if (!control().current)
        return false;
    control().current->post(std::move(event));
    return true;
}

std::optional<std::string> copy(const char *text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

const char *pointer(const std::optional<std::string> &text)
{
    return text ? text->c_str() : nullptr;
}

} // namespace

std::string Call::text() const
{
    std::string out = op + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        out += (i ? "," : "") + args[i];
    return out + ")";
}

void reset()
{
    Locker lock(control().mutex);
    control().resetLocked();
}

void setCreateFails(bool fails)
{
    Locker lock(control().mutex);
    control().createFails = fails;
}

void setResult(const std::string &op, int code)
{
    Locker lock(control().mutex);
    control().results[op] = code;
}

void setVersion(const char *version)
{
    Locker lock(control().mutex);
    control().versionNull = !version;
    control().version = version ? version : "";
}

void setAutomaticEvents(bool on)
{
    Locker lock(control().mutex);
    control().automaticEvents = on;
}

void setEventDelay(int ms)
{
    Locker lock(control().mutex);
    control().eventDelayMs = ms;
}

bool fireError(int code, const char *message)
{
    return fire([code, text = copy(message)](IRtcEngineEventHandler &handler) {
        handler.onError(code, pointer(text));
    });
}

bool fireJoinChannel(ChannelId channelId, UserId uid, int result, std::uint64_t elapsedMs)
{
    return fire([=](IRtcEngineEventHandler &handler) {
        handler.onJoinChannel(channelId, uid, result, elapsedMs);
    });
}

bool fireConnectionStateChange(int state, int reason)
{
    return fire(
        [=](IRtcEngineEventHandler &handler) { handler.onConnectionStateChange(state, reason); });
}

bool fireLeaveChannel(int result)
{
    return fire([=](IRtcEngineEventHandler &handler) { handler.onLeaveChannel(result); });
}

bool fireUserJoined(UserId uid, const char *userName)
{
    return fire([uid, name = copy(userName)](IRtcEngineEventHandler &handler) {
        handler.onUserJoined(uid, pointer(name));
    });
}

bool fireUserLeft(UserId uid, int reason)
{
    return fire([=](IRtcEngineEventHandler &handler) { handler.onUserLeft(uid, reason); });
}

bool waitForEvents(int timeoutMs)
{
    std::shared_ptr<EventThread> events;
    {
        Locker lock(control().mutex);
        if (!control().current)
            return true;
        events = control().current->events();
    }
    return events->waitIdle(std::chrono::milliseconds(timeoutMs));
}

std::vector<Call> calls()
{
    Locker lock(control().mutex);
    return control().calls;
}

std::vector<std::string> callTexts()
{
    std::vector<std::string> texts;
    for (const Call &call : calls())
        texts.push_back(call.text());
    return texts;
}

void clearCalls()
{
    Locker lock(control().mutex);
    control().calls.clear();
}

ContextRecord lastContext()
{
    Locker lock(control().mutex);
    return control().lastContext;
}

EngineState engineState()
{
    Locker lock(control().mutex);
    return control().current ? control().current->state() : EngineState();
}

std::thread::id eventThreadId()
{
    Locker lock(control().mutex);
    return control().current ? control().current->eventThreadId() : std::thread::id();
}

int enginesCreated()
{
    Locker lock(control().mutex);
    return control().created;
}

int enginesDestroyed()
{
    Locker lock(control().mutex);
    return control().destroyed;
}

ChannelId channelIdFor(const std::string &channelName)
{
    return Engine::channelIdFor(channelName);
}

std::string meetingPointPath()
{
    return MeetingPoint::folderPath();
}

} // namespace nertc::testing
