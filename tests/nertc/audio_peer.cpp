// The other process of the two-process call test: one engine with a scripted sound device in
// the channel named on the command line, on the stepped clock kept in the file named after it
// when one is. It prints what its engine reports ("joined <cid> <uid>", "user-joined <uid>",
// "user-left <uid> <frame>") and answers commands on stdin, one a line:
//   tone <hz> <frame>            the microphone speaks a looping tone from that frame on; "ok"
//   mute 0|1, speaker 0|1, leave  the engine's switches, in force before the answer; "ok <frame>"
//                                with the clock's frame
//   dump <path> <from> <to>      once frame to-1 has played, writes what the speaker played
//                                (per frame a played flag byte, then the samples); "dumped"
//   stats                        "stats <accepted> <concealed> <streams> <sent>"
//   sync <frame> <sent> <accepted>  once the device has run that frame and the engine has sent
//                                and accepted at least that many packets: "synced <sent>
//                                <accepted> <transmitted>" with its counts then; "unsynced"
//                                when that does not happen in time
// It ends when stdin closes, so it never outlives the test that started it.
#include "../support/HangLimit.h"
#include "AudioProbe.h"
#include "FrameStepper.h"

#include "platform/nertc/ScriptedAudioDevice.h"
#include "platform/nertc/nertc.h"
#include "platform/nertc/testing.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex outputMutex;

void say(const std::string &line)
{
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << line << std::endl;
}

class Reporter : public nertc::IRtcEngineEventHandlerEx
{
public:
    void onJoinChannel(nertc::ChannelId channelId, nertc::UserId uid, int result,
                       std::uint64_t) override
    {
        say("joined " + std::to_string(channelId) + ' ' + std::to_string(uid) + ' ' +
            std::to_string(result));
    }
    void onUserJoined(nertc::UserId uid, const char *) override
    {
        say("user-joined " + std::to_string(uid));
    }
    void onUserLeft(nertc::UserId uid, int) override
    {
        say("user-left " + std::to_string(uid) + ' ' +
            std::to_string(nertc::ScriptedAudioDevice::clockFrame()));
    }
};

void dump(const nertc::ScriptedAudioDevice::Recording &recording, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < recording.played.size(); ++i) {
        const char played = recording.played[i] ? 1 : 0;
        out.write(&played, 1);
        out.write(reinterpret_cast<const char *>(audioprobe::frameAt(recording, int(i))),
                  nertc::kFrameSamples * sizeof(std::int16_t));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    if (argc > 2 && !nertc::ScriptedAudioDevice::useSteppedClock(argv[2]))
        return 3;
    auto device = std::make_shared<nertc::ScriptedAudioDevice>();
    nertc::testing::setAudioDeviceFactory([device] { return device; });
    Reporter reporter;
    nertc::IRtcEngine *engine = createNERtcEngine();
    nertc::RtcEngineContext context;
    context.app_key = "0123456789abcdef0123456789abcdef";
    context.event_handler = &reporter;
    if (!engine || engine->initialize(context) != 0 || engine->joinChannel("", argv[1], 0) != 0)
        return 1;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        const std::string now = std::to_string(nertc::ScriptedAudioDevice::clockFrame());
        if (command == "tone") {
            double hz = 0;
            std::int64_t frame = 0;
            words >> hz >> frame;
            device->speak(audioprobe::tone(hz), frame, true);
            say("ok " + now);
        } else if (command == "mute" || command == "speaker") {
            int on = 0;
            words >> on;
            if (command == "mute")
                engine->muteLocalAudioStream(on != 0);
            else
                engine->setSpeakerEnabled(on != 0);
            nertc::testing::waitForEvents(kTryLimitMs);
            say("ok " + now);
        } else if (command == "leave") {
            engine->leaveChannel();
            nertc::testing::waitForEvents(kTryLimitMs);
            say("ok " + now);
        } else if (command == "dump") {
            std::string path;
            std::int64_t from = 0;
            std::int64_t to = 0;
            words >> path >> from >> to;
            device->waitForFrame(to - 1);
            dump(device->recording(from, to), path);
            say("dumped");
        } else if (command == "stats") {
            const nertc::testing::AudioStats stats = nertc::testing::audioStats(engine);
            say("stats " + std::to_string(stats.accepted) + ' ' + std::to_string(stats.concealed) +
                ' ' + std::to_string(stats.streams) + ' ' + std::to_string(stats.sent));
        } else if (command == "sync") {
            std::int64_t frame = 0;
            framestep::Counts least;
            words >> frame >> least.sent >> least.accepted;
            const std::optional<framestep::Counts> now =
                framestep::reach(*device, engine, frame, least);
            say(now ? "synced " + std::to_string(now->sent) + ' ' + std::to_string(now->accepted) +
                          ' ' + std::to_string(now->transmitted)
                    : "unsynced");
        }
    }
    destroyNERtcEngine(engine);
    return 0;
}
