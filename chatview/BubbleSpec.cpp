#include "chatview/BubbleSpec.h"

#include "chatview/EmojiTable.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageKinds.h"
#include "core/MessageKind.h"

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

void setText(BubbleSpec &rowSpec, const QString &text, const QJsonObject &reply = QJsonObject())
{
    rowSpec.kind = bubblespec::textKindOf(text);
    rowSpec.text = text;
    rowSpec.reply = reply;
}

void setPicture(BubbleSpec &rowSpec, const QString &content, const QString &pictureFolder,
                const QString &pictureText)
{
    // A peer's message names files on the sender's machine, never ones to open on this one.
    rowSpec.imagePath = rowSpec.isSelf
                            ? bubblespec::receivedPicture(content, rowSpec.msgId, pictureFolder)
                            : bubblespec::peerPicture(content, rowSpec.msgId, pictureFolder);
    if (!rowSpec.imagePath.isEmpty()) {
        rowSpec.kind = BubbleSpec::Kind::LocalImage;
        return;
    }
    rowSpec.imageUrl = messagekinds::extractMediaUrl(content);
    if (!rowSpec.imageUrl.isEmpty()) {
        rowSpec.kind = BubbleSpec::Kind::RemoteImage;
        return;
    }
    setText(rowSpec, pictureText.isEmpty() ? bubblespec::pictureFallbackText() : pictureText);
}

void setCallRecord(BubbleSpec &rowSpec, const QString &content)
{
    rowSpec.kind = BubbleSpec::Kind::CallRecord;
    messagekinds::parseCallRecordText(content, rowSpec.callIsVideo, rowSpec.callStatus, rowSpec.callSeconds);
}

void setKindAndContent(BubbleSpec &rowSpec, const MessageInfo &message,
                       const QString &pictureFolder, const QString &pictureText)
{
    const QString &content = message.content;
    switch (messagekinds::kindOf(message.msgType, content)) {
    case Kind::Skip:
        rowSpec.kind = BubbleSpec::Kind::Skip;
        return;
    case Kind::CallRecord:
        setCallRecord(rowSpec, content);
        return;
    case Kind::Image:
        rowSpec.content = content;
        setPicture(rowSpec, content, pictureFolder, pictureText);
        return;
    case Kind::File:
        rowSpec.kind = BubbleSpec::Kind::File;
        rowSpec.text = messagekind::fileName(content);
        rowSpec.fileSize = messagekind::fileSize(content);
        rowSpec.content = content;
        return;
    case Kind::LocationText:
        setText(rowSpec, messagekind::locationText(content));
        return;
    case Kind::GiftText:
        setText(rowSpec, messagekind::giftText(content));
        return;
    case Kind::Chain:
        rowSpec.kind = BubbleSpec::Kind::Chain;
        rowSpec.cardJson = content;
        return;
    case Kind::Checkin:
        rowSpec.kind = BubbleSpec::Kind::Checkin;
        rowSpec.cardJson = content;
        return;
    case Kind::Voice:
        rowSpec.kind = BubbleSpec::Kind::Voice;
        rowSpec.voiceSource = content;
        rowSpec.voiceSeconds = voicepill::secondsOf(messagekinds::voiceDuration(message.duration));
        return;
    case Kind::Tip:
        rowSpec.kind = BubbleSpec::Kind::Tip;
        rowSpec.text = content;
        return;
    case Kind::Text:
        setText(rowSpec, content, replyOf(message));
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
           cardJson == other.cardJson && content == other.content && fileSize == other.fileSize &&
           effect == other.effect && failed == other.failed && pending == other.pending;
}

BubbleSpec bubbleFor(const MessageInfo &message, const BubbleSender &sender,
                     const QString &pictureFolder, const QString &pictureText)
{
    BubbleSpec rowSpec =
        bubblespec::messageRow(message.msgId, message.isSelf, message.time, sender);
    rowSpec.effect = message.effect;
    rowSpec.failed = message.isSelf && message.status == msgstatus::kFailed;
    rowSpec.pending = message.isSelf && message.status == msgstatus::kSending;
    setKindAndContent(rowSpec, message, pictureFolder, pictureText);
    return rowSpec;
}

namespace bubblespec {

QString pictureFallbackText()
{
    return QStringLiteral("\U0001F5BC\uFE0F [图片]");
}

QString aiPartnerPictureText()
{
    return QStringLiteral("\U0001F5BC\uFE0F 图片消息");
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

QString peerPicture(const QString &content, const QString &msgId, const QString &pictureFolder)
{
    const QString folder = QFileInfo(pictureFolder).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    const QString inside = folder + QLatin1Char('/');
    for (const QString &path : messagekinds::peerPictureCandidates(content, msgId, pictureFolder)) {
        const QString real = QFileInfo(path).canonicalFilePath();
        if (real.startsWith(inside) && QFileInfo(real).isFile() && QImageReader(real).canRead())
            return real;
    }
    return QString();
}

BubbleSpec::Kind textKindOf(const QString &content)
{
    return isEmojiCode(content) ? BubbleSpec::Kind::Emoji : BubbleSpec::Kind::Text;
}

BubbleSpec messageRow(const QString &msgId, bool isSelf, const QDateTime &time,
                      const BubbleSender &sender)
{
    BubbleSpec rowSpec;
    rowSpec.msgId = msgId;
    rowSpec.isSelf = isSelf;
    rowSpec.time = time;
    rowSpec.senderName = isSelf ? QString() : sender.name;
    rowSpec.avatarUrl = sender.avatarUrl;
    return rowSpec;
}

BubbleSpec tip(const QString &text, const QDateTime &time)
{
    BubbleSpec rowSpec;
    rowSpec.kind = BubbleSpec::Kind::Tip;
    rowSpec.text = text;
    rowSpec.time = time;
    return rowSpec;
}

BubbleSpec recallTip(const QString &text, const QDateTime &time)
{
    BubbleSpec rowSpec = tip(text, time);
    rowSpec.kind = BubbleSpec::Kind::RecallTip;
    return rowSpec;
}

} // namespace bubblespec
