/*
 * Sizes a picture for its bubble and paints the tile behind it. scaledImage fits the picture to
 * the logical bound and renders it at the device ratio; bubblePicture then reads that ratio back
 * from the image and sets the picture inside the margin on a rounded tile. The QPixmap overloads
 * only convert and call the QImage ones. placeholderPicture paints a tile of fixed size with a
 * loading text instead.
 */
#include "chatview/ImageBubble.h"

#include "core/Palette.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtMath>

namespace imagebubble {

namespace {

const QColor kOutline(255, 255, 255, 15);

// A transparent canvas of the logical size at the screen's ratio.
QPixmap canvas(const QSizeF &logical, qreal ratio)
{
    QPixmap pixmap(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's pixels are undefined; clearing them keeps the corners outside the rounded
    // tile transparent.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void paintTile(QPainter &painter, const QSizeF &size, bool outlined, const char *fill)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(outlined ? QPen(kOutline, 1) : QPen(Qt::NoPen));
    painter.setBrush(QColor(QLatin1String(fill)));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), kRadius, kRadius);
}

} // namespace

QSize fittedSize(const QSize &original)
{
    // Small pictures are enlarged to the bound as well as large ones reduced. One twice as wide as
    // high gets the full bound as width and half of it as height.
    return original.scaled(kBound, kBound, Qt::KeepAspectRatio);
}

qreal screenRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, one logical pixel counts as one device pixel.
    return screen ? screen->devicePixelRatio() : 1.0;
}

QSize bubbleSize(const QSize &original)
{
    return fittedSize(original) + QSize(2 * kMargin, 2 * kMargin);
}

QPixmap scaledImage(const QPixmap &picture)
{
    return QPixmap::fromImage(scaledImage(picture.toImage(), screenRatio()));
}

QImage scaledImage(const QImage &picture, qreal ratio)
{
    // The bound counts logical pixels: on a denser screen the image keeps its sharpness.
    // Fitted once: fitting the fitted size again keeps the ratio by rounding down once more.
    const QSize logical = fittedSize(picture.size());
    QImage scaled = picture.scaled(QSizeF(logical * ratio).toSize(), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
    // bubblePicture depends on this ratio to work out the logical size from the pixels.
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

QPixmap bubblePicture(const QPixmap &scaledImage, bool isSelf)
{
    return QPixmap::fromImage(bubblePicture(scaledImage.toImage(), isSelf));
}

QImage bubblePicture(const QImage &scaledImage, bool isSelf)
{
    const qreal ratio = scaledImage.devicePixelRatio();
    const QSizeF size = scaledImage.deviceIndependentSize() + QSizeF(2 * kMargin, 2 * kMargin);
    // Rounded up, so a fractional ratio does not cut off the right and bottom edges.
    QImage result(qCeil(size.width() * ratio), qCeil(size.height() * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the tile and margin below are drawn in logical pixels.
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // One's own bubble is filled with the accent and has no outline; the other side's gets the
    // field colour and a faint outline.
    paintTile(painter, size, !isSelf, isSelf ? palette::kAccent : palette::kField);
    painter.drawImage(QPointF(kMargin, kMargin), scaledImage);
    return result;
}

void logFramed(const QSize &original, qreal ratio, const QSize &bubble)
{
    // Taking the margins off again recovers the picture's logical size from the bubble's.
    const QSize logical = bubble - QSize(2 * kMargin, 2 * kMargin);
    qDebug().noquote() << "[ImageBubble] Original:" << original << "DPR:" << ratio
                       << "Scaled logical:"
                       << QStringLiteral("%1x%2").arg(logical.width()).arg(logical.height())
                       << "Bubble:"
                       << QStringLiteral("%1x%2").arg(bubble.width()).arg(bubble.height());
}

QPixmap placeholderPicture()
{
    const QSizeF size(kPlaceholderWidth, kPlaceholderHeight);
    QPixmap result = canvas(size, screenRatio());
    QPainter painter(&result);
    paintTile(painter, size, true, palette::kField);
    painter.setPen(QColor(255, 255, 255, qRound(0.35 * 255)));
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter,
                     QStringLiteral("🖼️ 加载中…"));
    return result;
}

} // namespace imagebubble
