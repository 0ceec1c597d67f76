#pragma once

#include "core/Records.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <list>

class MessageRepository;
class Messages;

namespace nim {
struct IMMessage;
struct RecallMsgNotify;
struct SendMessageArc;
} // namespace nim

// NimService's forwarders to messages, history pages and message search
// (app/NimService_send.cpp, _receive.cpp, _history.cpp, _search.cpp).
class MessageFront
{
public:
    MessageFront(MessageRepository *messageRepository, Messages *messages)
        : m_messageRepository(messageRepository)
        , m_messages(messages)
    {}

    // Messages: sending (app/NimService_send.cpp), receiving, recall and delete
    // (app/NimService_receive.cpp). The recall notice runs on the SDK's thread; received
    // messages and send answers reach the registering service on the GUI thread.
    bool sendMessage(const QString &conversationId, const QString &content, MsgType type,
                     const QString &filePath = QString(), const QString &effect = QString(),
                     const QJsonObject &reply = QJsonObject(),
                     const QList<QString> &mentions = QList<QString>(), bool mentionAll = false,
                     QString *sentMsgId = nullptr);
    void sendPlainMessage(const QString &conversationId, const QString &content, MsgType type);
    void sendCallRecord(const QString &peerAccid, bool isVideo, int status, int durationSeconds);
    bool sendCustomMessage(const QString &conversationId, const QString &payloadJson,
                           const QString &displayText);
    void sendTipMessage(const QString &conversationId, const QString &text);
    void cacheMessage(const MessageInfo &msg);
    void recallMessage(const QString &conversationId, const QString &msgId, bool isTeam);
    void deleteMessage(const QString &conversationId, const QString &msgId, bool isTeam);
    static void onSdkRecallNotify(int code, const std::list<nim::RecallMsgNotify> &notices);
    void onSdkMessageReceived(const nim::IMMessage &message);
    void onSdkSendAck(const nim::SendMessageArc &arc);
    // History pages and message search (app/NimService_history.cpp, app/NimService_search.cpp)
    QList<MessageInfo> getLocalMessages(const QString &conversationId, int count);
    // The cached record of one message (its time and send status); an empty msgId when none.
    MessageInfo cachedMessage(const QString &conversationId, const QString &msgId) const;
    void fetchHistoryMessagesFromSDK(const QString &conversationId, int limit, bool isTeam);
    void fetchMoreHistoryMessagesFromSDK(const QString &conversationId, qint64 beforeTime,
                                         int limit, bool isTeam);
    QList<MessageInfo> searchMessages(const QString &keyword);

protected:
    MessageRepository *const m_messageRepository;
    Messages *const m_messages;
};
