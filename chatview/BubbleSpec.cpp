/*
 * Turns a message record into the BubbleSpec the transcript draws, and finds the local file of a
 * picture. bubbleFor first takes the common fields from bubblespec::messageRow, then sets the
 * sender, effect and send state, and last lets bubblekinds::fill complete the row for its kind.
 * The two picture look-ups walk a candidate list in order and return the first usable file.
 * peerPicture is the stricter one, as it also holds the result to the picture folder.
 */
#include "chatview/BubbleSpec.h"

#include "chatview/BubbleKinds.h"
#include "chatview/EmojiTable.h"
#include "chatview/MessageKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The picture folder's real path, resolved once while one folder is asked about (a history's
// pictures share it); a folder that did not resolve is looked at again.
QString realFolder(const QString &pictureFolder)
{
    // One pair per thread, so the cache needs no lock.
    thread_local QString asked;
    thread_local QString real;
    if (pictureFolder != asked || real.isEmpty()) {
        asked = pictureFolder;
        // canonicalFilePath() is empty for a path that does not exist; peerPicture then finds
        // nothing.
        real = QFileInfo(pictureFolder).canonicalFilePath();
    }
    return real;
}

} // namespace

bool BubbleSpec::operator==(const BubbleSpec &other) const
{
    // Every field takes part. A field added to the struct must be added here too, or two rows that
    // differ only in it compare equal.
    return kind == other.kind && msgId == other.msgId && senderId == other.senderId &&
           isSelf == other.isSelf && time == other.time && senderName == other.senderName &&
           avatarUrl == other.avatarUrl && text == other.text && reply == other.reply &&
           imagePath == other.imagePath && imageUrl == other.imageUrl &&
           voiceSource == other.voiceSource && voiceSeconds == other.voiceSeconds &&
           callIsVideo == other.callIsVideo && callStatus == other.callStatus &&
           callSeconds == other.callSeconds && cardJson == other.cardJson &&
           content == other.content && fileSize == other.fileSize && localPath == other.localPath &&
           effect == other.effect && failed == other.failed && pending == other.pending;
}

BubbleSpec bubbleFor(const MessageInfo &message, const BubbleSender &sender,
                     const QString &pictureFolder, const QString &pictureText)
{
    BubbleSpec rowSpec =
        bubblespec::messageRow(message.msgId, message.isSelf, message.time, sender);
    rowSpec.senderId = message.senderId;
    rowSpec.effect = message.effect;
    // Both send states belong to own messages; a peer's row carries neither, whatever status its
    // record has.
    rowSpec.failed = message.isSelf && message.status == msgstatus::kFailed;
    rowSpec.pending = message.isSelf && message.status == msgstatus::kSending;
    // The kind is still Skip at this point, so a row whose kind is not set here draws nothing.
    bubblekinds::fill(rowSpec, message, {pictureFolder, pictureText});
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
        // canRead() checks that the file looks like a supported picture without decoding all of
        // it.
        if (QFileInfo(path).isFile() && QImageReader(path).canRead())
            return path;
    }
    return QString();
}

QString peerPicture(const QString &content, const QString &msgId, const QString &pictureFolder)
{
    const QString folder = realFolder(pictureFolder);
    // With an empty folder the prefix below would be just "/", which every absolute Unix path
    // starts with.
    if (folder.isEmpty())
        return QString();
    // The closing slash keeps out neighbours with a longer name: for a folder /a/pics, the file
    // /a/pics2/x.png must not match.
    const QString inside = folder + QLatin1Char('/');
    for (const QString &path : messagekinds::peerPictureCandidates(content, msgId, pictureFolder)) {
        // Most candidates are not there: one look-up each before their links are resolved.
        if (!QFileInfo::exists(path))
            continue;
        const QString real = QFileInfo(path).canonicalFilePath();
        // The prefix test runs on the resolved path, so a link in the folder that points elsewhere
        // is passed over. The resolved path is also the one returned, so the caller gets the path
        // that was checked.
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
    // The id and sender stay empty and isSelf stays false, since a tip stands for no message.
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
