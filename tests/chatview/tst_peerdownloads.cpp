#include "support/Bubbles.h"
#include "support/FakeDeadlines.h"
#include "support/PictureBytes.h"
#include "support/TestMain.h"

#include "chatview/ImageBubble.h"
#include "chatview/ImageFiles.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/AvatarLoader.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"
#include "core/ReplyGuard.h"
#include "devserver/FakeBackend.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

Q_DECLARE_METATYPE(FakeReply)

namespace {

enum class Surface { Picture, Avatar, Voice };

constexpr int kSilenceMs = 600;
// A silence no download falls into, for those that are to end another way.
constexpr int kLateMs = 30000;
constexpr int kDeadlineMs = 1500;
constexpr int kDripMs = 100;
// The silence of a drip-fed download: many drips long, so a loop stalled for a while on a loaded
// machine meets no silence between two of them.
constexpr int kDripSilenceMs = 2000;
constexpr qint64 kMiB = 1024 * 1024;

bool isPlaceholder(MessageDisplayWidget *view, const QString &msgId)
{
    const int row = view->rowOfMessage(msgId);
    return row >= 0 && view->model()->rowAt(row).placeholder;
}

LimitedDownloader::Kind kindOf(Surface surface)
{
    switch (surface) {
    case Surface::Avatar:
        return LimitedDownloader::Kind::Avatar;
    case Surface::Voice:
        return LimitedDownloader::Kind::Voice;
    case Surface::Picture:
        break;
    }
    return LimitedDownloader::Kind::Picture;
}

QString voiceSource(const QString &url)
{
    return QStringLiteral(R"({"url":"%1","ext":"aac"})").arg(url);
}

} // namespace

// What a peer's hostile address does to the surfaces that download from it: the picture bubble,
// the avatar and the voice pill each end with their placeholder by the deadline at the latest,
// cache nothing, never hold (and so never read or decode) more than a little past the kind's cap,
// and do not ask the address again when the chat is opened again.
class TestPeerDownloads : public QObject
{
    Q_OBJECT

private slots:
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
    const FakeReply dripping = FakeReply::dripped(QByteArray(1000, 'x'), kDripMs);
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
    // Only a server that falls silent or drips meets the silence: no other row can become a
    // time-out on a slow machine.
    const bool dripped = reply.dripIntervalMs > 0;
    LimitedDownloader *downloader = LimitedDownloader::instance();
    using Kind = LimitedDownloader::Kind;
    for (Kind kind : {Kind::Picture, Kind::Avatar, Kind::Voice}) {
        LimitedDownloader::Limits limits = LimitedDownloader::defaultLimits(kind);
        limits.silenceMs = reply.stallAfterHeaders ? kSilenceMs
                           : dripped               ? kDripSilenceMs
                                                   : kLateMs;
        limits.deadlineMs = kDeadlineMs;
        downloader->setLimits(kind, limits);
    }
    testsupport::FakeDeadlines deadlines;
    server = std::make_unique<FakeBackend>();
    QVERIFY(server->listenLocal());
    const QString path = QStringLiteral("/peer/f%1").arg(++serial);
    server->route("GET", path, [reply](const RecordedRequest &) { return reply; });
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path);
    QSignalSpy finished(downloader, &LimitedDownloader::finished);

    open(surface, url, 1);
    QVERIFY(showsPlaceholder(surface, 1));
    QCOMPARE(deadlines.count(), 1);
    QCOMPARE(deadlines.deadlineMs(0), kDeadlineMs);
    if (dripped) {
        // The bytes keep coming for longer than the silence; the download runs on until its
        // deadline passes.
        TRY_VERIFY(deadlines.receivedBytes(0) > kDripSilenceMs / kDripMs + 1 ||
                   !finished.isEmpty());
        QVERIFY(finished.isEmpty());
        deadlines.pass(0);
    }
    // No other deadline passes: a size, a content check or the silence ends the others.
    TRY_VERIFY(!finished.isEmpty());
    QCOMPARE(finished.first().at(0).toString(), url);
    QCOMPARE(finished.first().at(1).toBool(), false);
    const qint64 cap = downloader->limits(kindOf(surface)).maxBytes;
    QVERIFY2(deadlines.peakBufferedBytes(0) <= cap + replyguard::kReadRoomBytes,
             qPrintable(QString::number(deadlines.peakBufferedBytes(0))));
    QCoreApplication::processEvents();
    QVERIFY(showsPlaceholder(surface, 1));
    QVERIFY(!cachedAnything(surface, url));
    QCOMPARE(server->requestsTo("GET", path).size(), 1);

    // The chat opened again: the address is not asked again. No reply is made, so nothing can
    // answer later either.
    open(surface, url, 2);
    QCOMPARE(deadlines.count(), 1);
    QVERIFY(showsPlaceholder(surface, 2));
    QCOMPARE(server->requestsTo("GET", path).size(), 1);
    QCOMPARE(finished.size(), 1);
}

NUVARIN_TEST_MAIN(TestPeerDownloads)
#include "tst_peerdownloads.moc"
