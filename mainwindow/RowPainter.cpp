/*
 * Draws the parts that rows of several lists have in common: the highlight behind a row, avatar
 * tiles and a centred notice. paintAvatar chooses between paintPicture and paintLetterTile, and
 * the rectangles start from rowRect, so highlight and notice keep the same insets. Letter tiles
 * are kept in the application's QPixmapCache; painter state changed on the caller's painter is put
 * back.
 */
#include "mainwindow/RowPainter.h"

#include "core/Palette.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionViewItem>

namespace rowpaint {

namespace {

constexpr int kRowRadius = 10;
constexpr int kNoticeFontSize = 14;
constexpr int kLetterFontSize = 16;

} // namespace

QRect rowRect(const QRect &itemRect)
{
    // An item of 200 x 60 at (0, 0) gives 188 x 56 at (6, 2).
    return itemRect.adjusted(6, 2, -6, -2);
}

void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option)
{
    // Looked up at the first call and kept for the program's run, as this is called for row after
    // row.
    static const QColor selected = palette::colour(palette::kRowSelected);
    static const QColor hovered = palette::colour(palette::kRowHover);
    const bool isSelected = option.state & QStyle::State_Selected;
    if (!isSelected && !(option.state & QStyle::State_MouseOver))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Selection wins over hover when a row has both states.
    painter->setBrush(isSelected ? selected : hovered);
    painter->drawRoundedRect(QRectF(rowRect(option.rect)), kRowRadius, kRowRadius);
    painter->restore();
}

QFont font(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont sized(base);
    sized.setPixelSize(pixelSize);
    sized.setWeight(weight);
    return sized;
}

// A list shows few letters on few colours: each tile is drawn once and then copied.
void paintLetterTile(QPainter *painter, const QRect &tile, const QColor &fill,
                     const QString &letter, const QFont &base)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // The key names whatever changes the pixels: size, screen ratio, colour, font and letter. A
    // new input to the drawing must go in here too, or tiles that differ would share one picture.
    const QString key = QStringLiteral("lettertile|%1x%2@%3|%4|%5|%6")
                            .arg(tile.width())
                            .arg(tile.height())
                            .arg(ratio)
                            .arg(fill.rgba())
                            .arg(base.key(), letter);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // Sized in device pixels: a 40 x 40 tile at ratio 1.5 gets 60 x 60, while the drawing
        // below still counts in 40 x 40.
        picture = QPixmap(tile.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined; the corners outside the rounding must be clear.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        const QRect at(QPoint(0, 0), tile.size());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(at), kAvatarRadius, kAvatarRadius);
        p.setPen(Qt::white);
        p.setFont(font(base, kLetterFontSize, QFont::Bold));
        p.drawText(at, Qt::AlignCenter | Qt::TextSingleLine, letter);
        // Painting ends before the picture is copied into the cache.
        p.end();
        QPixmapCache::insert(key, picture);
    }
    painter->drawPixmap(tile.topLeft(), picture);
}

void paintAvatar(QPainter *painter, const QRect &tile, const AvatarPicture &pictureOf,
                 const QString &url, const QString &letter, const QFont &base)
{
    // Calling an empty std::function would throw, so a list without a picture source falls through
    // to the letter.
    const QPixmap picture = pictureOf ? pictureOf(url, kAvatarSize) : QPixmap();
    if (picture.isNull())
        paintLetterTile(painter, tile, palette::colour(palette::kAvatarPlaceholder), letter, base);
    else
        paintPicture(painter, tile, picture);
}

void paintPicture(QPainter *painter, const QRect &tile, const QPixmap &picture)
{
    // Drawn at the picture's own size from the tile's corner, not scaled, so the picture must
    // already have the tile's size.
    painter->drawPixmap(tile.topLeft(), picture);
}

QRect noticeRect(const QRect &itemRect)
{
    // An item of 300 x 200 leaves 288 x 196 for the row and 248 x 172 for the text.
    return rowRect(itemRect).adjusted(20, 12, -20, -12);
}

void paintNotice(QPainter *painter, const QRect &itemRect, const QString &text,
                 const QColor &colour, const QFont &base)
{
    painter->save();
    painter->setPen(colour);
    painter->setFont(font(base, kNoticeFontSize));
    painter->drawText(noticeRect(itemRect), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter->restore();
}

} // namespace rowpaint
