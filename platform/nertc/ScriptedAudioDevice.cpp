/*
 * Turns a frame counter into sound for tests. Each device has one thread that waits for the next
 * frame and then runs one tick for each frame that has passed. A tick cuts a frame from the
 * speech, hands it to the sink, lets the source fill another and stores that for recording and
 * waitForFrame. The counter is the monotonic clock or a number in a mapped file that processes
 * share. m_callMutex guards the two callbacks and m_mutex the rest of the changing state; a tick
 * takes them one after the other, not nested.
 */
#include "platform/nertc/ScriptedAudioDevice.h"

#include "platform/nertc/AudioFormat.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nertc {
namespace {

using Clock = std::chrono::steady_clock;
using SharedFrame = std::atomic<std::int64_t>;

constexpr std::int64_t kFrameNs = std::int64_t(kFrameMs) * 1000 * 1000;
// At 20 ms a frame this is 3000 frames, one minute.
constexpr std::size_t kKeptFrames = 60 * 1000 / kFrameMs;
// How often a device looks at a stepped clock.
constexpr std::chrono::milliseconds kSteppedPoll(1);

// Processes share the counter through a file mapping, which only a lock-free atomic survives.
static_assert(SharedFrame::is_always_lock_free);

// The stepped clock's counter in its mapping; null while the devices follow the monotonic clock.
std::atomic<SharedFrame *> steppedFrame{nullptr};

// steady_clock is the monotonic clock, whose zero all processes share.
Clock::time_point frameStart(std::int64_t frame)
{
    return Clock::time_point(std::chrono::nanoseconds(frame * kFrameNs));
}

std::int64_t monotonicFrame()
{
    // Whole division drops the part of a frame already run: with 20 ms frames, 59 ms gives frame
    // 2.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
               .count() /
           kFrameNs;
}

} // namespace

ScriptedAudioDevice::ScriptedAudioDevice(bool hasMicrophone, bool hasSpeaker)
    : m_hasMicrophone(hasMicrophone)
    , m_hasSpeaker(hasSpeaker)
{
    // The frame running now counts as done, so the first tick and the first recorded entry belong
    // to the next one. Both fields are set before the thread starts, because the thread uses them.
    m_lastTick = clockFrame();
    m_firstRecorded = m_lastTick + 1;
    m_thread = std::thread([this] { run(); });
}

ScriptedAudioDevice::~ScriptedAudioDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, or the thread could miss the wake between its check and its sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::int64_t ScriptedAudioDevice::clockFrame()
{
    if (const SharedFrame *stepped = steppedFrame.load())
        return stepped->load();
    return monotonicFrame();
}

bool ScriptedAudioDevice::useSteppedClock(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info;
    // A file too short for the counter is new and starts at the present frame; otherwise the
    // stored count stands, so a second process joins the clock where it is.
    const bool fresh = ::fstat(fd, &info) == 0 && info.st_size < off_t(sizeof(SharedFrame));
    // The file needs its full size before the counter is touched: access to a mapped page beyond
    // the end of a file raises SIGBUS.
    if (fresh && ::ftruncate(fd, sizeof(SharedFrame)) != 0) {
        ::close(fd);
        return false;
    }
    void *mapped = ::mmap(nullptr, sizeof(SharedFrame), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    // The mapping stays for the life of the process: devices may read it until the end.
    auto *frame =
        fresh ? new (mapped) SharedFrame(clockFrame()) : static_cast<SharedFrame *>(mapped);
    steppedFrame.store(frame);
    return true;
}

std::int64_t ScriptedAudioDevice::stepClock(std::int64_t frames)
{
    SharedFrame *stepped = steppedFrame.load();
    // fetch_add gives the value before the addition: from 100, a step of 3 returns 103.
    return stepped ? stepped->fetch_add(frames) + frames : clockFrame();
}

void ScriptedAudioDevice::speak(std::vector<std::int16_t> pcm, std::int64_t startFrame, bool loop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_speech = std::move(pcm);
    m_speechStart = startFrame;
    m_loop = loop;
}

bool ScriptedAudioDevice::waitForFrame(std::int64_t frame, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Strictly greater, because frame 10 is over only when tick 11 has run; a frame already past
    // returns at once.
    return m_ticked.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_lastTick > frame; });
}

