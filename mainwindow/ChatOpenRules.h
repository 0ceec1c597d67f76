#pragma once

#include "core/Records.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What opening a chat and paging its history decide, without widgets or the service.
namespace openrules {

// Keeps the unsent text of a conversation being left: trimmed, and a blank text removes it.
void keepDraft(QMap<QString, QString> &drafts, const QString &conversationId, const QString &text);

// The chat title and kind from the conversation list, then from the teams.
struct TitleAndKind
{
    QString title;
    bool team = false;
};
TitleAndKind firstTitle(const QString &id, const QList<ConversationInfo> &conversations,
                        const QList<TeamInfoData> &teams);
// The friend whose account id or friend id is the conversation id, or null.
const FriendInfo *friendFor(const QString &id, const QList<FriendInfo> &friends);
// A one-to-one chat's title: the friend's name (even an empty one), else the AI partner's name,
// else the first title; as servertext::name shows it.
QString peerTitle(const QString &id, const QString &firstTitle, const QList<FriendInfo> &friends,
                  const QMap<QString, QString> &aiPartnerNames);
// A team's title from the name the IM service gives, as servertext::name shows it.
QString teamTitle(const QString &teamName);

// A team member's name while a chat opens: team nick, friend name, the IM service's name, the
// account id's first 8 characters; empty for an empty account id.
QString openSenderName(const QString &senderId, const QString &teamNick,
                       const QMap<QString, QString> &friendNames, const QString &displayName);
// A team member's name in a history page: team nick, the IM service's name, the account id.
QString pageSenderName(const QString &senderId, const QString &teamNick,
                       const QString &displayName);

// The accounts to ask name cards for when a chat opens; empty when none are asked. A
// conversation asks at most once per run.
struct NameCardNeed
{
    bool team = false;
    QString peerAvatar;         // one-to-one chats
    bool friendAvatars = false; // team chats: some friend has an avatar
};
QStringList nameCardAccounts(const QString &id, const NameCardNeed &need,
                             const QSet<QString> &requested, const QList<MessageInfo> &local,
                             const QList<MessageInfo> &cached);

} // namespace openrules
