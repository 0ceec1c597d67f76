#pragma once

#include "platform/nertc/Export.h"
#include "platform/nertc/Types.h"

namespace nertc {

// Events of an engine, called on the engine's event thread. Every event has an empty default,
// so a handler overrides only what it needs.
class NERTC_API IRtcEngineEventHandler
{
public:
    virtual ~IRtcEngineEventHandler();

    // message may be null.
    virtual void onError(int code, const char *message);
    virtual void onJoinChannel(ChannelId channelId, UserId uid, int result,
                               std::uint64_t elapsedMs);
    virtual void onConnectionStateChange(int state, int reason);
    virtual void onLeaveChannel(int result);
    virtual void onUserJoined(UserId uid, const char *userName);
    virtual void onUserLeft(UserId uid, int reason);
};

// The handler type the engine context takes.
class NERTC_API IRtcEngineEventHandlerEx : public IRtcEngineEventHandler
{
public:
    ~IRtcEngineEventHandlerEx() override;
};

} // namespace nertc
