/*
 * Downloads from loopback HTTP servers and checks how each transfer ends, what is handed out, and
 * whether the address may be asked again. init() gives each run a new server, faked deadlines and
 * a downloader with short time limits, and cleanup() takes the downloader down before the
 * deadlines. A test serves a reply under an address of its own, starts it with get(), directly or
 * through fetch(), and lets the event loop run until the callback stores a result. Overall
 * deadlines expire when a test passes them by hand, while silences run in real time; the pause
 * after a failure is measured on a clock the test can set.
 */
#include "core/Clock.h"
#include "core/LimitedDownloader.h"
#include "core/ReplyGuard.h"
#include "devserver/FakeBackend.h"
#include "support/EndlessServer.h"
#include "support/FakeDeadlines.h"
#include "support/PictureBytes.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <optional>

// Makes these types storable in a QVariant, which the test-data columns and QFETCH below need.
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(LimitedDownloader::Kind)
Q_DECLARE_METATYPE(LimitedDownloader::Failure)

using Kind = LimitedDownloader::Kind;
using Failure = LimitedDownloader::Failure;

namespace {

// Short enough for quick tests; the sizes keep their real caps.
constexpr int kSilenceMs = 600;
constexpr int kDeadlineMs = 1500;
// A silence no download of these tests falls into, for those that are to end another way.
constexpr int kLateMs = 30000;
// One silence of kDripSilenceMs spans 2000 / 100 = 20 drips.
constexpr int kDripMs = 100;
// The silence of a drip-fed download: many drips long, so a loop stalled for a while on a loaded
// machine meets no silence between two of them.
constexpr int kDripSilenceMs = 2000;
constexpr qint64 kMiB = 1024 * 1024;

QByteArray encoded(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    // QImage leaves the pixels of a new image uninitialised, so they are filled before being
    // saved.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// The one downloader of peer pictures, avatars and voice clips against a loopback server:
// every limit ends the download with nothing handed out and the address paused.
class TestLimitedDownloader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function, and again for each row of
    // its data.
    void init();
    void cleanup();
    void limitsHold_data();
    void limitsHold();
    void endlessBodyHeldNearTheCap_data();
    void endlessBodyHeldNearTheCap();
    void goodDownloadsPass_data();
    void goodDownloadsPass();
    void pauseEndsAfterTenMinutes();
    void onlyWebAddresses_data();
    void onlyWebAddresses();
    void goneContextAbortsWithoutPausing();
    void cachedPictureWithinLimits();
    void bearerOnlyBelowItsPrefix_data();
    void bearerOnlyBelowItsPrefix();

private:
    QString serve(const FakeReply &reply);
    int requests(const QString &url) const;
    // Starts a download and waits for its result; nothing when it did not start or end.
    std::optional<LimitedDownloader::Result> fetch(const QString &url, Kind kind, int waitMs);

    // A server per test: one left serving a hostile answer may be slow to take the next
    // connection, and that is not what a test checks.
    std::unique_ptr<FakeBackend> server;
    // Must outlive the downloader: made before it in init() and released after it in cleanup().
    std::unique_ptr<testsupport::FakeDeadlines> deadlines;
    LimitedDownloader *downloader = nullptr;
    // Not reset between tests, so a served path is not used twice in a run.
    int serial = 0;
};

QString TestLimitedDownloader::serve(const FakeReply &reply)
{
    // A new path per reply keeps the request counts and the pauses of different replies apart: the
    // first is /dl/f1, the next /dl/f2.
    const QString path = QStringLiteral("/dl/f%1").arg(++serial);
    // The reply is captured by value because the handler is called after serve() has returned.
    server->route("GET", path, [reply](const RecordedRequest &) { return reply; });
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path);
}

int TestLimitedDownloader::requests(const QString &url) const
{
    // Counts by path alone, so it is meant for addresses of this test's own server.
    return server->requestsTo("GET", QUrl(url).path()).size();
}

std::optional<LimitedDownloader::Result> TestLimitedDownloader::fetch(const QString &url, Kind kind,
                                                                      int waitMs)
{
    std::optional<LimitedDownloader::Result> result;
    // A refused get() leaves the result empty, and there is nothing to wait for.
    if (!downloader->get(url, kind, this,
                         [&result](const LimitedDownloader::Result &r) { result = r; }))
        return result;
    (void)QTest::qWaitFor([&result] { return result.has_value(); }, waitMs);
    // Whether the optional holds a value already tells if the wait succeeded, so the wait's own
    // answer is dropped above.
    return result;
}

