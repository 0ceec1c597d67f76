/*
 * Fills a message view with pictures written to a temporary folder and counts how many framings
 * finish, by listening to the framed and failed signals of the shared PictureFrames object. Each
 * test gets a new view from init and a count that starts at zero. It appends rows, waits for the
 * scroll to settle and then for framingSettled, and only then reads counts or pixels, since
 * framings may still be on their way when append returns. What the view shows is judged by
 * comparing single pixels with the flat colour each file was filled with.
 */
#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/MessageDisplayWidget.h"
#include "chatview/PictureFrames.h"
#include "chatview/TranscriptModel.h"

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>

namespace bubbles = testsupport::bubbles;

// Pictures in a long transcript are framed when their rows come near the view, once for each
// file, side and size, and look as a framed picture does.
class TestPictureFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openFramesOnlyThePicturesNearTheView();
    void aFarPictureIsFramedOnceWhenScrolledTo();
    void theSameSizeIsFramedOnce_data();
    void theSameSizeIsFramedOnce();
    void aFileWithoutAPictureBecomesTheFallbackText();
    void framedPicturesLookRight();

private:
    // 1,500 rows, every fifth a picture of its own file; the view settled at the bottom.
    void openLongHistory();
    // Runs the event loop until no framing is on its way and the view has painted what came.
    bool framingSettled();
    // Serves as message id and, with .png added, as file name, so a row's picture is found from
    // its index alone.
    QString pictureId(int index) const { return QStringLiteral("m%1").arg(index); }
    // Gives the path of the saved PNG, or an empty string when saving failed; a file of the same
    // name is overwritten.
    QString writePicture(const QString &name, const QSize &size, const QColor &colour);
    // The colour the view shows in the middle of the message's bubble.
    QColor shownCentre(const QString &msgId) const;

    QTemporaryDir files;
    // Has no parent: init makes it and cleanup deletes it.
    MessageDisplayWidget *view = nullptr;
    // Framings finished since init: each ends in framed or failed.
    int framingsDone = 0;
    // Fixed, so message times do not depend on the clock: the last row comes 1499 * 30 s later, at
    // 20:29:30 the same day.
    const QDateTime start = QDateTime(QDate(2026, 3, 12), QTime(8, 0));
};

namespace {

constexpr int kRows = 1500;
// Odd, so picture rows alternate between even and odd indices, by which initTestCase takes turns
// between upright and wide files. 1500 / 5 gives 300 pictures.
constexpr int kPictureEvery = 5;

// One object serves every view and test, and nothing here resets it, so a test that counts needs
// pictures not framed before.
PictureFrames *frames()
{
    return PictureFrames::instance();
}

// Neighbouring pictures lie 5 * 37 = 185 degrees of hue apart (0 for row 0, 185 for row 5, 10 for
// row 10), so a picture painted in its neighbour's place has a plainly different colour. The hues
// repeat only after 72 pictures.
QColor colourOf(int index)
{
    return QColor::fromHsv((index * 37) % 360, 255, 230);
}

} // namespace

// Writes the 300 files before a view exists. openLongHistory builds the same paths again from the
// ids, so both must agree on the naming.
void TestPictureFrames::initTestCase()
{
    QVERIFY(files.isValid());
    for (int i = 0; i < kRows; i += kPictureEvery) {
        const QSize size = i % 2 ? QSize(60, 40) : QSize(40, 60);
        QVERIFY(!writePicture(pictureId(i), size, colourOf(i)).isEmpty());
    }
}

