#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QRect>
#include <QString>
#include <QVector>

// The drawing pieces the transcript's rows share: bubble outlines, frames, cached pictures and
// single lines of text.
namespace transcriptpaint {

inline const QColor kWhite(255, 255, 255);

// A rounded rectangle whose bottom corner on the sender's side is the small "tail" corner;
// `grow` is added to every radius.
QPainterPath bubblePath(const QRectF &r, bool isSelf, qreal grow = 0);

// The shape's 1 px frame, as a 1 px pen on its outline half a pixel in would paint it, drawn as
// a filled ring: the raster engine strokes an antialiased curve a pixel at a time.
void fillFrame(QPainter *p, const QPainterPath &outer, const QPainterPath &inner,
               const QColor &border);

QPainterPath roundedPath(const QRectF &r, qreal radius);

void fillRounded(QPainter *p, const QRectF &r, qreal radius, const QColor &fill,
                 const QColor &border = QColor());

qreal ratioOf(const QPainter *p);

// The text as it fits the width, kept: rows repeat their names and labels, and measuring a line
// costs as much as drawing it.
QString elidedLine(const QFont &font, const QString &text, int width);

// Text is drawn straight onto the row: through a transparent picture it would lose the gamma
// its antialiasing gets on the background.
void drawLine(QPainter *p, const QRect &r, const QFont &font, const QColor &colour,
              const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// A picture painted once and copied after: an antialiased edge or a line of text costs many
// times more to rasterise than to copy, and rows repeat both.
template<typename Paint>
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
template<typename Band>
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
template<typename Paint>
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

} // namespace transcriptpaint
