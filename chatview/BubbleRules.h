#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>

// Sizes and texts of the bubble rows, decided without widgets; the row builders stay thin.
namespace bubble {

constexpr int kAvatarSize = 32;
constexpr int kTextWidthLimit = 388; // the text area is at most this + kTextAreaExtra wide
constexpr int kTextAreaExtra = 8;
constexpr int kMinTextWidth = 16;
constexpr int kBubbleExtraWidth = 36;
constexpr int kBubbleExtraHeight = 20;
constexpr int kQuoteElideWidth = 372;
constexpr int kQuoteMaxWidth = 388;
constexpr int kQuotePadding = 16;
constexpr int kQuoteSpacing = 6; // between the quote and the text
constexpr int kLoneEmojiSize = 48;
constexpr int kInlineEmojiSize = 20;
constexpr int kSenderAllowance = 18; // room for the sender name above a bubble
constexpr int kRowVerticalMargins = 6;

// The text width of a bubble from the document's ideal width: rounded up, kept in
// kMinTextWidth..kTextWidthLimit.
int textWidth(qreal idealWidth);

int bubbleWidth(int textWidth, int quoteWidth);
int bubbleHeight(int textHeight, bool hasQuote, int quoteHeight);

// The lone-emoji picture scaled to fit kLoneEmojiSize square, aspect ratio kept.
QSize loneEmojiPictureSize(const QSize &picture);

// The quote block of a reply: shown only for a non-empty string "msgId"; the sender falls back
// to "原消息" and the text to "[消息]"; line breaks in the text become blanks.
struct Quote
{
    bool shown = false;
    QString msgId;
    QString name;
    QString text;
};
Quote quoteOf(const QJsonObject &reply);

// The quote block's width from the advances of its elided text and of its name.
int quoteWidth(int elidedTextAdvance, int nameAdvance);

// "我" for the user's own row, else the sender name's first character, else "?".
QString avatarPlaceholder(bool isSelf, const QString &senderName);

// A text row's fixed height: the bubble (plus kSenderAllowance when a sender name was given,
// shown or not) against the row layout's preferred height.
int textRowHeight(int bubbleHeight, bool hasSenderName, int rowPreferredHeight);

} // namespace bubble
