/*
 * Builds the rows for picking a mention and turns the chosen row into inserted text, noting the
 * pick in state the caller owns: a map from name to account and an everyone flag.
 */
#include "mainwindow/MentionRules.h"

#include "mainwindow/ChainRules.h"

namespace mentionrules {

QString everyoneName()
{
    return QStringLiteral("所有人");
}

QList<Row> pickerRows(const QList<TeamMemberData> &members, const QString &selfAccid, int role,
                      const std::function<QString(const QString &)> &teamNick,
                      const std::function<QString(const QString &)> &displayName)
{
    QList<Row> rows;
    if (role > 0)
        rows.append({QLatin1String(kEveryoneAccount), everyoneName(), QString(), true});
    for (const TeamMemberData &member : members) {
        if (member.accid == selfAccid)
            continue;
        const QString name = chainrules::starterName(teamNick(member.accid),
                                                     displayName(member.accid), member.accid);
        rows.append({member.accid, name, member.avatarUrl, false});
    }
    return rows;
}

QString applyPick(const Row &row, QMap<QString, QString> &accounts, bool &everyonePicked)
{
    // Everyone is kept in the flag and stays out of the map, so its special id does not mix with
    // members' accounts.
    if (row.everyone) {
        everyonePicked = true;
        return everyoneName() + QLatin1Char(' ');
    }
    // A row lacking a name or an account is not recorded, though its text is still returned.
    if (!row.name.isEmpty() && !row.accid.isEmpty())
        accounts[row.name] = row.accid;
    return row.name + QLatin1Char(' ');
}

} // namespace mentionrules
