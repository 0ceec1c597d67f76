/*
 * Tests the capture overlay at two levels: the geometry functions in shotrules against tables of
 * numbers, and the live ScreenshotWidget through simulated mouse and key events. init() provides a
 * visible owner window and an empty clipboard; open() then builds an overlay whose grab returns a
 * generated picture, and drag() and button() work on whatever overlay points to, so they need a
 * successful open() first. Results are read from signals, child widgets, the owner's visibility
 * and the clipboard. The widget is expected to disappear by itself once it has finished, so tests
 * wait for the QPointer to turn null before they check that the owner is back.
 */
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "chatview/ScreenshotRules.h"
#include "chatview/ScreenshotWidget.h"

#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

// The screenshot overlay over a screen picture handed in by the test: selections, the buttons'
// places, the keys, and the region that reaches the clipboard at device pixel ratios 1 and 1.5.
class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void selectionRect_data();
    void selectionRect();
    void deviceRect_data();
    void deviceRect();
    void buttonPlace_data();
    void buttonPlace();
    void hidesTheOwnerAndShowsItselfAfterTheGrab();
    void selectionNeedsMoreThanFivePixels_data();
    void selectionNeedsMoreThanFivePixels();
    void buttonsAtTheEdges_data();
    void buttonsAtTheEdges();
    void enterPutsTheDeviceSizeRegionOnTheClipboard_data();
    void enterPutsTheDeviceSizeRegionOnTheClipboard();
    void confirmButtonTakesTheRegionToo();
    void escapeTwice();
    void cancelButtonAndRightPressDropTheSelection();
    void pressInsideTheSelectionChangesNothing();
    void enterWithoutASelectionDoesNothing();
    void closingAnyWayBringsTheOwnerBack();
    void screenshot();

private:
    // Builds the overlay over a picture whose every pixel is distinct, and waits until it shows.
    ScreenshotWidget *open(qreal ratio);
    void drag(const QPoint &from, const QPoint &to);
    QPushButton *button(const QString &text) const;

    // Owned by the fixture: created in init(), deleted in cleanup(). Tests expect it hidden while
    // the overlay is up.
    QWidget *owner = nullptr;
    // A QPointer because the overlay can be destroyed during a test; it then reads as null instead
    // of dangling, which is what the TRY_VERIFY(!overlay) checks rely on.
    QPointer<ScreenshotWidget> overlay;
    // Read by the grab lambda at the moment the overlay calls it, which is after construction, so
    // open() fills it before creating the overlay.
    QPixmap picture;
};

namespace {

// The screen in logical pixels, with its corner at the origin, so overlay coordinates and screen
// coordinates coincide. At ratio 1.5 the picture behind it measures 1200 × 900.
const QSize kScreen(800, 600);

// Encodes the position in the colour, so a region shifted by one pixel can't compare equal. Red
// and green repeat after 256 pixels; blue tells the tiles apart, because the row part stays below
// the column step of 40. Pixel (300, 600) becomes red 44, green 88, blue 1 * 40 + 2 * 10 = 60.
// Colours stay unique up to 1536 × 1024, which covers the 1200 × 900 picture.
QImage distinctPixels(const QSize &size)
{
    // Image equality also depends on the pixel format, so the regions compared with this picture
    // are converted to RGB32 first.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 40 + (y / 256) * 10));
    }
    return image;
}

} // namespace

void TestScreenshot::init()
{
    owner = new QWidget;
    owner->resize(300, 200);
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    // Emptied so that an image left by an earlier test can't be mistaken for one this test put
    // there; escapeTwice() checks that it is still empty at the end.
    QGuiApplication::clipboard()->clear();
}

void TestScreenshot::cleanup()
{
    // The overlay was constructed with the owner, so it goes first, while the owner still exists.
    // If it has already closed itself the QPointer is null and the delete does nothing.
    delete overlay;
    delete owner;
    owner = nullptr;
}

// Returns null if the overlay doesn't show within two seconds; callers wrap the call in QVERIFY,
// which ends the test there, before overlay is used.
ScreenshotWidget *TestScreenshot::open(qreal ratio)
{
    picture = QPixmap::fromImage(distinctPixels(kScreen * ratio));
    // With the ratio set, the 1200 × 900 picture has a logical size of 800 × 600 again, matching
    // the screen's geometry.
    picture.setDevicePixelRatio(ratio);
    ScreenshotWidget::Screen screen;
    screen.geometry = QRect(QPoint(0, 0), kScreen);
    screen.devicePixelRatio = ratio;
    screen.grab = [this] { return picture; };
    overlay = new ScreenshotWidget(owner, screen);
    // The grab and the showing happen only once the event loop runs, so the wait has to process
    // events. The pointer is tested first in case the overlay goes away in the meantime.
    if (!QTest::qWaitFor([this] { return overlay && overlay->isVisible(); }, 2000))
        return nullptr;
    return overlay;
}

