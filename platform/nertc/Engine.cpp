/*
 * Answers API calls on the caller's thread and leaves the channel work to the event thread. A
 * setter records the call, checks state and arguments, lets a scripted failure cut in, stores the
 * value under m_mutex and posts an event that applies it to the running session. Joining and
 * leaving flip m_inChannel at once, while the meeting point and the session follow in a posted
 * event. m_meeting and m_peers have no lock: they belong to the event thread, and shutdown()
 * touches them only after stopping it.
 */
#include "platform/nertc/Engine.h"

#include "platform/nertc/Control.h"
#include "platform/nertc/VoiceEncoder.h"

#include <random>

namespace nertc {
namespace {

constexpr std::chrono::milliseconds kMeetInterval(50);
constexpr int kBuildNumber = 1;
constexpr int kLeftNormally = 0;
constexpr int kLeftDropped = 1;

std::string text(const char *value)
{
    return value ? std::string(value) : std::string("(null)");
}

UserId pickUid()
{
    // Shared by all engines in the process, hence the lock. The range starts at 1 because
    // joinChannel() takes 0 as a request to pick an id.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_int_distribution<UserId>(1, 0x7fffffff)(generator);
}

std::chrono::milliseconds eventDelay()
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return std::chrono::milliseconds(control().eventDelayMs);
}

bool automaticEvents()
{
    std::lock_guard<std::mutex> lock(control().mutex);
    return control().automaticEvents;
}

// A scripted failure of op, if any.
bool failsWith(const char *op, int *code)
{
    // A scripted kErrorOk counts as no script: the call goes on with its normal work and code is
    // left untouched.
    const std::optional<int> scripted = scriptedResult(op);
    if (!scripted || *scripted == kErrorOk)
        return false;
    *code = *scripted;
    return true;
}

} // namespace

Engine::~Engine()
{
    shutdown();
}

ChannelId Engine::channelIdFor(const std::string &channelName)
{
    // FNV-1a: the same name gives the same id in every process.
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned, so a byte above 0x7f is mixed in as 128 to 255 and not sign-extended over the
    // whole hash.
    for (unsigned char c : channelName) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Clearing the top bit keeps the id positive as a signed 64-bit number, and 0 is never
    // returned: a hash of 0x8000000000000000 becomes 0 here and then 1.
    hash &= 0x7fffffffffffffffull;
    return hash ? hash : 1;
}

int Engine::initialize(const RtcEngineContext &context)
{
    // Recorded ahead of the checks, so refused calls show up too.
    recordCall("initialize",
               {text(context.app_key), text(context.log_dir_path),
                std::to_string(context.log_level), std::to_string(context.log_file_max_size)});
    {
        std::lock_guard<std::mutex> lock(control().mutex);
        testing::ContextRecord &record = control().lastContext;
        record.seen = true;
        record.appKeyNull = !context.app_key;
        record.appKey = context.app_key ? context.app_key : "";
        record.logDirNull = !context.log_dir_path;
        record.logDir = context.log_dir_path ? context.log_dir_path : "";
        record.handler = context.event_handler;
        record.logLevel = context.log_level;
        record.logFileMaxSize = context.log_file_max_size;
    }
    if (isInitialized())
        return kErrorWrongState;
    if (!context.app_key || !context.app_key[0])
        return kErrorInvalidArgument;
    int code = 0;
    if (failsWith("initialize", &code))
        return code;
    // Made before m_mutex is taken, since this locks the control mutex and may run a test's
    // factory.
    std::shared_ptr<AudioDevice> device = makeAudioDevice();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_appKey = context.app_key;
        m_logDir = context.log_dir_path ? context.log_dir_path : "";
        m_handler = context.event_handler;
        m_device = std::move(device);
        m_initialized = true;
    }
    m_log.open(m_logDir, context.log_file_max_size);
    // The handler and device are stored before the thread starts, because events read m_handler
    // without a lock. Outside a channel meetPeers() returns at once.
    m_events->start([this] { meetPeers(); }, kMeetInterval);
    std::lock_guard<std::mutex> lock(control().mutex);
    control().current = this;
    return kErrorOk;
}

void Engine::release()
{
    recordCall("release", {});
    shutdown();
}

