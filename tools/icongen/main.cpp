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

// Written as 0xAARRGGBB. QColor's constructor from a QRgb ignores the alpha byte, so a see-through
// accent needs setAlpha() afterwards, as in navIcon().
constexpr QRgb kAccent = 0xff4d7cff;

// The fill clears the uninitialised pixels of a new QImage; whatever a drawing leaves alone stays
// transparent.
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
    // The bubble's lower edge is at y = 172 and the tail starts above it, at 160 and 168, so the
    // two shapes overlap and join without a gap.
    bubble.addRoundedRect(QRectF(52, 60, 152, 112), 40, 40);
    QPainterPath tail;
    tail.moveTo(88, 160);
    tail.lineTo(76, 204);
    tail.lineTo(128, 168);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    // Uniting the shapes gives one outline. Added to a single path instead, their overlap would be
    // left unfilled by the default odd-even rule.
    p.drawPath(bubble.united(tail));
    // The letter is painted in the plain accent colour over the white bubble; no pixels are
    // removed.
    QPen pen(QColor(kAccent), 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The "N" is an open path, and a brush still set to white would fill the area between its
    // strokes.
    p.setBrush(Qt::NoBrush);
    QPainterPath n;
    n.moveTo(98, 144);
    n.lineTo(98, 88);
    n.lineTo(158, 144);
    n.lineTo(158, 88);
    p.drawPath(n);
    return image;
}

// Line icons: drawn on a 64 x 64 grid in one colour, so they stay crisp at 17 to 22 pixels.
constexpr int kLineSize = 64;
constexpr QRgb kMuted = 0xff5c6070;     // side bar buttons not chosen
constexpr QRgb kSecondary = 0xff9498a8; // tool bar and small buttons
constexpr QRgb kOn = 0xffffffff;        // the chosen side bar button

// Each icon gets its own image and painter, so a drawing function may change pen, brush or
// transform without affecting another icon. The pen of 5 on the 64 grid comes to about 1.3 pixels
// at 17 and 1.7 at 22. Strokes reach 2.5 beyond their coordinates, so points need that much room
// from the edge.
QImage lineIcon(QRgb colour, const std::function<void(QPainter &)> &draw)
{
    QImage image = canvas(kLineSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(colour), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return image;
}

void chatShape(QPainter &p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(8, 10, 48, 36), 12, 12);
    QPainterPath tail;
    tail.moveTo(18, 42);
    tail.lineTo(14, 56);
    tail.lineTo(32, 44);
    tail.closeSubpath();
    // The union drops the lines where tail and bubble overlap, so only the outer contour is
    // stroked.
    p.drawPath(bubble.united(tail));
    // With a round cap a point is drawn as a dot as wide as the pen. The dots come after the
    // bubble so that its fill, when there is one, lies beneath them.
    p.drawPoint(QPointF(22, 28));
    p.drawPoint(QPointF(32, 28));
    p.drawPoint(QPointF(42, 28));
}

void contactsShape(QPainter &p)
{
    p.drawEllipse(QPointF(26, 22), 10, 10);
    // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. This is the
    // upper half of the ellipse, the shoulders; the next two are a right half and an upper right
    // quarter, hinting at a second person behind. Arcs ignore the brush, so in the chosen icon
    // only the head is filled.
    p.drawArc(QRectF(8, 36, 36, 32), 0, 180 * 16);
    p.drawArc(QRectF(38, 14, 14, 16), -90 * 16, 180 * 16);
    p.drawArc(QRectF(40, 38, 18, 26), 0, 90 * 16);
}

void discoverShape(QPainter &p)
{
    p.drawEllipse(QPointF(32, 32), 24, 24);
    QPainterPath needle;
    needle.moveTo(42, 22);
    needle.lineTo(36, 36);
    needle.lineTo(22, 42);
    needle.lineTo(28, 28);
    needle.closeSubpath();
    // In the chosen icon the needle's fill lies over the circle's. At alpha 110 one layer covers
    // about 43 percent and two about 68, which makes the needle stand out.
    p.drawPath(needle);
}

