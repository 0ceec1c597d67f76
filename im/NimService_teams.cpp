#include "core/NimService.h"

#include "im/TeamInfoJson.h"
#include "platform/nim/Team.h"

#include <QDebug>

// Team information the conversation list reads.

QString NimService::getTeamName(const QString &teamId)
{
    const auto cached = teamCache.constFind(teamId);
    if (cached != teamCache.constEnd() && !cached->name.isEmpty())
        return cached->name;
    if (!sdkLoggedIn)
        return QString();
    const Json::Value info = nim::Team::QueryTeamInfoBlock(teamId.toStdString());
    const QString name = teamInfoText(info, "name");
    if (!name.isEmpty()) {
        teamCache.insert(teamId, briefTeamInfo(info));
        qDebug().noquote() << "[NimService] getTeamName同步获取:" << teamId << name;
    }
    return name;
}
