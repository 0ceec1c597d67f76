/*
 * Hands incoming messages, recalls and deletions to this service's own m_messages with their
 * arguments unchanged. Recall notices take another way: Messages gets a function that looks up the
 * messages of instance(), not this object's.
 */
#include "core/NimService.h"

#include "im/Messages.h"

void NimService::onSdkMessageReceived(const nim::IMMessage &message)
{
    m_messages->onSdkMessageReceived(message);
}

void NimService::recallMessage(const QString &conversationId, const QString &msgId, bool isTeam)
{
    m_messages->recallMessage(conversationId, msgId, isTeam);
}

// Recall notices reach the program's service, whichever IM client registered for them.
void NimService::onSdkRecallNotify(int code, const std::list<nim::RecallMsgNotify> &notices)
{
    Messages::onSdkRecallNotify(code, notices, [] { return instance()->messages(); });
}

void NimService::deleteMessage(const QString &conversationId, const QString &msgId, bool isTeam)
{
    m_messages->deleteMessage(conversationId, msgId, isTeam);
}
