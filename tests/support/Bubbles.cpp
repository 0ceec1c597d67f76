#include "support/Bubbles.h"

#include "chatview/MediaRules.h"

namespace testsupport::bubbles {

namespace {

BubbleSpec row(BubbleSpec::Kind kind, const QString &msgId, bool isSelf, const QDateTime &time,
               const QString &senderName)
{
    BubbleSpec spec;
    spec.kind = kind;
    spec.msgId = msgId;
    spec.isSelf = isSelf;
    spec.time = time;
    spec.senderName = senderName;
    return spec;
}

} // namespace

BubbleSpec text(const QString &msgId, bool isSelf, const QDateTime &time, const QString &content,
                const QString &senderName, const QJsonObject &reply)
{
    BubbleSpec spec = row(bubblespec::textKindOf(content), msgId, isSelf, time, senderName);
    spec.text = content;
    spec.reply = reply;
    return spec;
}

BubbleSpec chain(const QString &msgId, bool isSelf, const QDateTime &time, const QString &rawJson,
                 const QString &senderName)
{
    BubbleSpec spec = row(BubbleSpec::Kind::Chain, msgId, isSelf, time, senderName);
    spec.cardJson = rawJson;
    return spec;
}

BubbleSpec checkin(const QString &msgId, bool isSelf, const QDateTime &time, const QString &rawJson,
                   const QString &senderName)
{
    BubbleSpec spec = row(BubbleSpec::Kind::Checkin, msgId, isSelf, time, senderName);
    spec.cardJson = rawJson;
    return spec;
}

BubbleSpec localImage(const QString &msgId, bool isSelf, const QDateTime &time,
                      const QString &filePath, const QString &senderName)
{
    BubbleSpec spec = row(BubbleSpec::Kind::LocalImage, msgId, isSelf, time, senderName);
    spec.imagePath = filePath;
    return spec;
}

BubbleSpec remoteImage(const QString &msgId, bool isSelf, const QDateTime &time, const QString &url,
                       const QString &senderName)
{
    BubbleSpec spec = row(BubbleSpec::Kind::RemoteImage, msgId, isSelf, time, senderName);
    spec.imageUrl = url;
    return spec;
}

BubbleSpec voice(const QString &msgId, bool isSelf, const QDateTime &time, const QString &source,
                 int duration, const QString &senderName)
{
    BubbleSpec spec = row(BubbleSpec::Kind::Voice, msgId, isSelf, time, senderName);
    spec.voiceSource = source;
    spec.voiceSeconds = voicepill::secondsOf(duration);
    return spec;
}

BubbleSpec callRecord(const QString &msgId, bool isSelf, const QDateTime &time, bool isVideo,
                      int status, int seconds, const QString &senderName)
{
    BubbleSpec spec = row(BubbleSpec::Kind::CallRecord, msgId, isSelf, time, senderName);
    spec.callIsVideo = isVideo;
    spec.callStatus = status;
    spec.callSeconds = seconds;
    return spec;
}

} // namespace testsupport::bubbles