// Plays a complete left-button drag in the overlay's logical coordinates. To start a new
// selection, from must lie outside an existing one, as a press inside or on its edge is ignored.
void TestScreenshot::drag(const QPoint &from, const QPoint &to)
{
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    // Passes through the midpoint, so the overlay sees the selection grow rather than a single
    // jump; (100, 100) to (200, 200) goes by way of (150, 150).
    QTest::mouseMove(overlay, (from + to) / 2);
    QTest::mouseMove(overlay, to);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
}

// Finds a button by its label, hidden ones included, which lets tests assert that one is not
// visible. Returns null if no label matches, and callers use the result without checking.
QPushButton *TestScreenshot::button(const QString &text) const
{
    for (QPushButton *b : overlay->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The rectangle starts at the smaller x and y and is as large as the distances, whichever way the
// drag went. Crossed: from (110, 20) to (10, 70), the corner is (10, 20) and the size 100 × 50.
void TestScreenshot::selectionRect_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("down right") << QPoint(10, 20) << QPoint(110, 70) << QRect(10, 20, 100, 50);
    QTest::newRow("up left") << QPoint(110, 70) << QPoint(10, 20) << QRect(10, 20, 100, 50);
    QTest::newRow("crossed") << QPoint(110, 20) << QPoint(10, 70) << QRect(10, 20, 100, 50);
    // A click without movement gives zero width and height, not a rectangle of one pixel.
    QTest::newRow("empty") << QPoint(5, 5) << QPoint(5, 5) << QRect(5, 5, 0, 0);
    // Dragged down and right, the pixel under the pointer stays outside.
    QVERIFY(!shotrules::selectionRect(QPoint(10, 20), QPoint(110, 70)).contains(QPoint(110, 70)));
}

void TestScreenshot::selectionRect()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, current);
    QFETCH(QRect, rect);
    QCOMPARE(shotrules::selectionRect(press, current), rect);
}

// Position and size are scaled by the ratio, and the label names the device size, not the logical
// one.
void TestScreenshot::deviceRect_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QRect>("device");
    QTest::addColumn<QString>("label");
    QTest::newRow("1.0") << QRect(10, 20, 100, 50) << 1.0 << QRect(10, 20, 100, 50) << "100 x 50";
    QTest::newRow("1.5") << QRect(10, 20, 100, 50) << 1.5 << QRect(15, 30, 150, 75) << "150 x 75";
    // 4.5, 7.5, 10.5 and 13.5 become 5, 8, 11 and 14, so halves don't go to the even neighbour.
    // Width and height are rounded by themselves, not derived from rounded far edges: the right
    // edge (3 + 7) * 1.5 = 15 minus 5 would give a width of 10, not 11.
    QTest::newRow("1.5 halves away from zero")
        << QRect(3, 5, 7, 9) << 1.5 << QRect(5, 8, 11, 14) << "11 x 14";
    QTest::newRow("2.0") << QRect(1, 2, 3, 4) << 2.0 << QRect(2, 4, 6, 8) << "6 x 8";
}

void TestScreenshot::deviceRect()
{
    QFETCH(QRect, selection);
    QFETCH(double, ratio);
    QFETCH(QRect, device);
    QFETCH(QString, label);
    QCOMPARE(shotrules::deviceRect(selection, ratio), device);
    QCOMPARE(shotrules::sizeText(selection, ratio), label);
}

// QRect's right() and bottom() name the last pixel inside, so QRect(100, 100, 200, 100) ends at
// 299 and 199. By default the confirm button stands at right - 70 and bottom + 6.
void TestScreenshot::buttonPlace_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QPoint>("confirm");
    // Overlay 800 × 600. Below by default, ending 2 px left of the right edge.
    QTest::newRow("below") << QRect(100, 100, 200, 100) << QPoint(299 - 70, 199 + 6);
    // Bottom is 400 + 163 - 1 = 562, and 562 + 37 = 599 still lies within the height of 600, so
    // the buttons stay below.
    QTest::newRow("bottom 38 px above the edge")
        << QRect(100, 400, 200, 163) << QPoint(229, 562 + 6);
    // One pixel taller, bottom is 563 and 563 + 37 reaches 600, so the buttons move to 38 px above
    // the top.
    QTest::newRow("bottom 37 px above the edge goes above")
        << QRect(100, 400, 200, 164) << QPoint(229, 400 - 38);
    // Right is 20 + 31 - 1 = 50, and 50 - 70 would be off the screen at -20, so x is held at 4.
    QTest::newRow("right edge at 50") << QRect(20, 100, 31, 40) << QPoint(4, 145);
    // Right is 849, beyond 800, so x is counted from the overlay's width instead: 724.
    QTest::newRow("right edge beyond the overlay")
        << QRect(700, 100, 150, 40) << QPoint(800 - 76, 145);
    // Right is exactly 800 and not yet beyond it, so the plain rule still applies: 800 - 70 = 730.
    // The limit depends on the selection's right edge; it is not an upper bound of 724 on x.
    QTest::newRow("right edge at the overlay's width")
        << QRect(700, 100, 101, 40) << QPoint(730, 145);
}

