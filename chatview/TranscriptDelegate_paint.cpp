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
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextDocument>

using namespace transcriptstyle;

namespace {

using Kind = BubbleSpec::Kind;

const QColor kWhite(255, 255, 255);

// A rounded rectangle whose bottom corner on the sender's side is the small "tail" corner;
// `grow` is added to every radius.
QPainterPath bubblePath(const QRectF &r, bool isSelf, qreal grow = 0)
{
    const qreal big = kBubbleRadius + grow;
    const qreal bl = (isSelf ? kBubbleRadius : kBubbleTailRadius) + grow;
    const qreal br = (isSelf ? kBubbleTailRadius : kBubbleRadius) + grow;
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

// The shape's 1 px frame, as a 1 px pen on its outline half a pixel in would paint it, drawn as
// a filled ring: the raster engine strokes an antialiased curve a pixel at a time.
void fillFrame(QPainter *p, const QPainterPath &outer, const QPainterPath &inner,
               const QColor &border)
{
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    p->fillPath(ring, border);
}

QPainterPath roundedPath(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void fillRounded(QPainter *p, const QRectF &r, qreal radius, const QColor &fill,
                 const QColor &border = QColor())
{
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    if (!border.isValid()) {
        p->drawRoundedRect(r, radius, radius);
        return;
    }
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    fillFrame(p, roundedPath(r, radius + 0.5),
              roundedPath(r.adjusted(1, 1, -1, -1), radius - 0.5), border);
}

// A picture painted once and copied after: an antialiased edge or a line of text costs many
// times more to rasterise than to copy, and rows repeat both.
template <typename Paint>
QPixmap remembered(const QString &key, const QSize &size, qreal ratio, Paint &&paint)
{
    const QString fullKey = key + QLatin1Char('@') + QString::number(ratio);
    QPixmap picture;
    if (QPixmapCache::find(fullKey, &picture))
        return picture;
    picture = QPixmap((QSizeF(size) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(&painter);
    painter.end();
    QPixmapCache::insert(fullKey, picture);
    return picture;
}

qreal ratioOf(const QPainter *p)
{
    return p->device() ? p->device()->devicePixelRatioF() : 1.0;
}

// The text as it fits the width, kept: rows repeat their names and labels, and measuring a line
// costs as much as drawing it.
QString elidedLine(const QFont &font, const QString &text, int width)
{
    static QCache<QString, QString> lines(2000);
    const QString key = font.key() + QLatin1Char(':') + QString::number(width) +
                        QLatin1Char(':') + text;
    if (const QString *kept = lines.object(key))
        return *kept;
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
    lines.insert(key, new QString(elided));
    return elided;
}

// Text is drawn straight onto the row: through a transparent picture it would lose the gamma
// its antialiasing gets on the background.
void drawLine(QPainter *p, const QRect &r, const QFont &font, const QColor &colour,
              const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(colour);
    p->drawText(r, int(align) | Qt::TextSingleLine, elidedLine(font, text, r.width()));
}

// A shape painted once into a square picture of 2 * corner + 1 pixels, whose middle row and
// column repeat along the shape's edges.
struct Tile
{
    QPixmap picture;
    QVector<QColor> across; // the middle row's colours, one a device pixel
    QVector<QColor> down;   // the middle column's
};

// Fills the runs of one colour among `colours` (one a device pixel) as bands: `band` gives the
// logical rectangle of the device pixels [first, first + count).
template <typename Band>
void fillRuns(QPainter *p, const QVector<QColor> &colours, int from, int to, Band &&band)
{
    for (int i = from; i < to;) {
        int end = i + 1;
        while (end < to && colours.at(end) == colours.at(i))
            ++end;
        if (colours.at(i).alpha() > 0)
            p->fillRect(band(i, end - i), colours.at(i));
        i = end;
    }
}

// The shape drawn from its tile: the corners copied, the edges and the middle filled with the
// colours that repeat along them. Rasterising the antialiased outline costs many times more. A
// ratio that is no whole number, or a shape smaller than its tile, is painted as it is.
template <typename Paint>
void drawStretched(QPainter *p, const QRect &r, const QString &key, int corner, Paint &&paint)
{
    const qreal ratio = ratioOf(p);
    const int side = 2 * corner + 1;
    if (ratio != qRound(ratio) || r.width() < side || r.height() < side) {
        paint(p, QRectF(r));
        return;
    }
    static QHash<QString, Tile> tiles;
    const QString tileKey = key + QLatin1Char('@') + QString::number(ratio);
    auto it = tiles.find(tileKey);
    if (it == tiles.end()) {
        const int pixels = side * int(ratio);
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRectF(0, 0, side, side));
        painter.end();
        Tile tile{QPixmap::fromImage(image), {}, {}};
        const int middle = corner * int(ratio);
        for (int i = 0; i < pixels; ++i) {
            tile.across.append(image.pixelColor(i, middle));
            tile.down.append(image.pixelColor(middle, i));
        }
        it = tiles.insert(tileKey, tile);
    }
    const Tile &tile = *it;
    const int c = corner;
    const int cd = corner * int(ratio); // the corner in device pixels
    const qreal unit = 1.0 / ratio;
    for (const QPoint at : {QPoint(0, 0), QPoint(r.width() - c, 0), QPoint(0, r.height() - c),
                            QPoint(r.width() - c, r.height() - c)}) {
        const QPoint from(at.x() ? c + 1 : 0, at.y() ? c + 1 : 0);
        p->drawPixmap(QRectF(r.topLeft() + at, QSizeF(c, c)), tile.picture,
                      QRectF(QPointF(from) * ratio, QSizeF(cd, cd)));
    }
    const qreal innerTop = r.top() + c;
    const qreal innerHeight = r.height() - 2 * c;
    const qreal innerLeft = r.left() + c;
    const qreal innerWidth = r.width() - 2 * c;
    const int pixels = tile.across.size();
    // Left and right edges, then top and bottom, then the middle.
    fillRuns(p, tile.across, 0, cd, [&](int first, int count) {
        return QRectF(r.left() + first * unit, innerTop, count * unit, innerHeight);
    });
    fillRuns(p, tile.across, pixels - cd, pixels, [&](int first, int count) {
        return QRectF(r.left() + r.width() - (pixels - first) * unit, innerTop, count * unit,
                      innerHeight);
    });
    fillRuns(p, tile.down, 0, cd, [&](int first, int count) {
        return QRectF(innerLeft, r.top() + first * unit, innerWidth, count * unit);
    });
    fillRuns(p, tile.down, pixels - cd, pixels, [&](int first, int count) {
        return QRectF(innerLeft, r.top() + r.height() - (pixels - first) * unit, innerWidth,
                      count * unit);
    });
    fillRuns(p, tile.across, cd, pixels - cd,
             [&](int, int) { return QRectF(innerLeft, innerTop, innerWidth, innerHeight); });
}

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
    const QPixmap shape =
        remembered(QStringLiteral("transcript-avatar:%1x%2").arg(r.width()).arg(r.height()),
                   r.size(), ratioOf(p), [&](QPainter *q) {
                       fillRounded(q, QRect(QPoint(0, 0), r.size()), 7,
                                   color(palette::kAvatarPlaceholder));
                   });
    p->drawPixmap(r.topLeft(), shape);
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

// A small grey clock: the IM layer has the message but has not acknowledged it yet.
void paintPendingMark(QPainter *p, const QRect &r)
{
    const QRectF face = QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen pen(color(palette::kTextSecondary), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(face);
    const QPointF centre = face.center();
    p->drawLine(centre, QPointF(centre.x(), face.top() + 3.5));
    p->drawLine(centre, QPointF(face.right() - 4, centre.y()));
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
        if (!g.mark.isEmpty() && row.message.failed)
            paintFailureMark(p, g.mark);
        else if (!g.mark.isEmpty())
            paintPendingMark(p, g.mark);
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
            const bool self = row.message.isSelf;
            drawStretched(p, g.bubble, QStringLiteral("transcript-bubble:%1").arg(self),
                          kBubbleRadius + 1, [self](QPainter *q, const QRectF &shape) {
                              paintTextBubble(q, shape, self);
                          });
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
