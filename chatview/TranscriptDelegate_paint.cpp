#include "chatview/TranscriptDelegate.h"

#include "chatview/BubbleRules.h"
#include "chatview/CardRules.h"
#include "chatview/EmojiTable.h"
#include "chatview/MediaRules.h"
#include "chatview/TranscriptStyle.h"
#include "core/Palette.h"
#include "core/Paths.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextDocument>

using namespace transcriptstyle;

namespace {

using Kind = BubbleSpec::Kind;

const QColor kWhite(255, 255, 255);

// A rounded rectangle whose bottom corner on the sender's side is the small "tail" corner.
QPainterPath bubblePath(const QRectF &r, bool isSelf)
{
    const qreal big = kBubbleRadius;
    const qreal bl = isSelf ? big : kBubbleTailRadius;
    const qreal br = isSelf ? kBubbleTailRadius : big;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + big);
    path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    return path;
}

void fillRounded(QPainter *p, const QRectF &r, qreal radius, const QColor &fill,
                 const QColor &border = QColor())
{
    p->setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p->setBrush(fill);
    const QRectF shape = border.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
    p->drawRoundedRect(shape, radius, radius);
}

void drawLine(QPainter *p, const QRect &r, const QFont &font, const QColor &colour,
              const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(colour);
    p->drawText(r, int(align) | Qt::TextSingleLine,
                QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
}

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
    picture = original.scaled(bubble::loneEmojiPictureSize(original.size()), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    QPixmapCache::insert(key, picture);
    return picture;
}

QPixmap callIcon(bool isVideo)
{
    const QString path = paths::iconPath(callpill::iconFileName(isVideo));
    const QString key = QStringLiteral("transcript-call:") + path;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const QPixmap original(path);
    if (original.isNull())
        return picture;
    picture = original.scaled(kCallIconSize, kCallIconSize, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    QPixmapCache::insert(key, picture);
    return picture;
}

void paintAvatar(QPainter *p, const QRect &r, const QString &text, const QPixmap &picture)
{
    if (!picture.isNull()) {
        p->drawPixmap(r, picture);
        return;
    }
    fillRounded(p, r, 7, color(palette::kAvatarPlaceholder));
    drawLine(p, r, pixelFont(12, QFont::Bold), kWhite, text, Qt::AlignCenter);
}

void paintFailureMark(QPainter *p, const QRect &r)
{
    p->setPen(Qt::NoPen);
    p->setBrush(color(palette::kFailure));
    p->drawEllipse(r);
    drawLine(p, r, pixelFont(11, QFont::Bold), color(palette::kOnAccent), QStringLiteral("!"),
             Qt::AlignCenter);
}

void paintQuote(QPainter *p, const TranscriptRow &row, const QRect &r)
{
    const bool self = row.message.isSelf;
    fillRounded(p, r, kQuoteRadius, self ? QColor(0, 0, 0, 46) : QColor(255, 255, 255, 18));
    const QRect inner = r.adjusted(kQuotePadH, kQuotePadV, -kQuotePadH, -kQuotePadV);
    const int nameHeight = QFontMetrics(quoteNameFont()).height();
    drawLine(p, QRect(inner.left(), inner.top(), inner.width(), nameHeight), quoteNameFont(),
             self ? QColor(255, 255, 255, 230) : color(palette::kQuoteNamePeer), row.quoteName);
    p->setFont(quoteTextFont());
    p->setPen(QColor(255, 255, 255, 153));
    const QRect textLine(inner.left(), inner.top() + nameHeight + kQuoteLineGap, inner.width(),
                         QFontMetrics(quoteTextFont()).height());
    p->drawText(textLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.quoteText);
}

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
        markWidth = kCallIconSize;
    }
    const QRect markRect = self ? QRect(inner.right() - markWidth + 1, inner.top(), markWidth,
                                        inner.height())
                                : QRect(inner.left(), inner.top(), markWidth, inner.height());
    const QRect textRect = self ? inner.adjusted(0, 0, -(markWidth + kPillGap), 0)
                                : inner.adjusted(markWidth + kPillGap, 0, 0, 0);
    if (!icon.isNull()) {
        const QSize size = icon.deviceIndependentSize().toSize();
        p->drawPixmap(QRect(QPoint(markRect.center().x() - size.width() / 2 + 1,
                                   markRect.center().y() - size.height() / 2 + 1),
                            size),
                      icon);
    } else {
        drawLine(p, markRect, markFont, kWhite, mark, Qt::AlignCenter);
    }
    drawLine(p, textRect, pixelFont(13), kWhite, text);
}

