/*
 * Drives the image viewer with synthetic wheel, mouse, key and context-menu events and compares
 * the sizes, scroll positions, signals and files that result. The size arithmetic is also checked
 * without a window, by calling the viewer rules directly. openViewer gives the dialog one fixed
 * size, so the expected picture sizes are exact, and shown() reads the picture back from the
 * dialog's label. Save-as and open-with requests go to callbacks that init installs and cleanup
 * removes; they supply the target path and record the URL. A dialog deletes itself when closed, so
 * a guarded pointer that has turned null is how a test sees that it is gone.
 */
#include "support/Bubbles.h"
#include "support/Looks.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/FileActions.h"
#include "chatview/ImagePreviewDialog.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/ViewerRules.h"
#include "core/Palette.h"
#include "core/Paths.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <functional>

namespace bubbles = testsupport::bubbles;

// The image viewer as a person uses it: fitted size, wheel zoom, click and drag, arrow keys, its
// context menu, and the opening from an image bubble.
class TestImageViewer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function, and again around every data row,
    // so each row starts with no dialog and fresh callbacks. A slot named like a test plus _data
    // supplies that test's rows.
    void init();
    void cleanup();
    void rules_data();
    void rules();
    void capsBoundTheShownPicture_data();
    void capsBoundTheShownPicture();
    void fitsThePictureIntoTheViewport();
    void wheelZoomsInStepsAndStopsAtTheClamps_data();
    void wheelZoomsInStepsAndStopsAtTheClamps();
    void pressAndRelease_data();
    void pressAndRelease();
    void clickOnTheMarginCloses();
    void secondClickOfADoubleClickKeepsItOpen_data();
    void secondClickOfADoubleClickKeepsItOpen();
    void doubleClickOnABubbleLeavesTheViewerOpen();
    void hintReadsOnTheDarkViewer();
    void arrowKeysWrapAround();
    void singleImageIgnoresArrows();
    void contextMenuEntries();
    void openWithGoesToTheSystem();
    void saveAsFromTheViewerKeepsData();
    void bubbleClickOpensACopyOfASuffixlessFile();
    void screenshot();

private:
    QString makePicture(const QString &name, QSize size, QColor color = Qt::darkCyan);
    ImagePreviewDialog *openViewer(const QStringList &paths, int index = 0);
    // These three helpers dereference what they find, so they may be called only while the dialog
    // is alive.
    QLabel *label() const { return dialog->findChild<QLabel *>(); }
    QWidget *viewport() const { return dialog->findChild<QScrollArea *>()->viewport(); }
    // Before a picture is set the pixmap is null and its size is 0 × 0, so TRY_COMPARE can poll
    // this until the expected size appears.
    QSize shown() const { return label()->pixmap().size(); }
    void wheel(int steps);
    void mouse(QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton,
               QWidget *target = nullptr);
    bool inMenu(std::function<void(QMenu *)> act);

    // Lives as long as the test object, so pictures stay on disk across tests; a test that reuses
    // a name such as a.png overwrites the earlier file.
    QTemporaryDir dir;
    // Turns null by itself when the dialog is deleted, whether by closing or by cleanup.
    QPointer<ImagePreviewDialog> dialog;
    QList<QUrl> opened;
    // Read by the save callback at the moment it is called, so a test can change it between two
    // menu choices.
    QString saveTarget;
};

namespace {

// A file that cannot be opened gives an empty array, so a missing copy does not compare equal to a
// picture's bytes.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the double-clicks that reach a widget or one under it.
class DoubleClickCounter : public QObject
{
public:
    // Installed on the application, not on the root, because the event may be addressed to a child
    // such as the scroll area's viewport.
    explicit DoubleClickCounter(QWidget *root)
        : m_root(root)
    {
        qApp->installEventFilter(this);
    }
    ~DoubleClickCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    // The window system's event first reaches a QWindow, which is no QWidget, so the cast leaves
    // it out and only deliveries to widgets count. Returning false lets every event go on to its
    // receiver, so counting does not change the behaviour under test.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonDblClick && widget && m_root &&
            (widget == m_root || m_root->isAncestorOf(widget)))
            ++count;
        return false;
    }

