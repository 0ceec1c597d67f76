#pragma once

#include "platform/nertc/Export.h"
#include "platform/nertc/RtcEngineContext.h"
#include "platform/nertc/Types.h"

namespace nertc {
class IRtcEngine;
}

// Null when no engine can be made.
extern "C" NERTC_API nertc::IRtcEngine *createNERtcEngine();
// Stops the engine's event thread (no event runs after this returns), frees the engine and sets
// the pointer to null. A null pointer is left alone.
extern "C" NERTC_API void destroyNERtcEngine(nertc::IRtcEngine *&engine);

namespace nertc {

// An RTC engine. Operations are called from one thread; events arrive on the engine's own
// event thread, started by a successful initialize(). In a channel the engine carries the
// members' sound to each other; without a sound device that side is silent, and the call goes
// on.
class NERTC_API IRtcEngine
{
public:
    virtual int initialize(const RtcEngineContext &context) = 0;
    // Leaves any channel and stops the event thread; destroyNERtcEngine does it too.
    virtual void release() = 0;
    // Profile 0 (the default) 32 kbit/s voice, 1 24 kbit/s voice, 2 48 kbit/s voice, 3 64 kbit/s
    // music; another profile is refused with kErrorInvalidArgument and changes nothing. The
    // scenario is kept as given.
    virtual int setAudioProfile(int profile, int scenario) = 0;
    // An empty token is allowed; uid 0 lets the engine pick one. The result arrives later as
    // onJoinChannel.
    virtual int joinChannel(const char *token, const char *channelName, UserId uid) = 0;
    virtual int leaveChannel() = 0;
    // Capture from the default input while in a channel (on by default).
    virtual int enableLocalAudio(bool enabled) = 0;
    // Muted, the others hear silence in place of the microphone.
    virtual int muteLocalAudioStream(bool mute) = 0;
    // Playback of the others on the default output while in a channel (on by default).
    virtual int setSpeakerEnabled(bool enabled) = 0;
    // The version text (null when the engine has none); build receives the build number. The
    // text stays valid until the next call or the engine's end.
    virtual const char *getVersion(int *build) = 0;

protected:
    // Only destroyNERtcEngine frees an engine.
    virtual ~IRtcEngine();
    friend void ::destroyNERtcEngine(IRtcEngine *&engine);
};

} // namespace nertc
