#include "support/Bubbles.h"
#include "support/PictureBytes.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include "chatview/ImageBubble.h"
#include "chatview/ImageFiles.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/AvatarLoader.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

Q_DECLARE_METATYPE(FakeReply)

namespace {

enum class Surface { Picture, Avatar, Voice };

constexpr int kSilenceMs = 600;
constexpr int kDeadlineMs = 1500;
constexpr int kSlackMs = 2500;
// The longest the event loop may stand still while a download runs: far below the seconds a
// whole 100 MB picture took, above what a busy machine's scheduling adds. Instrumented code runs
// slower, and so would the freeze this looks for.
constexpr qint64 kMaxStallMs = 1000 * testsupport::kSlowdown;
constexpr qint64 kMiB = 1024 * 1024;

bool isPlaceholder(MessageDisplayWidget *view, const QString &msgId)
{
    const int row = view->rowOfMessage(msgId);
    return row >= 0 && view->model()->rowAt(row).placeholder;
}

QString voiceSource(const QString &url)
{
    return QStringLiteral(R"({"url":"%1","ext":"aac"})").arg(url);
}

} // namespace

// What a peer's hostile address does to the surfaces that download from it: the picture bubble,
// the avatar and the voice pill each end with their placeholder within the deadline, cache
// nothing, keep the window turning, and do not ask the address again when the chat is opened
// again.
class TestPeerDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileAddress_data();
    void hostileAddress();

private:
    // Starts the surface's download from `url` in a fresh view; true once it shows its
    // placeholder.
    void open(Surface surface, const QString &url, int opening);
    bool showsPlaceholder(Surface surface, int opening) const;
    bool cachedAnything(Surface surface, const QString &url) const;

    // A server per row: one left serving a hostile answer may be slow to take the next
    // connection, and that is not what a row tests.
    std::unique_ptr<FakeBackend> server;
    std::unique_ptr<MessageDisplayWidget> view;
    std::unique_ptr<QLabel> avatar;
    std::unique_ptr<QSignalSpy> played;
    int serial = 0;
};

void TestPeerDownloads::initTestCase()
{
    LimitedDownloader *downloader = LimitedDownloader::instance();
    using Kind = LimitedDownloader::Kind;
    for (Kind kind : {Kind::Picture, Kind::Avatar, Kind::Voice}) {
        LimitedDownloader::Limits limits = LimitedDownloader::defaultLimits(kind);
        limits.silenceMs = kSilenceMs;
        limits.deadlineMs = kDeadlineMs;
        downloader->setLimits(kind, limits);
    }
}

void TestPeerDownloads::open(Surface surface, const QString &url, int opening)
{
    view = std::make_unique<MessageDisplayWidget>();
    view->resize(600, 700);
    played =
        std::make_unique<QSignalSpy>(view.get(), &MessageDisplayWidget::voicePlaybackRequested);
    const QString msgId = QStringLiteral("m%1").arg(opening);
    switch (surface) {
    case Surface::Picture:
        view->append(testsupport::bubbles::remoteImage(msgId, false, QDateTime::currentDateTime(),
                                                       url, "小王"));
        break;
    case Surface::Avatar:
        avatar = std::make_unique<QLabel>(QStringLiteral("王"));
        AvatarLoader::instance()->load(avatar.get(), url, QString(),
                                       AvatarLoader::windowStyle(40, 8));
        break;
    case Surface::Voice:
        view->append(testsupport::bubbles::voice(msgId, false, QDateTime::currentDateTime(),
                                                 voiceSource(url), 3000, "小王"));
        view->playVoice(voiceSource(url));
        break;
    }
}

bool TestPeerDownloads::showsPlaceholder(Surface surface, int opening) const
{
    switch (surface) {
    case Surface::Picture:
        return isPlaceholder(view.get(), QStringLiteral("m%1").arg(opening));
    case Surface::Avatar:
        return avatar->text() == QStringLiteral("王") && avatar->pixmap().isNull();
    case Surface::Voice:
        return played->isEmpty();
    }
    return false;
}