private:
    // Guarded, because the root may be deleted while the filter is still installed; from then on
    // nothing is counted.
    QPointer<QWidget> m_root;
};

} // namespace

// Writes a picture of one flat colour and returns its path. The format is given explicitly, so the
// file is a PNG whatever its name ends in, and PNG is lossless, so the colour survives exactly.
QString TestImageViewer::makePicture(const QString &name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Returns null when the window is not exposed in time, which fails the QVERIFY that callers put
// around it. The picture may still be missing when this returns; callers that need it wait with
// TRY_COMPARE on shown().
ImagePreviewDialog *TestImageViewer::openViewer(const QStringList &paths, int index)
{
    dialog = new ImagePreviewDialog(paths, index);
    // The viewer opened from a bubble carries the same attribute, so closing here ends in deletion
    // as it does there.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // 12 px margins around a 1000 × 800 viewport.
    dialog->resize(1024, 824);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    testsupport::settlePosted();
    return dialog;
}

// Sends one event per step, upwards for a positive count and downwards for a negative one. Qt
// gives wheel angles in eighths of a degree, so 120 is one 15 degree notch of a usual mouse.
// sendEvent returns after the handler has run, so the new size can be compared at once.
void TestImageViewer::wheel(int steps)
{
    const QPoint at(50, 50);
    for (int i = 0; i < qAbs(steps); ++i) {
        QWheelEvent event(at, viewport()->mapToGlobal(at), QPoint(),
                          QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &event);
    }
}

// Sends one mouse event at a global position, to the viewport unless another target is given.
// Local coordinates are worked out from the global point for that target, so both positions in the
// event agree.
void TestImageViewer::mouse(QEvent::Type type, QPoint global, Qt::MouseButton button,
                            QWidget *target)
{
    if (!target)
        target = viewport();
    const QPoint local = target->mapFromGlobal(global);
    // Qt's convention: the button is the one that caused the event, the buttons are those held
    // after it. A release therefore holds none, while a move has no causing button but still holds
    // the one pressed, which is what makes it a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The first function asks for the menu and the second gets the menu that opens. The request is
// sent to the dialog itself, at the same point in local and global coordinates.
bool TestImageViewer::inMenu(std::function<void(QMenu *)> act)
{
    return testsupport::withPopupMenu(
        [this] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 100),
                                    dialog->mapToGlobal(QPoint(100, 100)));
            QCoreApplication::sendEvent(dialog, &event);
        },
        act);
}

void TestImageViewer::init()
{
    opened.clear();
    saveTarget.clear();
    // The first callback answers a save request with the path in saveTarget; the second notes the
    // URL and reports success. Both capture this test object, so they must not stay installed
    // after it is gone; cleanup takes them out after every test.
    fileactions::setSeams({[this](QWidget *, const QString &, const QString &, const QString &) {
                               return saveTarget;
                           },
                           [this](const QUrl &url) {
                               opened.append(url);
                               return true;
                           }});
}

void TestImageViewer::cleanup()
{
    // A dialog still open, or closed with its deferred deletion still pending, is deleted here at
    // once, so it cannot reach into the next test.
    if (dialog)
        delete dialog.data();
    dialog = nullptr;
    fileactions::setSeams({});
}