// Both states share one shape function and differ in line colour and fill. The brush is set before
// the shape runs, so a shape must leave it alone to get the fill.
QImage navIcon(const std::function<void(QPainter &)> &shape, bool on)
{
    return lineIcon(on ? kOn : kMuted, [&](QPainter &p) {
        if (on) {
            // The chosen page's icon carries a soft accent fill under its lines.
            QColor fill(kAccent);
            fill.setAlpha(110);
            p.setBrush(fill);
        }
        shape(p);
    });
}

QImage drawMenu()
{
    return lineIcon(kMuted, [](QPainter &p) {
        // The bars are 14 apart around the middle, y = 32. With a pen of 5 that leaves gaps of 9,
        // a little over 2 pixels at the smallest size.
        for (int y : {18, 32, 46})
            p.drawLine(12, y, 52, y);
    });
}

QImage drawAdd()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        p.drawLine(32, 12, 32, 52);
        p.drawLine(12, 32, 52, 32);
    });
}

QImage drawClose()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        p.drawLine(18, 18, 46, 46);
        p.drawLine(46, 18, 18, 46);
    });
}

QImage drawMinimize()
{
    return lineIcon(kSecondary, [](QPainter &p) { p.drawLine(14, 34, 50, 34); });
}

QImage drawMore()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        // The wider pen sets the size of the dots: each is 9 across instead of 5.
        p.setPen(QPen(QColor(kSecondary), 9, Qt::SolidLine, Qt::RoundCap));
        for (int x : {14, 32, 50})
            p.drawPoint(QPointF(x, 32));
    });
}

QImage drawEmoji()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        p.drawEllipse(QPointF(32, 32), 24, 24);
        // A negative span runs clockwise: from -20 to -160 degrees, through -90 at the bottom,
        // which makes a smile.
        p.drawArc(QRectF(20, 24, 24, 20), -20 * 16, -140 * 16);
        p.setPen(QPen(QColor(kSecondary), 7, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(24, 26));
        p.drawPoint(QPointF(40, 26));
    });
}

QImage drawScreenshot()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        // Two crop corners around a frame.
        QPainterPath crop;
        crop.moveTo(18, 6);
        crop.lineTo(18, 46);
        crop.lineTo(58, 46);
        // The second moveTo() starts a new subpath, so the corners are not joined by a line. They
        // cross at (18, 18) and (46, 46), which encloses the frame.
        crop.moveTo(6, 18);
        crop.lineTo(46, 18);
        crop.lineTo(46, 58);
        p.drawPath(crop);
    });
}

QImage drawAttach()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        // A paper clip, drawn upright and turned.
        p.translate(32, 32);
        // From here the coordinates are relative to the picture's centre, with the clip upright;
        // the painter turns it 40 degrees clockwise.
        p.rotate(40);
        QPainterPath clip;
        clip.moveTo(10, -8);
        clip.lineTo(10, 14);
        // Unlike drawArc(), arcTo() takes whole degrees. It also draws a line from the current
        // point to the arc's start, so each arc here begins where the path stands: this box has
        // its centre at (0, 14) and radius 10, so angle 0 is (10, 14), and the half turn ends at
        // (-10, 14). Moving one point means moving its neighbour too.
        clip.arcTo(QRectF(-10, 4, 20, 20), 0, -180);
        clip.lineTo(-10, -20);
        clip.arcTo(QRectF(-10, -27, 14, 14), 180, -180);
        clip.lineTo(4, 12);
        clip.arcTo(QRectF(-4, 8, 8, 8), 0, -180);
        clip.lineTo(-4, -10);
        p.drawPath(clip);
    });
}

