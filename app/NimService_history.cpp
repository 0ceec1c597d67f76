/*
 * Reads messages of a conversation through m_messages in two ways. getLocalMessages and
 * cachedMessage return their result directly, while the two SDK fetches return nothing and their
 * pages arrive through the signals joined in app/NimService_send.cpp.
 */
#include "app/NimService.h"

#include "im/Messages.h"

QList<MessageInfo> MessageFront::getLocalMessages(const QString &conversationId, int count)
{
    return m_messages->getLocalMessages(conversationId, count);
}

// Returns a MessageInfo by value with no separate found flag, so a caller has to tell a miss from
// the returned value itself.
MessageInfo MessageFront::cachedMessage(const QString &conversationId, const QString &msgId) const
{
    return m_messages->cachedMessage(conversationId, msgId);
}

void MessageFront::fetchHistoryMessagesFromSDK(const QString &conversationId, int limit,
                                               bool isTeam)
{
    m_messages->fetchHistoryMessagesFromSDK(conversationId, limit, isTeam);
}

// beforeTime is a qint64 and limit an int, so swapping them still compiles.
void MessageFront::fetchMoreHistoryMessagesFromSDK(const QString &conversationId, qint64 beforeTime,
                                                   int limit, bool isTeam)
{
    m_messages->fetchMoreHistoryMessagesFromSDK(conversationId, beforeTime, limit, isTeam);
}
