/*
 * Works out the image viewer's sizes and index steps as plain arithmetic, with no widget or stored
 * state. A picture's size passes through decodeSize, then fittedSize within the room that baseSize
 * and availableSize leave, then shownSize at the current zoom.
 */
#include "chatview/ViewerRules.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace viewer {

QSize decodeSize(const QSize &picture)
{
    // Widened to 64 bits before multiplying, as the product of two int sides can overflow an int.
    // 12000x10000 is 120 million pixels, so s is about 0.707 and the result 8485x7071.
    const qint64 pixels = qint64(picture.width()) * picture.height();
    if (pixels <= kMaxDecodePixels)
        return picture;
    const double s = std::sqrt(double(kMaxDecodePixels) / double(pixels));
    return {std::max(1, int(picture.width() * s)), std::max(1, int(picture.height() * s))};
}

QSize baseSize(const QSize &viewport, const QSize &screenAvailable)
{
    if (viewport.width() >= kMinViewport && viewport.height() >= kMinViewport)
        return viewport;
    return {std::max(std::max(viewport.width(), 1), screenAvailable.width()),
            std::max(std::max(viewport.height(), 1), screenAvailable.height())};
}

QSize availableSize(const QSize &base)
{
    return base - QSize(2 * kMargin, 2 * kMargin);
}

QSize fittedSize(const QSize &picture, const QSize &available)
{
    const QSize fitted = picture.scaled(available, Qt::KeepAspectRatio);
    return fitted.isEmpty() ? picture : fitted;
}

QSize shownSize(const QSize &fitted, double *zoom)
{
    QSize shown(std::max(1, int(std::round(fitted.width() * *zoom))),
                std::max(1, int(std::round(fitted.height() * *zoom))));
    // At zoom 4 a fitted 4000x3000 becomes 16000x12000: bySide is 0.512, byArea about 0.456, so
    // the area cap wins, giving 7302x5477 and a zoom of about 1.83.
    const double bySide = double(kMaxSide) / std::max(shown.width(), shown.height());
    const double byArea =
        std::sqrt(double(kMaxShownPixels) / (double(shown.width()) * shown.height()));
    const double s = std::min({1.0, bySide, byArea});
    if (s < 1.0) {
        shown = QSize(std::max(1, int(shown.width() * s)), std::max(1, int(shown.height() * s)));
        *zoom = double(shown.height()) / std::max(fitted.height(), 1);
    }
    return shown;
}

double zoomedBy(double zoom, double factor)
{
    return std::clamp(zoom * factor, kMinZoom, kMaxZoom);
}

bool isDrag(const QPoint &delta)
{
    return delta.manhattanLength() > kDragThreshold;
}

int steppedIndex(int index, int count, bool forward)
{
    if (count <= 0)
        return 0;
    // Adding count keeps the left side of % from going negative: back from 0 of 5 gives 4.
    return forward ? (index + 1) % count : (index - 1 + count) % count;
}

} // namespace viewer