void TestLimitedDownloader::init()
{
    server = std::make_unique<FakeBackend>();
    QVERIFY(server->listenLocal());
    deadlines = std::make_unique<testsupport::FakeDeadlines>();
    downloader = new LimitedDownloader;
    for (Kind kind : {Kind::Picture, Kind::Avatar, Kind::Voice, Kind::File}) {
        // Starts from the defaults and changes the two times alone, so size limits are tested as
        // they are set for real use.
        LimitedDownloader::Limits limits = LimitedDownloader::defaultLimits(kind);
        limits.silenceMs = kSilenceMs;
        limits.deadlineMs = kDeadlineMs;
        downloader->setLimits(kind, limits);
    }
}

void TestLimitedDownloader::cleanup()
{
    delete downloader;
    deadlines.reset();
    // Undoes the time set by pauseEndsAfterTenMinutes(), also when that test fails halfway.
    clock::reset();
}

void TestLimitedDownloader::limitsHold_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<Failure>("failure");
    // Widened before the shift, since 1 << 40 does not fit an int; it comes to 1 TiB, far beyond
    // what a test could transfer.
    const qint64 endless = qint64(1) << 40;
    QTest::newRow("picture, endless body")
        << Kind::Picture << FakeReply::streamed("\x89PNG", endless, false) << Failure::TooLarge;
    QTest::newRow("picture, 100 MB body")
        << Kind::Picture << FakeReply::streamed("", 100 * kMiB) << Failure::TooLarge;
    // The kind decides here: 3 MiB is too much for an avatar but still within a picture's cap, as
    // cachedPictureWithinLimits() shows.
    QTest::newRow("avatar, 3 MiB body")
        << Kind::Avatar << FakeReply::streamed("", 3 * kMiB) << Failure::TooLarge;
    QTest::newRow("voice, 11 MiB without a length")
        << Kind::Voice << FakeReply::streamed("", 11 * kMiB, false) << Failure::TooLarge;
    QTest::newRow("file, 21 MiB body")
        << Kind::File << FakeReply::streamed("", 21 * kMiB) << Failure::TooLarge;
    // Judged by the measures the header claims, not by the bytes received: decoded at 4 bytes a
    // pixel, 30000 × 30000 would take 3.6 GB.
    QTest::newRow("picture, 30000 × 30000 header")
        << Kind::Picture << FakeReply::httpStatus(200, testsupport::pngClaiming(30000, 30000))
        << Failure::PictureTooLarge;
    // Just 8001 pixels in all, so it is the length of one side that fails; goodDownloadsPass()
    // accepts 8000.
    QTest::newRow("avatar, one side over")
        << Kind::Avatar << FakeReply::httpStatus(200, encoded({8001, 1}, "PNG"))
        << Failure::PictureTooLarge;
    QTest::newRow("picture, not a picture")
        << Kind::Picture << FakeReply::httpStatus(200, "<html><body>出错了</body></html>")
        << Failure::NotPicture;
    QTest::newRow("avatar, empty body")
        << Kind::Avatar << FakeReply::httpStatus(200, QByteArray()) << Failure::NotPicture;
    // 16 × 16 is well within the allowed measures, so this one gets past them and fails when it is
    // decoded.
    QTest::newRow("picture, header then garbage")
        << Kind::Picture << FakeReply::httpStatus(200, testsupport::pngClaiming(16, 16))
        << Failure::NotPicture;
    QTest::newRow("picture, stalled server")
        << Kind::Picture << FakeReply::stalledAfterHeaders() << Failure::TimedOut;
    QTest::newRow("voice, stalled server")
        << Kind::Voice << FakeReply::stalledAfterHeaders() << Failure::TimedOut;
    QTest::newRow("voice, drip-fed past the deadline")
        << Kind::Voice << FakeReply::dripped(QByteArray(1000, 'x'), kDripMs) << Failure::TimedOut;
    // The body is a good picture, so the status alone must make the download fail.
    QTest::newRow("avatar, not found")
        << Kind::Avatar << FakeReply::httpStatus(404, encoded({8, 8}, "PNG")) << Failure::Transfer;
}