void paintChainCard(QPainter *p, const TranscriptRow &row, const QRect &r)
{
    fillRounded(p, r, kBubbleRadius, color(palette::kCard), QColor(0, 0, 0, 15));
    const QRect inner = r.adjusted(kChainPadH, kChainPadTop, -kChainPadH, -kChainPadBottom);
    const QColor text = color(palette::kCardText);
    const int titleHeight = QFontMetrics(cardTitleFont()).height();
    drawLine(p, QRect(inner.left(), inner.top(), kChainIconWidth, titleHeight), pixelFont(13), text,
             QStringLiteral("\U0001F4CB"));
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
    const int left = icon.right() + 1 + 10;
    const int titleHeight = QFontMetrics(checkinTitleFont()).height();
    const int subHeight = QFontMetrics(pixelFont(12)).height();
    const int top = inner.center().y() - (titleHeight + 2 + subHeight) / 2 + 1;
    drawLine(p, QRect(left, top, inner.right() - left, titleHeight), checkinTitleFont(),
             color(palette::kCardText), row.cardLines.value(0));
    drawLine(p, QRect(left, top + titleHeight + 2, inner.right() - left, subHeight), pixelFont(12),
             color(palette::kCardHint), row.cardLines.value(1));
}

} // namespace

void TranscriptDelegate::paintRow(QPainter *p, const TranscriptRow &row, const QRect &rect,
                                  const Look &look) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    const Geometry g = geometryOf(row, rect.width());
    switch (row.type) {
    case TranscriptRow::Type::Separator:
        drawLine(p, g.text, pixelFont(10), color(palette::kTextMuted), row.shownText,
                 Qt::AlignCenter);
        break;
    case TranscriptRow::Type::Tip:
        p->setFont(pixelFont(12));
        p->setPen(QColor(255, 255, 255, 89));
        p->drawText(g.text.adjusted(kTipPadH, kTipPadV, -kTipPadH, -kTipPadV),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, row.shownText);
        break;
    case TranscriptRow::Type::Message:
        paintAvatar(p, g.avatar, row.avatarText, look.avatar);
        if (!g.sender.isEmpty()) {
            drawLine(p, g.sender.adjusted(kSenderIndent, 0, 0, 0), pixelFont(11),
                     color(palette::kTextSecondary), row.shownSender);
        }
        if (!g.mark.isEmpty())
            paintFailureMark(p, g.mark);
        switch (row.message.kind) {
        case Kind::Emoji: {
            const QPixmap picture = loneEmojiPicture(row.shownText);
            if (picture.isNull()) {
                drawLine(p, g.bubble, messageFont(), color(palette::kText), row.shownText,
                         Qt::AlignCenter);
            } else {
                const QSize size = picture.size();
                p->drawPixmap(g.bubble.left() + (g.bubble.width() - size.width()) / 2,
                              g.bubble.top() + (g.bubble.height() - size.height()) / 2, picture);
            }
            break;
        }
        case Kind::Text: {
            p->setPen(row.message.isSelf ? QPen(Qt::NoPen) : QPen(color(palette::kSeparator), 1));
            p->setBrush(color(row.message.isSelf ? palette::kAccent : palette::kField));
            p->drawPath(bubblePath(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), row.message.isSelf));
            if (!g.quote.isEmpty())
                paintQuote(p, row, g.quote);
            QTextDocument *document = documentOf(row);
            p->save();
            p->translate(g.text.topLeft());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, color(palette::kText));
            context.clip = QRectF(0, 0, g.text.width(), g.text.height());
            document->documentLayout()->draw(p, context);
            p->restore();
            break;
        }
        case Kind::LocalImage:
        case Kind::RemoteImage:
            p->drawPixmap(g.bubble.topLeft(), row.picture);
            break;
        case Kind::Voice:
        case Kind::CallRecord:
            paintPill(p, row, g.bubble);
            break;
        case Kind::Chain:
            paintChainCard(p, row, g.bubble);
            break;
        case Kind::Checkin:
            paintCheckinCard(p, row, g.bubble);
            break;
        case Kind::Skip:
        case Kind::Tip:
        case Kind::RecallTip:
            break;
        }
        break;
    }
    p->restore();
}
