#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

// The pictures an image row shows: the image in a rounded frame of the side's colour, and the
// placeholder while a remote image downloads. The image variants draw on any thread.
namespace imagebubble {

constexpr int kBound = 200; // images are scaled to fit this square, small ones enlarged
constexpr int kMargin = 4;  // of the frame's fill around the image
constexpr int kRadius = 10;
constexpr int kPlaceholderWidth = 120;
constexpr int kPlaceholderHeight = 80;
constexpr int kColumnSpacing = 2;

// The image's size scaled to fit kBound × kBound, aspect ratio kept.
QSize fittedSize(const QSize &original);

// The primary screen's device pixel ratio, 1 without a screen.
qreal screenRatio();

// The framed bubble's logical size for a picture of that size.
QSize bubbleSize(const QSize &original);

// The picture scaled for its bubble, carrying the screen's ratio (or the ratio given).
QPixmap scaledImage(const QPixmap &picture);
QImage scaledImage(const QImage &picture, qreal ratio);

// The framed picture: kMargin of fill around the scaled image on every side.
QPixmap bubblePicture(const QPixmap &scaledImage, bool isSelf);
QImage bubblePicture(const QImage &scaledImage, bool isSelf);

// The framing's log line: the original's size, the ratio, the scaled image and the bubble.
void logFramed(const QSize &original, qreal ratio, const QSize &bubble);

// "🖼️ 加载中…" on a peer-coloured tile of kPlaceholderWidth × kPlaceholderHeight.
QPixmap placeholderPicture();

} // namespace imagebubble
