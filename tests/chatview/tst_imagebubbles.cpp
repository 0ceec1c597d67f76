/*
 * Follows picture rows through a MessageDisplayWidget, from a given pixmap, the disk cache or a
 * download from a loopback server to the bubble on screen and the viewer a click opens. serve
 * registers a reply, appending a remote row starts the download if the cache has no file, and
 * waitForReplies counts the downloader's finished signals before the row is read again. The
 * downloader instance and the cache folder outlive a single test, so init starts a new signal
 * count, clears the recorded requests and empties the cache. The server must be listening before
 * URLs are built.
 */
#include "support/Bubbles.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/TranscriptModel.h"
#include "chatview/ImageFiles.h"
#include "chatview/ImagePreviewDialog.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLayout>

namespace bubbles = testsupport::bubbles;

// Image rows: sizes and frames, the cache, the placeholder and its replacement in place, and
// downloads that do not bring a picture, against a loopback server.
class TestImageBubbles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void suffixDetection_data();
    void suffixDetection();
    void imageSizes_data();
    void imageSizes();
    void senderNameOnlyAbovePeersImages();
    void cachedImageNeedsNoRequest();
    void missShowsPlaceholderThenReplacesItInPlace();
    void downloadsThatBringNoPicture_data();
    void downloadsThatBringNoPicture();
    void replacementWhilePrependingKeepsTheInsertionIndex();
    void imageThatCannotBeCachedHasNoFilePath();
    void labelReportsLeftPressesOnly();
    void viewGoneBeforeTheReplyIsSafe();

private:
    QString url(const QString &name) const;
    void serve(const QString &name, const QByteArray &bytes, int status = 200, int delayMs = 0);
    int requestCount(const QString &name) const;
    // True only when exactly count downloads have finished since init; one too many fails as well.
    bool waitForReplies(int count);

    FakeBackend server;
    MessageDisplayWidget *view = nullptr;
    // Watches the shared downloader, so it also counts downloads that belong to another view.
    QSignalSpy *finished = nullptr;
};

namespace {

// RGB32 carries no transparency, so the same image can be written in formats that have none, such
// as JPEG.
QByteArray encoded(QSize size, QColor color, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1 × 1 GIF: Qt reads GIFs but does not write them.
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ff000000000021f90400000000002c00000000010001000002024401003b");

// The picture's bubble in the viewport, where a click acts on it; the view is shown first.
QRect bubbleOf(MessageDisplayWidget *view, const QString &msgId)
{
    // Exposure comes first because the rectangle is used as a click target; a timeout gives an
    // empty one.
    if (!view->isVisible()) {
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return {};
    }
    return view->messageGeometry(msgId).bubble;
}

// Callers read the reference at once and look the row up again after the transcript changes,
// instead of holding it across an append or a download.
const TranscriptRow &rowOf(MessageDisplayWidget *view, const QString &msgId)
{
    return view->model()->rowAt(view->rowOfMessage(msgId));
}

// The rows' ids in display order, "" for separators.
QStringList rowIds(MessageDisplayWidget *view)
{
    QStringList ids;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        ids.append(view->model()->rowAt(row).message.msgId);
    return ids;
}

// Clicks the picture as a person does; when a viewer opened, the file the row opens (its
// picture's path), else empty.
QString clickedPath(MessageDisplayWidget *view, const QString &msgId)
{
    // The click point comes from the current geometry, so a scroll still under way would move the
    // picture from under it. The returned sentence matches no expected path and shows up in the
    // failure message.
    if (!testsupport::scrollSettled(view))
        return QStringLiteral("(the scroll to the bottom never ran)");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, bubbleOf(view, msgId).center());
    QString path;
    // The viewer is a window of its own, not a child to be found inside the view.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *viewer = qobject_cast<ImagePreviewDialog *>(w)) {
            if (viewer->isVisible())
                path = rowOf(view, msgId).message.imagePath;
            w->close();
        }
    }
    // Deletions that closing has posted are carried out now, so a later call does not meet this
    // call's viewer again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return path;
}

// Times count from a fixed morning instead of the clock, which makes the gaps between rows exact:
// at(1000) is 10:16:40.
QDateTime at(int secs)
{
    return QDateTime(QDate(2026, 3, 12), QTime(10, 0)).addSecs(secs);
}

} // namespace

QString TestImageBubbles::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/img/%2").arg(server.port()).arg(name);
}

void TestImageBubbles::serve(const QString &name, const QByteArray &bytes, int status, int delayMs)
{
    // The values are captured by copy because the handler runs later, after serve has returned and
    // its arguments are gone.
    server.route("GET", "/img/" + name, [bytes, status, delayMs](const RecordedRequest &) {
        FakeReply reply = FakeReply::httpStatus(status, bytes);
        return reply.delayed(delayMs);
    });
}