// Each row runs the whole chain from viewport to shown size against a 1280 × 1000 screen. The
// fitting area is 24 px smaller each way, so 1000 × 800 leaves 976 × 776; 400 × 300 grows by 976 /
// 400 = 2.44 to 976 × 732. One step multiplies by 1.15: 1122.4 × 841.8 becomes 1122 × 842.
void TestImageViewer::rules_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<double>("zoomAfter");
    QTest::newRow("fitted") << QSize(400, 300) << QSize(1000, 800) << 1.0 << QSize(976, 732) << 1.0;
    QTest::newRow("one step") << QSize(400, 300) << QSize(1000, 800) << 1.15 << QSize(1122, 842)
                              << 1.15;
    // A width of 150 is too small to be used, so the screen is the base: 1280 - 24 = 1256 wide,
    // and 1256 × 3 / 4 = 942 high.
    QTest::newRow("small viewport takes the screen")
        << QSize(400, 300) << QSize(150, 900) << 1.0 << QSize(1256, 942) << 1.0;
    // Fitting 5000 px into 776 would make the width 0.16 px, which rounds to an empty size; the
    // picture then keeps its own size.
    QTest::newRow("a fitted empty size keeps the picture's")
        << QSize(1, 5000) << QSize(1000, 800) << 1.0 << QSize(1, 5000) << 1.0;
}

// One row for each cap. The wide strip fits as about 1276 × 32, so at full zoom its length grows
// past the side limit while its area stays small. The square fits as 976 × 976, where the pixel
// count is the limit that applies.
void TestImageViewer::capsBoundTheShownPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("viewport");
    QTest::newRow("long side") << QSize(4000, 100) << QSize(1300, 800);
    QTest::newRow("area") << QSize(1000, 1000) << QSize(1300, 1000);
}

// Starts from the largest zoom and expects shownSize to lower it until both limits hold.
void TestImageViewer::capsBoundTheShownPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, viewport);
    const QSize fitted = viewer::fittedSize(picture, viewer::availableSize(viewport));
    double zoom = viewer::kMaxZoom;
    const QSize shown = viewer::shownSize(fitted, &zoom);
    QVERIFY(qMax(shown.width(), shown.height()) <= viewer::kMaxSide);
    QVERIFY(qint64(shown.width()) * shown.height() <= viewer::kMaxShownPixels);
    // The result must also come close to one of the limits: within 2 px of the longest side, to
    // allow for rounding, or above 99 % of the pixel count. Without this, a cap that shrank the
    // picture far too much would pass.
    QVERIFY(qMax(shown.width(), shown.height()) >= viewer::kMaxSide - 2 ||
            qint64(shown.width()) * shown.height() > viewer::kMaxShownPixels * 99 / 100);
    // The stored zoom follows what is shown.
    QCOMPARE(zoom, double(shown.height()) / fitted.height());
    QVERIFY(zoom < viewer::kMaxZoom);
}

void TestImageViewer::rules()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, viewport);
    QFETCH(double, zoom);
    QFETCH(QSize, shown);
    QFETCH(double, zoomAfter);
    const QSize base = viewer::baseSize(viewport, QSize(1280, 1000));
    const QSize fitted = viewer::fittedSize(picture, viewer::availableSize(base));
    // zoom goes in as the wish and comes out as what was applied, so it is compared only after
    // this call.
    QCOMPARE(viewer::shownSize(fitted, &zoom), shown);
    QCOMPARE(zoom, zoomAfter);
    // These two do not depend on the row. 7745 × 7745 is 59,985,025 pixels, while 7746 × 7746
    // would pass 60,000,000. 6000 × 10000 is exactly 60,000,000 and stays as it is, so the limit
    // itself is allowed.
    QCOMPARE(viewer::decodeSize(QSize(10000, 10000)), QSize(7745, 7745));
    QCOMPARE(viewer::decodeSize(QSize(6000, 10000)), QSize(6000, 10000));
}

void TestImageViewer::fitsThePictureIntoTheViewport()
{
    QVERIFY(openViewer({makePicture("a.png", {400, 300})}));
    // Checked first, because every expected size in the widget tests is worked out from this
    // viewport.
    QCOMPARE(viewport()->size(), QSize(1000, 800));
    TRY_COMPARE(shown(), QSize(976, 732));
    QCOMPARE(dialog->toolTip(), QStringLiteral("滚轮缩放，按住拖动平移，←/→ 切换，ESC 或单击关闭"));
    QVERIFY(dialog->isModal());
}

