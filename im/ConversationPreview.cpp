#include "im/ConversationPreview.h"

#include "core/FileLimit.h"
#include "core/MessageKind.h"
#include "im/MessageConvert.h"
#include "platform/nim/Types.h"

QString typePreview(int sdkMessageType)
{
    switch (sdkMessageType) {
    case nim::kMessageTypeImage:
        return messagekind::textOf(MessageKind::Image, QString());
    case nim::kMessageTypeAudio:
        return messagekind::textOf(MessageKind::Audio, QString());
    case nim::kMessageTypeVideo:
        return messagekind::textOf(MessageKind::Video, QString());
    case nim::kMessageTypeFile:
        return messagekind::textOf(MessageKind::File, QString());
    default:
        return QString();
    }
}

QString messagePreview(const MessageInfo &message)
{
    return messagekind::textOf(message);
}

QString recallPreview(bool own, const QString &operatorNick)
{
    if (own)
        return QStringLiteral("你撤回了一条消息");
    return (operatorNick.isEmpty() ? QStringLiteral("对方") : operatorNick) +
           QStringLiteral("撤回了一条消息");
}

bool isTipMessage(const MessageInfo &message)
{
    return messagekind::is(message, MessageKind::Tip) || isRecallNotice(message);
}

bool previewsRow(const MessageInfo &message)
{
    return !isTipMessage(message) && !filelimit::neverSent(message);
}

bool isRecallNotice(const MessageInfo &message)
{
    return messagekind::is(message, MessageKind::Recall);
}

MessageInfo recallNoticeFor(const MessageInfo &recalled, const QString &notice)
{
    MessageInfo kept;
    kept.msgId = recalled.msgId;
    kept.sessionId = recalled.sessionId;
    kept.senderId = recalled.senderId;
    kept.receiverId = recalled.receiverId;
    kept.isSelf = recalled.isSelf;
    kept.time = recalled.time;
    kept.status = msgstatus::kReceived;
    kept.kind = MessageKind::Recall;
    kept.content = notice;
    return kept;
}

bool isCustomPreviewKind(MessageKind kind)
{
    // A custom message whose payload names no such kind reads as the text it carries.
    return messagekind::isCustomPayload(kind) || kind == MessageKind::Text;
}

bool mentionsAccount(const MessageInfo &message, const QString &accid)
{
    if (message.isSelf || accid.isEmpty())
        return false;
    return message.isMentionAll || message.mentioned.contains(accid);
}

bool latestMessageMentions(const QList<MessageInfo> &messages, const QString &accid)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!isTipMessage(*it))
            return mentionsAccount(*it, accid);
    }
    return false;
}