void TestLimitedDownloader::limitsHold()
{
    QFETCH(Kind, kind);
    QFETCH(FakeReply, reply);
    QFETCH(Failure, failure);
    // Only a server that falls silent or drips meets the silence: no other row can become a
    // time-out on a slow machine.
    const bool dripped = reply.dripIntervalMs > 0;
    LimitedDownloader::Limits limits = downloader->limits(kind);
    // A stalled server gets 600 ms so the row ends soon, a dripping one 2000 ms, and the rest
    // 30000 ms.
    limits.silenceMs = reply.stallAfterHeaders ? kSilenceMs : dripped ? kDripSilenceMs : kLateMs;
    downloader->setLimits(kind, limits);
    const QString url = serve(reply);
    QSignalSpy finished(downloader, &LimitedDownloader::finished);
    std::optional<LimitedDownloader::Result> result;
    // Called directly rather than through fetch(), because the deadline has to be looked at and
    // passed while the download is still running.
    QVERIFY(downloader->get(url, kind, this,
                            [&result](const LimitedDownloader::Result &r) { result = r; }));
    QCOMPARE(deadlines->count(), 1);
    QCOMPARE(deadlines->deadlineMs(0), limits.deadlineMs);
    if (dripped) {
        // The bytes keep coming for longer than the silence, and the download runs on until
        // its deadline passes.
        TRY_VERIFY(deadlines->receivedBytes(0) > kDripSilenceMs / kDripMs + 1 ||
                   result.has_value());
        // The wait above also stops on an early result, so a download cut off by the silence fails
        // here at once instead of using up the wait.
        QVERIFY(!result.has_value());
        // Expires the deadline by hand, which makes the moment independent of the machine's speed.
        deadlines->pass(0);
    }
    // No other deadline passes: a size, a content check or the silence ends the others.
    TRY_VERIFY(result.has_value());
    QCOMPARE(result->failure, failure);
    QVERIFY(!result->ok());
    // Nothing of a partly received or rejected body may reach the caller, even where many bytes
    // had come in.
    QVERIFY(result->bytes.isEmpty());
    QVERIFY(result->image.isNull());
    QVERIFY(!result->errorText.isEmpty());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(1).toBool(), false);

    // The address is not asked again while the pause lasts: no reply is made, so nothing can
    // answer later either.
    QVERIFY(downloader->isPaused(url));
    bool ran = false;
    QVERIFY(!downloader->get(url, kind, this,
                             [&ran](const LimitedDownloader::Result &) { ran = true; }));
    // Still the first download's deadline: a refused get() starts none.
    QCOMPARE(deadlines->count(), 1);
    QVERIFY(!ran);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(requests(url), 1);
}

// However fast an endless body comes (from a sender on a thread of its own), the download ends
// over its cap without ever holding more than the cap and the read buffer's room past it.
void TestLimitedDownloader::endlessBodyHeldNearTheCap_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("avatar, 2 MiB") << Kind::Avatar;
    QTest::newRow("voice, 10 MiB") << Kind::Voice;
    QTest::newRow("picture, 20 MiB") << Kind::Picture;
}

void TestLimitedDownloader::endlessBodyHeldNearTheCap()
{
    QFETCH(Kind, kind);
    LimitedDownloader::Limits limits = downloader->limits(kind);
    // With the silence out of the way, a slow machine cannot turn the expected TooLarge into
    // TimedOut.
    limits.silenceMs = kLateMs;
    downloader->setLimits(kind, limits);
    testsupport::EndlessServer endless;
    QVERIFY(endless.isListening());
    const auto result = fetch(endless.url(QStringLiteral("/endless")), kind, kTryLimitMs);
    QVERIFY(result.has_value());
    QVERIFY2(result->failure == Failure::TooLarge, qPrintable(result->errorText));
    const qint64 peak = downloader->peakBufferedBytes();
    qInfo("the download held at most %lld bytes", peak);
    // The peak has to pass the cap, or the upper bound below would also hold for a download that
    // ended early. For a cap of 2 MiB, peaks from 2097153 to 2097152 + kReadRoomBytes are
    // accepted.
    QVERIFY2(peak > limits.maxBytes, qPrintable(QString::number(peak)));
    QVERIFY2(peak <= limits.maxBytes + replyguard::kReadRoomBytes,
             qPrintable(QString::number(peak)));
}

