#include "core/NimService.h"

#include "im/Conversations.h"

// Operations on single conversation rows, answered by Conversations.

void NimService::stickTopConversation(const QString &conversationId, bool stick, bool isTeam)
{
    m_conversations->stickTopConversation(conversationId, stick, isTeam);
}

void NimService::setConversationDoNotDisturb(const QString &conversationId, bool muted, bool isTeam)
{
    m_conversations->setConversationDoNotDisturb(conversationId, muted, isTeam);
}

void NimService::markConversationRead(const QString &conversationId)
{
    m_conversations->markConversationRead(conversationId);
}

void NimService::resetUnreadCount(const QString &conversationId)
{
    m_conversations->resetUnreadCount(conversationId);
}

void NimService::deleteConversation(const QString &conversationId, bool isTeam)
{
    m_conversations->deleteConversation(conversationId, isTeam);
}

void NimService::clearChatHistory(const QString &conversationId, bool isTeam)
{
    m_conversations->clearChatHistory(conversationId, isTeam);
}

void NimService::applyUserInfoToConversations()
{
    m_conversations->applyUserInfoToConversations();
}
