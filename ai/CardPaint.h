#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QColor;
class QPainter;
class QStyleOptionViewItem;

// What the AI folder's painted lists draw alike: rounded cards inset from their items, text at a
// style sheet's pixel sizes, and the notice of a list without rows.
namespace cardpaint {

inline constexpr int kCardRadius = 10;

// `base` at a pixel size and weight, as a style sheet's font-size and font-weight give it.
QFont sized(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
// `base` at a pixel size with the colour emoji font asked for first.
QFont emojiFont(const QFont &base, int pixelSize);
int lineHeight(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
// The height of the text word-wrapped to the width, in that font.
int wrappedHeight(const QFont &font, const QString &text, int width);
// The width the view gives its items: its viewport's, else the option's.
int viewWidth(const QStyleOptionViewItem &option);

// The card of an item: the item less 8 px at the sides and 4 px above and below.
QRect cardRect(const QRect &itemRect);
// The item's height for a card of that height.
int itemHeight(int cardHeight);
void fillRounded(QPainter *painter, const QRect &rect, int radius, const QColor &colour);
// A card at the lists' corner radius.
void paintCard(QPainter *painter, const QRect &card, const QColor &fill);

// The notice of an empty list: the text 13 px, centred across the item, 40 px below its top.
void paintNotice(QPainter *painter, const QRect &itemRect, const QString &text, const QFont &base);
// The notice's item when its height follows the font: the text and a line's room below it.
int noticeHeight(const QFont &base);

} // namespace cardpaint
