#pragma once

#include "chatview/BubbleSpec.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

// One item of the transcript: a message row, a time separator or a tip line. What it shows is
// decided when it is added; its height is measured once and kept.
struct TranscriptRow
{
    enum class Type { Message, Separator, Tip };

    Type type = Type::Message;
    quint64 key = 0;  // unique in the model for the row's life; ids may repeat or be empty
    BubbleSpec message;  // for a separator or tip only `text` and `time` count
    QPixmap picture;  // an image row's framed picture, or its placeholder
    bool placeholder = false; // a remote image still downloading
    QString avatarText;       // the placeholder letter until the picture comes

    // Drawn from the message with the limits applied (TranscriptLimits.h).
    QString shownSender; // above a peer's bubble; empty when none is shown
    QString shownText;   // the text bubble's text, the tip's or separator's line
    QString quoteName;   // empty without a quote
    QString quoteText;   // already elided to one line
    QString quoteId;
    QStringList cardLines; // chain: title then items; check-in: "打卡" then the subtitle
    QString cardAction;    // what a click on the card hands on: the chain's JSON or the date

    // Measured by the delegate for `heightWidth` (tips wrap to the view's width; other rows do not
    // depend on it).
    mutable int height = -1;
    mutable int heightWidth = -1;
};