void TestScreenshot::buttonPlace()
{
    QFETCH(QRect, selection);
    QFETCH(QPoint, confirm);
    QCOMPARE(shotrules::confirmButtonPos(selection, kScreen), confirm);
}

// Builds the overlay itself because open() returns only once it is visible, which would skip the
// state between construction and the grab.
void TestScreenshot::hidesTheOwnerAndShowsItselfAfterTheGrab()
{
    int grabs = 0;
    ScreenshotWidget::Screen screen;
    screen.geometry = QRect(QPoint(0, 0), kScreen);
    screen.grab = [&] {
        ++grabs;
        // The owner is off the screen by the time the screen is grabbed.
        return owner->isVisible() ? QPixmap() : QPixmap::fromImage(distinctPixels(kScreen));
    };
    overlay = new ScreenshotWidget(owner, screen);
    // Straight after construction the owner is already hidden, while the grab and the showing are
    // still to come. That gap lets the owner leave the screen before the picture is taken.
    QVERIFY(!owner->isVisible());
    QVERIFY(!overlay->isVisible());
    QCOMPARE(grabs, 0);
    // Runs the event loop until the overlay has shown itself; by then it must have grabbed exactly
    // once.
    TRY_VERIFY(overlay->isVisible());
    QCOMPARE(grabs, 1);
    QCOMPARE(overlay->geometry(), QRect(QPoint(0, 0), kScreen));
    QVERIFY(overlay->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(overlay->windowFlags().testFlag(Qt::FramelessWindowHint));
}

// Drags start at (100, 100), so (105, 200) spans 5 × 100. Both sides must exceed 5 px: one long
// side doesn't make up for a short one.
void TestScreenshot::selectionNeedsMoreThanFivePixels_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("selected");
    QTest::newRow("5 × 100") << QPoint(105, 200) << false;
    QTest::newRow("100 × 5") << QPoint(200, 105) << false;
    QTest::newRow("6 × 6") << QPoint(106, 106) << true;
}

void TestScreenshot::selectionNeedsMoreThanFivePixels()
{
    QFETCH(QPoint, to);
    QFETCH(bool, selected);
    QVERIFY(open(1.0));
    drag(QPoint(100, 100), to);
    QCOMPARE(button("✓")->isVisible(), selected);
    QCOMPARE(button("✗")->isVisible(), selected);
    // The size label belongs to the drag in progress and is gone after the release, even when the
    // selection was kept.
    QVERIFY(!overlay->findChild<QLabel *>()->isVisible());
    // Without a selection Enter takes nothing.
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    QTest::keyClick(overlay, Qt::Key_Return);
    QCOMPARE(taken.count(), selected ? 1 : 0);
}

// Near the bottom, the selection's last row is 589 and 589 + 37 passes 600, so the buttons go
// above, to y = 500 - 38 = 462. Near the left, the last column is 50, so x is held at 4. Up to the
// right edge, it is 799, so x = 729.
void TestScreenshot::buttonsAtTheEdges_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("middle") << QPoint(300, 200) << QPoint(500, 300);
    QTest::newRow("near the bottom") << QPoint(300, 500) << QPoint(500, 590);
    QTest::newRow("near the left") << QPoint(10, 200) << QPoint(51, 300);
    QTest::newRow("up to the right edge") << QPoint(600, 200) << QPoint(800, 300);
}

