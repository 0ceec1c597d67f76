#pragma once

#include <QString>

// What the my-teams list and the team creation dialog show, without widgets or the service.
namespace teamrules {

// The badge of a team row: its name's first character, "?" without a name.
QString teamBadgeText(const QString &name);
// The name of a team row: the team id when the team has no name.
QString teamRowName(const QString &name, const QString &teamId);
QString memberCountText(int count);
// A contact's row in the creation list: its name, "未知联系人" without one.
QString friendRowText(const QString &name);
// A picked member's chip: the first character of the name, the whole name when shorter than 2.
QString chipText(const QString &name);
// A contact row stays visible when the keyword is empty or its text contains the keyword,
// compared case-insensitively; the keyword is trimmed.
bool rowMatches(const QString &rowText, const QString &keyword);
QString selectedCountText(int count);

} // namespace teamrules
