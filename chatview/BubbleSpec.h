#pragma once

#include "core/Records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstddef>

// Everything the transcript needs to draw one message row. Whether a time separator goes before
// it is the view's rule.
struct BubbleSpec
{
    // The kinds drawn as a bubble lie from Text to File: one row each in the transcript's tables.
    enum class Kind {
        Skip,        // nothing is drawn
        Text,        // a text bubble with `text` and the `reply` quote
        Emoji,       // `text` is one emoji code: its picture alone, without bubble or quote
        LocalImage,  // the picture in the file `imagePath`
        RemoteImage, // the picture at `imageUrl`, fetched into the image cache
        Voice,       // a voice pill for `voiceSource`, `voiceSeconds` long
        CallRecord,  // a call pill: `callIsVideo`, `callStatus`, `callSeconds`
        Chain,       // a chain card read from `cardJson`
        Checkin,     // a check-in card read from `cardJson`
        File,        // a file card: `text` its name, `fileSize` its bytes, `content` its record
        Tip,         // a centred line with `text`, without avatar
        RecallTip,   // a Tip noting a recall just seen here: it never opens a time separator
    };
    static constexpr std::size_t kBubbleKindCount =
        std::size_t(Kind::File) - std::size_t(Kind::Text) + 1;

    Kind kind = Kind::Skip;
    QString msgId;
    // The sender's account: with the id, the message's key (ids are chosen by senders). Empty for
    // a row made without a record.
    QString senderId;
    bool isSelf = false;
    QDateTime time;
    QString senderName; // shown above a peer's bubble; always empty for the user's own rows
    QString avatarUrl;
    QString text;
    QJsonObject reply; // {"msgId", "from", "content"} of the quoted message, or empty
    QString imagePath;
    QString imageUrl;
    QString voiceSource; // a local path, or a received clip's attachment JSON
    int voiceSeconds = 0;
    bool callIsVideo = false;
    int callStatus = 0;
    int callSeconds = 0;
    QString cardJson;
    // The record's content where the menu needs more than the row shows: a file's attachment, a
    // picture's sent name.
    QString content;
    qint64 fileSize = -1; // -1 when the record does not give it
    // The file the user picked for an own file message; empty for every other row.
    QString localPath;
    QString effect; // the view plays it only when asked (MessageDisplayWidget::playMessageEffect)
    bool failed = false; // an own message whose send failed: the row carries the failure mark
    // An own message the IM layer has not acknowledged yet: the row carries the pending mark.
    bool pending = false;

    bool operator==(const BubbleSpec &other) const;
    bool operator!=(const BubbleSpec &other) const { return !(*this == other); }
};

// Who sent a message, as the caller resolved it.
struct BubbleSender
{
    QString name;
    QString avatarUrl;
};

// The row of a message, stored or live alike. A picture is looked for first among the copies
// kept in pictureFolder, the signed-in account's picture folder (paths::accountImageDir); one
// that neither loads from a file nor has a URL shows pictureText (empty:
// bubblespec::pictureFallbackText()).
BubbleSpec bubbleFor(const MessageInfo &message, const BubbleSender &sender,
                     const QString &pictureFolder = QString(),
                     const QString &pictureText = QString());

namespace bubblespec {

// The text shown for a picture that neither loads from a file nor has a URL.
QString pictureFallbackText();
// The same in an AI partner's chat opened from the partner page.
QString aiPartnerPictureText();

// The local file of a picture: the first of messagekinds::pictureCandidates (with the picture
// folder, the temporary, home and program folders) that is a file holding a readable picture;
// empty when none is.
QString receivedPicture(const QString &content, const QString &msgId, const QString &pictureFolder);
// The local file of a picture another account sent: the first of
// messagekinds::peerPictureCandidates that, links resolved, is a regular file inside the picture
// folder holding a readable picture; empty when none is, so the picture comes from its URL.
QString peerPicture(const QString &content, const QString &msgId, const QString &pictureFolder);

// Emoji for a text that is one emoji code, else Text.
BubbleSpec::Kind textKindOf(const QString &content);

// A row of that message without its kind and content: the user's own rows carry no sender name.
BubbleSpec messageRow(const QString &msgId, bool isSelf, const QDateTime &time,
                      const BubbleSender &sender);

// A tip line at that time, and the one noting a recall.
BubbleSpec tip(const QString &text, const QDateTime &time);
BubbleSpec recallTip(const QString &text, const QDateTime &time);

} // namespace bubblespec
