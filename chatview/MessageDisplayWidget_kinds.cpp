/*
 * Offers an append function for each kind of message, taking plain parameters. Each one fills a
 * BubbleSpec with the fields its kind uses and passes it through appendShowingTime() to append().
 * The choice whether a time separator may appear travels in the member m_timeSeparators, which
 * holds the caller's value during that one append() call and is true again afterwards.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/MediaRules.h"

// A row of each kind by its own name, each built by append().

void MessageDisplayWidget::appendShowingTime(const BubbleSpec &rowSpec, bool showTime,
                                             const QPixmap *picture)
{
    // append() has no parameter for this, so the member carries the choice. It must be set before
    // the call.
    m_timeSeparators = showTime;
    // A null pointer means that no picture was given. A pointer to an empty pixmap still takes the
    // overload with a picture.
    if (picture)
        append(rowSpec, *picture);
    else
        append(rowSpec);
    // Set to true, not to its earlier value, so that a direct call of append() gets separators
    // again.
    m_timeSeparators = true;
}

void MessageDisplayWidget::appendMessage(const QString &content, bool isSelf, const QDateTime &time,
                                         bool showTime, const QString &senderName,
                                         const QString &avatarUrl, const QString &msgId,
                                         const QString &extra, const QJsonObject &reply)
{
    Q_UNUSED(extra)
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    // The kind is worked out from the content itself, so callers need not say what sort of text
    // they pass.
    rowSpec.kind = bubblespec::textKindOf(content);
    rowSpec.text = content;
    rowSpec.reply = reply;
    appendShowingTime(rowSpec, showTime);
}

void MessageDisplayWidget::appendTipMessage(const QString &text, const QDateTime &time,
                                            bool showTime)
{
    // A tip has only text and time: no sender, avatar, side or message id.
    appendShowingTime(bubblespec::tip(text, time), showTime);
}

void MessageDisplayWidget::appendChainMessage(const QString &rawJson, bool isSelf,
                                              const QDateTime &time, bool showTime,
                                              const QString &senderName, const QString &avatarUrl,
                                              const QString &msgId)
{
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    rowSpec.kind = BubbleSpec::Kind::Chain;
    // Kept unparsed. addChainCard() parses it when it builds the card and also needs the raw
    // string for the click signal.
    rowSpec.cardJson = rawJson;
    appendShowingTime(rowSpec, showTime);
}

void MessageDisplayWidget::appendCheckinMessage(const QString &rawJson, bool isSelf,
                                                const QDateTime &time, bool showTime,
                                                const QString &senderName, const QString &avatarUrl,
                                                const QString &msgId)
{
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    rowSpec.kind = BubbleSpec::Kind::Checkin;
    // Also kept unparsed; addCheckinCard() takes the date for its click signal from it.
    rowSpec.cardJson = rawJson;
    appendShowingTime(rowSpec, showTime);
}

void MessageDisplayWidget::appendImage(const QPixmap &pixmap, const QString &filePath, bool isSelf,
                                       const QDateTime &time, bool showTime,
                                       const QString &senderName, const QString &avatarUrl,
                                       const QString &msgId)
{
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    rowSpec.kind = BubbleSpec::Kind::LocalImage;
    // The path is kept for opening the image later, while the bubble shows the given pixmap and
    // not the file's content.
    rowSpec.imagePath = filePath;
    // The pixmap's address is used only during this call, so the caller's object need not live
    // longer.
    appendShowingTime(rowSpec, showTime, &pixmap);
}

void MessageDisplayWidget::appendRemoteImage(const QString &url, bool isSelf, const QDateTime &time,
                                             bool showTime, const QString &senderName,
                                             const QString &avatarUrl, const QString &msgId)
{
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    rowSpec.kind = BubbleSpec::Kind::RemoteImage;
    // imagePath stays empty here. appendRemotePicture() sets it at once if the picture is cached,
    // otherwise onRemotePicture() supplies it after the download.
    rowSpec.imageUrl = url;
    appendShowingTime(rowSpec, showTime);
}

void MessageDisplayWidget::appendVoiceMessage(const QString &source, int duration, bool isSelf,
                                              const QDateTime &time, bool showTime,
                                              const QString &senderName, const QString &avatarUrl,
                                              const QString &msgId)
{
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    rowSpec.kind = BubbleSpec::Kind::Voice;
    rowSpec.voiceSource = source;
    // The duration is converted by voicepill::secondsOf(), unlike a call's duration, which is
    // stored as given.
    rowSpec.voiceSeconds = voicepill::secondsOf(duration);
    appendShowingTime(rowSpec, showTime);
}

void MessageDisplayWidget::appendCallRecord(bool isVideo, int status, int duration, bool isSelf,
                                            const QDateTime &time, bool showTime,
                                            const QString &senderName, const QString &avatarUrl,
                                            const QString &msgId)
{
    BubbleSpec rowSpec = bubblespec::messageRow(msgId, isSelf, time, {senderName, avatarUrl});
    rowSpec.kind = BubbleSpec::Kind::CallRecord;
    rowSpec.callIsVideo = isVideo;
    // Status and seconds are stored as plain numbers. They become words only when
    // addCallRecordBubble() passes them to callpill::statusText() together with the side, so the
    // wording can depend on who called.
    rowSpec.callStatus = status;
    rowSpec.callSeconds = duration;
    appendShowingTime(rowSpec, showTime);
}
