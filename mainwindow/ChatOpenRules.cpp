/*
 * Decides what a chat shows on opening: its title and kind, its senders' names, the draft it keeps
 * and the accounts whose name cards are wanted. firstTitle gives a provisional title and the team
 * flag; peerTitle can take that title as its last resort, while teamTitle starts from a team name.
 * The functions compute from the lists passed in, and keepDraft alone changes an argument.
 */
#include "mainwindow/ChatOpenRules.h"

#include "core/ServerText.h"
#include "mainwindow/ChainRules.h"

#include <algorithm>
#include <utility>

namespace openrules {

void keepDraft(QMap<QString, QString> &drafts, const QString &conversationId, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        drafts.remove(conversationId);
    else
        drafts.insert(conversationId, trimmed);
}

TitleAndKind firstTitle(const QString &id, const QList<ConversationInfo> &conversations,
                        const QList<TeamInfoData> &teams)
{
    TitleAndKind result;
    for (const ConversationInfo &conversation : conversations) {
        if (conversation.conversationId == id) {
            result.title = conversation.name;
            result.team = conversation.isTeam;
            break;
        }
    }
    // A conversation already marked as a team ends the search, even with an empty title. One
    // listed as "Ops" without the mark but found among the teams keeps "Ops" and becomes a team.
    if (result.team)
        return result;
    for (const TeamInfoData &team : teams) {
        if (team.teamId == id) {
            result.team = true;
            if (result.title.isEmpty())
                result.title = team.name;
            break;
        }
    }
    return result;
}

// The pointer leads into the caller's list and is valid only while that list lives unchanged.
const FriendInfo *friendFor(const QString &id, const QList<FriendInfo> &friends)
{
    for (const FriendInfo &entry : friends) {
        if (entry.accid == id || entry.friendId == id)
            return &entry;
    }
    return nullptr;
}

QString peerTitle(const QString &id, const QString &firstTitle, const QList<FriendInfo> &friends,
                  const QMap<QString, QString> &aiPartnerNames)
{
    // Finding the friend settles the title, so an empty friend name does not fall through to the
    // partner or first title.
    if (const FriendInfo *entry = friendFor(id, friends))
        return servertext::name(entry->name);
    const QString partner = aiPartnerNames.value(id);
    return servertext::name(partner.isEmpty() ? firstTitle : partner);
}

QString teamTitle(const QString &teamName)
{
    const QString shown = servertext::name(teamName);
    return shown.isEmpty() ? QStringLiteral("群聊") : shown;
}

QString openSenderName(const QString &senderId, const QString &teamNick,
                       const QMap<QString, QString> &friendNames, const QString &displayName)
{
    if (senderId.isEmpty())
        return QString();
    if (!teamNick.isEmpty())
        return teamNick;
    const QString friendName = friendNames.value(senderId);
    if (!friendName.isEmpty())
        return friendName;
    if (!displayName.isEmpty())
        return displayName;
    return senderId.left(8);
}

// Unlike openSenderName this looks up no friend name and leaves the account id uncut.
QString pageSenderName(const QString &senderId, const QString &teamNick, const QString &displayName)
{
    return chainrules::starterName(teamNick, displayName, senderId);
}

QStringList nameCardAccounts(const QString &id, const NameCardNeed &need,
                             const QSet<QString> &requested, const QList<MessageInfo> &local,
                             const QList<MessageInfo> &cached)
{
    // The set is only read here; recording the id after asking is up to the caller.
    if (requested.contains(id))
        return {};
    if (!need.team)
        return need.peerAvatar.isEmpty() ? QStringList{id} : QStringList();
    if (need.friendAvatars)
        return {};
    QStringList senders;
    // The cached messages stand in when there are no local ones; the two lists are never merged.
    // Senders A, self, B, A give A, B in order of first appearance.
    for (const MessageInfo &m : local.isEmpty() ? cached : local) {
        if (!m.isSelf && !m.senderId.isEmpty() && !senders.contains(m.senderId))
            senders.append(m.senderId);
    }
    return senders;
}

} // namespace openrules