int TestImageBubbles::requestCount(const QString &name) const
{
    // Counts since init, which clears the record.
    return server.requestsTo("GET", "/img/" + name).size();
}

bool TestImageBubbles::waitForReplies(int count)
{
    // Up to 50 waits of 100 ms, about five seconds in all; a signal ends a wait early.
    for (int i = 0; i < 50 && finished->count() < count; ++i)
        finished->wait(100);
    // Lets events that are still queued run, so the row is up to date when the caller reads it.
    QCoreApplication::processEvents();
    return finished->count() == count;
}

void TestImageBubbles::initTestCase()
{
    QVERIFY(server.listenLocal());
}

void TestImageBubbles::init()
{
    view = new MessageDisplayWidget;
    view->resize(600, 700);
    finished = new QSignalSpy(LimitedDownloader::instance(), &LimitedDownloader::finished);
    server.clearRequests();
    // A picture cached by an earlier test would otherwise answer without a request.
    QDir(paths::imageCacheDir()).removeRecursively();
}

void TestImageBubbles::cleanup()
{
    delete finished;
    delete view;
}

void TestImageBubbles::suffixDetection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("png") << encoded({4, 4}, Qt::red, "PNG") << "png";
    QTest::newRow("jpeg") << encoded({4, 4}, Qt::red, "JPG") << "jpg";
    // The two leading bytes are enough; the file need not be complete.
    QTest::newRow("FF D8 alone") << QByteArray("\xFF\xD8", 2) << "jpg";
    QTest::newRow("gif89a") << kGif << "gif";
    QTest::newRow("gif87a") << QByteArray("GIF87a....") << "gif";
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end.
    QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << "webp";
    // RIFF alone does not decide: the tag at offset 8 must be WEBP too. That takes 12 bytes, so
    // the next row, with 11, also falls back to png.
    QTest::newRow("riff wave") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << "png";
    QTest::newRow("riff too short") << QByteArray("RIFF\x10\0\0\0WEB", 11) << "png";
    QTest::newRow("bmp") << encoded({4, 4}, Qt::red, "BMP") << "bmp";
    QTest::newRow("png cut short") << QByteArray("\x89PN") << "png";
    // Unknown or empty data is reported as png, so this suffix does not prove that the bytes are a
    // picture.
    QTest::newRow("html") << QByteArray("<html><body>404</body></html>") << "png";
    QTest::newRow("icon file") << encoded({16, 16}, Qt::red, "ICO") << "png";
    QTest::newRow("empty") << QByteArray() << "png";
}

void TestImageBubbles::suffixDetection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QCOMPARE(detectImageSuffix(bytes), suffix);
}

void TestImageBubbles::imageSizes_data()
{
    QTest::addColumn<QSize>("original");
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QSize>("bubble");
    // The longer side becomes 200 in either direction, then 4 px of frame are added on each side:
    // 1000 by 500 turns into 200 by 100 and then 208 by 108.
    QTest::newRow("small is enlarged") << QSize(50, 50) << true << QSize(208, 208);
    QTest::newRow("wide is scaled") << QSize(1000, 500) << false << QSize(208, 108);
    QTest::newRow("tall is scaled") << QSize(300, 600) << true << QSize(108, 208);
    QTest::newRow("exact bound") << QSize(200, 200) << false << QSize(208, 208);
}

