#pragma once

#include "core/Records.h"

#include <json/value.h>

#include <QString>

// Readers of the IM SDK's team information JSON. A missing key, or one of another type, reads as
// empty text or 0.
QString teamInfoText(const Json::Value &info, const char *key);
int teamInfoInt(const Json::Value &info, const char *key);
// The record a team-name lookup keeps: id ("tid"), name, creator and member count; icon and
// announcement empty, not muted.
TeamInfoData briefTeamInfo(const Json::Value &info);
// The full record of a listed team; muted when "mute_all" is 1, else when "mute_type" is 1.
TeamInfoData teamInfoFromJson(const Json::Value &info);
// A team member ("accid", "nick", "type", "create_timetag"); the avatar is left to the caller.
TeamMemberData teamMemberFromJson(const Json::Value &member);
