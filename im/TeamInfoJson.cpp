/*
 * Turns the SDK's team and member JSON into the program's records, field by field through two
 * tolerant readers. The full record is built on the brief one, so a field added there reaches
 * both.
 */
#include "im/TeamInfoJson.h"

QString teamInfoText(const Json::Value &info, const char *key)
{
    // Looking a key up in a JSON text, number or array fails an assertion, so these are turned
    // away first.
    if (!info.isObject())
        return QString();
    const Json::Value &value = info[key];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

int teamInfoInt(const Json::Value &info, const char *key)
{
    if (!info.isObject())
        return 0;
    const Json::Value &value = info[key];
    // isInt checks the range too: a number beyond int reads as 0 and asInt never fails.
    return value.isInt() ? value.asInt() : 0;
}

TeamInfoData briefTeamInfo(const Json::Value &info)
{
    TeamInfoData data;
    data.teamId = teamInfoText(info, "tid");
    data.name = teamInfoText(info, "name");
    data.creator = teamInfoText(info, "creator");
    data.memberCount = teamInfoInt(info, "member_count");
    return data;
}

TeamInfoData teamInfoFromJson(const Json::Value &info)
{
    TeamInfoData data = briefTeamInfo(info);
    data.icon = teamInfoText(info, "icon");
    data.announcement = teamInfoText(info, "announcement");
    data.muteAll = teamInfoInt(info, "mute_all") == 1 || teamInfoInt(info, "mute_type") == 1;
    return data;
}

TeamMemberData teamMemberFromJson(const Json::Value &member)
{
    TeamMemberData data;
    data.accid = teamInfoText(member, "accid");
    data.nick = teamInfoText(member, "nick");
    data.type = teamInfoInt(member, "type");
    // Taken as 64 bits: teamInfoInt would read a number beyond int as 0.
    if (member.isObject() && member["create_timetag"].isInt64())
        data.joinTime = member["create_timetag"].asInt64();
    return data;
}