void TestPictureFrames::init()
{
    view = new MessageDisplayWidget;
    framingsDone = 0;
    // One loop variable can hold both signals only while their signatures are the same. The view
    // is the context object, so the connections end when cleanup deletes it and do not add to a
    // later test's count.
    for (auto finished : {&PictureFrames::framed, &PictureFrames::failed})
        connect(frames(), finished, view, [this] { ++framingsDone; });
    view->resize(640, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestPictureFrames::cleanup()
{
    delete view;
    view = nullptr;
}

QString TestPictureFrames::writePicture(const QString &name, const QSize &size,
                                        const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = files.filePath(name + ".png");
    return picture.save(path) ? path : QString();
}

void TestPictureFrames::openLongHistory()
{
    view->setBulkLoading(true);
    for (int i = 0; i < kRows; ++i) {
        const QDateTime at = start.addSecs(i * 30);
        // Sides follow multiples of 3 and pictures multiples of 5, so every third picture (rows 0,
        // 15, 30) is an own one and both sides occur.
        const bool isSelf = i % 3 == 0;
        const QString id = pictureId(i);
        if (i % kPictureEvery == 0)
            view->append(bubbles::localImage(id, isSelf, at, files.filePath(id + ".png"), "小王"));
        else
            view->append(bubbles::text(id, isSelf, at, "第" + QString::number(i) + "条", "小王"));
    }
    view->setBulkLoading(false);
    QVERIFY(testsupport::scrollSettled(view));
    QScrollBar *bar = view->verticalScrollBar();
    TRY_COMPARE(bar->value(), bar->maximum());
}

bool TestPictureFrames::framingSettled()
{
    // Returns false at the time limit instead of failing here, so the caller's QVERIFY stops the
    // test itself.
    if (!QTest::qWaitFor([] { return frames()->framesOnTheirWay() == 0; }, kTryLimitMs))
        return false;
    // A finished framing may have left updates in the event queue; without this the next grab
    // could show the view as it was before them.
    testsupport::settlePosted();
    return true;
}

// Geometry is in logical pixels but the grab is in device pixels: at a ratio of 2, a centre of
// (100, 50) is read at (200, 100). The centre has to lie inside the viewport, as the grab holds
// nothing beyond it.
QColor TestPictureFrames::shownCentre(const QString &msgId) const
{
    const QRect bubble = view->messageGeometry(msgId).bubble;
    const QImage shot = view->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor((bubble.center() * ratio));
}

void TestPictureFrames::openFramesOnlyThePicturesNearTheView()
{
    const int before = framingsDone;
    openLongHistory();
    QVERIFY(framingSettled());
    const int made = framingsDone - before;

    // The pictures a view above or below could reach: the only ones a view near them frames.
    const int height = view->viewport()->height();
    // One view height above and one below: a viewport 600 high gives y from -600 up to 1200.
    const QRect near(0, -height, view->viewport()->width(), 3 * height);
    int nearby = 0;
    for (int i = 0; i < kRows; i += kPictureEvery) {
        const QRect rect = view->messageRect(pictureId(i));
        if (rect.intersects(near))
            ++nearby;
        // Compared as rgb() values because QColor equality also looks at the colour model:
        // colourOf makes HSV colours, pixelColor gives RGB ones.
        if (rect.intersects(view->viewport()->rect()))
            QCOMPARE(shownCentre(pictureId(i)).rgb(), colourOf(i).rgb());
    }
    // A limit and not an exact count, since the view may frame fewer than are near; at least one
    // is required, as zero would also fit under the limit.
    QVERIFY2(made >= 1 && made <= nearby,
             qPrintable(QStringLiteral("%1 framed, %2 near the view").arg(made).arg(nearby)));
    // Keeps the limit above meaningful: fewer than 30 of the 300 pictures may count as near, so
    // framing the whole history cannot fit under it.
    QVERIFY(nearby < kRows / kPictureEvery / 10);
}

// The count must grow on the first way up and stay equal after the trip down and up again, which
// shows that frames made once are used again.
void TestPictureFrames::aFarPictureIsFramedOnceWhenScrolledTo()
{
    openLongHistory();
    QVERIFY(framingSettled());
    const int atBottom = framingsDone;

    // Up to the oldest row, as a person drags the bar to the top.
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(0);
    TRY_VERIFY(view->messageRect(pictureId(0)).intersects(view->viewport()->rect()));
    QVERIFY(framingSettled());
    TRY_COMPARE(shownCentre(pictureId(0)).rgb(), colourOf(0).rgb());
    const int atTop = framingsDone;
    QVERIFY(atTop > atBottom);

    // Down to the newest rows and up to the oldest again: both ends were framed before.
    view->requestScrollToBottom();
    QVERIFY(testsupport::scrollSettled(view));
    TRY_COMPARE(bar->value(), bar->maximum());
    bar->setValue(0);
    TRY_VERIFY(view->messageRect(pictureId(0)).intersects(view->viewport()->rect()));
    QVERIFY(framingSettled());
    QCOMPARE(shownCentre(pictureId(0)).rgb(), colourOf(0).rgb());
    QCOMPARE(framingsDone, atTop);
}

// Framings follow from the distinct pairs of file and side: {true, true} shares one, {true, false}
// needs two because the frame's colour differs by side.
void TestPictureFrames::theSameSizeIsFramedOnce_data()
{
    QTest::addColumn<QList<bool>>("sides"); // one row each, all of one file: own or not
    QTest::addColumn<bool>("reopened");     // cleared and drawn again, as a chat opened again
    QTest::addColumn<int>("framings");
    QTest::newRow("one row") << QList<bool>{false} << false << 1;
    QTest::newRow("two rows of one side") << QList<bool>{true, true} << false << 1;
    QTest::newRow("one row each side") << QList<bool>{true, false} << false << 2;
    QTest::newRow("opened again") << QList<bool>{false} << true << 1;
}

void TestPictureFrames::theSameSizeIsFramedOnce()
{
    QFETCH(QList<bool>, sides);
    QFETCH(bool, reopened);
    QFETCH(int, framings);
    // Named after the data row, so each row works on a file that no earlier row has framed.
    const QString path = writePicture(QTest::currentDataTag(), QSize(80, 50), Qt::darkGreen);
    const int before = framingsDone;
    // Serves the first drawing and the reopening; the ids start at 0 again, so the messages must
    // be cleared in between.
    auto draw = [&] {
        for (int i = 0; i < sides.size(); ++i)
            view->append(bubbles::localImage(QString::number(i), sides.at(i), start.addSecs(i),
                                             path, "小王"));
        QVERIFY(testsupport::scrollSettled(view));
        QVERIFY(framingSettled());
        for (int i = 0; i < sides.size(); ++i)
            QCOMPARE(shownCentre(QString::number(i)).rgb(), QColor(Qt::darkGreen).rgb());
    };
    draw();
    if (reopened) {
        view->clearMessages();
        draw();
    }
    QCOMPARE(framingsDone - before, framings);
}

// The header reads as a picture; the rest does not decode.
void TestPictureFrames::aFileWithoutAPictureBecomesTheFallbackText()
{
    const QString good = writePicture("broken", QSize(30, 30), Qt::red);
    QFile file(good);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The PNG signature takes 8 bytes and the IHDR chunk 25, 33 together. The size of 30 x 30 can
    // still be read, while the 64 bytes that follow hold no picture data.
    const QByteArray head = file.read(33);
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(head + QByteArray(64, 'x'));
    file.close();

    view->append(bubbles::localImage("broken", false, start, good, "小王"));
    view->append(bubbles::text("after", false, start.addSecs(1), "后来的", "小王"));
    QVERIFY(testsupport::scrollSettled(view));
    QVERIFY(framingSettled());
    const testsupport::ShownRow row = testsupport::transcriptRow(view, "broken");
    TRY_COMPARE(testsupport::shownText(row), "小王\n" + bubblespec::pictureFallbackText());
    QVERIFY(!testsupport::showsPicture(row));
}

void TestPictureFrames::framedPicturesLookRight()
{
    const QString red = writePicture("peer", QSize(300, 200), Qt::red);
    const QString blue = writePicture("own", QSize(120, 160), Qt::blue);
    view->append(bubbles::localImage("peer", false, start, red, "小王"));
    view->append(bubbles::localImage("own", true, start.addSecs(1), blue));
    QVERIFY(testsupport::scrollSettled(view));
    QVERIFY(framingSettled());
    const QImage shot = testsupport::saveScreenshot(view, "picture_frames");
    QVERIFY(!shot.isNull());
    struct Sample
    {
        const char *msgId;
        QSize bubble;
        QColor picture;
        QColor frame;
    };
    // Each size is the scaled picture plus 4 px on every side: 300 x 200 shrinks to 200 x 133 and
    // gives 208 x 141, 120 x 160 grows to 150 x 200 and gives 158 x 208.
    for (const Sample &sample : {Sample{"peer", {208, 141}, Qt::red, QColor("#1a1d26")},
                                 Sample{"own", {158, 208}, Qt::blue, QColor("#4d7cff")}}) {
        const QRect bubble = view->messageGeometry(sample.msgId).bubble;
        QCOMPARE(bubble.size(), sample.bubble);
        auto at = [&](int x, int y) {
            return testsupport::colorAt(shot, view, view->viewport(), x, y).rgb();
        };
        QCOMPARE(at(bubble.center().x(), bubble.center().y()), sample.picture.rgb());
        // 4 px of the side's colour frame the picture; the corners are rounded off.
        QCOMPARE(at(bubble.left() + 2, bubble.center().y()), sample.frame.rgb());
        // QRect::right() is the last column inside the rectangle, so right() - 1 still lies in the
        // 4 px strip.
        QCOMPARE(at(bubble.right() - 1, bubble.center().y()), sample.frame.rgb());
        QVERIFY(at(bubble.left(), bubble.top()) != sample.frame.rgb());
    }
}

NUVARIN_TEST_MAIN(TestPictureFrames)
#include "tst_pictureframes.moc"
