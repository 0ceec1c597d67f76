/*
 * Drives AvatarLoader against a scripted network, so a test decides what the server answers and
 * can count the requests that went out. init() builds a fresh loader, network and signal spy,
 * while pictures cached on disk outlive a test. A test scripts the response for its picture name,
 * calls load(), waits for downloadFinished or for an empty download queue, and then checks the
 * label, the request count and the cache file. Pictures have one or two plain colours, so a single
 * sampled pixel tells which picture a label shows.
 */
#include "core/AvatarLoader.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "support/ScriptedNetworkManager.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

// Lets a scripted response travel through the meta-type system as a column of the failure table.
Q_DECLARE_METATYPE(testsupport::ScriptedResponse)

// The one avatar loader on a scripted network: what a cache hit, a target gone before its reply
// and a failed download do, in the transcript's style and in the window's.
class TestAvatarLoaderCore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cacheHitMakesNoSecondRequest();
    void diskCopyShowsAtOnceAndIsRefreshedOnce();
    void deletedTargetIsSafe();
    void failureKeepsTheFallback_data();
    void failureKeepsTheFallback();
    void stylesShapeThePicture();

private:
    QString url(const QString &name) const;
    bool waitForDownloads();

    AvatarLoader *loader = nullptr;
    ScriptedNetworkManager *network = nullptr;
    QSignalSpy *finished = nullptr;
    // Grows over the whole run. init() also runs before each row of a data-driven test, so each
    // row gets a picture name of its own too.
    int serial = 0;
    QString name; // the picture's name in this test, unused by the others: the disk cache stays
};

