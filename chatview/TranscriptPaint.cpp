/*
 * Builds the outlines and draws the frames and single lines that the rows share. The path
 * functions only build shapes; fillFrame and fillRounded put them on the painter, and drawLine
 * passes its text through elidedLine's cache. fillRounded and drawLine leave the pen, brush or
 * font they set on the painter.
 */
#include "chatview/TranscriptPaint.h"

#include "chatview/TranscriptStyle.h"

#include <QCache>
#include <QFontMetrics>

using namespace transcriptstyle;

namespace transcriptpaint {

QPainterPath bubblePath(const QRectF &r, bool isSelf, qreal grow)
{
    const qreal big = kBubbleRadius + grow;
    // An own bubble gets radius 4 at the bottom right and 10 elsewhere, a peer's 4 at the bottom
    // left, before `grow` is added.
    const qreal bl = (isSelf ? kBubbleRadius : kBubbleTailRadius) + grow;
    const qreal br = (isSelf ? kBubbleTailRadius : kBubbleRadius) + grow;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    // Angles count anticlockwise from three o'clock, so each -90 sweep turns clockwise and goes on
    // from where the last line ended.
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

void fillFrame(QPainter *p, const QPainterPath &outer, const QPainterPath &inner,
               const QColor &border)
{
    QPainterPath ring = outer;
    ring.addPath(inner);
    // The area inside both outlines counts twice and stays unpainted, which leaves the ring.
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
                 const QColor &border)
{
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    if (!border.isValid()) {
        p->drawRoundedRect(r, radius, radius);
        return;
    }
    // The fill ends in the middle of the 1 px frame, so none of it shows outside. For radius 8 the
    // ring runs between radii 8.5 and 7.5.
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    fillFrame(p, roundedPath(r, radius + 0.5), roundedPath(r.adjusted(1, 1, -1, -1), radius - 0.5),
              border);
}

qreal ratioOf(const QPainter *p)
{
    return p->device() ? p->device()->devicePixelRatioF() : 1.0;
}

QString elidedLine(const QFont &font, const QString &text, int width)
{
    static QCache<QString, QString> lines(2000);
    const QString key =
        font.key() + QLatin1Char(':') + QString::number(width) + QLatin1Char(':') + text;
    if (const QString *kept = lines.object(key))
        return *kept;
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
    // The cache owns its copy and may drop it on a later insert, so callers get a string of their
    // own.
    lines.insert(key, new QString(elided));
    return elided;
}

void drawLine(QPainter *p, const QRect &r, const QFont &font, const QColor &colour,
              const QString &text, Qt::Alignment align)
{
    p->setFont(font);
    p->setPen(colour);
    p->drawText(r, int(align) | Qt::TextSingleLine, elidedLine(font, text, r.width()));
}

} // namespace transcriptpaint
