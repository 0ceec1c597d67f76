/*
 * Passes incoming SDK messages, recalls and deletions to the message service. Three of the methods
 * go through m_messages, but recall notices go through a static function that looks the receiver
 * up itself.
 */
#include "app/NimService.h"

#include "im/Messages.h"

void MessageFront::onSdkMessageReceived(const nim::IMMessage &message)
{
    m_messages->onSdkMessageReceived(message);
}

void MessageFront::recallMessage(const QString &conversationId, const QString &msgId, bool isTeam)
{
    m_messages->recallMessage(conversationId, msgId, isTeam);
}

// Recall notices reach the program's service, whichever IM client registered for them.
void MessageFront::onSdkRecallNotify(int code, const std::list<nim::RecallMsgNotify> &notices)
{
    // The lambda captures nothing, so no pointer to this object is kept, and the service is looked
    // up when the lambda is called.
    Messages::onSdkRecallNotify(code, notices, [] { return NimService::instance()->messages(); });
}

void MessageFront::deleteMessage(const QString &conversationId, const QString &msgId, bool isTeam)
{
    m_messages->deleteMessage(conversationId, msgId, isTeam);
}