// Going down, 976 × 732 divided by 1.15 is 848.7 × 636.5, shown as 849 × 637. Twelve such steps
// would give a zoom of 0.187, so the last one meets the 0.2 limit. There 146 × 4 / 3 = 194.67 is
// cut to a width of 194.
void TestImageViewer::wheelZoomsInStepsAndStopsAtTheClamps_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QSize>("size");
    QTest::newRow("up once") << 1 << QSize(1122, 842);
    QTest::newRow("down once") << -1 << QSize(849, 637);
    // A step past each clamp: every step up to the cap scales the picture anew, and a shown
    // picture of 40,000,000 pixels takes a while.
    // The shown picture keeps its aspect within the laid-out size (195 × 146 at 0.2).
    QTest::newRow("far down stops at 0.2") << -12 << QSize(194, 146);
    // 8 × 976 × 732 passes 40,000,000 pixels: capped.
    QTest::newRow("far up stops at 8") << 16 << QSize(7302, 5477);
}

// A zoom of 8 would give 7808 × 5856, or 45,723,648 pixels; 7302 × 5477 is 39,993,054 and fits
// under the cap. That is a zoom of about 7.48, reached on the fifteenth step.
void TestImageViewer::wheelZoomsInStepsAndStopsAtTheClamps()
{
    QFETCH(int, steps);
    QFETCH(QSize, size);
    QVERIFY(openViewer({makePicture("a.png", {400, 300})}));
    TRY_COMPARE(shown(), QSize(976, 732));
    wheel(steps);
    QCOMPARE(shown(), size);
    // Further steps in the same direction must change nothing once a limit is reached.
    if (qAbs(steps) > 1) {
        wheel(steps > 0 ? 2 : -2);
        QCOMPARE(shown(), size);
    }
}

// The pixel counts in the row names add the horizontal and the vertical distance, so (2, -2) is 4.
// Up to 4 the release counts as a click and closes; from 5 on the movement pans and the release
// leaves the viewer open.
void TestImageViewer::pressAndRelease_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("closes");
    QTest::newRow("click without moving") << QPoint(0, 0) << true;
    QTest::newRow("3 px move still closes") << QPoint(2, 1) << true;
    QTest::newRow("4 px move still closes") << QPoint(2, -2) << true;
    QTest::newRow("10 px drag pans") << QPoint(-10, 0) << false;
    QTest::newRow("5 px drag pans") << QPoint(0, -5) << false;
}

void TestImageViewer::pressAndRelease()
{
    QFETCH(QPoint, move);
    QFETCH(bool, closes);
    QVERIFY(openViewer({makePicture("a.png", {400, 300})}));
    TRY_COMPARE(shown(), QSize(976, 732));
    wheel(4); // larger than the viewport, so there is room to pan
    QScrollBar *h = dialog->findChild<QScrollArea *>()->horizontalScrollBar();
    QScrollBar *v = dialog->findChild<QScrollArea *>()->verticalScrollBar();
    // Four steps give a zoom of about 1.75, so the picture is roughly 1707 × 1280 in a 1000 × 800
    // viewport. The scroll ranges are polled because the layout may follow the wheel events later.
    TRY_VERIFY(h->maximum() > 50 && v->maximum() > 50);
    // Away from both ends, so a pan in either direction is not cut off by the range.
    h->setValue(20);
    v->setValue(20);

    QSignalSpy accepted(dialog, &QDialog::accepted);
    const QPoint start = viewport()->mapToGlobal(QPoint(300, 300));
    mouse(QEvent::MouseButtonPress, start);
    mouse(QEvent::MouseMove, start + move);
    // The picture follows the pointer, so the scroll value moves the other way: a drag of -10
    // takes it from 20 to 30. The values are read before the release, which shows that panning
    // happens during the move.
    QCOMPARE(h->value(), closes ? 20 : 20 - move.x());
    QCOMPARE(v->value(), closes ? 20 : 20 - move.y());
    mouse(QEvent::MouseButtonRelease, start + move);
    QCOMPARE(accepted.count(), closes ? 1 : 0);
    if (!closes)
        QVERIFY(dialog->isVisible());
}

