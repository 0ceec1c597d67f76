/*
 * Builds the BubbleSpec rows that tests put in a transcript. Each public builder starts from the
 * file-local row(), which fills what the message kinds share, and then sets the fields its own
 * kind needs; the rest keep BubbleSpec's defaults. No state is kept between calls, so the builders
 * can be used in any order.
 */
#include "support/Bubbles.h"

#include "chatview/MediaRules.h"

namespace testsupport::bubbles {

namespace {

// Every builder below passes through here, so a field set here reaches all kinds of row.
BubbleSpec row(BubbleSpec::Kind kind, const QString &msgId, bool isSelf, const QDateTime &time,
               const QString &senderName)
{
    BubbleSpec rowSpec;
    rowSpec.kind = kind;
    rowSpec.msgId = msgId;
    rowSpec.isSelf = isSelf;
    rowSpec.time = time;
    rowSpec.senderName = senderName;
    return rowSpec;
}

} // namespace

BubbleSpec text(const QString &msgId, bool isSelf, const QDateTime &time, const QString &content,
                const QString &senderName, const QJsonObject &reply)
{
    // The kind follows from the content, so a test steers it through the string it passes, not
    // through an argument.
    BubbleSpec rowSpec = row(bubblespec::textKindOf(content), msgId, isSelf, time, senderName);
    rowSpec.text = content;
    rowSpec.reply = reply;
    return rowSpec;
}

BubbleSpec chain(const QString &msgId, bool isSelf, const QDateTime &time, const QString &rawJson,
                 const QString &senderName)
{
    BubbleSpec rowSpec = row(BubbleSpec::Kind::Chain, msgId, isSelf, time, senderName);
    // The JSON is stored as given, without parsing, so a malformed string reaches the code under
    // test unchanged.
    rowSpec.cardJson = rawJson;
    return rowSpec;
}

BubbleSpec checkin(const QString &msgId, bool isSelf, const QDateTime &time, const QString &rawJson,
                   const QString &senderName)
{
    BubbleSpec rowSpec = row(BubbleSpec::Kind::Checkin, msgId, isSelf, time, senderName);
    rowSpec.cardJson = rawJson;
    return rowSpec;
}

BubbleSpec localImage(const QString &msgId, bool isSelf, const QDateTime &time,
                      const QString &filePath, const QString &senderName)
{
    BubbleSpec rowSpec = row(BubbleSpec::Kind::LocalImage, msgId, isSelf, time, senderName);
    // A local picture fills imagePath and leaves imageUrl alone; remoteImage does the reverse.
    rowSpec.imagePath = filePath;
    return rowSpec;
}

BubbleSpec remoteImage(const QString &msgId, bool isSelf, const QDateTime &time, const QString &url,
                       const QString &senderName)
{
    BubbleSpec rowSpec = row(BubbleSpec::Kind::RemoteImage, msgId, isSelf, time, senderName);
    rowSpec.imageUrl = url;
    return rowSpec;
}

BubbleSpec voice(const QString &msgId, bool isSelf, const QDateTime &time, const QString &source,
                 int duration, const QString &senderName)
{
    BubbleSpec rowSpec = row(BubbleSpec::Kind::Voice, msgId, isSelf, time, senderName);
    rowSpec.voiceSource = source;
    // Converted here, so the row holds seconds whichever unit the caller's duration was in.
    rowSpec.voiceSeconds = voicepill::secondsOf(duration);
    return rowSpec;
}

BubbleSpec callRecord(const QString &msgId, bool isSelf, const QDateTime &time, bool isVideo,
                      int status, int seconds, const QString &senderName)
{
    BubbleSpec rowSpec = row(BubbleSpec::Kind::CallRecord, msgId, isSelf, time, senderName);
    rowSpec.callIsVideo = isVideo;
    rowSpec.callStatus = status;
    // Stored as given, with no conversion like the one in voice().
    rowSpec.callSeconds = seconds;
    return rowSpec;
}

} // namespace testsupport::bubbles
