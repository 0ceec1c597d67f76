#pragma once

#include "core/Records.h"

#include <QList>
#include <QSet>
#include <QString>

class Conversations;
class QDateTime;

namespace nim {
struct SessionData;
} // namespace nim

// NimService's forwarders to the conversation list and its operations
// (app/NimService_conversations.cpp, app/NimService_conversationops.cpp).
class ConversationFront
{
public:
    explicit ConversationFront(Conversations *conversations)
        : m_conversations(conversations)
    {}

    // IM SDK session changes (app/NimService_conversations.cpp) reach the registering service on
    // the GUI thread.
    void onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread);
    // The conversation list, fetched after the SDK login (app/NimService_conversations.cpp)
    void fetchConversationList();
    // Conversation list (app/NimService_conversations.cpp)
    void refreshConversationPreviews();
    QList<ConversationInfo> getConversationList() const;
    void requestConversationListRefresh();
    QString ensureFriendConversation(const FriendInfo &friendInfo);
    bool isMentionedInLatestMessage(const QString &conversationId) const;
    // The row's preview becomes `text` while no message newer than `after` is known; the list
    // hears of it at once.
    void showPreviewNotice(const QString &conversationId, const QString &text,
                           const QDateTime &after);
    // A recalled message sent at `sentAt`: when it was the row's last one, the notice replaces it.
    void noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                             const QString &notice);
    // The preview of a row whose last message is of `lastTime`: the notice while it stands.
    QString previewAfterNotice(const QString &conversationId, const QDateTime &lastTime,
                               const QString &preview);
    // The conversations for which isMentionedInLatestMessage holds, found in one pass.
    QSet<QString> mentionedConversations() const;
    // Conversation operations (app/NimService_conversationops.cpp)
    void stickTopConversation(const QString &conversationId, bool stick, bool isTeam);
    void setConversationDoNotDisturb(const QString &conversationId, bool muted, bool isTeam);
    void markConversationRead(const QString &conversationId);
    void resetUnreadCount(const QString &conversationId);
    void deleteConversation(const QString &conversationId, bool isTeam);
    void clearChatHistory(const QString &conversationId, bool isTeam);
    // Runs on each Contacts::userInfoFetched (im/ImWiring connects it).
    void applyUserInfoToConversations();

protected:
    Conversations *const m_conversations;
};
