/*
 * Paints one symbol for a call button into a transparent pixmap and wraps it as an icon, or writes
 * a call log line. paintCallIcon sets a brush without a pen and picks a helper by name; helpers
 * that need lines switch to strokes after their filled parts.
 */
#include "calls/CallIcon.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSide = 64;
constexpr qreal kStroke = 4.5;

// Needs at least one point, since the first is read unchecked.
QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    auto it = points.begin();
    path.moveTo(*it);
    for (++it; it != points.end(); ++it)
        path.lineTo(*it);
    path.closeSubpath();
    return path;
}

void strokeWith(QPainter &p, const QColor &color)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
}

void paintPhone(QPainter &p)
{
    // The origin moves to the middle of the 64 x 64 square, so the handset's coordinates lie
    // around 0 and it turns about its centre.
    p.translate(32, 32);
    p.rotate(45);
    p.drawRoundedRect(QRectF(-21, -8, 42, 16), 8, 8);
    p.drawRoundedRect(QRectF(-25, -14, 14, 22), 6, 6);
    p.drawRoundedRect(QRectF(11, -14, 14, 22), 6, 6);
}

void paintMic(QPainter &p, const QColor &color)
{
    p.drawRoundedRect(QRectF(24, 8, 16, 28), 8, 8);
    strokeWith(p, color);
    // Angles count in sixteenths of a degree: -2880 is 180 degrees clockwise from three o'clock,
    // the lower half.
    p.drawArc(QRectF(17, 18, 30, 26), 0, -2880);
    p.drawLine(QPointF(32, 44), QPointF(32, 52));
    p.drawLine(QPointF(24, 53), QPointF(40, 53));
}

void paintSpeaker(QPainter &p, const QColor &color)
{
    p.drawPath(closedPath({{12, 25}, {22, 25}, {33, 15}, {33, 49}, {22, 39}, {12, 39}}));
    strokeWith(p, color);
    // Starts at -55 degrees and spans 110, so the arc opens evenly around three o'clock.
    p.drawArc(QRectF(30, 20, 22, 24), -880, 1760);
    p.drawArc(QRectF(34, 13, 32, 38), -800, 1600);
}

void paintCamera(QPainter &p)
{
    p.drawRoundedRect(QRectF(8, 19, 32, 26), 6, 6);
    p.drawPath(closedPath({{43, 26}, {56, 18}, {56, 46}, {43, 38}}));
}

} // namespace

QIcon paintCallIcon(const QString &name, const QColor &color)
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (name == QLatin1String("phone"))
        paintPhone(p);
    else if (name == QLatin1String("mic"))
        paintMic(p, color);
    else if (name == QLatin1String("speaker"))
        paintSpeaker(p, color);
    else if (name == QLatin1String("camera"))
        paintCamera(p);
    p.end();
    return QIcon(pixmap);
}

void logCallEvent(const QString &text)
{
    qDebug() << "[CallLog]" << text;
}