void TestScreenshot::buttonsAtTheEdges()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QVERIFY(open(1.0));
    drag(from, to);
    const QRect selection = shotrules::selectionRect(from, to);
    const QPoint confirm = shotrules::confirmButtonPos(selection, overlay->size());
    // Compares the widget with the rule function, whose own numbers buttonPlace() pins down;
    // together they tie the live positions to fixed values.
    QCOMPARE(button("✓")->pos(), confirm);
    QCOMPARE(button("✗")->pos(), confirm + QPoint(36, 0));
    QVERIFY(button("✓")->x() >= 4);
    QVERIFY(button("✗")->geometry().right() < overlay->width());
    // The same threshold as in the rule: once 37 px below the selection reach the overlay's
    // height, the buttons must be above it.
    if (selection.bottom() + 37 >= overlay->height())
        QCOMPARE(button("✓")->y(), selection.top() - 38);
}

void TestScreenshot::enterPutsTheDeviceSizeRegionOnTheClipboard_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("label");
    QTest::newRow("1.0") << 1.0 << "100 x 50";
    QTest::newRow("1.5") << 1.5 << "150 x 75";
}

void TestScreenshot::enterPutsTheDeviceSizeRegionOnTheClipboard()
{
    QFETCH(double, ratio);
    QFETCH(QString, label);
    QVERIFY(open(ratio));
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    QSignalSpy canceled(overlay.data(), &ScreenshotWidget::screenshotCanceled);

    // Press and move are sent without drag(), because the size label has to be inspected while the
    // button is still down.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(overlay, QPoint(300, 150));
    auto *sizeLabel = overlay->findChild<QLabel *>();
    QVERIFY(sizeLabel->isVisible());
    // The drag covers 100 × 50 logical pixels in both rows, but the label gives device pixels, so
    // 150 x 75 at ratio 1.5.
    QCOMPARE(sizeLabel->text(), label);
    QCOMPARE(sizeLabel->pos(), QPoint(200, 100 - 24));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 150));
    // Key_Enter is the keypad key; other tests send Key_Return, so both ways to confirm are
    // covered.
    QTest::keyClick(overlay, Qt::Key_Enter);

    // At ratio 1.5 this is QRect(300, 150, 150, 75), cut from a freshly generated picture, so the
    // expected pixels don't depend on the overlay.
    const QRect device = shotrules::deviceRect(QRect(200, 100, 100, 50), ratio);
    const QImage expected = distinctPixels(kScreen * ratio).copy(device);
    QCOMPARE(taken.count(), 1);
    QCOMPARE(canceled.count(), 0);
    QImage region = taken.first().first().value<QPixmap>().toImage();
    region.setDevicePixelRatio(1);
    QCOMPARE(region.size(), device.size());
    QCOMPARE(region.convertToFormat(QImage::Format_RGB32), expected);
    QImage clipboard = QGuiApplication::clipboard()->image();
    clipboard.setDevicePixelRatio(1);
    QCOMPARE(clipboard.size(), device.size());
    QCOMPARE(clipboard.convertToFormat(QImage::Format_RGB32), expected);
    // The overlay goes away after the signal, once events are processed, hence the wait before the
    // owner is checked.
    TRY_VERIFY(!overlay);
    QVERIFY(owner->isVisible());
}

void TestScreenshot::confirmButtonTakesTheRegionToo()
{
    QVERIFY(open(1.0));
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    drag(QPoint(50, 60), QPoint(150, 90));
    QTest::mouseClick(button("✓"), Qt::LeftButton);
    QCOMPARE(taken.count(), 1);
    // From (50, 60) to (150, 90) at ratio 1, logical and device size are the same: 100 × 30.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(100, 30));
    TRY_VERIFY(!overlay);
    QVERIFY(owner->isVisible());
}

void TestScreenshot::escapeTwice()
{
    QVERIFY(open(1.0));
    QSignalSpy canceled(overlay.data(), &ScreenshotWidget::screenshotCanceled);
    drag(QPoint(100, 100), QPoint(200, 200));
    QVERIFY(button("✓")->isVisible());

    // The first Escape takes back the selection only: the overlay stays up, the owner stays hidden
    // and no cancel is signalled.
    QTest::keyClick(overlay, Qt::Key_Escape);
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    QVERIFY(!button("✓")->isVisible());
    QCOMPARE(canceled.count(), 0);
    QVERIFY(!owner->isVisible());

    // With nothing selected, Escape cancels: one signal, the overlay closes, the owner returns and
    // the clipboard is as empty as init() left it.
    QTest::keyClick(overlay, Qt::Key_Escape);
    QCOMPARE(canceled.count(), 1);
    TRY_VERIFY(!overlay);
    QVERIFY(owner->isVisible());
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
}

