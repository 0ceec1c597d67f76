#pragma once

#include "bridge/tovilink.h"
#include "platform/nertc/nertc.h"

// The six callback slots the client registers; null slots are skipped.
struct BridgeCallbacks
{
    tovilink_join_channel_cb onJoinChannel = nullptr;
    tovilink_leave_channel_cb onLeaveChannel = nullptr;
    tovilink_remote_user_joined_cb onRemoteUserJoined = nullptr;
    tovilink_remote_user_left_cb onRemoteUserLeft = nullptr;
    tovilink_error_cb onError = nullptr;
    tovilink_connection_state_changed_cb onConnectionStateChanged = nullptr;
};

extern BridgeCallbacks bridgeCallbacks;

// Turns the engine's events into calls of the registered callbacks, on the engine's thread,
// keeping only the arguments the client takes.
class BridgeEventHandler final : public nertc::IRtcEngineEventHandlerEx
{
public:
    ~BridgeEventHandler() override;

    void onError(int code, const char *message) override;
    void onJoinChannel(nertc::ChannelId channelId, nertc::UserId uid, int result,
                       std::uint64_t elapsedMs) override;
    void onConnectionStateChange(int state, int reason) override;
    void onLeaveChannel(int result) override;
    void onUserJoined(nertc::UserId uid, const char *userName) override;
    void onUserLeft(nertc::UserId uid, int reason) override;
};
