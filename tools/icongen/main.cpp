// Draws the program's icons into resources/icons. Run after changing a drawing and commit the PNGs:
//   build/bin/nuvarin-icongen resources/icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

constexpr QRgb kAccent = 0xff4d7cff;

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage drawLogo()
{
    const int size = 256;
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor(0x6a, 0x93, 0xff));
    gradient.setColorAt(1, QColor(kAccent));
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 8, size - 16, size - 16), 56, 56);
    // A speech bubble with an "N" cut into it.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(52, 60, 152, 112), 40, 40);
    QPainterPath tail;
    tail.moveTo(88, 160);
    tail.lineTo(76, 204);
    tail.lineTo(128, 168);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bubble.united(tail));
    QPen pen(QColor(kAccent), 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath n;
    n.moveTo(98, 144);
    n.lineTo(98, 88);
    n.lineTo(158, 144);
    n.lineTo(158, 88);
    p.drawPath(n);
    return image;
}

// The call-record pill's marks: white on the pill's colour, drawn large and shown at 16 px.
QImage drawPhone()
{
    const int size = 64;
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A handset: the arc between ear piece and mouth piece, both ends thickened.
    QPainterPath handset;
    handset.moveTo(16, 10);
    handset.cubicTo(6, 30, 30, 58, 54, 48);
    p.drawPath(handset);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6, 6, 18, 14), 5, 5);
    p.drawRoundedRect(QRectF(42, 40, 16, 18), 5, 5);
    return image;
}

QImage drawVideo()
{
    const int size = 64;
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 16, 40, 32), 8, 8);
    QPainterPath lens;
    lens.moveTo(46, 28);
    lens.lineTo(60, 18);
    lens.lineTo(60, 46);
    lens.lineTo(46, 36);
    lens.closeSubpath();
    p.drawPath(lens);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(outDir);
    const QList<QPair<QString, std::function<QImage()>>> icons = {
        {QStringLiteral("logo.png"), drawLogo},
        {QStringLiteral("icon_phone.png"), drawPhone},
        {QStringLiteral("icon_video.png"), drawVideo},
    };
    for (const auto &icon : icons) {
        const QString path = outDir + QLatin1Char('/') + icon.first;
        if (!icon.second().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
