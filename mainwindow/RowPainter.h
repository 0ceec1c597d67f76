#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <functional>

class QColor;
class QPainter;
class QPixmap;
class QStyleOptionViewItem;

// What the side lists' painting delegates draw alike: the rounded row under the pointer or
// selected, the square avatar tiles and the centred notice of a list without rows.
namespace rowpaint {

// (url, size): the avatar picture, rounded, or a null pixmap while there is none yet.
using AvatarPicture = std::function<QPixmap(const QString &url, int size)>;

// The square avatars of the side lists.
inline constexpr int kAvatarSize = 40;
inline constexpr int kAvatarRadius = 8;

// The part of an item the row draws on: the item less 6 px at the sides and 2 px above and below.
QRect rowRect(const QRect &itemRect);
// The rounded row of a hovered or selected item; nothing for the others.
void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option);
// `base` at a pixel size and weight, as a style sheet's font-size and font-weight give it.
QFont font(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
// A rounded tile of that colour with the letter centred in white, bold 16 px.
void paintLetterTile(QPainter *painter, const QRect &tile, const QColor &fill,
                     const QString &letter, const QFont &base);
// The picture `pictureOf` gives for the URL, or while there is none the letter on the avatar
// placeholder's colour.
void paintAvatar(QPainter *painter, const QRect &tile, const AvatarPicture &pictureOf,
                 const QString &url, const QString &letter, const QFont &base);
// A picture, already rounded, on the tile.
void paintPicture(QPainter *painter, const QRect &tile, const QPixmap &picture);
// A notice row: the text centred, 14 px, 20 px in from the row's sides and 12 px from its top and
// bottom.
QRect noticeRect(const QRect &itemRect);
void paintNotice(QPainter *painter, const QRect &itemRect, const QString &text,
                 const QColor &colour, const QFont &base);

} // namespace rowpaint