namespace {

// Encoding the same colour and size again gives the same bytes, which lets a test compare a cache
// file with a fresh call.
QByteArray png(QColor colour, QSize size = QSize(48, 48))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ScriptedResponse bytes(const QByteArray &body)
{
    ScriptedResponse response;
    response.body = body;
    return response;
}

QString cacheFile(const QString &url)
{
    return paths::avatarCacheDir() + QLatin1Char('/') + paths::urlCacheName(url);
}

// Samples the middle, well away from the transparent rounded corners. A label without a picture
// yields an invalid colour, so a colour comparison fails there.
QColor centre(const QLabel &label)
{
    const QImage image = label.pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

QString TestAvatarLoaderCore::url(const QString &file) const
{
    // The loader sees this full URL, while the scripted network is addressed by the bare file
    // name.
    return QStringLiteral("http://avatars.test/") + file;
}

bool TestAvatarLoaderCore::waitForDownloads()
{
    // Also succeeds when load() started no download, because the count is then zero already.
    // Waiting for the finished signal would time out in that case.
    return QTest::qWaitFor([this] { return loader->pendingDownloads() == 0; }, 5000);
}

void TestAvatarLoaderCore::init()
{
    loader = new AvatarLoader;
    network = new ScriptedNetworkManager;
    // Has to come before the first load(), so that the requests reach the script.
    loader->setNetworkManager(network);
    finished = new QSignalSpy(loader, &AvatarLoader::downloadFinished);
    name = QStringLiteral("p%1.png").arg(++serial);
}

void TestAvatarLoaderCore::cleanup()
{
    delete finished;
    delete loader;
    // Takes back the time that the failure test sets, which would otherwise carry over into the
    // next test.
    clock::reset();
}

void TestAvatarLoaderCore::cacheHitMakesNoSecondRequest()
{
    network->respond(name, bytes(png(Qt::red)));
    QLabel first;
    loader->load(&first, url(name), QStringLiteral("王"), AvatarLoader::rowStyle());
    // The reply needs the event loop, so right after load() the label can only show the fallback.
    QCOMPARE(first.text(), QStringLiteral("王"));
    QVERIFY(first.pixmap().isNull());
    QVERIFY(finished->wait());
    QCOMPARE(centre(first), QColor(Qt::red));
    QCOMPARE(network->countSent(name), 1);
    QCOMPARE(network->sent.first().request.rawHeader("User-Agent"), QByteArray("Ardelix/1.0"));

    QLabel second;
    loader->load(&second, url(name), QStringLiteral("王"), AvatarLoader::rowStyle());
    QCOMPARE(centre(second), QColor(Qt::red)); // at once, from memory
    // Gives an unwanted second request time to go out before the count is read.
    QTest::qWait(20);
    QCOMPARE(network->countSent(name), 1);
    QCOMPARE(loader->pendingDownloads(), 0);
}

void TestAvatarLoaderCore::diskCopyShowsAtOnceAndIsRefreshedOnce()
{
    QDir().mkpath(paths::avatarCacheDir());
    QFile file(cacheFile(url(name)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Blue lies on disk and green comes from the network, so the colour shows which source filled
    // the label.
    file.write(png(Qt::blue));
    file.close();
    network->respond(name, bytes(png(Qt::green)));

    QLabel label;
    loader->load(&label, url(name), QStringLiteral("?"), AvatarLoader::rowStyle());
    QCOMPARE(centre(label), QColor(Qt::blue));
    QVERIFY(finished->wait());
    QCOMPARE(centre(label), QColor(Qt::green));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The refresh replaced the disk copy with the very bytes of the reply.
    QCOMPARE(file.readAll(), png(Qt::green));

    QLabel again;
    loader->load(&again, url(name), QStringLiteral("?"), AvatarLoader::rowStyle());
    QCOMPARE(centre(again), QColor(Qt::green));
    QTest::qWait(20);
    // Two labels, one request: once refreshed, the picture is not asked for again.
    QCOMPARE(network->countSent(name), 1);
}

void TestAvatarLoaderCore::deletedTargetIsSafe()
{
    // The reply stays open until finishPending(), which leaves room to delete the label in
    // between.
    network->respond(name, ScriptedResponse::pending());
    auto *doomed = new QLabel;
    loader->load(doomed, url(name), QStringLiteral("?"), AvatarLoader::rowStyle());
    // Wait until the request is really out. A label deleted earlier would not test a reply that
    // arrives after its target is gone.
    TRY_COMPARE(network->countSent(name), 1);
    QCOMPARE(loader->pendingDownloads(), 1);
    delete doomed;
    network->finishPending(bytes(png(Qt::yellow)));
    // The download still runs to its end and is announced, though no label waits for it.
    QVERIFY(finished->wait());
    QCOMPARE(loader->pendingDownloads(), 0);
    // The picture is kept for the labels that come later.
    QLabel later;
    loader->load(&later, url(name), QStringLiteral("?"), AvatarLoader::rowStyle());
    QCOMPARE(centre(later), QColor(Qt::yellow));
    QVERIFY(QFile::exists(cacheFile(url(name))));
}

void TestAvatarLoaderCore::failureKeepsTheFallback_data()
{
    QTest::addColumn<ScriptedResponse>("response");
    QTest::addColumn<bool>("windowStyle");
    // The total for the URL, first request included: 1 means it was not asked again after the
    // pause, 2 means it was asked once more.
    QTest::addColumn<int>("requestsAfterPause");
    const ScriptedResponse unreachable =
        ScriptedResponse::networkError(QNetworkReply::HostNotFoundError);
    const ScriptedResponse missing =
        ScriptedResponse::httpError(404, QNetworkReply::ContentNotFoundError);
    // No URL that failed is asked again while the downloader pauses it; after the pause a
    // transcript row still does not ask one whose transfer failed in this run, the window does.
    QTest::newRow("row, host not found") << unreachable << false << 1;
    QTest::newRow("row, not found") << missing << false << 1;
    // Here the transfer itself succeeded and only the content was useless, so even a row asks
    // again after the pause.
    QTest::newRow("row, not a picture") << bytes("<html>nope</html>") << false << 2;
    QTest::newRow("row, empty body") << bytes(QByteArray()) << false << 2;
    QTest::newRow("window, host not found") << unreachable << true << 2;
    QTest::newRow("window, not a picture") << bytes("<html>nope</html>") << true << 2;
}

void TestAvatarLoaderCore::failureKeepsTheFallback()
{
    QFETCH(ScriptedResponse, response);
    QFETCH(bool, windowStyle);
    QFETCH(int, requestsAfterPause);
    network->respond(name, response);
    const AvatarLoader::Style style =
        windowStyle ? AvatarLoader::windowStyle(40, 8) : AvatarLoader::rowStyle();
    // The window's labels carry their placeholder already; rows get it from the loader.
    QLabel label(QStringLiteral("王"));
    // A window picture that loads replaces the label's style sheet, so this one shows whether a
    // failure left it alone.
    label.setStyleSheet(QStringLiteral("background: #3a3f4b;"));
    const QString fallback = windowStyle ? QString() : QStringLiteral("王");
    loader->load(&label, url(name), fallback, style);
    QVERIFY(finished->wait());
    QCOMPARE(label.text(), QStringLiteral("王"));
    QVERIFY(label.pixmap().isNull());
    QCOMPARE(label.styleSheet(), QStringLiteral("background: #3a3f4b;"));
    // A body that is no picture must not reach the disk, where a later load would find it.
    QVERIFY(!QFile::exists(cacheFile(url(name))));

    // The second load falls within the pause, so the count stays at 1 in each row of the table.
    loader->load(&label, url(name), fallback, style);
    QVERIFY(waitForDownloads());
    QTest::qWait(20);
    QCOMPARE(network->countSent(name), 1);

    // The pause is skipped by moving the clock, not by waiting. The base time is read after the
    // failure, so adding the full pause lands at or beyond its end.
    clock::setNow(QDateTime::currentDateTime().addSecs(LimitedDownloader::kFailedPauseSecs));
    loader->load(&label, url(name), fallback, style);
    QVERIFY(waitForDownloads());
    QTest::qWait(20);
    QCOMPARE(network->countSent(name), requestsAfterPause);
    QCOMPARE(label.text(), QStringLiteral("王"));
    QVERIFY(label.pixmap().isNull());
}

void TestAvatarLoaderCore::stylesShapeThePicture()
{
    // Left half red, right half blue.
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 64; ++x)
            wide.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QPixmap picture = QPixmap::fromImage(wide);
    // A row squeezes the whole picture into its rounded 32 × 32 square.
    const QImage row = AvatarLoader::shaped(picture, AvatarLoader::rowStyle()).toImage();
    QCOMPARE(row.size(), QSize(32, 32));
    // Squeezing 64 columns into 32 moves the colour border from column 32 to 16. Columns 2 and 29
    // lie near the outer edges, which a centred cut would have removed in the source, and row 16
    // keeps clear of the rounded corners.
    QCOMPARE(row.pixelColor(2, 16), QColor(Qt::red));
    QCOMPARE(row.pixelColor(29, 16), QColor(Qt::blue));
    QCOMPARE(row.pixelColor(0, 0).alpha(), 0);
    // The window cuts the centred square: the middle column is where red meets blue.
    const QImage window = AvatarLoader::shaped(picture, AvatarLoader::windowStyle(40, 8)).toImage();
    QCOMPARE(window.size(), QSize(40, 40));
    // The centred 32 × 32 cut covers source columns 16 to 47, so the border lies 16 columns in.
    // Scaled by 40/32 it lands at column 20, between the two samples at 10 and 30.
    QCOMPARE(window.pixelColor(10, 20), QColor(Qt::red));
    QCOMPARE(window.pixelColor(30, 20), QColor(Qt::blue));
    QCOMPARE(window.pixelColor(0, 0).alpha(), 0);

    // A window label takes the picture's corners and loses its placeholder text.
    network->respond(name, bytes(png(Qt::red)));
    QLabel label(QStringLiteral("王"));
    loader->load(&label, url(name), QString(), AvatarLoader::windowStyle(40, 8));
    QVERIFY(finished->wait());
    QCOMPARE(label.text(), QString());
    QCOMPARE(label.styleSheet(), QStringLiteral("border-radius: 8px;"));
    // The 48 × 48 picture was scaled to the size that the style asks for.
    QCOMPARE(label.pixmap().size(), QSize(40, 40));
}

NUVARIN_TEST_MAIN(TestAvatarLoaderCore)
#include "tst_avatarloader.moc"
