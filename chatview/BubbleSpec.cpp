#include "chatview/BubbleSpec.h"

#include "chatview/EmojiTable.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

using messagekinds::Kind;

QJsonObject replyOf(const MessageInfo &message)
{
    if (message.replyId.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("msgId"), message.replyId},
                       {QStringLiteral("from"), message.replyFrom},
                       {QStringLiteral("content"), message.replyContent}};
}

void setText(BubbleSpec &spec, const QString &text, const QJsonObject &reply = QJsonObject())
{
    spec.kind = bubblespec::textKindOf(text);
    spec.text = text;
    spec.reply = reply;
}

void setPicture(BubbleSpec &spec, const QString &content, const QString &pictureFolder)
{
    spec.imagePath = bubblespec::receivedPicture(content, spec.msgId, pictureFolder);
    if (!spec.imagePath.isEmpty()) {
        spec.kind = BubbleSpec::Kind::LocalImage;
        return;
    }
    spec.imageUrl = messagekinds::extractMediaUrl(content);
    if (!spec.imageUrl.isEmpty()) {
        spec.kind = BubbleSpec::Kind::RemoteImage;
        return;
    }
    setText(spec, bubblespec::pictureFallbackText());
}

void setCallRecord(BubbleSpec &spec, const QString &content)
{
    spec.kind = BubbleSpec::Kind::CallRecord;
    messagekinds::parseCallRecordText(content, spec.callIsVideo, spec.callStatus, spec.callSeconds);
}

void setKindAndContent(BubbleSpec &spec, const MessageInfo &message, const QString &pictureFolder)
{
    const QString &content = message.content;
    switch (messagekinds::kindOf(message.msgType, content)) {
    case Kind::Skip:
        spec.kind = BubbleSpec::Kind::Skip;
        return;
    case Kind::CallRecord:
        setCallRecord(spec, content);
        return;
    case Kind::Image:
        setPicture(spec, content, pictureFolder);
        return;
    case Kind::FileText:
        setText(spec, messagekinds::fileText(content));
        return;
    case Kind::LocationText:
        setText(spec, messagekinds::formatLocationText(content));
        return;
    case Kind::GiftText:
        setText(spec, messagekinds::formatGiftText(content));
        return;
    case Kind::Chain:
        spec.kind = BubbleSpec::Kind::Chain;
        spec.cardJson = content;
        return;
    case Kind::Checkin:
        spec.kind = BubbleSpec::Kind::Checkin;
        spec.cardJson = content;
        return;
    case Kind::Voice:
        spec.kind = BubbleSpec::Kind::Voice;
        spec.voiceSource = content;
        spec.voiceSeconds = voicepill::secondsOf(messagekinds::voiceDuration(message.duration));
        return;
    case Kind::Tip:
        spec.kind = BubbleSpec::Kind::Tip;
        spec.text = content;
        return;
    case Kind::Text:
        setText(spec, content, replyOf(message));
        return;
    }
}

} // namespace

bool BubbleSpec::operator==(const BubbleSpec &other) const
{
    return kind == other.kind && msgId == other.msgId && isSelf == other.isSelf &&
           time == other.time && senderName == other.senderName && avatarUrl == other.avatarUrl &&
           text == other.text && reply == other.reply && imagePath == other.imagePath &&
           imageUrl == other.imageUrl && voiceSource == other.voiceSource &&
           voiceSeconds == other.voiceSeconds && callIsVideo == other.callIsVideo &&
           callStatus == other.callStatus && callSeconds == other.callSeconds &&
           cardJson == other.cardJson && effect == other.effect && failed == other.failed;
}

BubbleSpec bubbleFor(const MessageInfo &message, const BubbleSender &sender,
                     const QString &pictureFolder)
{
    BubbleSpec spec;
    spec.msgId = message.msgId;
    spec.isSelf = message.isSelf;
    spec.time = message.time;
    spec.senderName = message.isSelf ? QString() : sender.name;
    spec.avatarUrl = sender.avatarUrl;
    spec.effect = message.effect;
    spec.failed = message.isSelf && message.status == msgstatus::kFailed;
    setKindAndContent(spec, message, pictureFolder);
    return spec;
}

MessageInfo liveMessageInfo(const QString &conversationId, const QString &content,
                            const QString &type, int duration, bool isSelf, const QString &msgId,
                            const QString &senderId, const QString &effect,
                            const QJsonObject &reply, const QDateTime &time)
{
    MessageInfo message;
    message.msgId = msgId;
    message.sessionId = conversationId;
    message.senderId = senderId;
    message.content = content;
    message.msgType = type;
    message.isSelf = isSelf;
    message.time = time;
    message.duration = duration;
    message.effect = effect;
    message.replyId = reply.value(QLatin1String("msgId")).toString();
    message.replyFrom = reply.value(QLatin1String("from")).toString();
    message.replyContent = reply.value(QLatin1String("content")).toString();
    return message;
}

namespace bubblespec {

QString pictureFallbackText()
{
    return QStringLiteral("\U0001F5BC\uFE0F [图片]");
}

QString receivedPicture(const QString &content, const QString &msgId, const QString &pictureFolder)
{
    const QStringList candidates =
        messagekinds::pictureCandidates(content, msgId, pictureFolder, QDir::tempPath(),
                                        QDir::homePath(), QCoreApplication::applicationDirPath());
    for (const QString &path : candidates) {
        if (QFileInfo(path).isFile() && QImageReader(path).canRead())
            return path;
    }
    return QString();
}

BubbleSpec::Kind textKindOf(const QString &content)
{
    return isEmojiCode(content) ? BubbleSpec::Kind::Emoji : BubbleSpec::Kind::Text;
}

BubbleSpec tip(const QString &text, const QDateTime &time)
{
    BubbleSpec spec;
    spec.kind = BubbleSpec::Kind::Tip;
    spec.text = text;
    spec.time = time;
    return spec;
}

BubbleSpec recallTip(const QString &text, const QDateTime &time)
{
    BubbleSpec spec = tip(text, time);
    spec.kind = BubbleSpec::Kind::RecallTip;
    return spec;
}

} // namespace bubblespec