int Engine::setAudioProfile(int profile, int scenario)
{
    recordCall("setAudioProfile", {std::to_string(profile), std::to_string(scenario)});
    int code = 0;
    if (!isInitialized())
        return kErrorNotInitialized;
    // The profile is checked because it reaches the encoder's side through the session; the
    // scenario is only stored and shown by state().
    if (!VoiceEncoder::validProfile(profile))
        return kErrorInvalidArgument;
    if (failsWith("setAudioProfile", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioProfile = profile;
        m_audioScenario = scenario;
    }
    postAudioSettings();
    return kErrorOk;
}

int Engine::joinChannel(const char *token, const char *channelName, UserId uid)
{
    recordCall("joinChannel", {text(token), text(channelName), std::to_string(uid)});
    int code = 0;
    if (!isInitialized())
        return kErrorNotInitialized;
    if (!channelName || !channelName[0])
        return kErrorInvalidArgument;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_inChannel)
            return kErrorWrongState;
    }
    if (failsWith("joinChannel", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the event runs, so a second join is refused even while the first is still
        // waiting. A scripted failure has returned by now and leaves the flag false.
        m_inChannel = true;
    }
    // Without automatic events the join stops at the flag: no meeting point, no session and no
    // callback.
    if (!automaticEvents())
        return kErrorOk;
    const ChannelId channelId = channelIdFor(channelName);
    const UserId ownUid = uid ? uid : pickUid();
    // Taken before posting, so the reported time includes the delay: with eventDelayMs at 200 the
    // handler is told 200 or more.
    const auto requested = std::chrono::steady_clock::now();
    m_events->post(
        [this, channelId, ownUid, requested] {
            // The order matters to the handler: it hears of its own join first, and then, with
            // m_peers empty, meetPeers() reports the members already there as joined.
            enterChannel(channelId, ownUid);
            m_peers.clear();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - requested);
            if (m_handler)
                m_handler->onJoinChannel(channelId, ownUid, kErrorOk, elapsed.count());
            meetPeers();
        },
        eventDelay());
    return kErrorOk;
}

int Engine::leaveChannel()
{
    recordCall("leaveChannel", {});
    int code = 0;
    if (!isInitialized())
        return kErrorNotInitialized;
    if (failsWith("leaveChannel", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Leaving while outside a channel succeeds without an event.
        if (!m_inChannel)
            return kErrorOk;
        m_inChannel = false;
    }
    // Read now, not when the event runs. It decides only about the callback; the channel is left
    // either way.
    const bool report = automaticEvents();
    m_events->post(
        [this, report] {
            exitChannel();
            m_peers.clear();
            if (report && m_handler)
                m_handler->onLeaveChannel(kErrorOk);
        },
        eventDelay());
    return kErrorOk;
}

int Engine::enableLocalAudio(bool enabled)
{
    recordCall("enableLocalAudio", {enabled ? "true" : "false"});
    int code = 0;
    if (!isInitialized())
        return kErrorNotInitialized;
    if (failsWith("enableLocalAudio", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioEnabled = enabled;
    }
    postAudioSettings();
    return kErrorOk;
}

int Engine::muteLocalAudioStream(bool mute)
{
    recordCall("muteLocalAudioStream", {mute ? "true" : "false"});
    int code = 0;
    if (!isInitialized())
        return kErrorNotInitialized;
    if (failsWith("muteLocalAudioStream", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioMuted = mute;
    }
    postAudioSettings();
    return kErrorOk;
}

int Engine::setSpeakerEnabled(bool enabled)
{
    recordCall("setSpeakerEnabled", {enabled ? "true" : "false"});
    int code = 0;
    if (!isInitialized())
        return kErrorNotInitialized;
    if (failsWith("setSpeakerEnabled", &code))
        return code;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_speakerEnabled = enabled;
    }
    postAudioSettings();
    return kErrorOk;
}

const char *Engine::getVersion(int *build)
{
    recordCall("getVersion", {});
    if (build)
        *build = kBuildNumber;
    std::lock_guard<std::mutex> lock(control().mutex);
    if (control().versionNull)
        return nullptr;
    // The returned pointer is into m_version, so it holds until the next getVersion() or the
    // engine's end.
    m_version = control().version;
    return m_version.c_str();
}

void Engine::post(Event event, std::chrono::milliseconds delay)
{
    m_events->post(
        [this, event = std::move(event)] {
            if (m_handler)
                event(*m_handler);
        },
        delay);
}

testing::EngineState Engine::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    testing::EngineState s;
    s.exists = true;
    s.localAudioEnabled = m_audioEnabled;
    s.localAudioMuted = m_audioMuted;
    s.inChannel = m_inChannel;
    s.appKey = m_appKey;
    s.logDir = m_logDir;
    s.audioProfile = m_audioProfile;
    s.audioScenario = m_audioScenario;
    s.speakerEnabled = m_speakerEnabled;
    return s;
}

std::shared_ptr<AudioSession> Engine::audio() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audio;
}

