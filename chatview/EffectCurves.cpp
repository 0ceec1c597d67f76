/*
 * Turns an effect name and the time since its start into the frame to draw. frameAt divides the
 * elapsed time by durationMs to get a progress from 0 to 1 and feeds it to the effect's own
 * formula, with backOut supplying the overshoot. No state is kept between calls, so moments may be
 * skipped or repeated.
 */
#include "chatview/EffectCurves.h"

#include <QtMath>

#include <algorithm>

namespace effects {

namespace {

const QString kSlam = QStringLiteral("slam");
const QString kLoud = QStringLiteral("loud");
const QString kGentle = QStringLiteral("gentle");
const QString kShake = QStringLiteral("shake");

constexpr qreal kLoudGrowEnd = 0.28;
constexpr qreal kLoudShakeEnd = 0.45;
constexpr qreal kLoudScale = 1.8;
constexpr int kLoudShakePeriodMs = 40;

void loudFrame(Frame &frame, qreal t, qint64 elapsedMs)
{
    // Over the 1000 ms run: growing until 280 ms, shaking at full size until 450 ms, then easing
    // back to 1.
    if (t < kLoudGrowEnd) {
        frame.scale = 1 + (kLoudScale - 1) * t / kLoudGrowEnd;
    } else if (t < kLoudShakeEnd) {
        frame.scale = kLoudScale;
        // The side flips every 40 ms: 280 / 40 is 7, odd, giving -2; at 320 ms it is 8, giving 2.
        frame.offsetX = (elapsedMs / kLoudShakePeriodMs) % 2 == 0 ? 2 : -2;
    } else {
        frame.scale =
            kLoudScale - (kLoudScale - 1) * backOut((t - kLoudShakeEnd) / (1 - kLoudShakeEnd));
    }
}

} // namespace

const QString &invisibleInk()
{
    static const QString name = QStringLiteral("invisibleInk");
    return name;
}

int durationMs(const QString &effect)
{
    if (effect == kSlam)
        return 500;
    if (effect == kLoud)
        return 1000;
    if (effect == kGentle)
        return 1100;
    return 600;
}

qreal backOut(qreal u)
{
    const qreal v = u - 1;
    return 1 + 2.70158 * v * v * v + 1.70158 * v * v;
}

Frame frameAt(const QString &effect, qint64 elapsedMs, int direction)
{
    // Negative times count as 0 and late ones as 1, which holds the final frame.
    const qreal t = std::min<qreal>(1, qreal(std::max<qint64>(elapsedMs, 0)) / durationMs(effect));
    Frame frame;
    frame.last = t >= 1;
    if (effect == kSlam) {
        // backOut passes 1 before settling, so the scale dips below 1 on its way from 2.4.
        frame.scale = 2.4 - 1.4 * backOut(t);
        frame.angle = 5 * direction * (1 - t);
    } else if (effect == kLoud) {
        loudFrame(frame, t, elapsedMs);
    } else if (effect == kGentle) {
        frame.scale = 0.35 + 0.65 * (1 - (1 - t) * (1 - t));
        frame.opacity = std::min<qreal>(1, t / 0.2);
    } else if (effect == kShake) {
        frame.offsetX = 3 * qSin(12 * M_PI * t);
    }
    return frame;
}

QPoint centreOf(const QRect &geometry)
{
    return {geometry.x() + geometry.width() / 2, geometry.y() + geometry.height() / 2};
}

QRect pictureGeometry(const QPoint &centre, qreal offsetX, const QSize &size)
{
    return {centre.x() + qRound(offsetX) - size.width() / 2, centre.y() - size.height() / 2,
            size.width(), size.height()};
}

} // namespace effects
