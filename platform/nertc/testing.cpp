/*
 * Lets tests script the engine and look into it through the one shared record that control()
 * gives. Setters and getters take its mutex for a short read or write, and getters return copies.
 * Events are posted to the current engine and run later on its event thread, so what they carry is
 * copied. The audio functions instead take an engine and go through its session to the link, and
 * forgePacket builds a sealed packet with no engine at all.
 */
#include "platform/nertc/testing.h"

#include "platform/nertc/Control.h"
#include "platform/nertc/Engine.h"
#include "platform/nertc/MeetingPoint.h"
#include "platform/nertc/Packet.h"
#include "platform/nertc/VoiceEncoder.h"

#include <opus/opus.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>

namespace nertc::testing {
namespace {

using Locker = std::lock_guard<std::mutex>;

// One lock covers both the look at current and the post, so the engine found is the engine that
// gets the event.
bool fire(Engine::Event event)
{
    Locker lock(control().mutex);
    if (!control().current)
        return false;
    control().current->post(std::move(event));
    return true;
}

// The event runs after the caller has returned, when its text may be gone. Null stays apart from
// an empty text, so the handler gets null where the test gave null.
std::optional<std::string> copy(const char *text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

const char *pointer(const std::optional<std::string> &text)
{
    // Valid only while text lives; the event's lambda holds it throughout the handler call.
    return text ? text->c_str() : nullptr;
}

std::shared_ptr<AudioSession> audioOf(IRtcEngine *engine)
{
    // The cast relies on engine being an Engine. Callers must check the result, which is null for
    // a null engine.
    return engine ? static_cast<Engine *>(engine)->audio() : nullptr;
}

bool readKeyOf(const std::string &channelName, ChannelKey *key)
{
    char name[24];
    // Sixteen hex digits, ".key" and the final zero take 21 of the 24 bytes: id 0x2a gives
    // 000000000000002a.key.
    std::snprintf(name, sizeof name, "%016" PRIx64 ".key", Engine::channelIdFor(channelName));
    const int folder = ::open(MeetingPoint::folderPath().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return false;
    const bool read = readChannelKey(folder, name, key);
    ::close(folder);
    return read;
}

} // namespace

std::string Call::text() const
{
    std::string out = op + "(";
    // A comma goes before each argument but the first: op "f" with "1" and "2" gives f(1,2).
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
    // Null is kept as a flag, since a std::string cannot hold it and an empty version is a valid
    // script.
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
        // Only the pointer is taken under the lock. Waiting with the mutex held would block a
        // handler that calls one of these functions, and the shared pointer keeps the event thread
        // object alive if the engine goes meanwhile.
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
    // calls() hands over a copy, so the texts are made without holding the mutex.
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

namespace nertc::testing {

void setAudioDeviceFactory(std::function<std::shared_ptr<AudioDevice>()> factory)
{
    Locker lock(control().mutex);
    control().audioDeviceFactory = std::move(factory);
}

AudioStats audioStats(IRtcEngine *engine)
{
    // The local shared pointer keeps the session alive until the stats are read, even if the
    // engine lets go of it.
    const std::shared_ptr<AudioSession> session = audioOf(engine);
    return session ? session->link().stats() : AudioStats();
}

void setLossSeam(IRtcEngine *engine, int dropPercent, int delayPercent, int repeatPercent,
                 unsigned seed)
{
    if (const std::shared_ptr<AudioSession> session = audioOf(engine))
        session->link().setLossSeam(dropPercent, delayPercent, repeatPercent, seed);
}

bool sendFromEngine(IRtcEngine *engine, UserId uid,
                    const std::vector<std::vector<std::uint8_t>> &datagrams)
{
    const std::shared_ptr<AudioSession> session = audioOf(engine);
    return session && session->link().sendRaw(uid, datagrams);
}

std::vector<std::uint8_t> forgePacket(const ForgedPacket &packet)
{
    ChannelKey key;
    // encode reads kFrameSamples samples whatever the vector holds, so another length is refused.
    if (!readKeyOf(packet.channelName, &key) || packet.frame.size() != std::size_t(kFrameSamples))
        return {};
    // Room for the larger of the two sizes, because the padding below grows the packet in place.
    std::vector<std::uint8_t> payload(std::max(kMaxDatagram, packet.padTo));
    VoiceEncoder encoder;
    const std::size_t size = encoder.encode(packet.frame.data(), payload.data(), payload.size());
    if (size == 0)
        return {};
    const std::size_t overhead = kPacketHeaderSize + kPacketMacSize;
    std::size_t padded = size;
    // padTo counts the whole datagram, so header and MAC come off: if they took 40 bytes, a padTo
    // of 300 would pad the payload to 260. The comparison also keeps the unsigned subtraction from
    // wrapping. If padding fails, the packet keeps its encoded size.
    if (packet.padTo > size + overhead &&
        opus_packet_pad(payload.data(), opus_int32(size), opus_int32(packet.padTo - overhead)) ==
            OPUS_OK)
        padded = packet.padTo - overhead;
    PacketHeader header;
    // Only the header takes the stated id; the key remains that of channelName, so a test can seal
    // a packet with one channel's key and name another.
    header.channelId = packet.statedChannelId.value_or(Engine::channelIdFor(packet.channelName));
    header.uid = packet.uid;
    header.sequence = packet.sequence;
    return sealPacket(header, payload.data(), padded, key);
}

} // namespace nertc::testing