void TestLimitedDownloader::goodDownloadsPass_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QSize>("pictureSize"); // invalid: no picture is decoded
    QTest::newRow("picture") << Kind::Picture << encoded({30, 20}, "PNG") << QSize(30, 20);
    QTest::newRow("picture, the longest side allowed")
        << Kind::Picture << encoded({8000, 1}, "PNG") << QSize(8000, 1);
    QTest::newRow("avatar, JPEG") << Kind::Avatar << encoded({48, 48}, "JPG") << QSize(48, 48);
    // The length counts six bytes of "#!AMR\n" and two more. Voice clips and files are not
    // decoded, so their content is not judged.
    QTest::newRow("voice, any bytes") << Kind::Voice << QByteArray("#!AMR\n\x3c\x48", 8) << QSize();
    QTest::newRow("file, any bytes") << Kind::File << QByteArray("%PDF-1.4\n", 9) << QSize();
}

void TestLimitedDownloader::goodDownloadsPass()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, body);
    QFETCH(QSize, pictureSize);
    const QString url = serve(FakeReply::httpStatus(200, body));
    const auto result = fetch(url, kind, kTryLimitMs);
    QVERIFY(result.has_value());
    QVERIFY2(result->ok(), qPrintable(result->errorText));
    QCOMPARE(result->bytes, body);
    // QSize() is invalid, so the rows without a picture size expect a null image beside their
    // bytes.
    QCOMPARE(result->image.isNull(), !pictureSize.isValid());
    if (pictureSize.isValid())
        QCOMPARE(result->image.size(), pictureSize);
    QVERIFY(!downloader->isPaused(url));
    QCOMPARE(server->requestsTo("GET", QUrl(url).path()).first().header("User-Agent"),
             QByteArray("Ardelix/1.0"));
}

void TestLimitedDownloader::pauseEndsAfterTenMinutes()
{
    // Taken once, with later times counted from it, so the time the test itself takes does not
    // shift the end of the pause.
    const QDateTime start = QDateTime::currentDateTime();
    clock::setNow(start);
    const QString url = serve(FakeReply::httpStatus(404, "gone"));
    QVERIFY(fetch(url, Kind::Picture, kTryLimitMs).has_value());

    clock::setNow(start.addSecs(LimitedDownloader::kFailedPauseSecs - 1));
    QVERIFY(downloader->isPaused(url));
    // get() refuses the paused address, so this returns at once; the 500 ms would be spent only if
    // a download did start.
    QVERIFY(!fetch(url, Kind::Picture, 500).has_value());
    QCOMPARE(requests(url), 1);

    // The pause excludes its last instant: one second earlier the address is still refused, and at
    // exactly kFailedPauseSecs it is free.
    clock::setNow(start.addSecs(LimitedDownloader::kFailedPauseSecs));
    QVERIFY(!downloader->isPaused(url));
    // The server answers 404 again; having any result is enough to show that the address was
    // asked.
    QVERIFY(fetch(url, Kind::Picture, kTryLimitMs).has_value());
    QCOMPARE(requests(url), 2);
}

void TestLimitedDownloader::onlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("a file of the receiver") << "file:///etc/hostname";
    QTest::newRow("a resource of the program") << "qrc:/icons/app.png";
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x.png";
    // The scheme is a web one, but the empty host still rules it out.
    QTest::newRow("no host") << "http:///x.png";
    QTest::newRow("a bare path") << "/etc/hostname";
    QTest::newRow("empty") << "";
}

void TestLimitedDownloader::onlyWebAddresses()
{
    QFETCH(QString, url);
    QSignalSpy finished(downloader, &LimitedDownloader::finished);
    bool ran = false;
    QVERIFY(!downloader->get(url, Kind::Picture, this,
                             [&ran](const LimitedDownloader::Result &) { ran = true; }));
    // No reply was made, so nothing can answer later.
    QCOMPARE(deadlines->count(), 0);
    QVERIFY(!ran);
    // Differs from a download that started and failed, which emits finished once.
    QCOMPARE(finished.size(), 0);
}

