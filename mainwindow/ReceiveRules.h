#pragma once

#include "core/Records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// What a live message and the message actions decide, without widgets or the service.
namespace receiverules {

// A live message as the IM layer announces it: a record without a time and a status, which the
// chat page draws at its arrival, unmarked.
MessageInfo liveRecord(const QString &conversationId, const QString &content, const QString &type,
                       int duration, bool isSelf, const QString &msgId, const QString &senderId,
                       const QString &effect, const QJsonObject &reply);

// A tray balloon is prepared while the window is hidden or for another conversation than the
// open one.
bool needsNotification(bool windowVisible, const QString &conversationId,
                       const QString &currentConversationId);
// The balloon's title: the conversation's name in the list, else its id, which an AI partner's
// name replaces.
QString notificationTitle(const QString &conversationId, const QList<ConversationInfo> &list,
                          const QMap<QString, QString> &aiPartnerNames);
// The balloon's text: the message's text form (messagekind::textOf), cut after 50 characters.
QString notificationText(MessageKind kind, const QString &content);

// The quote of a message in a reply: its text form (messagekind::textOf) cut after 40 characters.
QString quoteText(MessageKind kind, const QString &content);
// Who a reply quotes: "我" for an own message, else the chat's title, else "对方".
QString replyFrom(bool isSelf, const QString &conversationName);
QString replyBarText(const QString &from, const QString &quoted);
// A quote typed into the input box for a message without id.
QString inlineQuote(const QString &quoted);
QString memoTitle(const QString &conversationName);

// The first list entry of that id, or null.
const ConversationInfo *conversationFor(const QString &id, const QList<ConversationInfo> &list);

} // namespace receiverules