void TestImageViewer::clickOnTheMarginCloses()
{
    QVERIFY(openViewer({makePicture("a.png", {400, 300})}));
    QSignalSpy accepted(dialog, &QDialog::accepted);
    // (4, 4) lies in the 12 px margin, so the dialog gets the click and not the viewport. The
    // right button goes first because the left click ends the dialog.
    QTest::mouseClick(dialog, Qt::RightButton, {}, QPoint(4, 4));
    QCOMPARE(accepted.count(), 0);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(accepted.count(), 1);
}

// A double-click's second press comes to the viewer its first press opened: press, double-click
// and release, over the picture or on the margin, leave the viewer open; the next plain click
// closes it.
void TestImageViewer::secondClickOfADoubleClickKeepsItOpen_data()
{
    QTest::addColumn<bool>("onMargin");
    QTest::newRow("picture") << false;
    QTest::newRow("margin") << true;
}

void TestImageViewer::secondClickOfADoubleClickKeepsItOpen()
{
    QFETCH(bool, onMargin);
    QVERIFY(openViewer({makePicture("a.png", QSize(400, 300))}));
    QWidget *target = onMargin ? static_cast<QWidget *>(dialog) : viewport();
    const QPoint at = onMargin ? dialog->mapToGlobal(QPoint(4, 4))
                               : viewport()->mapToGlobal(viewport()->rect().center());
    // Qt delivers a second press as an ordinary press followed by a double-click event, with no
    // release between them. The press alone looks like the start of a click, so the double-click
    // has to cancel it before the release comes.
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, target);
    mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, target);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, target);
    testsupport::settlePosted();
    QVERIFY(dialog && dialog->isVisible());

    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, target);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, target);
    // The plain click proves that the double-click was ignored once and did not switch off closing
    // for good.
    TRY_VERIFY(!dialog);
}

