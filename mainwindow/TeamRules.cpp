/*
 * Stateless helpers that turn names, ids and counts into the texts of rows and chips, and match a
 * row against a search keyword.
 */
#include "mainwindow/TeamRules.h"

namespace teamrules {

QString teamBadgeText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1);
}

QString teamRowName(const QString &name, const QString &teamId)
{
    return name.isEmpty() ? teamId : name;
}

QString memberCountText(int count)
{
    return QStringLiteral("%1人").arg(count);
}

QString friendRowText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("未知联系人") : name;
}

QString chipText(const QString &name)
{
    // An empty name stays empty here, with no placeholder.
    return name.size() < 2 ? name : name.left(1);
}

bool rowMatches(const QString &rowText, const QString &keyword)
{
    // A keyword of blanks alone trims to empty and so matches every row.
    const QString key = keyword.trimmed();
    return key.isEmpty() || rowText.contains(key, Qt::CaseInsensitive);
}

QString selectedCountText(int count)
{
    return QStringLiteral("已选择 %1 人").arg(count);
}

} // namespace teamrules
