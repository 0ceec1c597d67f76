#pragma once

// The stepped sample clock in a test's hand: it moves a frame at a time, and only once every
// engine of the call has run the frame, sent what its microphone gave and taken in what the
// others put on the wire. "Within n frames" then counts frames the engines processed, however
// the machine schedules their threads. Free of Qt, so the helper process uses it too.

#include "platform/nertc/IRtcEngine.h"
#include "platform/nertc/ScriptedAudioDevice.h"
#include "platform/nertc/testing.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace framestep {

// What an engine's call audio has done: frames sent, packets taken in, datagrams put on the wire.
struct Counts
{
    std::uint64_t sent = 0;
    std::uint64_t accepted = 0;
    std::uint64_t transmitted = 0;
};

// Until the device has run frame and the engine has sent and taken in at least what least says;
// the engine's counts then, or nothing when that did not come in time.
inline std::optional<Counts> reach(nertc::ScriptedAudioDevice &device, nertc::IRtcEngine *engine,
                                   std::int64_t frame, const Counts &least)
{
    if (!device.waitForFrame(frame - 1))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const nertc::testing::AudioStats stats = nertc::testing::audioStats(engine);
        if (stats.sent >= least.sent && stats.accepted >= least.accepted)
            return Counts{stats.sent, stats.accepted, stats.transmitted};
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// An engine of the call, in this process or another.
class Side
{
public:
    virtual ~Side() = default;
    // As framestep::reach, for this side's device and engine.
    virtual std::optional<Counts> reach(std::int64_t frame, const Counts &least) = 0;
};

// The sides of a two-member call (what one side puts on the wire is what the other takes in).
class Stepper
{
public:
    // Adds a side as it is now; sends: whether its microphone gives its engine a frame each
    // frame. False when the side did not answer.
    bool add(Side &side, bool sends)
    {
        const std::optional<Counts> now =
            side.reach(nertc::ScriptedAudioDevice::clockFrame(), Counts());
        if (!now)
            return false;
        m_members.push_back({&side, sends, true, *now, *now, *now});
        return true;
    }
    // The side has left the call: nothing more is expected of it, nor from it.
    void leave(const Side &side)
    {
        for (Member &member : m_members) {
            if (member.side == &side)
                member.inCall = false;
        }
    }

    // One frame on: every side runs it and sends the frame its microphone just gave, then each
    // takes in what the others put on the wire, before the next frame.
    bool step()
    {
        const std::int64_t frame = nertc::ScriptedAudioDevice::stepClock();
        for (Member &member : m_members) {
            if (!member.inCall)
                continue;
            member.least.sent += member.sends ? 1 : 0;
            if (!reach(member, frame))
                return false;
        }
        for (Member &member : m_members) {
            if (!member.inCall)
                continue;
            member.least.accepted = member.start.accepted;
            for (const Member &other : m_members) {
                if (&other != &member)
                    member.least.accepted += other.now.transmitted - other.start.transmitted;
            }
            if (!reach(member, frame))
                return false;
        }
        return true;
    }
    // Steps until frame runs, so that the frames before it have been played on every side.
    bool runUntil(std::int64_t frame)
    {
        while (nertc::ScriptedAudioDevice::clockFrame() < frame) {
            if (!step())
                return false;
        }
        return true;
    }
    bool run(int frames) { return runUntil(nertc::ScriptedAudioDevice::clockFrame() + frames); }

private:
    struct Member
    {
        Side *side;
        bool sends;
        bool inCall;
        Counts start;
        Counts least;
        Counts now;
    };

    static bool reach(Member &member, std::int64_t frame)
    {
        const std::optional<Counts> now = member.side->reach(frame, member.least);
        if (!now)
            return false;
        member.now = *now;
        return true;
    }

    std::vector<Member> m_members;
};

} // namespace framestep
