#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Message effects decided without widgets: durations and, for every moment of an animated
// effect, the size, tilt, sideways offset and opacity of the row's picture.
namespace effects {

constexpr int kStartDelayMs = 1000; // the effect starts this long after it was asked for
constexpr int kTickMs = 30;
constexpr qreal kInkBlurRadius = 10;
constexpr int kRevealMs = 400;

const QString &invisibleInk();

// 500 for "slam", 1000 "loud", 1100 "gentle", 600 "shake" and for any other name.
int durationMs(const QString &effect);

// Back-out easing: 0 at 0, 1 at 1, overshooting 1 in between.
qreal backOut(qreal u);

struct Frame
{
    qreal scale = 1;
    qreal angle = 0;   // degrees, clockwise positive
    qreal offsetX = 0; // logical pixels to the side
    qreal opacity = 1;
    bool last = false; // the effect has run its course
};

// The frame `elapsedMs` after the start; `direction` (+1 or -1) is the side "slam" tilts to.
// Names compare case-sensitively; an unknown name draws every frame unchanged.
Frame frameAt(const QString &effect, qint64 elapsedMs, int direction);

// Centre of a row in its parent's coordinates, halves rounded toward zero.
QPoint centreOf(const QRect &geometry);

// Where the effect's picture of the given logical size goes: centred on the row's centre,
// moved sideways by the offset.
QRect pictureGeometry(const QPoint &centre, qreal offsetX, const QSize &size);

} // namespace effects