void TestImageBubbles::imageSizes()
{
    QFETCH(QSize, original);
    QFETCH(bool, isSelf);
    QFETCH(QSize, bubble);
    QPixmap picture(original);
    picture.fill(Qt::red);
    // The pixmap is handed over with the row, so the test does not depend on a file at that path.
    view->append(bubbles::localImage("m1", isSelf, at(0), "/tmp/pic.png", "小王"), picture);
    QCOMPARE(bubbleOf(view, "m1").size(), bubble);
    QCOMPARE(rowOf(view, "m1").picture.size(), bubble);
    // The name above a peer's picture gets the bubble's width.
    if (!isSelf)
        QCOMPARE(view->messageGeometry("m1").sender.width(), bubble.width());
    // 4 px of the side's colour frame the image; the corners stay transparent.
    const QImage shown = rowOf(view, "m1").picture.toImage();
    // x = 2 lies within the 4 px frame at mid-height, away from the corners; the next samples are
    // the picture's centre and the outermost corner.
    QCOMPARE(shown.pixelColor(2, bubble.height() / 2).rgb(),
             QColor(isSelf ? "#4d7cff" : "#1a1d26").rgb());
    QCOMPARE(shown.pixelColor(bubble.width() / 2, bubble.height() / 2), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(rowOf(view, "m1").message.isSelf, isSelf);
}

void TestImageBubbles::senderNameOnlyAbovePeersImages()
{
    QPixmap picture(40, 40);
    picture.fill(Qt::blue);
    view->append(bubbles::localImage("peer", false, at(0), "/tmp/a.png", "小王"), picture);
    // The own row is given a name as well, so its absence below comes from isSelf and not from
    // missing data.
    view->append(bubbles::localImage("own", true, at(1), "/tmp/b.png", "我自己"), picture);
    // No route serves this address, so the row stands for a picture not yet there.
    view->append(bubbles::remoteImage("pending", false, at(2), url("slow.png"), "小李"));
    auto senderOf = [this](const QString &id) {
        const QString name = rowOf(view, id).shownSender;
        return name.isEmpty() ? QStringLiteral("<none>") : name;
    };
    QCOMPARE(senderOf("peer"), QStringLiteral("小王"));
    QCOMPARE(senderOf("own"), QStringLiteral("<none>"));
    QCOMPARE(senderOf("pending"), QStringLiteral("小李"));
}

void TestImageBubbles::cachedImageNeedsNoRequest()
{
    const QByteArray jpeg = encoded({300, 150}, Qt::green, "JPG");
    // The server could deliver the picture, so a count of zero requests shows that the view did
    // not ask.
    serve("cached.jpg", jpeg);
    // The base path has no suffix; the cached file adds the one for its format.
    const QString base = imagefiles::cacheBasePath(url("cached.jpg"));
    // init removed the folder, so it has to exist again before the file can be written.
    QDir().mkpath(paths::imageCacheDir());
    QFile file(base + ".jpg");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    // Closing flushes the bytes before the view looks for them.
    file.close();

    view->append(bubbles::remoteImage("m1", false, at(0), url("cached.jpg"), "小王"));
    // The full size is there without waiting for a reply: 300 by 150 becomes 200 by 100 plus the
    // frame.
    QCOMPARE(bubbleOf(view, "m1").size(), QSize(208, 108));
    QCOMPARE(clickedPath(view, "m1"), base + ".jpg");
    // Gives a request that should not happen time to reach the server before the count.
    QTest::qWait(200);
    QCOMPARE(requestCount("cached.jpg"), 0);
}

void TestImageBubbles::missShowsPlaceholderThenReplacesItInPlace()
{
    // The delay leaves room to examine the placeholder first.
    serve("anim.gif", kGif, 200, 100);
    view->append(bubbles::text("anchor", false, at(0), "之前", "小王"));
    view->append(bubbles::remoteImage("img", false, at(10), url("anim.gif"), "小王"));
    view->append(bubbles::text("after", false, at(20), "之后", "小王"));

    QCOMPARE(bubbleOf(view, "img").size(), QSize(120, 80));
    QVERIFY(rowOf(view, "img").placeholder);
    QCOMPARE(view->messageGeometry("img").sender.width(), 120);
    // A placeholder has no picture to open, so the click must not bring up a viewer.
    QCOMPARE(clickedPath(view, "img"), QString());
    // Kept to show later that the replacement did not move the row.
    const int index = view->rowOfMessage("img");

    QVERIFY(waitForReplies(1));
    QCOMPARE(requestCount("anim.gif"), 1);
    const QString cacheFile = imagefiles::cacheBasePath(url("anim.gif")) + ".gif";
    QFile file(cacheFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The cache keeps the bytes as received, not a re-encoded copy.
    QCOMPARE(file.readAll(), kGif);

    QVERIFY(!rowOf(view, "img").placeholder);
    QCOMPARE(bubbleOf(view, "img").size(), QSize(208, 208));
    QCOMPARE(view->rowOfMessage("img"), index);
    // The neighbours prove that the row was replaced and not added a second time; the leading
    // empty id is the separator.
    QCOMPARE(rowIds(view), (QStringList{"", "anchor", "img", "after"}));
    QCOMPARE(clickedPath(view, "img"), cacheFile);

    // The next time the URL comes up, the cache answers.
    view->append(bubbles::remoteImage("again", true, at(30), url("anim.gif")));
    // Checked straight after the append, with no reply awaited.
    QCOMPARE(bubbleOf(view, "again").size(), QSize(208, 208));
    QTest::qWait(100);
    QCOMPARE(requestCount("anim.gif"), 1);
}

void TestImageBubbles::downloadsThatBringNoPicture_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("html error page") << 200 << QByteArray("<html><body>出错了</body></html>");
    // The body is a valid picture, so only the status can be the reason to refuse it.
    QTest::newRow("not found") << 404 << encoded({10, 10}, Qt::red, "PNG");
    QTest::newRow("empty body") << 200 << QByteArray();
}

void TestImageBubbles::downloadsThatBringNoPicture()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // An address of its own per row: a failed one is not asked again for a while.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png";
    serve(name, body, status);
    view->append(bubbles::remoteImage("img", false, at(0), url(name), "小王"));
    QVERIFY(waitForReplies(1));
    QCOMPARE(bubbleOf(view, "img").size(), QSize(120, 80));
    QVERIFY(rowOf(view, "img").placeholder);
    // A refused body must not be stored either, or it would answer the next lookup.
    QVERIFY(imagefiles::cachedFile(imagefiles::cacheBasePath(url(name))).isEmpty());
}

