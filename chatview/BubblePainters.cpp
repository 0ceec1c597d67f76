/*
 * Measures and paints the transcript's bubbles, through a table that pairs a size function with a
 * paint function for each bubble kind. The size function runs first and returns the bubble's size;
 * for a text it also fills the quote and text rectangles of the Geometry, which the paint function
 * reads back. Both halves repeat the same fonts, paddings and gaps, so a change to one needs the
 * matching change in the other. Scaled emoji and call icons are kept in QPixmapCache and laid-out
 * quote lines in a cache of their own, so repaints can reuse them.
 */
#include "chatview/BubblePainters.h"

#include "chatview/BubbleRules.h"
#include "chatview/CardRules.h"
#include "chatview/EmojiTable.h"
#include "chatview/ImageBubble.h"
#include "chatview/MediaRules.h"
#include "chatview/PictureFrames.h"
#include "chatview/TranscriptPaint.h"
#include "chatview/TranscriptRow.h"
#include "chatview/TranscriptStyle.h"
#include "core/Palette.h"
#include "core/Paths.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCache>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>
#include <array>

using namespace transcriptstyle;
using namespace transcriptpaint;

namespace bubblepainters {

namespace {

using Kind = BubbleSpec::Kind;

// The file card's measures, shared by fileSize and paintFile. Of the 220 pixels, 24 go to padding,
// 30 to the icon and 10 to the gap, which leaves 156 for the name and the size.
constexpr int kFileCardWidth = 220;
constexpr int kFilePad = 12;
constexpr int kFilePadH = 12;
constexpr int kFileIconWidth = 30;
constexpr int kFileIconHeight = 36;
constexpr int kFileIconGap = 10;
constexpr int kFileLineGap = 3;

QFont fileNameFont()
{
    return pixelFont(13, QFont::Medium);
}

int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

// One name line and one text line, whatever the quote says; paintQuote steps down through the same
// parts.
int quoteHeight()
{
    return kQuotePadV + lineHeight(quoteNameFont()) + kQuoteLineGap + lineHeight(quoteTextFont()) +
           kQuotePadV;
}

int quoteWidthOf(const TranscriptRow &row)
{
    // Measured with the application's font, as a label measures before its style sheet applies.
    const QFontMetrics metrics(QApplication::font());
    return bubble::quoteWidth(metrics.horizontalAdvance(row.quoteText),
                              metrics.horizontalAdvance(row.quoteName));
}

// A quote's line with its emoji as pictures, laid out once for each text.
QTextDocument *quoteDocument(const QString &text, int lineHeight)
{
    // Each document has the default cost of 1, so up to 100 are kept. The cache owns them, and a
    // later insert may delete one, so a returned pointer is for immediate use and must not be
    // stored.
    static QCache<QString, QTextDocument> documents(100);
    // The height is part of the key because it sets the size of the emoji pictures: the same text
    // in a taller line needs another document.
    const QString key = QString::number(lineHeight) + QLatin1Char(':') + text;
    if (QTextDocument *kept = documents.object(key))
        return kept;
    auto *document = new QTextDocument;
    document->setDocumentMargin(0);
    document->setDefaultFont(quoteTextFont());
    QTextOption option = document->defaultTextOption();
    // Keeps the quote on a single line; what is too long for it is cut by the clip in paintQuote.
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    document->setHtml(emojiTextToHtml(text, std::max(1, lineHeight - 2)));
    // The cache takes ownership here. The pointer stays valid for the return, since a cost of 1 is
    // within the limit and the newest entry is not the one evicted.
    documents.insert(key, document);
    return document;
}

// A peer's bubble gets a one-pixel border, filled as the area between an outer and an inner
// outline; an own bubble has none. The fill is inset by half a pixel, so its edge lies in the
// middle of that border.
void paintTextBubble(QPainter *p, const QRectF &bubble, bool self)
{
    p->fillPath(bubblePath(bubble.adjusted(0.5, 0.5, -0.5, -0.5), self),
                color(self ? palette::kAccent : palette::kField));
    if (!self) {
        fillFrame(p, bubblePath(bubble, false, 0.5),
                  bubblePath(bubble.adjusted(1, 1, -1, -1), false, -0.5),
                  color(palette::kSeparator));
    }
}

// The result is null for an unknown code or an unreadable file, and paintEmoji then draws the code
// as text. Failures are not cached, so the file is tried again at the next paint.
QPixmap loneEmojiPicture(const QString &code)
{
    const QString path = emojiPathForCode(code.trimmed());
    const QString key = QStringLiteral("transcript-emoji:") + path;
    QPixmap picture;
    if (path.isEmpty() || QPixmapCache::find(key, &picture))
        return picture;
    const QPixmap original(path);
    if (original.isNull())
        return picture;
    // The target size was already worked out from the original's size, so the scaling follows it
    // exactly.
    picture = original.scaled(bubble::loneEmojiPictureSize(original.size()), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    QPixmapCache::insert(key, picture);
    return picture;
}

QPixmap callIcon(bool isVideo)
{
    const QString path = paths::iconPath(callpill::iconFileName(isVideo));
    // QPixmapCache is shared by the whole application; the prefix keeps these icons apart from the
    // emoji pictures and others stored there.
    const QString key = QStringLiteral("transcript-call:") + path;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const QPixmap original(path);
    if (original.isNull())
        return picture;
    // An icon that is not square comes out smaller than kCallIconSize on one side, so paintPill
    // centres it in its room.
    picture = original.scaled(kCallIconSize, kCallIconSize, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    QPixmapCache::insert(key, picture);
    return picture;
}

void paintQuote(QPainter *p, const TranscriptRow &row, const QRect &r)
{
    const bool self = row.message.isSelf;
    fillRounded(p, r, kQuoteRadius, self ? QColor(0, 0, 0, 46) : QColor(255, 255, 255, 18));
    const QRect inner = r.adjusted(kQuotePadH, kQuotePadV, -kQuotePadH, -kQuotePadV);
    const int nameHeight = QFontMetrics(quoteNameFont()).height();
    drawLine(p, QRect(inner.left(), inner.top(), inner.width(), nameHeight), quoteNameFont(),
             self ? QColor(255, 255, 255, 230) : color(palette::kQuoteNamePeer), row.quoteName);
    const QRect textLine(inner.left(), inner.top() + nameHeight + kQuoteLineGap, inner.width(),
                         QFontMetrics(quoteTextFont()).height());
    const QColor textColour(255, 255, 255, 153);
    // Without emoji codes the line is drawn directly, and no document has to be built or cached.
    if (!containsEmojiCode(row.quoteText)) {
        p->setFont(quoteTextFont());
        p->setPen(textColour);
        p->drawText(textLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.quoteText);
        return;
    }
    // Emoji codes are drawn as the bubble draws them, as pictures in the line.
    QTextDocument *document = quoteDocument(row.quoteText, textLine.height());
    p->save();
    // Centres the document in the line, upwards if it is taller: a height of 20 in a line of 16
    // starts 2 pixels above it.
    p->translate(textLine.left(),
                 textLine.top() + (textLine.height() - document->size().height()) / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, textColour);
    // context.clip only tells the layout what it may leave out; the painter's clip below is what
    // cuts the pixels. Both are in the document's coordinates, after the translate.
    context.clip = QRectF(0, 0, textLine.width(), document->size().height());
    p->setClipRect(context.clip, Qt::IntersectClip);
    document->documentLayout()->draw(p, context);
    p->restore();
}

// Lays out voice and call pills alike, mirrored by side: the mark sits at the right end of an own
// pill and at the left end of a peer's, and the text takes what remains.
void paintPill(QPainter *p, const TranscriptRow &row, const QRect &r)
{
    const bool self = row.message.isSelf;
    fillRounded(p, r, kPillRadius, color(self ? palette::kAccent : palette::kField));
    const QRect inner = r.adjusted(kPillPadH, 0, -kPillPadH, 0);
    QString mark;
    QPixmap icon;
    QFont markFont = pixelFont(14);
    int markWidth = 0;
    const QString &text = row.shownText;
    if (row.message.kind == Kind::Voice) {
        mark = QStringLiteral("▶");
        markWidth = QFontMetrics(markFont).horizontalAdvance(mark);
    } else {
        icon = callIcon(row.message.callIsVideo);
        if (icon.isNull()) {
            mark = row.message.callIsVideo ? QStringLiteral("📹") : QStringLiteral("📞");
            markFont = QApplication::font();
        }
        // The icon's width is reserved even when a character stands in for it, because callSize
        // has counted it.
        markWidth = kCallIconSize;
    }
    // QRect::right() is the last pixel inside, hence the + 1: with inner from 0 to 99 and a mark
    // of 20, the rectangle starts at 80 and ends at 99.
    const QRect markRect =
        self ? QRect(inner.right() - markWidth + 1, inner.top(), markWidth, inner.height())
             : QRect(inner.left(), inner.top(), markWidth, inner.height());
    const QRect textRect = self ? inner.adjusted(0, 0, -(markWidth + kPillGap), 0)
                                : inner.adjusted(markWidth + kPillGap, 0, 0, 0);
    if (!icon.isNull()) {
        const QSize size = icon.deviceIndependentSize().toSize();
        // center() rounds down for even sizes, and the + 1 makes up for it: in a room of 20 pixels
        // from 0 the centre is 9, and an icon of 20 starts at 9 - 10 + 1 = 0.
        p->drawPixmap(QRect(QPoint(markRect.center().x() - size.width() / 2 + 1,
                                   markRect.center().y() - size.height() / 2 + 1),
                            size),
                      icon);
    } else {
        drawLine(p, markRect, markFont, kWhite, mark, Qt::AlignCenter);
    }
    drawLine(p, textRect, pixelFont(13), kWhite, text);
}

// Walks down the card with y: title, items, divider, hint. The steps must add up to the height
// chainSize returned, or the hint leaves its place at the bottom padding.
void paintChainCard(QPainter *p, const TranscriptRow &row, const QRect &r)
{
    fillRounded(p, r, kBubbleRadius, color(palette::kCard), QColor(0, 0, 0, 15));
    const QRect inner = r.adjusted(kChainPadH, kChainPadTop, -kChainPadH, -kChainPadBottom);
    const QColor text = color(palette::kCardText);
    const int titleHeight = QFontMetrics(cardTitleFont()).height();
    drawLine(p, QRect(inner.left(), inner.top(), kChainIconWidth, titleHeight), pixelFont(13), text,
             QStringLiteral("\U0001F4CB"));
    // value() gives an empty string where the list has no such line, so a missing title draws
    // nothing.
    const QString title = row.cardLines.value(0);
    drawLine(p,
             QRect(inner.left() + kChainIconWidth + 6, inner.top(),
                   inner.width() - kChainIconWidth - 6, titleHeight),
             cardTitleFont(), text, title);
    int y = inner.top() + titleHeight + kCardLineGap;
    const QFont itemFont = pixelFont(12);
    const int itemHeight = QFontMetrics(itemFont).height();
    for (int i = 1; i < row.cardLines.size(); ++i) {
        drawLine(p, QRect(inner.left(), y, inner.width(), itemHeight), itemFont, text,
                 row.cardLines.at(i));
        y += itemHeight + kCardLineGap;
    }
    if (row.cardLines.size() > 1) {
        // 3 pixels and a gap, the 1-pixel divider and a gap, then 3 pixels and a gap: 7 pixels and
        // three gaps in all, as chainSize adds for a card with items.
        y += 3 + kCardLineGap;
        p->fillRect(QRect(inner.left(), y, inner.width(), 1), QColor(0, 0, 0, 20));
        y += 1 + kCardLineGap + 3 + kCardLineGap;
    }
    drawLine(p, QRect(inner.left(), y, inner.width(), QFontMetrics(pixelFont(11)).height()),
             pixelFont(11), color(palette::kCardHint), QStringLiteral("点击接龙"));
}

void paintCheckinCard(QPainter *p, const TranscriptRow &row, const QRect &r)
{
    fillRounded(p, r, 16, color(palette::kCard), QColor(7, 193, 96, 89));
    const QRect inner = r.adjusted(kCheckinPadH, kCheckinPad, -kCheckinPadH, -kCheckinPad);
    const QRect icon(inner.left(), inner.center().y() - kCheckinIconSize / 2 + 1, kCheckinIconSize,
                     kCheckinIconSize);
    drawLine(p, icon, pixelFont(22), color(palette::kCardText), QStringLiteral("✅"),
             Qt::AlignCenter);
    // The first pixel past the icon, plus a gap of 10.
    const int left = icon.right() + 1 + 10;
    const int titleHeight = QFontMetrics(checkinTitleFont()).height();
    const int subHeight = QFontMetrics(pixelFont(12)).height();
    // Title, a gap of 2 and subtitle are centred as one block. With line heights of 20 and 16 the
    // block is 38 high and starts 18 pixels above the centre.
    const int top = inner.center().y() - (titleHeight + 2 + subHeight) / 2 + 1;
    drawLine(p, QRect(left, top, inner.right() - left, titleHeight), checkinTitleFont(),
             color(palette::kCardText), row.cardLines.value(0));
    drawLine(p, QRect(left, top + titleHeight + 2, inner.right() - left, subHeight), pixelFont(12),
             color(palette::kCardHint), row.cardLines.value(1));
}

// ---- text ----

QSize textSize(const TranscriptRow &row, const TranscriptDelegate &delegate, Geometry &g)
{
    // paintText asks the delegate for this row's document again, so its layout must not change
    // between measuring and painting.
    QTextDocument *document = delegate.documentOf(row);
    // Rounded up, so that a width of 40.2 gets 41 pixels and the last glyph has its room.
    const int textWidth = qCeil(document->textWidth());
    const int textHeight = qCeil(document->size().height());
    const bool hasQuote = !row.quoteId.isEmpty();
    const int quoteW = hasQuote ? quoteWidthOf(row) : 0;
    const int quoteH = hasQuote ? quoteHeight() : 0;
    // Set only when there is a quote. paintText goes by whether this rectangle is empty, so the
    // Geometry must come in with an empty one.
    if (hasQuote)
        g.quote = QRect(kBubblePadH, kBubblePadV, quoteW, quoteH);
    // Both rectangles are relative to the bubble's top left corner; with a quote, the text moves
    // down by the quote's height and the spacing.
    const int textTop = kBubblePadV + (hasQuote ? quoteH + bubble::kQuoteSpacing : 0);
    g.text = QRect(kBubblePadH, textTop, textWidth + bubble::kTextAreaExtra, textHeight);
    return QSize(bubble::bubbleWidth(textWidth, quoteW),
                 bubble::bubbleHeight(textHeight, hasQuote, quoteH));
}

void paintText(QPainter *p, const TranscriptRow &row, const Geometry &g,
               const TranscriptDelegate &delegate)
{
    const bool self = row.message.isSelf;
    // The shape takes only the side from the row, and the side is in the key, which keeps own and
    // peer bubbles apart.
    drawStretched(p, g.bubble, QStringLiteral("transcript-bubble:%1").arg(self), kBubbleRadius + 1,
                  [self](QPainter *q, const QRectF &shape) { paintTextBubble(q, shape, self); });
    if (!g.quote.isEmpty())
        paintQuote(p, row, g.quote);
    QTextDocument *document = delegate.documentOf(row);
    p->save();
    // The document draws from its own origin, so the painter moves to the text's corner first, and
    // the clip starts at 0, 0.
    p->translate(g.text.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color(palette::kText));
    context.clip = QRectF(0, 0, g.text.width(), g.text.height());
    document->documentLayout()->draw(p, context);
    p->restore();
}

// ---- a lone emoji ----

QSize emojiSize(const TranscriptRow &, const TranscriptDelegate &, Geometry &)
{
    // A fixed square, whatever the code; the painter centres the picture, or the code as text,
    // inside it.
    return QSize(bubble::kLoneEmojiSize, bubble::kLoneEmojiSize);
}

void paintEmoji(QPainter *p, const TranscriptRow &row, const Geometry &g,
                const TranscriptDelegate &)
{
    const QPixmap picture = loneEmojiPicture(row.shownText);
    if (picture.isNull()) {
        drawLine(p, g.bubble, messageFont(), color(palette::kText), row.shownText, Qt::AlignCenter);
        return;
    }
    const QSize size = picture.size();
    p->drawPixmap(g.bubble.left() + (g.bubble.width() - size.width()) / 2,
                  g.bubble.top() + (g.bubble.height() - size.height()) / 2, picture);
}

// ---- a picture ----

// A row that shows a file rather than a picture of its own.
bool showsFile(const TranscriptRow &row)
{
    return row.picture.isNull() && row.message.kind == Kind::LocalImage;
}

// Measured once the row comes near the view: its file's picture is framed from then on.
QSize pictureSize(const TranscriptRow &row, const TranscriptDelegate &, Geometry &)
{
    // paintPicture must ask for the frame with the same path and side as are given here.
    if (showsFile(row))
        return PictureFrames::instance()->prepare(row.message.imagePath, row.message.isSelf);
    return row.picture.deviceIndependentSize().toSize();
}

void paintPicture(QPainter *p, const TranscriptRow &row, const Geometry &g,
                  const TranscriptDelegate &)
{
    if (!showsFile(row)) {
        p->drawPixmap(g.bubble.topLeft(), row.picture);
        return;
    }
    const QPixmap framed =
        PictureFrames::instance()->picture(row.message.imagePath, row.message.isSelf);
    // Null as long as the picture is not ready; the tile below fills the same rectangle meanwhile,
    // so the row keeps its size.
    if (!framed.isNull()) {
        p->drawPixmap(g.bubble, framed);
        return;
    }
    // The frame's tile alone until its picture is here.
    fillRounded(p, g.bubble, imagebubble::kRadius,
                color(row.message.isSelf ? palette::kAccent : palette::kField), QColor());
}

// ---- voice and call pills ----

QSize voiceSize(const TranscriptRow &row, const TranscriptDelegate &, Geometry &)
{
    // The width follows the seconds, not the length of the text drawn in the pill.
    return QSize(voicepill::width(row.message.voiceSeconds), voicepill::kHeight);
}

// Adds up the parts paintPill lays out: padding, mark, gap, text, padding. The font must stay the
// 13-pixel one used there, or the text no longer fits its room.
QSize callSize(const TranscriptRow &row, const TranscriptDelegate &, Geometry &)
{
    // Rounded up: a text a fraction of a pixel wider than its room is elided.
    return QSize(kPillPadH + kCallIconSize + kPillGap +
                     qCeil(QFontMetricsF(pixelFont(13)).horizontalAdvance(row.shownText)) +
                     kPillPadH,
                 voicepill::kHeight);
}

void paintPillRow(QPainter *p, const TranscriptRow &row, const Geometry &g,
                  const TranscriptDelegate &)
{
    paintPill(p, row, g.bubble);
}

// ---- cards ----

QSize chainSize(const TranscriptRow &row, const TranscriptDelegate &, Geometry &)
{
    // Title, items, divider when there are items, the hint; kCardLineGap between each.
    const int items = int(row.cardLines.size()) - 1;
    // chainRow always appends a title, so the count of items is not negative for a row it has
    // filled. Each item then adds its line and one gap.
    int height = kChainPadTop + kChainPadBottom + lineHeight(cardTitleFont());
    height += items * (lineHeight(pixelFont(12)) + kCardLineGap);
    if (items > 0)
        height += 3 * kCardLineGap + 3 + 1 + 3;
    // Without items the card is only the title, one gap and the hint between the paddings.
    height += kCardLineGap + lineHeight(pixelFont(11));
    return QSize(cards::kChainWidth, height);
}

QSize checkinSize(const TranscriptRow &, const TranscriptDelegate &, Geometry &)
{
    // The taller of the icon and the two text lines sets the height, and paintCheckinCard centres
    // both in it.
    const int text = lineHeight(checkinTitleFont()) + 2 + lineHeight(pixelFont(12));
    return QSize(cards::kCheckinWidth, 2 * kCheckinPad + std::max(kCheckinIconSize, text));
}

void paintChain(QPainter *p, const TranscriptRow &row, const Geometry &g,
                const TranscriptDelegate &)
{
    paintChainCard(p, row, g.bubble);
}

void paintCheckin(QPainter *p, const TranscriptRow &row, const Geometry &g,
                  const TranscriptDelegate &)
{
    paintCheckinCard(p, row, g.bubble);
}

// ---- a file ----

QSize fileSize(const TranscriptRow &, const TranscriptDelegate &, Geometry &)
{
    // The size line is counted even when the record gives no size, so file cards all have the same
    // height.
    const int text = lineHeight(fileNameFont()) + kFileLineGap + lineHeight(pixelFont(11));
    return QSize(kFileCardWidth, 2 * kFilePad + std::max(kFileIconHeight, text));
}

// A sheet with a folded corner and the file's suffix on it.
void paintFileIcon(QPainter *p, const QRect &r, const QString &suffix, bool self)
{
    // The path runs along pixel edges while right() and bottom() name the last pixel inside, hence
    // the + 1: an icon 30 wide at 0 has its edge at 30, not 29. The outline cuts the top right
    // corner off diagonally, 8 pixels from each side.
    const qreal fold = 8;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() + 1 - fold, r.top());
    sheet.lineTo(r.right() + 1, r.top() + fold);
    sheet.lineTo(r.right() + 1, r.bottom() + 1);
    sheet.lineTo(r.left(), r.bottom() + 1);
    sheet.closeSubpath();
    p->fillPath(sheet, self ? kWhite : color(palette::kAccent));
    QPainterPath corner;
    corner.moveTo(r.right() + 1 - fold, r.top());
    corner.lineTo(r.right() + 1 - fold, r.top() + fold);
    corner.lineTo(r.right() + 1, r.top() + fold);
    corner.closeSubpath();
    // The triangle lies inside the sheet, so the translucent black darkens the sheet's own colour
    // into a fold.
    p->fillPath(corner, QColor(0, 0, 0, 60));
    // At most four letters fit: "xhtml" reads XHTM, and a name without a suffix leaves the sheet
    // blank. On the 36-pixel icon the text's room starts 12 pixels down, below the fold.
    drawLine(p, r.adjusted(1, r.height() / 3, -1, 0), pixelFont(9, QFont::Bold),
             self ? color(palette::kAccent) : kWhite, suffix.left(4).toUpper(), Qt::AlignCenter);
}

void paintFile(QPainter *p, const TranscriptRow &row, const Geometry &g, const TranscriptDelegate &)
{
    const bool self = row.message.isSelf;
    fillRounded(p, g.bubble, kBubbleRadius, color(self ? palette::kAccent : palette::kField),
                self ? QColor() : color(palette::kSeparator));
    const QRect inner = g.bubble.adjusted(kFilePadH, kFilePad, -kFilePadH, -kFilePad);
    const QRect icon(inner.left(), inner.center().y() - kFileIconHeight / 2 + 1, kFileIconWidth,
                     kFileIconHeight);
    // Taken from the full name, since the cap on shownText could cut the suffix off. Only the part
    // after the last dot counts: a.tar.gz gives gz.
    paintFileIcon(p, icon, QFileInfo(row.message.text).suffix(), self);
    const int left = icon.right() + 1 + kFileIconGap;
    const int nameHeight = lineHeight(fileNameFont());
    const int sizeHeight = lineHeight(pixelFont(11));
    const int top = inner.center().y() - (nameHeight + kFileLineGap + sizeHeight) / 2 + 1;
    drawLine(p, QRect(left, top, inner.right() + 1 - left, nameHeight), fileNameFont(),
             self ? kWhite : color(palette::kText), row.shownText);
    // Without a size in the record, cardLines is empty and this draws an empty line; the name
    // keeps its place either way.
    drawLine(p, QRect(left, top + nameHeight + kFileLineGap, inner.right() + 1 - left, sizeHeight),
             pixelFont(11), self ? QColor(255, 255, 255, 180) : color(palette::kTextSecondary),
             row.cardLines.value(0));
}

// Ties a painter to its bubble kind; painterFor searches by that kind.
struct Entry
{
    Kind kind;
    Painter painter;
};

// In Kind's order of the bubbles.
constexpr std::array<Entry, BubbleSpec::kBubbleKindCount> kPainters = {{
    {Kind::Text, {textSize, paintText, RowHeight::Text, 4}},
    {Kind::Emoji, {emojiSize, paintEmoji, RowHeight::Text, 4}},
    {Kind::LocalImage, {pictureSize, paintPicture, RowHeight::Preferred, 2}},
    {Kind::RemoteImage, {pictureSize, paintPicture, RowHeight::Preferred, 2}},
    {Kind::Voice, {voiceSize, paintPillRow, RowHeight::Preferred, 2}},
    {Kind::CallRecord, {callSize, paintPillRow, RowHeight::Preferred, 2}},
    {Kind::Chain, {chainSize, paintChain, RowHeight::Card, 2}},
    {Kind::Checkin, {checkinSize, paintCheckin, RowHeight::Card, 2}},
    {Kind::File, {fileSize, paintFile, RowHeight::Preferred, 4}},
}};

// Each row must hold Text plus its index, so a missing or doubled kind stops the build. A new
// bubble kind needs a row here as well as in the table of BubbleKinds.cpp.
constexpr bool inBubbleOrder()
{
    for (std::size_t i = 0; i < kPainters.size(); ++i) {
        if (std::size_t(kPainters[i].kind) != std::size_t(Kind::Text) + i)
            return false;
    }
    return true;
}
static_assert(inBubbleOrder(), "one painter for each bubble kind, in its order");

} // namespace

// Null for the kinds that are no bubbles, such as a tip or a skipped row, so the caller has to
// check. Any other result points into the constant table and stays valid for the whole run.
const Painter *painterFor(BubbleSpec::Kind kind)
{
    for (const Entry &entry : kPainters) {
        if (entry.kind == kind)
            return &entry.painter;
    }
    return nullptr;
}

} // namespace bubblepainters
