/*
 * Passes engine events on to the C callbacks held in the global bridgeCallbacks, which
 * tovilink_set_callbacks fills. The handler keeps no state: each event looks up its slot when it
 * arrives, and an event whose slot is null is dropped, not queued for later.
 */
#include "bridge/BridgeEventHandler.h"

BridgeCallbacks bridgeCallbacks;

BridgeEventHandler::~BridgeEventHandler() = default;

void BridgeEventHandler::onError(int code, const char *message)
{
    // A null message becomes "", which keeps the header's promise that clients need not test it.
    if (bridgeCallbacks.onError)
        bridgeCallbacks.onError(code, message ? message : "");
}

void BridgeEventHandler::onJoinChannel(nertc::ChannelId channelId, nertc::UserId uid, int result,
                                       std::uint64_t)
{
    if (bridgeCallbacks.onJoinChannel)
        bridgeCallbacks.onJoinChannel(channelId, uid, result);
}

void BridgeEventHandler::onConnectionStateChange(int state, int reason)
{
    if (bridgeCallbacks.onConnectionStateChanged)
        bridgeCallbacks.onConnectionStateChanged(state, reason);
}

void BridgeEventHandler::onLeaveChannel(int result)
{
    if (bridgeCallbacks.onLeaveChannel)
        bridgeCallbacks.onLeaveChannel(result);
}

void BridgeEventHandler::onUserJoined(nertc::UserId uid, const char *)
{
    if (bridgeCallbacks.onRemoteUserJoined)
        bridgeCallbacks.onRemoteUserJoined(uid);
}

void BridgeEventHandler::onUserLeft(nertc::UserId uid, int)
{
    if (bridgeCallbacks.onRemoteUserLeft)
        bridgeCallbacks.onRemoteUserLeft(uid);
}