bool TestPeerDownloads::cachedAnything(Surface surface, const QString &url) const
{
    switch (surface) {
    case Surface::Picture:
        return !imagefiles::cachedFile(imagefiles::cacheBasePath(url)).isEmpty();
    case Surface::Avatar:
        return QFile::exists(paths::avatarCacheDir() + "/" + paths::urlCacheName(url));
    case Surface::Voice:
        return QFile::exists(voicepill::cacheFile(url, "aac"));
    }
    return true;
}

void TestPeerDownloads::hostileAddress_data()
{
    QTest::addColumn<Surface>("surface");
    QTest::addColumn<FakeReply>("reply");
    const FakeReply endless = FakeReply::streamed("\x89PNG", qint64(1) << 40, false);
    const FakeReply hundredMegabytes = FakeReply::streamed("", 100 * kMiB);
    const FakeReply huge = FakeReply::httpStatus(200, testsupport::pngClaiming(30000, 30000));
    const FakeReply notAPicture = FakeReply::httpStatus(200, "<html><body>出错了</body></html>");
    const FakeReply stalled = FakeReply::stalledAfterHeaders();
    const FakeReply dripping = FakeReply::dripped(QByteArray(1000, 'x'), 100);
    QTest::newRow("picture, endless body") << Surface::Picture << endless;
    QTest::newRow("picture, 100 MB body") << Surface::Picture << hundredMegabytes;
    QTest::newRow("picture, 30000 × 30000 header") << Surface::Picture << huge;
    QTest::newRow("picture, not a picture") << Surface::Picture << notAPicture;
    QTest::newRow("picture, stalled server") << Surface::Picture << stalled;
    QTest::newRow("picture, drip-fed") << Surface::Picture << dripping;
    QTest::newRow("avatar, endless body") << Surface::Avatar << endless;
    QTest::newRow("avatar, 100 MB body") << Surface::Avatar << hundredMegabytes;
    QTest::newRow("avatar, 30000 × 30000 header") << Surface::Avatar << huge;
    QTest::newRow("avatar, not a picture") << Surface::Avatar << notAPicture;
    QTest::newRow("avatar, stalled server") << Surface::Avatar << stalled;
    QTest::newRow("voice, endless body") << Surface::Voice << endless;
    QTest::newRow("voice, 100 MB body") << Surface::Voice << hundredMegabytes;
    QTest::newRow("voice, stalled server") << Surface::Voice << stalled;
    QTest::newRow("voice, drip-fed") << Surface::Voice << dripping;
}

void TestPeerDownloads::hostileAddress()
{
    QFETCH(Surface, surface);
    QFETCH(FakeReply, reply);
    server = std::make_unique<FakeBackend>();
    QVERIFY(server->listenLocal());
    const QString path = QStringLiteral("/peer/f%1").arg(++serial);
    server->route("GET", path, [reply](const RecordedRequest &) { return reply; });
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path);
    QSignalSpy finished(LimitedDownloader::instance(), &LimitedDownloader::finished);

    // A timer that should fire every 10 ms measures how long the event loop stood still.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestStall = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this,
            [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    ticker.start(10);

    QElapsedTimer clock;
    clock.start();
    open(surface, url, 1);
    QVERIFY(showsPlaceholder(surface, 1));
    QVERIFY(finished.wait(kDeadlineMs + kSlackMs));
    QVERIFY2(clock.elapsed() < kDeadlineMs + kSlackMs,
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.first().at(0).toString(), url);
    QCOMPARE(finished.first().at(1).toBool(), false);
    QCoreApplication::processEvents();
    ticker.stop();
    QVERIFY2(longestStall < kMaxStallMs, qPrintable(QString::number(longestStall)));
    QVERIFY(showsPlaceholder(surface, 1));
    QVERIFY(!cachedAnything(surface, url));
    QCOMPARE(server->requestsTo("GET", path).size(), 1);

    // The chat opened again: the address is not asked again.
    open(surface, url, 2);
    QTest::qWait(200);
    QVERIFY(showsPlaceholder(surface, 2));
    QCOMPARE(server->requestsTo("GET", path).size(), 1);
    QCOMPARE(finished.size(), 1);
}

NUVARIN_TEST_MAIN(TestPeerDownloads)
#include "tst_peerdownloads.moc"
