/*
 * Anchors the handler classes' vtables in the library by defining their destructors out of line,
 * and supplies event bodies that ignore their arguments, so a null message does no harm.
 */
#include "platform/nertc/IRtcEngineEventHandler.h"

namespace nertc {

IRtcEngineEventHandler::~IRtcEngineEventHandler() = default;
void IRtcEngineEventHandler::onError(int, const char *) {}
void IRtcEngineEventHandler::onJoinChannel(ChannelId, UserId, int, std::uint64_t) {}
void IRtcEngineEventHandler::onConnectionStateChange(int, int) {}
void IRtcEngineEventHandler::onLeaveChannel(int) {}
void IRtcEngineEventHandler::onUserJoined(UserId, const char *) {}
void IRtcEngineEventHandler::onUserLeft(UserId, int) {}

IRtcEngineEventHandlerEx::~IRtcEngineEventHandlerEx() = default;

} // namespace nertc
