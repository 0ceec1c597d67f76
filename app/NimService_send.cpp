/*
 * Passes outgoing messages and send acknowledgements to m_messages and turns its signals into
 * those of the service. Most signals go through as they are, but two are reshaped by lambdas
 * because the service's versions carry different arguments. The return value of a send and the
 * later sendStatusChanged are separate reports, so a caller needs both.
 */
#include "app/NimService.h"

#include "core/MessageKind.h"
#include "im/MessageConvert.h"
#include "im/Messages.h"

// Sending, receiving, recall and delete are answered by Messages, which holds its records in the
// MessageRepository.

void NimService::wireMessages()
{
    connect(m_messages, &Messages::historyMessagesLoaded, this, &NimService::historyMessagesLoaded);
    // The service's signal carries the number of messages instead of the page. A page of 20
    // messages with more to come is emitted as (id, 20, true), and an empty last page as (id, 0,
    // false).
    connect(m_messages, &Messages::olderPageLoaded, this,
            [this](const QString &id, const QList<MessageInfo> &page, bool hasMore) {
                emit moreHistoryMessagesLoaded(id, int(page.size()), hasMore);
            });
    // Spreads one MessageInfo over the arguments of messageReceived, turning the kind into its
    // name and the reply into an object. The order has to match the signal's declaration: several
    // arguments are neighbours of the same type, so a swap could compile unnoticed. Passing this
    // as context ends the connection when the service is destroyed.
    connect(m_messages, &Messages::received, this, [this](const MessageInfo &m) {
        emit messageReceived(m.sessionId, m.content, messagekind::name(m.kind), m.duration,
                             m.isSelf, m.msgId, m.senderId, m.effect, replyObject(m));
    });
    connect(m_messages, &Messages::callInviteReceived, this, &NimService::callInviteReceived);
    connect(m_messages, &Messages::sendStatusChanged, this, &NimService::sendStatusChanged);
    connect(m_messages, &Messages::messageRecalled, this, &NimService::messageRecalled);
    connect(m_messages, &Messages::remoteMessageRecalled, this, &NimService::remoteMessageRecalled);
}

// Offers two results at once: the bool, and the message id written through sentMsgId. The pointer
// is passed on unchecked, so it must stay valid for the call.
bool MessageFront::sendMessage(const QString &conversationId, const QString &content, MsgType type,
                               const QString &filePath, const QString &effect,
                               const QJsonObject &reply, const QList<QString> &mentions,
                               bool mentionAll, QString *sentMsgId)
{
    return m_messages->sendMessage(conversationId, content, type, filePath, effect, reply, mentions,
                                   mentionAll, sentMsgId);
}

void MessageFront::sendPlainMessage(const QString &conversationId, const QString &content,
                                    MsgType type)
{
    m_messages->sendPlainMessage(conversationId, content, type);
}

void MessageFront::sendCallRecord(const QString &peerAccid, bool isVideo, int status,
                                  int durationSeconds)
{
    m_messages->sendCallRecord(peerAccid, isVideo, status, durationSeconds);
}

// Returns a bool like sendMessage, but gives no message id back. sendPlainMessage and
// sendTipMessage report nothing to the caller.
bool MessageFront::sendCustomMessage(const QString &conversationId, const QString &payloadJson,
                                     const QString &displayText)
{
    return m_messages->sendCustomMessage(conversationId, payloadJson, displayText);
}

void MessageFront::sendTipMessage(const QString &conversationId, const QString &text)
{
    m_messages->sendTipMessage(conversationId, text);
}

void MessageFront::cacheMessage(const MessageInfo &msg)
{
    m_messages->cacheMessage(msg);
}

// Passes the SDK's acknowledgement on whole, with no look at whether it reports success.
void MessageFront::onSdkSendAck(const nim::SendMessageArc &arc)
{
    m_messages->onSdkSendAck(arc);
}
