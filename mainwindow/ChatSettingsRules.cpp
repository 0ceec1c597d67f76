/*
 * Works out the names, short captions, member cells and list text of the settings pane, and
 * decides whether an edited announcement or nickname is sent. Everything is computed from the
 * arguments, with names and pictures coming through the caller's lookups.
 */
#include "mainwindow/ChatSettingsRules.h"

#include "mainwindow/ChainRules.h"

namespace chatsettings {

namespace {

// Characters as the user sees them: a surrogate pair counts once.
qsizetype charsPrefix(const QString &text, int count)
{
    // The size check keeps a lone high surrogate at the end from pushing the result past the text.
    // An emoji followed by "abc" has five units; a count of 4 steps through 2, 3, 4 and 5.
    qsizetype end = 0;
    for (int i = 0; i < count && end < text.size(); ++i)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return end;
}

} // namespace

QString memberName(const TeamMemberData &member, const Lookup &displayName)
{
    // Calling an empty std::function throws, so a missing lookup counts as an unknown name.
    return chainrules::starterName(member.nick, displayName ? displayName(member.accid) : QString(),
                                   member.accid);
}

QString avatarText(const QString &name)
{
    return name.left(charsPrefix(name, 1));
}

QString shortName(const QString &name)
{
    // "abcde" is cut at 4 and becomes "abcd..."; "abcd" stays whole.
    const qsizetype cut = charsPrefix(name, kShortNameLength);
    return cut >= name.size() ? name : name.left(cut) + QStringLiteral("...");
}

QList<MemberCell> memberCells(const QList<TeamMemberData> &members, const Lookup &displayName,
                              const Lookup &avatarUrl)
{
    QList<MemberCell> cells;
    for (const TeamMemberData &member : members.mid(0, kMaxMemberCells)) {
        MemberCell cell;
        cell.accid = member.accid;
        cell.name = memberName(member, displayName);
        cell.avatarText = avatarText(cell.name);
        cell.shortName = shortName(cell.name);
        cell.avatarUrl = member.avatarUrl;
        // The member's own URL wins; the lookup just fills a gap.
        if (cell.avatarUrl.isEmpty() && avatarUrl)
            cell.avatarUrl = avatarUrl(member.accid);
        cells.append(cell);
    }
    return cells;
}

QString memberListText(const QList<TeamMemberData> &members, const Lookup &displayName)
{
    QString text = QStringLiteral("群成员列表（共 %1 人）：\n\n").arg(members.size());
    int position = 0;
    for (const TeamMemberData &member : members) {
        const QString role = member.type == 2   ? QStringLiteral("（群主）")
                             : member.type == 1 ? QStringLiteral("（管理员）")
                                                : QString();
        // The three-string arg() replaces in one pass, so a "%3" inside a nickname stays as typed.
        text += QStringLiteral("%1. %2%3\n")
                    .arg(QString::number(++position), memberName(member, displayName), role);
    }
    return text;
}

std::optional<QString> announcementToSend(const QString &current, const QString &typed,
                                          bool confirmed)
{
    if (!confirmed || typed == current)
        return std::nullopt;
    return typed;
}

std::optional<QString> nickToSend(const QString &typed, bool confirmed)
{
    // Input of spaces alone becomes empty and isn't sent.
    const QString nick = typed.trimmed();
    if (!confirmed || nick.isEmpty())
        return std::nullopt;
    return nick;
}

} // namespace chatsettings
