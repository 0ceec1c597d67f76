/*
 * Keeps PNG bytes by name in the pictures map and serves them over HTTP under one path prefix.
 * pictureUrl gives the absolute address of a name, setPicture fills the map, and the route cuts
 * the prefix off the request path to get the key back.
 */
#include "devserver/FakeBackend.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// Pictures the stand-in serves from its own address: avatars of the demo and of tests.

namespace {

const QString kPicturePrefix = QStringLiteral("/files/");

} // namespace

QString FakeBackend::picturePath(const QString &name)
{
    return kPicturePrefix + name;
}

QString FakeBackend::pictureUrl(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + picturePath(name);
}

void FakeBackend::setPicture(const QString &name, const QByteArray &bytes)
{
    pictures.insert(name, bytes);
}

void FakeBackend::installPictureRoutes()
{
    routePrefix("GET", kPicturePrefix, [this](const RecordedRequest &request) {
        // The key is whatever follows the prefix, slashes included, so a name such as
        // uploads/1/a.png is found whole.
        const auto found = pictures.constFind(request.path.mid(kPicturePrefix.size()));
        if (found == pictures.constEnd())
            return FakeReply::httpStatus(404);
        FakeReply reply;
        reply.body = *found;
        reply.contentType = QByteArrayLiteral("image/png");
        return reply;
    });
}

QByteArray FakeBackend::demoAvatar()
{
    constexpr int kSide = 128;
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, kSide, kSide);
    sky.setColorAt(0, QColor(0x4d, 0x7c, 0xff));
    sky.setColorAt(1, QColor(0x9b, 0x5c, 0xff));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf1, 0xea));
    // A head centred at (64, 51.2) with radius 24.32, then shoulders centred at y 130.56, below
    // the 128 pixel edge, so just their upper part from about y 84.5 shows.
    painter.drawEllipse(QPointF(kSide / 2.0, kSide * 0.40), kSide * 0.19, kSide * 0.19);
    painter.drawEllipse(QPointF(kSide / 2.0, kSide * 1.02), kSide * 0.38, kSide * 0.36);
    // Painting must end before the image is encoded.
    painter.end();
    return png(image);
}

QByteArray FakeBackend::png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
