#include "im/TeamInfoJson.h"

QString teamInfoText(const Json::Value &info, const char *key)
{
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
