#pragma once

#include <QString>

class QColor;
class QFont;
class QPainter;
class QRect;

// Text kept from a chat bubble holds the bubble's emoji codes ("[奸笑]"); cards draw them as the
// bubble did, as pictures the height of a line. Text without a known code is left to the caller's
// plain drawing.
namespace emojiline {

// The height the text takes at `width`, wrapped.
int wrappedHeight(const QString &text, const QFont &font, int width);

// Draws the text in `rect`, wrapped, or on one line centred vertically and cut at the right edge.
void paint(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
           const QColor &colour, bool wrapped);

} // namespace emojiline
