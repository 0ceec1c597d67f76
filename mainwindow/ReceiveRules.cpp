/*
 * Holds the decisions around an arriving or quoted message as plain functions whose results depend
 * on their arguments alone. liveRecord gathers the announced values into one record; the others
 * decide whether a notification is due and word its title and text, the reply quotes and the memo
 * title. Notification and quote texts take the same path, messagekind::textOf and then cut, and
 * differ only in length.
 */
#include "mainwindow/ReceiveRules.h"

#include "core/MessageKind.h"

namespace receiverules {

namespace {

constexpr int kNotificationChars = 50;
constexpr int kQuoteChars = 40;

QString cut(const QString &text, int chars)
{
    // A text of exactly `chars` stays whole. A longer one ends up three characters over the limit:
    // 60 characters cut at 50 give 53 with the dots.
    return text.size() > chars ? text.left(chars) + QStringLiteral("...") : text;
}

} // namespace

MessageInfo liveRecord(const QString &conversationId, const QString &content, const QString &type,
                       int duration, bool isSelf, const QString &msgId, const QString &senderId,
                       const QString &effect, const QJsonObject &reply)
{
    MessageInfo message;
    message.sessionId = conversationId;
    message.content = content;
    // The kind comes from type and content together, not from the type alone.
    message.kind = messagekind::decide(type, content);
    message.duration = duration;
    message.isSelf = isSelf;
    message.msgId = msgId;
    message.senderId = senderId;
    message.effect = effect;
    // A missing key reads as an empty string, so a message that answers nothing passes an empty
    // object and gets empty reply fields.
    message.replyId = reply.value(QLatin1String("msgId")).toString();
    message.replyFrom = reply.value(QLatin1String("from")).toString();
    message.replyContent = reply.value(QLatin1String("content")).toString();
    return message;
}

bool needsNotification(bool windowVisible, const QString &conversationId,
                       const QString &currentConversationId)
{
    return !windowVisible || conversationId != currentConversationId;
}

QString notificationTitle(const QString &conversationId, const QList<ConversationInfo> &list,
                          const QMap<QString, QString> &aiPartnerNames)
{
    const ConversationInfo *entry = conversationFor(conversationId, list);
    const QString title = entry ? entry->name : conversationId;
    // The title equals the id when the list has no entry or when the entry is named by its id;
    // both cases try the partner's name. An unknown or unnamed partner leaves the id.
    if (title == conversationId && !aiPartnerNames.value(conversationId).isEmpty())
        return aiPartnerNames.value(conversationId);
    return title;
}

QString notificationText(MessageKind kind, const QString &content)
{
    return cut(messagekind::textOf(kind, content), kNotificationChars);
}

QString quoteText(MessageKind kind, const QString &content)
{
    return cut(messagekind::textOf(kind, content), kQuoteChars);
}

QString replyFrom(bool isSelf, const QString &conversationName)
{
    if (isSelf)
        return QStringLiteral("我");
    return conversationName.isEmpty() ? QStringLiteral("对方") : conversationName;
}

QString replyBarText(const QString &from, const QString &quoted)
{
    // Both values go in with one arg call, so a "%2" inside the name stays as it is and isn't
    // taken for the quote's place.
    return QStringLiteral("回复 %1：%2").arg(from, quoted);
}

QString inlineQuote(const QString &quoted)
{
    // The line break puts what the user types next below the quote.
    return QStringLiteral("「%1」\n").arg(quoted);
}

QString memoTitle(const QString &conversationName)
{
    return conversationName.isEmpty() ? QStringLiteral("聊天记录")
                                      : conversationName + QStringLiteral("的消息");
}

const ConversationInfo *conversationFor(const QString &id, const QList<ConversationInfo> &list)
{
    for (const ConversationInfo &entry : list) {
        // The result points into the caller's list, so it holds only while that list lives
        // unchanged.
        if (entry.conversationId == id)
            return &entry;
    }
    return nullptr;
}

} // namespace receiverules