ScriptedAudioDevice::Recording ScriptedAudioDevice::recording(std::int64_t from,
                                                              std::int64_t to) const
{
    Recording out;
    out.firstFrame = from;
    out.samples.assign(std::size_t(std::max<std::int64_t>(to - from, 0)) * kFrameSamples, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::int64_t frame = from; frame < to; ++frame) {
        // m_firstRecorded is the frame at the front of the deque: if that is 1000, frame 1005 has
        // index 5. Frames outside the deque stay silent and count as not played.
        const std::int64_t index = frame - m_firstRecorded;
        const bool kept = index >= 0 && index < std::int64_t(m_recorded.size());
        const bool played = kept && !m_recorded[std::size_t(index)].empty();
        out.played.push_back(played);
        if (played)
            std::copy(m_recorded[std::size_t(index)].begin(), m_recorded[std::size_t(index)].end(),
                      out.samples.begin() + (frame - from) * kFrameSamples);
    }
    return out;
}

bool ScriptedAudioDevice::startCapture(CaptureSink sink)
{
    if (!m_hasMicrophone)
        return false;
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_sink = std::move(sink);
    return true;
}

void ScriptedAudioDevice::stopCapture()
{
    // Waits for a tick that is calling out, so the sink is not called after the return. Calling
    // this from inside the sink or source would deadlock, as the clock thread holds the mutex
    // there.
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_sink = nullptr;
}

bool ScriptedAudioDevice::startPlayback(PlaybackSource source)
{
    if (!m_hasSpeaker)
        return false;
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_source = std::move(source);
    return true;
}

void ScriptedAudioDevice::stopPlayback()
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_source = nullptr;
}

void ScriptedAudioDevice::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        const std::int64_t next = m_lastTick + 1;
        // A stepped clock moves when a test says so: it is looked at every millisecond.
        const Clock::time_point until =
            steppedFrame.load() ? Clock::now() + kSteppedPoll : frameStart(next);
        if (m_wake.wait_until(lock, until, [this] { return m_stopping; }))
            break;
        const std::int64_t now = clockFrame();
        // tick takes m_mutex itself, so it must be free here. With the last tick at 100 and the
        // clock at 103, ticks 101, 102 and 103 run; a clock that has not moved runs none.
        lock.unlock();
        // A late thread catches up frame by frame, as a device's buffer would.
        for (std::int64_t frame = next; frame <= now; ++frame)
            tick(frame);
        lock.lock();
    }
}

void ScriptedAudioDevice::tick(std::int64_t frame)
{
    const std::vector<std::int16_t> spoken = spokenFrame(frame - 1);
    std::vector<std::int16_t> played;
    {
        std::lock_guard<std::mutex> lock(m_callMutex);
        if (m_sink)
            m_sink(spoken.data());
        if (m_source) {
            // Zeroed first, so whatever the source leaves unwritten is silence.
            played.assign(kFrameSamples, 0);
            m_source(played.data());
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Pushed even when empty: one entry per tick keeps deque positions in step with frame
        // numbers.
        m_recorded.push_back(std::move(played));
        if (m_recorded.size() > kKeptFrames) {
            m_recorded.pop_front();
            ++m_firstRecorded;
        }
        // Moved on under the same lock as the push, so a frame that waitForFrame reports is
        // already in the recording.
        m_lastTick = frame;
    }
    m_ticked.notify_all();
}

std::vector<std::int16_t> ScriptedAudioDevice::spokenFrame(std::int64_t frame) const
{
    std::vector<std::int16_t> out(kFrameSamples, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_speech.empty() || frame < m_speechStart)
        return out;
    std::size_t offset = std::size_t(frame - m_speechStart) * kFrameSamples;
    // The speech need not be whole frames long: with one and a half frames looped, the second
    // frame takes the last half and goes on from the start. Without loop, the rest of the frame
    // stays silent.
    if (m_loop)
        offset %= m_speech.size();
    for (std::int16_t &sample : out) {
        if (offset >= m_speech.size()) {
            if (!m_loop)
                break;
            offset = 0;
        }
        sample = m_speech[offset++];
    }
    return out;
}

} // namespace nertc
