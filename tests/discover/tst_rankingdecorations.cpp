// The ranking page's painted widgets: the round avatar (initial, cover fit, ring, badge), the
// animated halo, spinner and crown that tick only while shown, and the label that elides.
#include "discover/RankingDecorations.h"
#include "discover/RankingRules.h"
#include "support/TestMain.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

using namespace rankingui;

namespace {

// Renders the widget afresh on each call, so a changed setting shows at once, and works without
// showing it. The coordinates count image pixels, which equal widget pixels at a device pixel
// ratio of 1.
QColor at(QWidget &widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

// An exact match: edge pixels blended with the background by antialiasing don't count. QColor
// names are lower case, hence the comparison without case.
bool isGold(const QColor &c)
{
    return c.name(QColor::HexRgb).compare(QLatin1String("#F5D06B"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The tests share no state; each builds its own widgets. The painting tests read pixels from a
// grab of a hidden widget, and only the animation test needs a window on screen.
class TestRankingDecorations : public QObject
{
    Q_OBJECT

private slots:
    // Surrounding white space is ignored, and a name with nothing left gets "?".
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("padded") << "  晚风 "
                                << "晚";
        QTest::newRow("blank") << " \t "
                               << "?";
        QTest::newRow("empty") << ""
                               << "?";
        // The emoji takes two UTF-16 units, so taking just the first QChar would leave half a
        // character.
        QTest::newRow("emoji kept whole") << QString::fromUtf8("😀abc") << QString::fromUtf8("😀");
    }
    // Checks the rule by itself, then that loading an avatar without an address hands the initial
    // to the circle and leaves it without a picture.
    void initials()
    {
        QFETCH(QString, name);
        QTEST(rankingrules::initialOf(name), "initial");
        AvatarCircle circle(38);
        loadRankAvatar(&circle, QString(), rankingrules::initialOf(name), QString(), 0, "#000000",
                       "#ffffff");
        QTEST(circle.initial(), "initial");
        QVERIFY(circle.pixmap().isNull());
    }

    void colours()
    {
        // The leading "#" is optional. The translucent form is a style sheet text, so it is
        // compared as a string.
        QCOMPARE(rankingrules::parseColor("F5D06B"), QColor(0xF5, 0xD0, 0x6B));
        QCOMPARE(rankingrules::parseColor("#F5D06B"), QColor(0xF5, 0xD0, 0x6B));
        QCOMPARE(rankingrules::translucentColor("#FFFFFF"), "rgba(255,255,255,0.1)");
    }

    // A picture wider than high: its height fills the circle, its sides are cut evenly.
    void coverFit()
    {
        // At 40 px high the picture needs no scaling, and 20 px go from each side. The seam
        // between red and blue at x = 40 then lands at x = 20 of the circle, so 18 is red and 22
        // blue. A cut from one side only would move the seam.
        QImage picture(80, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QPainter painter(&picture);
        painter.fillRect(40, 0, 40, 40, Qt::blue);
        // The painter must let go of the image before it is converted to a pixmap.
        painter.end();
        AvatarCircle circle(40);
        circle.setColors(Qt::black, Qt::white);
        circle.setPixmap(QPixmap::fromImage(picture));
        const QImage shot = circle.grab().toImage();
        QCOMPARE(shot.pixelColor(10, 20), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(18, 20), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(22, 20), QColor(Qt::blue));
        QCOMPARE(shot.pixelColor(30, 20), QColor(Qt::blue));
        // Top to bottom: no band of the background above or below the picture.
        QCOMPARE(shot.pixelColor(15, 2), QColor(Qt::red));
        // Both this point and the one above lie inside the circle, about 18 px from its centre
        // with a radius of 20, so they would show the background if the picture were fitted whole.
        QCOMPARE(shot.pixelColor(25, 37), QColor(Qt::blue));
    }

    // A fully transparent colour or a width of 0 is each enough to leave the ring out.
    void ring_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("white, 2") << QColor(Qt::white) << 2 << true;
        QTest::newRow("alpha 0") << QColor(255, 255, 255, 0) << 2 << false;
        QTest::newRow("width 0") << QColor(Qt::white) << 0 << false;
    }
    void ring()
    {
        QFETCH(QColor, color);
        QFETCH(int, width);
        QFETCH(bool, drawn);
        AvatarCircle circle(40);
        // The background has no red at all, so the red channel alone tells the white ring from it.
        circle.setColors(QColor(0, 0, 128), Qt::white);
        circle.setRing(color, width);
        const QColor edge = at(circle, 20, 1);
        // One pixel below the top edge lies within a ring 2 px wide. The centre is checked as
        // well, since a ring must not fill the circle.
        QCOMPARE(edge.red() > 200, drawn);
        QCOMPARE(at(circle, 20, 20).red() > 200, false);
    }

    // The badge is 0.28 of the circle, at least 14 px, in the bottom-right corner.
    void badge_data()
    {
        // 0.28 of 38 is 10.64, which the minimum raises to 14; 0.28 of 100 is 28.
        QTest::addColumn<int>("diameter");
        QTest::addColumn<int>("side");
        QTest::newRow("small") << 38 << 14;
        QTest::newRow("large") << 100 << 28;
    }
    void badge()
    {
        QFETCH(int, diameter);
        QFETCH(int, side);
        AvatarCircle circle(diameter);
        circle.setColors(QColor(0, 0, 128), Qt::white);
        circle.setInitial("晚");
        // No gold may be here before the badge is switched on, or the search below could find
        // something else.
        QVERIFY(!isGold(at(circle, diameter - side / 2, diameter - 3)));
        circle.setShowBadge(true);
        const QImage shot = circle.grab().toImage();
        // The gold disc's extent along a row above the glyph.
        int left = -1;
        // If no gold is found both stay -1, and the check of the left edge fails.
        int right = -1;
        for (int x = 0; x < diameter; ++x) {
            // The row lies a quarter of the side above the disc's centre: y = 79 for the circle of
            // 100, where the centre is at 86.
            if (isGold(shot.pixelColor(x, diameter - side / 2 - side / 4))) {
                // The first gold pixel fixes the left end, while the right end moves on to the
                // last one.
                left = left < 0 ? x : left;
                right = x;
            }
        }
        // Above its centre the disc is narrower than its full side, hence the tolerance. For a
        // side of 28 the gold starts near x = 74, within the allowed 72 to 75.
        QVERIFY2(left >= diameter - side && left <= diameter - side + 3,
                 qPrintable(QString::number(left)));
        QVERIFY2(right >= diameter - 4, qPrintable(QString::number(right)));
    }

    // Hidden, the animations stop; shown again they go on from where they stood.
    void animationsTickOnlyWhileShown()
    {
        // The widgets below are created without a parent; adding them to the layout makes them
        // children of the host, which deletes them.
        QWidget host;
        auto *layout = new QHBoxLayout(&host);
        auto *halo = new HaloBox(68);
        auto *spinner = new ArcSpinner("#F5D06B", 32);
        auto *crown = new CrownHost;
        crown->setFixedWidth(60);
        layout->addWidget(halo);
        layout->addWidget(spinner);
        layout->addWidget(crown);
        // The halo adds 6 px on each side of the avatar: 68 + 12 = 80.
        QCOMPARE(halo->size(), QSize(80, 80));
        QCOMPARE(halo->avatar()->pos(), QPoint(6, 6));
        QVERIFY(!halo->ticking() && !spinner->ticking() && !crown->ticking());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(halo->ticking() && spinner->ticking() && crown->ticking());
        // Waits until all three have clearly left zero. Otherwise a restart from zero could not be
        // told from going on.
        TRY_VERIFY(halo->angle() > 5 && spinner->angle() > 20 && crown->phase() > 0.2);

        host.hide();
        // Hiding the host hides its children at once, so no wait is needed before this check.
        QVERIFY(!halo->ticking() && !spinner->ticking() && !crown->ticking());
        const double haloAngle = halo->angle();
        const double spinnerAngle = spinner->angle();
        const double phase = crown->phase();
        // Long enough for a timer still running to change the values, which must stay exactly as
        // saved.
        QTest::qWait(150);
        QCOMPARE(halo->angle(), haloAngle);
        QCOMPARE(spinner->angle(), spinnerAngle);
        QCOMPARE(crown->phase(), phase);

        host.show();
        QVERIFY(halo->ticking() && spinner->ticking() && crown->ticking());
        // No event loop has run since the show, so no tick can have moved the angle yet; a reset
        // on showing would be seen here.
        QCOMPARE(spinner->angle(), spinnerAngle);
        TRY_VERIFY(spinner->angle() > spinnerAngle && halo->angle() > haloAngle &&
                   crown->phase() > phase);
        // The crown bobs at most 3 px around the middle of its host.
        const int middle = (crown->height() - crown->crownLabel()->height()) / 2;
        // The position varies with the phase, so only its distance from the middle can be checked.
        QVERIFY(qAbs(crown->crownLabel()->y() - middle) <= 3);
    }

    // A long name ends in "…" within the label; a short one is drawn as a label draws it.
    void elidedLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("long") << "一二三四五六七八九十一二三四五六七八九十" << true;
        QTest::newRow("short") << "晚风" << false;
    }
    // Only the painting is shortened: text() still returns the whole name. The minimum width of 0
    // lets a layout make the label narrower than its text.
    void elidedLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        ElidedLabel label(text);
        label.setAlignment(Qt::AlignCenter);
        label.setFixedSize(80, 20);
        QCOMPARE(label.text(), text);
        QCOMPARE(label.minimumSizeHint().width(), 0);
        // The text is expected to be cut to 78 px, two less than the label's width.
        const QString expected = label.fontMetrics().elidedText(text, Qt::ElideRight, 78);
        // Checks the row itself: with a font in which the long name fitted, the comparison below
        // would prove nothing about cutting.
        QCOMPARE(expected.endsWith(QChar(0x2026)), cut);
        // A plain label given the text already cut must look the same pixel for pixel, so its
        // alignment and size have to match too.
        QLabel reference(expected);
        reference.setAlignment(Qt::AlignCenter);
        reference.setFixedSize(80, 20);
        QCOMPARE(label.grab().toImage(), reference.grab().toImage());
    }
};

// As the class is defined in this source file, its moc output must be included after it.
NUVARIN_TEST_MAIN(TestRankingDecorations)
#include "tst_rankingdecorations.moc"
