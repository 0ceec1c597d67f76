/*
 * Hands actions on one conversation, named by its id, to m_conversations and adds no checks of its
 * own. The two unread methods need just the id, while sticking, muting, deleting and clearing also
 * need to know whether the conversation is a team.
 */
#include "app/NimService.h"

#include "im/Conversations.h"

// Operations on single conversation rows, answered by Conversations.

void ConversationFront::stickTopConversation(const QString &conversationId, bool stick, bool isTeam)
{
    // The last two arguments are both bool, so the compiler won't notice a swap. (id, true, false)
    // sticks a conversation that is not a team; (id, false, true) unsticks a team.
    m_conversations->stickTopConversation(conversationId, stick, isTeam);
}

void ConversationFront::setConversationDoNotDisturb(const QString &conversationId, bool muted,
                                                    bool isTeam)
{
    m_conversations->setConversationDoNotDisturb(conversationId, muted, isTeam);
}

void ConversationFront::markConversationRead(const QString &conversationId)
{
    m_conversations->markConversationRead(conversationId);
}

void ConversationFront::resetUnreadCount(const QString &conversationId)
{
    m_conversations->resetUnreadCount(conversationId);
}

void ConversationFront::deleteConversation(const QString &conversationId, bool isTeam)
{
    m_conversations->deleteConversation(conversationId, isTeam);
}

void ConversationFront::clearChatHistory(const QString &conversationId, bool isTeam)
{
    m_conversations->clearChatHistory(conversationId, isTeam);
}

void ConversationFront::applyUserInfoToConversations()
{
    m_conversations->applyUserInfoToConversations();
}
