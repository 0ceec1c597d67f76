/*
 * Feeds SDK session changes and refresh requests into m_conversations, and reads the resulting
 * rows, previews and mentions back out. Changes travel back as signals that the service re-emits,
 * while the getters return values at once. Notices about recalled messages are also kept there, so
 * previews and notices share one owner.
 */
#include "app/NimService.h"

#include "im/Conversations.h"

// The conversation list, answered by Conversations.

void NimService::wireConversations()
{
    // The service has to be wired before the first refresh whose result matters, because a Qt
    // signal emitted with nothing connected is lost.
    connect(m_conversations, &Conversations::conversationListLoaded, this,
            &NimService::conversationListLoaded);
    connect(m_conversations, &Conversations::conversationListChanged, this,
            &NimService::conversationListChanged);
    // The service's teamOperationResult has two sources, this one and Teams (wireTeams in
    // app/NimService_teams.cpp). A listener can't tell from the signal alone which of the two
    // emitted it.
    connect(m_conversations, &Conversations::teamOperationResult, this,
            &NimService::teamOperationResult);
}

// Takes the SDK's code along with the data and passes both on without looking at the code, so a
// failed notice also reaches Conversations, which has to deal with it.
void ConversationFront::onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread)
{
    m_conversations->onSdkSessionChanged(code, data, totalUnread);
}

void ConversationFront::requestConversationListRefresh()
{
    m_conversations->requestConversationListRefresh();
}

void ConversationFront::fetchConversationList()
{
    m_conversations->fetchConversationList();
}

void ConversationFront::refreshConversationPreviews()
{
    m_conversations->refreshConversationPreviews();
}

void ConversationFront::showPreviewNotice(const QString &conversationId, const QString &text,
                                          const QDateTime &after)
{
    m_conversations->showPreviewNotice(conversationId, text, after);
}

void ConversationFront::noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                                            const QString &notice)
{
    m_conversations->noteRecalledMessage(conversationId, sentAt, notice);
}

// Not const, unlike the getters below, so it can't be called through a const ConversationFront.
QString ConversationFront::previewAfterNotice(const QString &conversationId,
                                              const QDateTime &lastTime, const QString &preview)
{
    return m_conversations->previewAfterNotice(conversationId, lastTime, preview);
}

QList<ConversationInfo> ConversationFront::getConversationList() const
{
    return m_conversations->getConversationList();
}

// Returns a string rather than nothing, so the caller has its answer without waiting for
// conversationListChanged.
QString ConversationFront::ensureFriendConversation(const FriendInfo &friendInfo)
{
    return m_conversations->ensureFriendConversation(friendInfo);
}

bool ConversationFront::isMentionedInLatestMessage(const QString &conversationId) const
{
    return m_conversations->isMentionedInLatestMessage(conversationId);
}

// Gives the whole set in one call, by value; isMentionedInLatestMessage answers for a single
// conversation.
QSet<QString> ConversationFront::mentionedConversations() const
{
    return m_conversations->mentionedConversations();
}