// The road a person takes: the double-click's first press on the picture's bubble opens the
// viewer over the transcript, its second press and release reach the viewer as the window
// system sends them.
void TestImageViewer::doubleClickOnABubbleLeavesTheViewerOpen()
{
    MessageDisplayWidget view;
    view.resize(500, 400);
    view.append(bubbles::localImage("m1", false, QDateTime::currentDateTime(),
                                    makePicture("b.png", QSize(120, 90)), "小王"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(testsupport::scrollSettled(&view));
    QWindow *transcript = view.window()->windowHandle();
    const QPoint global = view.viewport()->mapToGlobal(testsupport::bubbleCentre(&view, "m1"));

    // Starts later than the last simulated click by more than the double-click interval, so the
    // first press here cannot pair with one from an earlier test. Each event then adds 20 ms: the
    // two presses come at 20 and 60, close enough to form a double-click.
    int t = QTest::lastMouseTimestamp + QTest::mouseDoubleClickInterval;
    const auto send = [&](QWindow *window, QEvent::Type type, Qt::MouseButtons held) {
        qt_handleMouseEvent(window, window->mapFromGlobal(global), global, held, Qt::LeftButton,
                            type, Qt::NoModifier, t += 20);
        QCoreApplication::processEvents();
    };
    send(transcript, QEvent::MouseButtonPress, Qt::LeftButton);
    QPointer<ImagePreviewDialog> viewer = view.findChild<ImagePreviewDialog *>();
    QVERIFY(viewer);
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // The release goes to the transcript's window, where the button was pressed, although the
    // viewer now lies over it.
    send(transcript, QEvent::MouseButtonRelease, Qt::NoButton);
    DoubleClickCounter doubleClicks(viewer);
    // Guarded, because a viewer that closed on the press could take its window along; the release
    // is then left out and the check for visibility fails as it should.
    const QPointer<QWindow> viewerWindow = viewer->windowHandle();
    send(viewerWindow, QEvent::MouseButtonPress, Qt::LeftButton);
    if (viewerWindow)
        send(viewerWindow, QEvent::MouseButtonRelease, Qt::NoButton);
    // Moves the shared clock on, so the next simulated click in a later test is not taken for a
    // third one here.
    QTest::lastMouseTimestamp = t + QTest::mouseDoubleClickInterval;
    testsupport::settlePosted();
    QVERIFY(viewer && viewer->isVisible());
    // The window system's double-click reached the viewer: the case this test is about.
    QCOMPARE(doubleClicks.count, 1);
    delete viewer.data();
}

// The hint over the viewer is the program's tip, light text on a dark card, readable over the
// viewer's near-black backdrop.
void TestImageViewer::hintReadsOnTheDarkViewer()
{
    QVERIFY(openViewer({makePicture("c.png", QSize(400, 300))}));
    const QImage tip = testsupport::saveToolTip(dialog, "chatview_imageviewer_hint");
    QVERIFY(!tip.isNull());
    // Near the left edge and halfway down, the tip should show its plain card colour; light text
    // is looked for separately over the whole image.
    QCOMPARE(tip.pixelColor(4, tip.height() / 2), QColor(palette::kField));
    QVERIFY(testsupport::hasLightPixel(tip));
    QToolTip::hideText();
}

// Starts on the last of three pictures, so Right wraps to the first and Left wraps back to the
// last. In the 976 × 776 fitting area, 400 × 200 becomes 976 × 488, 300 × 300 becomes 776 × 776,
// and 200 × 400 becomes 388 × 776.
void TestImageViewer::arrowKeysWrapAround()
{
    const QStringList paths = {makePicture("wide.png", {400, 200}),
                               makePicture("tall.png", {200, 400}),
                               makePicture("square.png", {300, 300})};
    QVERIFY(openViewer(paths, 2));
    TRY_COMPARE(shown(), QSize(776, 776));
    // Zooms in before switching, so that a zoom carried over to the next picture would show in its
    // size.
    wheel(2);
    QTest::keyClick(dialog, Qt::Key_Right);
    QCOMPARE(shown(), QSize(976, 488)); // the first one, fitted again at zoom 1
    QTest::keyClick(dialog, Qt::Key_Left);
    QCOMPARE(shown(), QSize(776, 776));
    QTest::keyClick(dialog, Qt::Key_Left);
    QCOMPARE(shown(), QSize(388, 776));
    QTest::keyClick(dialog, Qt::Key_Escape);
    TRY_VERIFY(!dialog);
}

void TestImageViewer::singleImageIgnoresArrows()
{
    QVERIFY(openViewer({makePicture("a.png", {400, 300})}));
    TRY_COMPARE(shown(), QSize(976, 732));
    QTest::keyClick(dialog, Qt::Key_Right);
    QTest::keyClick(dialog, Qt::Key_Left);
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(shown(), QSize(976, 732));
}

void TestImageViewer::contextMenuEntries()
{
    const QString path = makePicture("a.png", {40, 30}, Qt::magenta);
    QVERIFY(openViewer({path}));
    QStringList texts;
    QVERIFY(inMenu([&](QMenu *menu) {
        texts = testsupport::menuEntryTexts(menu);
        testsupport::chooseMenuEntry(menu, "复制");
    }));
    QCOMPARE(texts, (QStringList{"另存为", "复制", "用系统程序打开"}));
    QVERIFY(dialog && dialog->isVisible());
    // The viewer shows this picture enlarged, so 40 × 30 on the clipboard means that the picture's
    // own pixels were copied.
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(40, 30));
}

void TestImageViewer::openWithGoesToTheSystem()
{
    // The space in the name checks that the path is turned into a file URL as a whole.
    const QString path = makePicture("open me.png", {40, 30});
    QVERIFY(openViewer({path}));
    QVERIFY(inMenu([](QMenu *menu) { testsupport::chooseMenuEntry(menu, "用系统程序打开"); }));
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

void TestImageViewer::saveAsFromTheViewerKeepsData()
{
    const QString path = makePicture("keep.png", {40, 30});
    const QByteArray original = bytesOf(path);
    QVERIFY(openViewer({path}));

    // Saving onto itself leaves the file whole.
    saveTarget = path;
    QVERIFY(inMenu([](QMenu *menu) { testsupport::chooseMenuEntry(menu, "另存为"); }));
    QCOMPARE(bytesOf(path), original);

    // An existing target is replaced by the copy.
    saveTarget = dir.filePath("old.png");
    QFile old(saveTarget);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    // Closed before the menu is used, so the old content is on disk and the file is not held open
    // during the save.
    old.close();
    QVERIFY(inMenu([](QMenu *menu) { testsupport::chooseMenuEntry(menu, "另存为"); }));
    QCOMPARE(bytesOf(saveTarget), original);
}

void TestImageViewer::bubbleClickOpensACopyOfASuffixlessFile()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    const QString path = dir.filePath("photo");
    QVERIFY(image.save(path, "PNG"));
    const QString copy = QDir::tempPath() + "/nuvarin_view_" + paths::urlCacheName(path) + ".png";
    // The copy lies outside the test's own directory. One left from before would let the existence
    // check below pass without any copying, so it is removed first and again at the end.
    QFile::remove(copy);

    MessageDisplayWidget view;
    view.append(bubbles::localImage("m1", false, QDateTime::currentDateTime(), path, "小王"));
    view.onImageClicked(path);
    auto *viewer = view.findChild<ImagePreviewDialog *>();
    QVERIFY(viewer);
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(QFile::exists(copy));
    // The picture is polled for; a pixmap that is not null shows that the copy can be decoded.
    TRY_VERIFY(!viewer->findChild<QLabel *>()->pixmap().isNull());
    viewer->close();
    TRY_VERIFY(!view.findChild<ImagePreviewDialog *>());

    // The copy is made once: a second click reuses it.
    QFile marker(copy);
    // One byte more makes the copy differ in size from its source. A second copying would bring
    // back the old size, so an unchanged size proves reuse.
    QVERIFY(marker.open(QIODevice::Append));
    marker.write("x");
    marker.close();
    const qint64 size = QFileInfo(copy).size();
    view.onImageClicked(path);
    QCOMPARE(QFileInfo(copy).size(), size);
    // Deleted so that the searches below cannot find this viewer; an empty path and an empty list
    // must each open none.
    delete view.findChild<ImagePreviewDialog *>();

    view.onImageClicked(QString());
    QVERIFY(!view.findChild<ImagePreviewDialog *>());
    view.openImageViewer({}, 0);
    QVERIFY(!view.findChild<ImagePreviewDialog *>());
    QFile::remove(copy);
}

void TestImageViewer::screenshot()
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor("#2a9d8f"));
    const QString path = dir.filePath("shot.png");
    image.save(path);
    QVERIFY(openViewer({path}));
    TRY_COMPARE(shown(), QSize(976, 732));
    const QImage shot = testsupport::saveScreenshot(dialog, "chatview_imageviewer");
    QVERIFY(!shot.isNull());
    // Scaling a picture of one colour gives the same colour again, so the centre can be compared
    // exactly.
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor("#2a9d8f"));
    // Around the picture: the viewer's dark backdrop.
    const QColor margin = shot.pixelColor(4, 4);
    QVERIFY(margin.red() < 30 && margin.green() < 30 && margin.blue() < 30);
}

NUVARIN_TEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
