#pragma once

#include "core/Records.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// What the @-member picker lists and what a pick leaves behind, without widgets or the service.
namespace mentionrules {

// The account id the everyone row carries, and the name it shows and inserts.
inline constexpr const char kEveryoneAccount[] = "__ALL__";
QString everyoneName();

struct Row
{
    QString accid;
    QString name;
    QString avatarUrl;
    bool everyone = false;
};

// The picker's rows: the everyone row first for an owner or manager (role > 0), then the members
// in the cached order without the user. The lookups give a member's team nickname and display
// name; either may answer empty.
QList<Row> pickerRows(const QList<TeamMemberData> &members, const QString &selfAccid, int role,
                      const std::function<QString(const QString &)> &teamNick,
                      const std::function<QString(const QString &)> &displayName);

// Records a pick for the next send and returns the text to insert after the "@": the name and
// one blank. A later pick of the same name replaces its account.
QString applyPick(const Row &row, QMap<QString, QString> &accounts, bool &everyonePicked);

} // namespace mentionrules
