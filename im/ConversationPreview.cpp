#include "im/ConversationPreview.h"

#include "im/MessageConvert.h"
#include "platform/nim/Types.h"

namespace {

const QString kImagePreview = QStringLiteral("[图片]");
const QString kAudioPreview = QStringLiteral("[语音]");
const QString kVideoPreview = QStringLiteral("[视频]");
const QString kFilePreview = QStringLiteral("[文件]");

} // namespace

QString typePreview(int sdkMessageType)
{
    switch (sdkMessageType) {
    case nim::kMessageTypeImage:
        return kImagePreview;
    case nim::kMessageTypeAudio:
        return kAudioPreview;
    case nim::kMessageTypeVideo:
        return kVideoPreview;
    case nim::kMessageTypeFile:
        return kFilePreview;
    default:
        return QString();
    }
}

QString messagePreview(const MessageInfo &message)
{
    const QString &kind = message.msgType;
    if (kind == QLatin1String("image"))
        return kImagePreview;
    if (kind == QLatin1String("audio"))
        return kAudioPreview;
    if (kind == QLatin1String("file"))
        return kFilePreview;
    if (kind == QLatin1String("video"))
        return kVideoPreview;
    if (kind == QLatin1String("chain") || kind == QLatin1String("checkin"))
        return cardPreviewText(kind, message.content);
    return message.content;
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
    return message.msgType == QLatin1String("tip") || isRecallNotice(message);
}

bool isRecallNotice(const MessageInfo &message)
{
    return message.msgType == QLatin1String("recall");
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
    kept.msgType = QStringLiteral("recall");
    kept.content = notice;
    return kept;
}

bool isCustomPreviewKind(const QString &kind)
{
    return kind == QLatin1String("chain") || kind == QLatin1String("checkin") ||
           kind == QLatin1String("gift") || kind == QLatin1String("text");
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
