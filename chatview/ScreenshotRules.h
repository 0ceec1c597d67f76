#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The screenshot overlay's geometry, decided without widgets.
namespace shotrules {

constexpr int kMinSelection = 5; // a selection must be wider and taller than this
constexpr int kButtonSize = 32;
constexpr int kButtonStep = 36;    // from the confirm button to the cancel button
constexpr int kSizeLabelRise = 24; // the size label sits this far above the selection
constexpr int kHandleSize = 6;

// From the press point to the current point; the pixel under the current point is outside.
QRect selectionRect(const QPoint &press, const QPoint &current);

bool isSelection(const QRect &selection);

// The selection in the screen picture's device pixels, each value rounded to the nearest.
QRect deviceRect(const QRect &selection, qreal ratio);

// "W x H" in device pixels.
QString sizeText(const QRect &selection, qreal ratio);

// The confirm button's place: below the selection, or above it near the bottom edge; ending
// 2 px left of the selection's right edge, and never left of x = 4.
QPoint confirmButtonPos(const QRect &selection, const QSize &overlay);

// The four corner handles of a selection.
QList<QRect> handleRects(const QRect &selection);

} // namespace shotrules