QImage drawAi()
{
    return lineIcon(kSecondary, [](QPainter &p) {
        // A four-pointed spark with a small one beside it.
        QPainterPath spark;
        spark.moveTo(28, 8);
        // The control points lie close to the centre, (28, 32), and pull each side inwards between
        // the tips. The fourth curve ends on the starting point, so the outline closes.
        spark.quadTo(30, 28, 48, 32);
        spark.quadTo(30, 36, 28, 56);
        spark.quadTo(26, 36, 8, 32);
        spark.quadTo(26, 28, 28, 8);
        p.drawPath(spark);
        p.drawLine(50, 8, 50, 20);
        p.drawLine(44, 14, 56, 14);
    });
}

QImage drawPin()
{
    return lineIcon(kAccent, [](QPainter &p) {
        QPainterPath pin;
        pin.moveTo(22, 8);
        pin.lineTo(42, 8);
        pin.lineTo(38, 28);
        pin.lineTo(48, 38);
        pin.lineTo(16, 38);
        pin.lineTo(26, 28);
        pin.closeSubpath();
        p.drawPath(pin);
        p.drawLine(32, 38, 32, 58);
    });
}

// The call marks: white, for the call-record pill's colours and the chat tool bar alike; drawn
// large and shown at 16 to 20 px.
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
    // The end pieces are filled without a pen; the pen of 12 would widen them by 6 on every side.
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
    // The lens starts at 46 and the body ends at 44. That gap of 2 keeps them apart, though it is
    // only half a pixel when shown at 16.
    lens.moveTo(46, 28);
    lens.lineTo(60, 18);
    lens.lineTo(60, 46);
    lens.lineTo(46, 36);
    lens.closeSubpath();
    p.drawPath(lens);
    return image;
}

// The tick of a checked check box: white, drawn into the box's accent fill.
QImage drawCheck()
{
    const int size = 32;
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A new painter has no brush, so this open path is stroked and not filled.
    QPainterPath tick;
    tick.moveTo(7, 16.5);
    tick.lineTo(13.5, 23);
    tick.lineTo(25, 9.5);
    p.drawPath(tick);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(outDir);
    // File name and drawing function for each icon. The side bar shapes need a lambda to fix their
    // shape and state; the others already take no arguments. An icon is written only if it is
    // listed here.
    const QList<QPair<QString, std::function<QImage()>>> icons = {
        {QStringLiteral("logo.png"), drawLogo},
        {QStringLiteral("icon_chat_on.png"), [] { return navIcon(chatShape, true); }},
        {QStringLiteral("icon_chat_off.png"), [] { return navIcon(chatShape, false); }},
        {QStringLiteral("icon_contacts_on.png"), [] { return navIcon(contactsShape, true); }},
        {QStringLiteral("icon_contacts_off.png"), [] { return navIcon(contactsShape, false); }},
        {QStringLiteral("icon_discover_on.png"), [] { return navIcon(discoverShape, true); }},
        {QStringLiteral("icon_discover_off.png"), [] { return navIcon(discoverShape, false); }},
        {QStringLiteral("icon_menu.png"), drawMenu},
        {QStringLiteral("icon_add.png"), drawAdd},
        {QStringLiteral("icon_close.png"), drawClose},
        {QStringLiteral("icon_minimize.png"), drawMinimize},
        {QStringLiteral("icon_more.png"), drawMore},
        {QStringLiteral("icon_emoji.png"), drawEmoji},
        {QStringLiteral("icon_screenshot.png"), drawScreenshot},
        {QStringLiteral("icon_attach.png"), drawAttach},
        {QStringLiteral("icon_ai.png"), drawAi},
        {QStringLiteral("icon_phone.png"), drawPhone},
        {QStringLiteral("icon_video.png"), drawVideo},
        {QStringLiteral("icon_pin.png"), drawPin},
        {QStringLiteral("icon_check.png"), drawCheck},
    };
    for (const auto &icon : icons) {
        const QString path = outDir + QLatin1Char('/') + icon.first;
        // save() picks the format from the name's suffix and replaces an existing file. The first
        // failure ends the run with 1, including one caused by a directory that mkpath() could not
        // make, and icons saved before it remain.
        if (!icon.second().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
