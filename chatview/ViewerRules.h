#pragma once

#include <QPoint>
#include <QSize>

// The image viewer's sizes and steps, decided without widgets.
namespace viewer {

constexpr double kZoomStep = 1.15;
constexpr double kMinZoom = 0.2;
constexpr double kMaxZoom = 8.0;
constexpr int kDragThreshold = 4;  // px of Manhattan distance before a press becomes a drag
constexpr int kMargin = 12;        // around the scroll area, also the room for the layout
constexpr int kMinViewport = 200;  // a smaller viewport is not laid out against
constexpr int kMinAvailable = 100; // below this the layout waits and retries
constexpr int kRetryMs = 30;
constexpr qint64 kMaxDecodePixels = 60000000;
constexpr int kMaxSide = 8192;
constexpr qint64 kMaxShownPixels = 40000000;

// The size the picture is read at: whole, or scaled down to about kMaxDecodePixels.
QSize decodeSize(const QSize &picture);

// The viewport, or where it is still too small, the screen's available size.
QSize baseSize(const QSize &viewport, const QSize &screenAvailable);

// The room for the picture: the base less the margins on both sides.
QSize availableSize(const QSize &base);

// The picture scaled to fill the room, aspect ratio kept; the picture's own size when that is
// empty.
QSize fittedSize(const QSize &picture, const QSize &available);

// The shown size at a zoom over the fitted one, capped at kMaxSide per side and kMaxShownPixels;
// a cap lowers *zoom to what is shown.
QSize shownSize(const QSize &fitted, double *zoom);

double zoomedBy(double zoom, double factor);

// True once a press has moved more than kDragThreshold.
bool isDrag(const QPoint &delta);

// The next index after an arrow key, wrapping at both ends.
int steppedIndex(int index, int count, bool forward);

} // namespace viewer
