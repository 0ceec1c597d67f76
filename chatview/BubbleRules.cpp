/*
 * Turns measured text, quote and row sizes into bubble and row sizes, and picks the fallback texts
 * for quotes and avatars. The functions keep no state; the widths from textWidth and quoteWidth
 * are the kind of input bubbleWidth compares.
 */
#include "chatview/BubbleRules.h"

#include <QtMath>

#include <algorithm>

namespace bubble {

int textWidth(qreal idealWidth)
{
    // Rounding up keeps the last word from wrapping: 100.2 gives 101, while 3.0 gives 16 and 500.0
    // gives 388.
    return std::clamp(static_cast<int>(qCeil(idealWidth)), kMinTextWidth, kTextWidthLimit);
}

int bubbleWidth(int textWidth, int quoteWidth)
{
    return std::max(textWidth, quoteWidth) + kBubbleExtraWidth;
}

int bubbleHeight(int textHeight, bool hasQuote, int quoteHeight)
{
    const int height = textHeight + kBubbleExtraHeight;
    // A text 40 high gives 60; with a quote 30 high it gives 60 + 30 + 6 = 96.
    return hasQuote ? height + quoteHeight + kQuoteSpacing : height;
}

QSize loneEmojiPictureSize(const QSize &picture)
{
    // Small pictures are enlarged too: 20 × 10 becomes 48 × 24.
    return picture.scaled(kLoneEmojiSize, kLoneEmojiSize, Qt::KeepAspectRatio);
}

Quote quoteOf(const QJsonObject &reply)
{
    Quote quote;
    // toString() gives an empty string for a missing or non-string value, which leaves the quote
    // hidden.
    quote.msgId = reply.value(QStringLiteral("msgId")).toString();
    quote.shown = !quote.msgId.isEmpty();
    quote.name = reply.value(QStringLiteral("from")).toString();
    if (quote.name.isEmpty())
        quote.name = QStringLiteral("原消息");
    // The quote is one elided line, however many lines the quoted text has.
    quote.text = reply.value(QStringLiteral("content")).toString();
    quote.text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (quote.text.isEmpty())
        quote.text = QStringLiteral("[消息]");
    return quote;
}

int quoteWidth(int elidedTextAdvance, int nameAdvance)
{
    return std::min(std::max(elidedTextAdvance, nameAdvance) + kQuotePadding, kQuoteMaxWidth);
}

QString avatarPlaceholder(bool isSelf, const QString &senderName)
{
    if (isSelf)
        return QStringLiteral("我");
    return senderName.isEmpty() ? QStringLiteral("?") : senderName.left(1);
}

int textRowHeight(int bubbleHeight, bool hasSenderName, int rowPreferredHeight)
{
    const int bubbleSide = hasSenderName ? bubbleHeight + kSenderAllowance : bubbleHeight;
    // The margins come off the preferred height here because they are added back below. A bubble
    // of 60 with a name and a preferred height of 50 gives max(44, 78) + 6 = 84.
    const int rowSide = std::max(rowPreferredHeight - kRowVerticalMargins, kAvatarSize);
    return std::max(rowSide, bubbleSide) + kRowVerticalMargins;
}

} // namespace bubble