void TestImageBubbles::replacementWhilePrependingKeepsTheInsertionIndex()
{
    serve("old.png", encoded({20, 10}, Qt::red, "PNG"), 200, 150);
    view->append(bubbles::text("anchor", false, at(1000), "最新一条", "小王"));
    // From here on, append inserts above the existing rows, in the order of the calls, until
    // endPrependHistory.
    view->beginPrependHistory();
    view->append(bubbles::remoteImage("img", false, at(0), url("old.png"), "小王"));
    view->append(bubbles::text("older1", false, at(5), "旧消息一", "小王"));
    // Taken after the second insertion, so that a later difference could only come from the
    // replacement.
    const int placeholderIndex = view->rowOfMessage("img");
    // The reply arrives in the middle of prepending, which is the case under test: replacing a row
    // must not disturb the stored insertion point.
    QVERIFY(waitForReplies(1));
    QCOMPARE(bubbleOf(view, "img").size(), QSize(208, 108));
    QCOMPARE(view->rowOfMessage("img"), placeholderIndex);
    // Still in prepend mode: the next page row goes right after the last one inserted.
    view->append(bubbles::text("older2", false, at(6), "旧消息二", "小王"));
    view->endPrependHistory();
    // older2 and anchor lie 994 seconds apart and keep a separator between them; the page also has
    // one at its top.
    QCOMPARE(rowIds(view), (QStringList{"", "img", "older1", "older2", "", "anchor"}));
}

void TestImageBubbles::imageThatCannotBeCachedHasNoFilePath()
{
    serve("nocache.png", encoded({40, 40}, Qt::red, "PNG"));
    // A folder where the cache file belongs: the file cannot be written.
    const QString blocked = imagefiles::cacheBasePath(url("nocache.png")) + ".png";
    // mkpath creates the whole path as folders, including the last part, which is named like the
    // file.
    QVERIFY(QDir().mkpath(blocked));
    view->append(bubbles::remoteImage("img", false, at(0), url("nocache.png"), "小王"));
    QVERIFY(waitForReplies(1));
    // The picture is still shown from the downloaded bytes; only the path for opening it is
    // missing.
    QCOMPARE(bubbleOf(view, "img").size(), QSize(208, 208));
    QCOMPARE(clickedPath(view, "img"), QString());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ImagePreviewDialog *>(w) || !w->isVisible());
}

// Only a left press opens the picture; the pointer shows a hand over it.
void TestImageBubbles::labelReportsLeftPressesOnly()
{
    QPixmap picture(40, 40);
    picture.fill(Qt::red);
    view->append(bubbles::localImage("m1", true, at(0), "/tmp/left.png"), picture);
    QVERIFY(testsupport::scrollSettled(view));
    const QPoint centre = bubbleOf(view, "m1").center();
    // Presses without a release are enough here, as neither button may open a viewer.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, centre);
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, centre);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ImagePreviewDialog *>(w) || !w->isVisible());
    // The cursor may change only after the hover has been handled, so the shape is polled instead
    // of read once.
    testsupport::hoverAt(view, centre);
    TRY_COMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

void TestImageBubbles::viewGoneBeforeTheReplyIsSafe()
{
    serve("late.png", encoded({30, 30}, Qt::red, "PNG"), 200, 100);
    // A separate widget, because cleanup deletes the shared one itself.
    auto *doomed = new MessageDisplayWidget;
    doomed->append(bubbles::remoteImage("img", false, at(0), url("late.png"), "小王"));
    delete doomed; // the download is aborted with the view it served
    // Well past the server's 100 ms delay, so a reply that still had an effect would have shown it
    // by now.
    QTest::qWait(300);
    // No handler ran on the gone view, and nothing was cached.
    QVERIFY(imagefiles::cachedFile(imagefiles::cacheBasePath(url("late.png"))).isEmpty());
}

NUVARIN_TEST_MAIN(TestImageBubbles)
#include "tst_imagebubbles.moc"