void TestLimitedDownloader::bearerOnlyBelowItsPrefix_data()
{
    QTest::addColumn<QString>("prefixPath");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("carried");
    QTest::newRow("below the prefix") << "/im/files"
                                      << "/im/files/0a1b" << true;
    QTest::newRow("the prefix given with its slash") << "/im/files/"
                                                     << "/im/files/0a1c" << true;
    // "/im/filesx" begins with the text "/im/files", so the prefix has to end at a path segment.
    QTest::newRow("a sibling of the prefix") << "/im/files"
                                             << "/im/filesx/0a1d" << false;
    // The two ".." climb over "files" and "im", so the path resolves to /app-prod/app-api/user.
    QTest::newRow("dot segments out of it") << "/im/files"
                                            << "/im/files/../../app-prod/app-api/user" << false;
    // %2e is an encoded dot, which makes this /im/user once resolved.
    QTest::newRow("encoded dot segments") << "/im/files"
                                          << "/im/files/%2e%2e/user" << false;
    QTest::newRow("no prefix") << ""
                               << "/im/files/0a1e" << false;
}

void TestLimitedDownloader::bearerOnlyBelowItsPrefix()
{
    QFETCH(QString, prefixPath);
    QFETCH(QString, path);
    QFETCH(bool, carried);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    // Without a prefix path an empty string is passed, not the bare origin, which would stand
    // above all paths of the server.
    downloader->setBearerFor(prefixPath.isEmpty() ? QString() : origin + prefixPath, "secret");
    // No route is set for these paths: the test needs the request to be recorded, whatever the
    // answer.
    QVERIFY(fetch(origin + path, Kind::Voice, kTryLimitMs).has_value());
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().header("Authorization"),
             carried ? QByteArray("Bearer secret") : QByteArray());
    // Another origin never gets it.
    auto other = std::make_unique<FakeBackend>();
    QVERIFY(other->listenLocal());
    // The same host and path with another port, so the port has to count as part of the origin.
    QVERIFY(fetch(QStringLiteral("http://127.0.0.1:%1").arg(other->port()) + path, Kind::Voice,
                  kTryLimitMs)
                .has_value());
    QCOMPARE(other->requests().size(), 1);
    QVERIFY(other->requests().first().header("Authorization").isEmpty());
}

void TestLimitedDownloader::goneContextAbortsWithoutPausing()
{
    // Neither the silence nor the deadline ends it: only the abort can.
    LimitedDownloader::Limits limits = downloader->limits(Kind::Picture);
    limits.silenceMs = kLateMs;
    downloader->setLimits(Kind::Picture, limits);
    const QString url = serve(FakeReply::stalledAfterHeaders());
    auto *context = new QObject;
    bool ran = false;
    QSignalSpy finished(downloader, &LimitedDownloader::finished);
    QVERIFY(downloader->get(url, Kind::Picture, context,
                            [&ran](const LimitedDownloader::Result &) { ran = true; }));
    // Waits until the server has the request, so that deleting the context meets a download under
    // way.
    TRY_COMPARE(requests(url), 1);
    delete context;
    TRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(1).toBool(), false);
    QVERIFY(!ran);
    // Unlike the failures in limitsHold(), giving up on the caller's side says nothing against the
    // address.
    QVERIFY(!downloader->isPaused(url));
}

void TestLimitedDownloader::cachedPictureWithinLimits()
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are written out before the path is
    // read back.
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    const QString good = write("good", encoded({10, 10}, "PNG"));
    QCOMPARE(downloader->readCachedPicture(good, Kind::Avatar).size(), QSize(10, 10));
    const QString huge = write("huge", testsupport::pngClaiming(30000, 30000));
    QVERIFY(downloader->readCachedPicture(huge, Kind::Picture).isNull());
    // Over the avatar's cap but under the picture's.
    const QString padded = write("padded", encoded({10, 10}, "PNG") + QByteArray(3 * kMiB, '\0'));
    QVERIFY(downloader->readCachedPicture(padded, Kind::Avatar).isNull());
    QCOMPARE(downloader->readCachedPicture(padded, Kind::Picture).size(), QSize(10, 10));
    // A folder and a missing file both give a null image, the same answer as a rejected picture.
    QVERIFY(downloader->readCachedPicture(dir.path(), Kind::Picture).isNull());
    QVERIFY(downloader->readCachedPicture(dir.filePath("missing"), Kind::Picture).isNull());
}

NUVARIN_TEST_MAIN(TestLimitedDownloader)
#include "tst_limiteddownloader.moc"
