#pragma once

#include "platform/nim/Signaling.h"
#include "platform/nim/Types.h"
#include "platform/nim/User.h"

#include <json/value.h>

#include <list>
#include <string>

// The records of our IM layer as they travel in the IM server's frames, and the engine's
// handling of the server's pushes (called on the engine thread, acting for the link's client).
namespace nim::remote {

Json::Value messageJson(const IMMessage &message);
IMMessage messageFrom(const Json::Value &json);
// The compact JSON text of a value, as a frame carries it.
std::string compact(const Json::Value &value);

UserNameCard cardFrom(const Json::Value &json);
// Only the fields the card names (see UserNameCard::ExistsField), and "accid".
Json::Value cardChangeJson(const UserNameCard &card);

SignalingChannelInfo channelFrom(const Json::Value &json);
Json::Value callParamJson(const SignalingCallParam &param);

// A message for this account: its sender's card joins the local store, then the message enters
// the log and reaches the receive registration, unless the log has it already.
void deliverMessage(const Json::Value &push);
// A recall notice: the message leaves the log, the notice reaches the recall registration.
void deliverRecall(const Json::Value &notice);
// A team change another device made: the team's information joins the local store, the event
// reaches the team event registration.
void deliverTeamEvent(const Json::Value &event);
void deliverSignal(const Json::Value &notice);
void deliverOfflineSignals(const Json::Value &notices);

} // namespace nim::remote
