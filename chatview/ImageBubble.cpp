#include "chatview/ImageBubble.h"

#include "core/Palette.h"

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
    return original.scaled(kBound, kBound, Qt::KeepAspectRatio);
}

qreal screenRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

QPixmap scaledImage(const QPixmap &picture)
{
    // The bound counts logical pixels: on a denser screen the image keeps its sharpness.
    const qreal ratio = screenRatio();
    // Fitted once: fitting the fitted size again keeps the ratio by rounding down once more.
    const QSize logical = fittedSize(picture.size());
    QPixmap scaled = picture.scaled(QSizeF(logical * ratio).toSize(), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

QPixmap bubblePicture(const QPixmap &scaledImage, bool isSelf)
{
    const qreal ratio = scaledImage.devicePixelRatio();
    const QSizeF image = scaledImage.deviceIndependentSize();
    const QSizeF size = image + QSizeF(2 * kMargin, 2 * kMargin);
    QPixmap result = canvas(size, ratio);
    QPainter painter(&result);
    paintTile(painter, size, !isSelf, isSelf ? palette::kAccent : palette::kField);
    painter.drawPixmap(QPointF(kMargin, kMargin), scaledImage);
    return result;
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
