#pragma once

#include <QPixmap>
#include <QSize>

// The pictures an image row shows: the image in a rounded frame of the side's colour, and the
// placeholder while a remote image downloads. Both are rendered once when the row is built.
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

// The picture scaled for its bubble, carrying the screen's ratio.
QPixmap scaledImage(const QPixmap &picture);

// The framed picture: kMargin of fill around the scaled image on every side.
QPixmap bubblePicture(const QPixmap &scaledImage, bool isSelf);

// "🖼️ 加载中…" on a peer-coloured tile of kPlaceholderWidth × kPlaceholderHeight.
QPixmap placeholderPicture();

} // namespace imagebubble