void TestScreenshot::cancelButtonAndRightPressDropTheSelection()
{
    QVERIFY(open(1.0));
    drag(QPoint(100, 100), QPoint(200, 200));
    QTest::mouseClick(button("✗"), Qt::LeftButton);
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(!button("✓")->isVisible());
    QVERIFY(!owner->isVisible());

    // Starts at the same point as the first drag. Had ✗ left the old selection in place, this
    // press would fall on its edge and be ignored.
    drag(QPoint(100, 100), QPoint(200, 200));
    // The right press lands outside the selection, so dropping it doesn't depend on hitting it.
    QTest::mouseClick(overlay, Qt::RightButton, {}, QPoint(400, 400));
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(!button("✓")->isVisible());
    // Without a selection Enter does nothing.
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    QTest::keyClick(overlay, Qt::Key_Return);
    QCOMPARE(taken.count(), 0);
    QVERIFY(overlay);
}

void TestScreenshot::pressInsideTheSelectionChangesNothing()
{
    QVERIFY(open(1.0));
    drag(QPoint(100, 100), QPoint(200, 200));
    // For this selection (199 - 70, 199 + 6) = (129, 205). An unchanged position later shows that
    // the ignored drag to (400, 400) didn't resize or move it.
    const QPoint confirm = button("✓")->pos();
    // The edge counts as inside.
    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 150));
    QTest::mouseMove(overlay, QPoint(400, 400));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(400, 400));
    QVERIFY(button("✓")->isVisible());
    QCOMPARE(button("✓")->pos(), confirm);

    // Outside: a new selection.
    drag(QPoint(300, 300), QPoint(400, 350));
    QVERIFY(button("✓")->isVisible());
    QCOMPARE(button("✓")->pos(),
             shotrules::confirmButtonPos(QRect(300, 300, 100, 50), overlay->size()));
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    QTest::keyClick(overlay, Qt::Key_Return);
    // The size is that of the second selection; the first would have given 100 × 100.
    QCOMPARE(taken.first().first().value<QPixmap>().size(), QSize(100, 50));
}

void TestScreenshot::enterWithoutASelectionDoesNothing()
{
    QVERIFY(open(1.5));
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    QTest::keyClick(overlay, Qt::Key_Enter);
    QTest::keyClick(overlay, Qt::Key_Return);
    // An ordinary letter is sent as well, to show that it neither confirms nor closes.
    QTest::keyClick(overlay, Qt::Key_A);
    QCOMPARE(taken.count(), 0);
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(!owner->isVisible());
}

void TestScreenshot::closingAnyWayBringsTheOwnerBack()
{
    QVERIFY(open(1.0));
    QSignalSpy taken(overlay.data(), &ScreenshotWidget::screenshotTaken);
    drag(QPoint(100, 100), QPoint(200, 200));
    // As the window manager closes it.
    QVERIFY(overlay->close());
    TRY_VERIFY(!overlay);
    QVERIFY(owner->isVisible());
    QCOMPARE(taken.count(), 0);
}

void TestScreenshot::screenshot()
{
    QVERIFY(open(1.5));
    drag(QPoint(200, 150), QPoint(500, 350));
    testsupport::settlePosted();
    const QImage shot = testsupport::saveScreenshot(overlay, "chatview_screenshot");
    QVERIFY(!shot.isNull());
    using testsupport::colorAt;
    // Outside the selection the screen is dimmed; inside it shows undimmed.
    const QImage screen = distinctPixels(kScreen * 1.5);
    // Logical (350, 250) is device pixel (525, 375), whose generated colour is red 13, green 119,
    // blue 90. Exact equality rules out dimming and an offset in the drawing.
    const QColor inside = colorAt(shot, overlay, overlay, 350, 250);
    QCOMPARE(inside, screen.pixelColor(qRound(350 * 1.5), qRound(250 * 1.5)));
    const QColor outside = colorAt(shot, overlay, overlay, 100, 100);
    // Logical (100, 100) at ratio 1.5. Its blue is 0 and can't get darker, so only red and green
    // are compared.
    const QColor original = screen.pixelColor(150, 150);
    QVERIFY(outside.red() < original.red() && outside.green() < original.green());
    // The frame and the corner handles are blue.
    QCOMPARE(colorAt(shot, overlay, overlay, 200, 250), QColor(0, 120, 215));
    // Two pixels up and left of the selection's corner at (200, 150): the handle reaches outside
    // the frame.
    QCOMPARE(colorAt(shot, overlay, overlay, 198, 148), QColor(0, 120, 215));
    QCOMPARE(colorAt(shot, overlay, button("✓"), 3, 16), QColor("#2B7FFF"));
}

// The moc file is included below because a class with Q_OBJECT is defined in this .cpp, not in a
// header.
NUVARIN_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