void Engine::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(control().mutex);
        if (control().current == this)
            control().current = nullptr;
    }
    // Stopped first, because what follows touches members of the event thread. release() and the
    // destructor both come through here, so each step must bear a second run.
    m_events->stop();
    exitChannel();
    m_peers.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_initialized = false;
    m_inChannel = false;
}

void Engine::meetPeers()
{
    if (!m_meeting.entered())
        return;
    const MeetingPoint::Members members = m_meeting.scan();
    if (const std::shared_ptr<AudioSession> session = audio())
        session->link().setPeers(members.live);
    // Compares the last known members with the scan. With m_peers {1, 2, 3}, live {2, 4} and died
    // {3}: 1 left normally, 3 dropped, 4 joined, and 2 causes no event.
    for (UserId uid : m_peers) {
        if (!members.live.count(uid) && m_handler)
            m_handler->onUserLeft(uid, members.died.count(uid) ? kLeftDropped : kLeftNormally);
    }
    std::set<UserId> live;
    for (const auto &[uid, port] : members.live) {
        live.insert(uid);
        if (!m_peers.count(uid) && m_handler)
            m_handler->onUserJoined(uid, "");
    }
    m_peers = std::move(live);
}

bool Engine::isInitialized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_initialized;
}

void Engine::enterChannel(ChannelId channelId, UserId uid)
{
    std::shared_ptr<AudioDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        device = m_device;
    }
    // Runs on the event thread, where the session switches its device.
    auto session = std::make_shared<AudioSession>(device, channelId, uid, m_log,
                                                  [this](int code, const char *message) {
                                                      if (m_handler)
                                                          m_handler->onError(code, message);
                                                  });
    // Bound before entering, because the port is part of what enter() is given.
    const std::uint16_t port = session->bind();
    if (!m_meeting.enter(channelId, uid, port))
        return;
    // The member stays in the meeting point with port 0 but gets no session, so audio() remains
    // null.
    if (port == 0) {
        m_log.warn("[Engine] no socket for the call's sound");
        return;
    }
    // The key is read only after enter() has succeeded. m_mutex must be free here, as
    // audioSettings() locks it. A missing device is reported from inside this call, so onError can
    // precede onJoinChannel.
    session->start(m_meeting.key(), audioSettings());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored last, so audio() never hands out a session that has not started.
    m_audio = std::move(session);
}

void Engine::exitChannel()
{
    std::shared_ptr<AudioSession> session;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out under the lock but released after it, so stopping the device does not hold up
        // callers that need m_mutex.
        session = std::move(m_audio);
    }
    // The device is free before the others see this member go.
    session.reset();
    m_meeting.exit();
}

void Engine::postAudioSettings()
{
    m_events->post([this] {
        // Read when the event runs, so several quick changes all end at the newest values. With no
        // session nothing is lost: enterChannel() reads the same fields.
        const AudioSession::Settings settings = audioSettings();
        if (const std::shared_ptr<AudioSession> session = audio())
            session->apply(settings);
    });
}

AudioSession::Settings Engine::audioSettings() const
{
    // One lock over all four fields gives the session a consistent set.
    std::lock_guard<std::mutex> lock(m_mutex);
    AudioSession::Settings settings;
    settings.capture = m_audioEnabled;
    settings.playback = m_speakerEnabled;
    settings.muted = m_audioMuted;
    settings.profile = m_audioProfile;
    return settings;
}

} // namespace nertc
