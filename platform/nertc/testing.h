#pragma once

#include "platform/nertc/Export.h"
#include "platform/nertc/IRtcEngineEventHandler.h"
#include "platform/nertc/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nertc {
class AudioDevice;
class IRtcEngine;
} // namespace nertc

// Control surface of the engine for tests. Operations are named as the engine interface names
// them ("initialize", "joinChannel", ...). Events are fired on the event thread of the current
// engine: the newest one whose initialize() succeeded and that is not destroyed yet.
namespace nertc::testing {

// One call of an engine operation, with its arguments as text (null texts read "(null)").
struct Call
{
    std::string op;
    std::vector<std::string> args;
    std::thread::id thread;

    // "op(arg,arg)"
    std::string text() const;
};

// The context of the newest initialize() call, texts copied.
struct ContextRecord
{
    bool seen = false;
    bool appKeyNull = true;
    std::string appKey;
    bool logDirNull = true;
    std::string logDir;
    IRtcEngineEventHandlerEx *handler = nullptr;
    int logLevel = 0;
    int logFileMaxSize = 0;
};

// What the current engine holds.
struct EngineState
{
    bool exists = false;
    bool localAudioEnabled = false;
    bool localAudioMuted = false;
    bool inChannel = false;
    std::string appKey;
    std::string logDir;
    int audioProfile = 0;
    int audioScenario = 0;
    bool speakerEnabled = false;
};

// What an engine's call audio has done since the join; all 0 outside a call.
struct AudioStats
{
    bool running = false;
    int port = 0;           // of its socket on loopback
    std::uint64_t sent = 0; // frames sent, to all members
    std::uint64_t sentPayloadBytes = 0;
    std::uint64_t transmitted = 0; // datagrams of those frames put on the wire, after the seam
    std::uint64_t accepted = 0; // packets that passed every check
    std::uint64_t droppedOversized = 0;
    std::uint64_t droppedMalformed = 0;
    std::uint64_t droppedWrongChannel = 0;
    std::uint64_t droppedUnknownSender = 0; // uid not a member now
    std::uint64_t droppedWrongAddress = 0;  // not from the address the uid published
    std::uint64_t droppedBadMac = 0;
    std::uint64_t droppedLate = 0; // after its frame was played or concealed
    std::uint64_t droppedDuplicate = 0;
    std::uint64_t decoded = 0; // frames played from packets, silence included
    std::uint64_t concealed = 0;
    int streams = 0;     // members being listened to
    int maxBuffered = 0; // most frames one jitter buffer held
    std::uint64_t seamDropped = 0;
    std::uint64_t seamDelayed = 0;
    std::uint64_t seamRepeated = 0;
    // Times the network thread woke: for captured frames to send or datagrams to read.
    std::uint64_t wakeUps = 0;
};

// A packet made as a member would make it, with the key of channelName that is published in
// the meeting folder, carrying frame (kFrameSamples samples) encoded at profile 0; padded with
// Opus padding to padTo bytes when that is larger.
struct ForgedPacket
{
    std::string channelName;
    std::optional<ChannelId> statedChannelId; // the channel's own id when unset
    UserId uid = 0;
    std::uint32_t sequence = 0;
    std::vector<std::int16_t> frame;
    std::size_t padTo = 0;
};

// Back to the start: no scripts, default version, automatic events on, no delay, nothing
// recorded, counts at 0, the machine's sound devices. Engines that exist keep running.
NERTC_API void reset();

// createNERtcEngine gives null while set.
NERTC_API void setCreateFails(bool fails);
// Every later call of op answers code (after the engine's own refusals) until reset.
NERTC_API void setResult(const std::string &op, int code);
// The text getVersion gives; null makes it give null.
NERTC_API void setVersion(const char *version);
// When off, join and leave answer but report nothing and meet no other engine.
NERTC_API void setAutomaticEvents(bool on);
// Automatic reports wait this long on the event thread.
NERTC_API void setEventDelay(int ms);

// Each fires one event on the current engine's event thread; false when there is none.
NERTC_API bool fireError(int code, const char *message);
NERTC_API bool fireJoinChannel(ChannelId channelId, UserId uid, int result,
                               std::uint64_t elapsedMs);
NERTC_API bool fireConnectionStateChange(int state, int reason);
NERTC_API bool fireLeaveChannel(int result);
NERTC_API bool fireUserJoined(UserId uid, const char *userName);
NERTC_API bool fireUserLeft(UserId uid, int reason);

// Waits until the current engine has no event queued or running; true when that happened
// within the time (also when there is no engine). The time is a bound against a hang: a test
// gives its suite's limit.
NERTC_API bool waitForEvents(int timeoutMs);

NERTC_API std::vector<Call> calls();
// text() of every recorded call, in call order.
NERTC_API std::vector<std::string> callTexts();
NERTC_API void clearCalls();
NERTC_API ContextRecord lastContext();
NERTC_API EngineState engineState();
// The current engine's event thread; a default id when there is none.
NERTC_API std::thread::id eventThreadId();
NERTC_API int enginesCreated();
NERTC_API int enginesDestroyed();

// The channel id every engine reports for this name.
NERTC_API ChannelId channelIdFor(const std::string &channelName);
// The private folder where engines of different processes meet.
NERTC_API std::string meetingPointPath();

// Where engines initialised from now on take their sound device; null: the machine's.
NERTC_API void setAudioDeviceFactory(std::function<std::shared_ptr<AudioDevice>()> factory);
NERTC_API AudioStats audioStats(IRtcEngine *engine);
// From now on the engine's call audio drops, delays or repeats this share of what it sends.
NERTC_API void setLossSeam(IRtcEngine *engine, int dropPercent, int delayPercent, int repeatPercent,
                           unsigned seed);
// Sends the datagrams from the engine's own socket to the member uid; false when the engine is
// in no call or uid is not a member with an address.
NERTC_API bool sendFromEngine(IRtcEngine *engine, UserId uid,
                              const std::vector<std::vector<std::uint8_t>> &datagrams);
// Empty when the channel has no key published.
NERTC_API std::vector<std::uint8_t> forgePacket(const ForgedPacket &packet);

} // namespace nertc::testing
