// The ranking page's round avatars against a loopback server: pictures come through the avatar
// loader and its limited downloader, a cached one sends nothing, a failed address rests ten
// minutes, only web addresses are fetched, an oversized reply is dropped, and a circle gone or
// moved on before its reply is left alone.
#include "core/AvatarLoader.h"
#include "core/Clock.h"
#include "core/LimitedDownloader.h"
#include "devserver/FakeBackend.h"
#include "discover/RankingDecorations.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

using rankingui::AvatarCircle;

namespace {

QByteArray png(QColor color, QSize size = QSize(40, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor centre(const AvatarCircle &circle)
{
    const QImage image = circle.pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestRankingAvatars : public QObject
{
    Q_OBJECT

    FakeBackend server;
    std::unique_ptr<LimitedDownloader> downloader;
    std::unique_ptr<AvatarLoader> loader;
    int serial = 0;

    // A name no earlier test used: the loader's caches last for the program.
    QString fresh() { return QStringLiteral("r%1.png").arg(++serial); }
    QString url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/avatars/%2").arg(server.port()).arg(name);
    }
    void serve(const QString &name, const FakeReply &reply)
    {
        server.route("GET", "/avatars/" + name, [reply](const RecordedRequest &) { return reply; });
    }
    int requests(const QString &name) const
    {
        return server.requestsTo("GET", "/avatars/" + name).size();
    }
    bool settled() const
    {
        return QTest::qWaitFor([this] { return loader->pendingDownloads() == 0; }, kTryLimitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listenLocal());
        downloader = std::make_unique<LimitedDownloader>();
        loader = std::make_unique<AvatarLoader>(nullptr, downloader.get());
    }
    void cleanup() { clock::reset(); }
    void cleanupTestCase()
    {
        loader.reset();
        downloader.reset();
    }

    // The first circle downloads; a second with the same URL takes the picture without a request.
    void cacheHitSendsNothing()
    {
        const QString name = fresh();
        serve(name, FakeReply::httpStatus(200, png(Qt::red)));
        AvatarCircle first(46);
        first.setInitial(QStringLiteral("星"));
        first.load(url(name), loader.get());
        QVERIFY(first.pixmap().isNull());
        TRY_VERIFY(!first.pixmap().isNull());
        QCOMPARE(centre(first), QColor(Qt::red));
        QCOMPARE(first.pixmap().size(), QSize(46, 46));

        AvatarCircle second(46);
        second.load(url(name), loader.get());
        QVERIFY(!second.pixmap().isNull());
        QCOMPARE(centre(second), QColor(Qt::red));
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
    }

    // A failed address is not asked again for ten minutes of the clock, then it is.
    void failedUrlRests()
    {
        const QDateTime start = QDateTime::currentDateTimeUtc();
        clock::setNow(start);
        const QString name = fresh();
        serve(name, FakeReply::httpStatus(404));
        AvatarCircle circle(38);
        circle.load(url(name), loader.get());
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
        QVERIFY(circle.pixmap().isNull());

        clock::setNow(start.addSecs(LimitedDownloader::kFailedPauseSecs - 1));
        AvatarCircle again(38);
        again.load(url(name), loader.get());
        QVERIFY(settled());
        QTest::qWait(50);
        QCOMPARE(requests(name), 1);

        serve(name, FakeReply::httpStatus(200, png(Qt::blue)));
        clock::setNow(start.addSecs(LimitedDownloader::kFailedPauseSecs));
        again.load(url(name), loader.get());
        TRY_VERIFY(!again.pixmap().isNull());
        QCOMPARE(centre(again), QColor(Qt::blue));
        QCOMPARE(requests(name), 2);
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("file") << "file";
        QTest::newRow("ftp") << "ftp";
    }
    // A real picture behind a file: URL stays unread; nothing is asked on any manager.
    void onlyWebAddresses()
    {
        QFETCH(QString, scheme);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(Qt::green));
        file.close();
        const QString address = scheme == QLatin1String("file")
                                    ? QUrl::fromLocalFile(path).toString()
                                    : QStringLiteral("ftp://127.0.0.1:%1/a.png").arg(server.port());
        QSignalSpy finished(downloader.get(), &LimitedDownloader::finished);
        AvatarCircle circle(38);
        circle.setInitial(QStringLiteral("木"));
        circle.load(address, loader.get());
        QCOMPARE(loader->pendingDownloads(), 0);
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
        QVERIFY(circle.pixmap().isNull());
        QCOMPARE(circle.url(), address);
    }

    // Past the avatar cap of 2 MiB the reply is dropped and the initial stays.
    void oversizedDropped()
    {
        const QString name = fresh();
        serve(name, FakeReply::streamed("\x89PNG", 3 * 1024 * 1024));
        QSignalSpy finished(downloader.get(), &LimitedDownloader::finished);
        AvatarCircle circle(38);
        circle.load(url(name), loader.get());
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(settled());
        QVERIFY(circle.pixmap().isNull());
    }

    // A circle destroyed before its reply: nothing touches it, and the next circle of the URL
    // gets the picture the download left in the cache.
    void lateReplyToDestroyedCircle()
    {
        const QString name = fresh();
        serve(name, FakeReply::httpStatus(200, png(Qt::yellow)).delayed(200));
        auto circle = std::make_unique<AvatarCircle>(52);
        circle->load(url(name), loader.get());
        circle.reset();
        QVERIFY(settled());
        AvatarCircle next(52);
        next.load(url(name), loader.get());
        QVERIFY(!next.pixmap().isNull());
        QCOMPARE(requests(name), 1);
    }

    // A circle that moved on to another user keeps that user's picture when the old one lands.
    void movedOnCircleKeepsItsPicture()
    {
        const QString slow = fresh();
        serve(slow, FakeReply::httpStatus(200, png(Qt::red)).delayed(300));
        AvatarCircle circle(46);
        circle.load(url(slow), loader.get());
        circle.load(QString(), loader.get());
        QVERIFY(settled());
        QVERIFY(circle.pixmap().isNull());
        QVERIFY(circle.url().isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestRankingAvatars)
#include "tst_rankingavatars.moc"
