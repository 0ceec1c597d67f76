/*
 * Drives the avatar path of the main window end to end: a test serves a generated PNG from a
 * loopback backend, asks the window for it, and checks the label or pixmap, the cache file and the
 * number of requests that reached the server. Window and server live for the whole run and the
 * loader is a single shared instance, so tests keep apart by taking new file names from a counter.
 * Downloads are asynchronous, so request counts are read after a wait that sees none pending.
 * Checks made before that wait show what came straight from a cache.
 */
#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "core/AvatarLoader.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"
#include "mainwindow/MainWindow.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSignalSpy>

// The main window's avatar loader against a loopback server: memory and disk caches, one refresh
// per URL and size in a run, what a changed, unchanged or broken picture does, and a label that
// is gone before its reply.
class TestAvatarLoader : public QObject
{
    Q_OBJECT

    FakeBackend server;
    // Built in initTestCase once the service knows the server's address, and freed in
    // cleanupTestCase rather than together with the test object.
    std::unique_ptr<MainWindow> window;
    int serial = 0;

    // The port is read on each call, so the address is usable only after listenLocal() has
    // succeeded.
    QString url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/avatars/%2").arg(server.port()).arg(name);
    }
    // Answers each request for the name with the same bytes. The handler runs after serve() has
    // returned, so it captures copies of the bytes and the delay. A name that is not served has no
    // route, which is how the failure tests get a missing picture.
    void serve(const QString &name, const QByteArray &bytes, int delayMs = 0)
    {
        server.route("GET", "/avatars/" + name, [bytes, delayMs](const RecordedRequest &) {
            FakeReply reply;
            reply.body = bytes;
            return reply.delayed(delayMs);
        });
    }
    // Counts since clearRequests() in initTestCase. As names are not reused, this equals the count
    // of the running test.
    int requests(const QString &name) const
    {
        return server.requestsTo("GET", "/avatars/" + name).size();
    }
    // A name no earlier test used, since the loader's caches last for the whole run.
    QString fresh() { return QStringLiteral("a%1.png").arg(++serial); }
    // Every download of the window and of the avatar loader has ended.
    bool settled()
    {
        // Runs the event loop until the condition holds, or returns false after kTryLimitMs, so
        // callers wrap it in QVERIFY. With nothing pending it returns at once.
        return QTest::qWaitFor(
            [this] {
                // A network manager that is a direct child of the window counts as a running
                // download; managers deeper in the object tree are ignored. Both this list and the
                // loader's own count must be empty in the same check.
                return window
                           ->findChildren<QNetworkAccessManager *>(QString(),
                                                                   Qt::FindDirectChildrenOnly)
                           .isEmpty() &&
                       AvatarLoader::instance()->pendingDownloads() == 0;
            },
            kTryLimitMs);
    }
    // The name comes from the URL alone, so all sizes of a picture share one file.
    static QString cacheFile(const QString &url)
    {
        return paths::avatarCacheDir() + "/" + paths::urlCacheName(url);
    }
    // Leaves a picture on disk as an earlier run would have, before the loader has met the URL in
    // this run. The file is closed when the helper returns, so its bytes are complete when the
    // loader reads them.
    static void writeCache(const QString &url, const QByteArray &bytes)
    {
        QDir().mkpath(paths::avatarCacheDir());
        QFile file(cacheFile(url));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // PNG is lossless, so colours can be compared exactly, and equal arguments give equal bytes,
    // which lets a test compare a cache file with a second call. The default 64 pixels differ from
    // the sizes the tests ask for (36, 40 and 56), so the picture has to be scaled.
    static QByteArray png(QColor color, QSize size = QSize(64, 64))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The middle is far from the edges, where scaling could alter the colour; a 40 by 40 picture
    // is read at (20, 20). A label without a picture gives an invalid colour, which equals none of
    // the expected ones.
    static QColor centre(const QLabel &label)
    {
        const QImage image = label.pixmap().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // Sets both text and style, so that a test can tell an untouched label from a filled one,
    // which has no text and carries a border radius instead.
    static std::unique_ptr<QLabel> placeholder()
    {
        auto label = std::make_unique<QLabel>(QStringLiteral("?"));
        label->setStyleSheet(QStringLiteral("background: #3a3f4b;"));
        return label;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listenLocal());
        // Has to come before the window is built, because its constructor already sends a request.
        NimService::instance()->setBaseUrls({server.baseUrl()});
        window = std::make_unique<MainWindow>(windowServicesOf(NimService::instance()));
        QVERIFY(settled()); // the AI-partner request of the constructor
        // Forgets the constructor's request, so that the first test can expect an empty list.
        server.clearRequests();
    }
    void cleanupTestCase() { window.reset(); }

    void emptyUrlOrNoLabelChangesNothing()
    {
        auto label = placeholder();
        window->loadAvatar(label.get(), QString(), "?", 40);
        window->loadAvatar(nullptr, url(fresh()), "?", 40);
        QCOMPARE(label->text(), QStringLiteral("?"));
        QCOMPARE(label->styleSheet(), QStringLiteral("background: #3a3f4b;"));
        QVERIFY(settled());
        // Looks at all requests and not at one name, which works because this test runs first: Qt
        // Test calls the slots in the order of their declaration.
        QCOMPARE(server.requests().size(), 0);
    }

    void firstDownloadFillsLabelAndBothCaches()
    {
        const QString name = fresh();
        serve(name, png(Qt::red));
        auto label = placeholder();
        // No event loop runs between this call and the next two checks, so they see the label as
        // the call itself left it.
        window->loadAvatar(label.get(), url(name), "?", 40);
        // Nothing cached: the caller's placeholder stays until the picture comes.
        QCOMPARE(label->text(), QStringLiteral("?"));
        QVERIFY(label->pixmap().isNull());
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
        QCOMPARE(label->pixmap().size(), QSize(40, 40));
        QCOMPARE(centre(*label), QColor(Qt::red));
        QCOMPARE(label->text(), QString());
        // The radius goes with the requested size: 8 for 40 here, 12 for 56 and 7 for 36 in later
        // tests.
        QCOMPARE(label->styleSheet(), QStringLiteral("border-radius: 8px;"));
        QFile file(cacheFile(url(name)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the bytes as they were received, not the scaled picture, so other sizes
        // can be made from it.
        QCOMPARE(file.readAll(), png(Qt::red));

        // The same URL and size again: from memory at once, no second request.
        auto again = placeholder();
        window->loadAvatar(again.get(), url(name), "?", 40);
        QCOMPARE(centre(*again), QColor(Qt::red));
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
    }

    void diskPictureShownAtOnceAndRefreshedOnce()
    {
        const QString name = fresh();
        writeCache(url(name), png(Qt::green));
        serve(name, png(Qt::green));
        auto label = placeholder();
        window->loadAvatar(label.get(), url(name), "?", 56);
        // Read before the event loop runs, so the picture can only have come from the file written
        // above.
        QCOMPARE(centre(*label), QColor(Qt::green));
        QCOMPARE(label->styleSheet(), QStringLiteral("border-radius: 12px;"));
        // The key identifies the pixmap's contents. Setting another pixmap would change it, even
        // one decoded from the same bytes.
        const qint64 shown = label->pixmap().cacheKey();
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
        // The same bytes came back: the label was not touched again.
        QCOMPARE(label->pixmap().cacheKey(), shown);
    }

    void changedPictureEvictsEverySize()
    {
        const QString name = fresh();
        writeCache(url(name), png(Qt::red));
        // The delay holds the blue picture back while both labels are filled with the red one from
        // the file.
        serve(name, png(Qt::blue), 100);
        auto small = placeholder();
        auto large = placeholder();
        window->loadAvatar(small.get(), url(name), "?", 40);
        window->loadAvatar(large.get(), url(name), "?", 56);
        QCOMPARE(centre(*small), QColor(Qt::red));
        QCOMPARE(centre(*large), QColor(Qt::red));
        QVERIFY(settled());
        QCOMPARE(requests(name), 2); // one per size
        QFile file(cacheFile(url(name)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), png(Qt::blue));
        // Both sizes now come from the new picture, without another request.
        for (int size : {40, 56}) {
            auto next = placeholder();
            // A red picture left in memory for either size would show up here. Both sizes have had
            // their refresh, so the count stays at two.
            window->loadAvatar(next.get(), url(name), "?", size);
            QCOMPARE(centre(*next), QColor(Qt::blue));
        }
        QVERIFY(settled());
        QCOMPARE(requests(name), 2);
    }

    void failuresKeepThePlaceholder_data()
    {
        QTest::addColumn<bool>("served");
        QTest::addColumn<QByteArray>("body");
        // No route is registered for this row, so its body is not used.
        QTest::newRow("not found") << false << QByteArray();
        QTest::newRow("empty body") << true << QByteArray();
        // The bytes arrive but do not decode, and the test expects that they do not reach the disk
        // cache either.
        QTest::newRow("not a picture") << true << QByteArray("<html>nope</html>");
    }
    void failuresKeepThePlaceholder()
    {
        QFETCH(bool, served);
        QFETCH(QByteArray, body);
        const QString name = fresh();
        if (served)
            serve(name, body);
        auto label = placeholder();
        window->loadAvatar(label.get(), url(name), "?", 40);
        QVERIFY(settled());
        QCOMPARE(label->text(), QStringLiteral("?"));
        QVERIFY(label->pixmap().isNull());
        QVERIFY(!QFile::exists(cacheFile(url(name))));
        // Not asked again while the downloader pauses the failed address; after the pause the
        // next call tries again, since nothing was shown.
        window->loadAvatar(label.get(), url(name), "?", 40);
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
        // Moves the application's clock instead of sleeping. The failure happened before this
        // moment, so now plus the full pause is past its end.
        clock::setNow(QDateTime::currentDateTime().addSecs(LimitedDownloader::kFailedPauseSecs));
        // A failed check returns from the function early; the guard still resets the clock, so
        // later tests do not run in the future.
        const auto resetClock = qScopeGuard([] { clock::reset(); });
        window->loadAvatar(label.get(), url(name), "?", 40);
        QVERIFY(settled());
        QCOMPARE(requests(name), 2);
    }

    // Painted rows ask on every paint: one download per URL and size in a run, the picture once
    // it came, and a URL that failed is not fetched again by a later paint.
    void paintedRowsFetchOnce()
    {
        const QString name = fresh();
        serve(name, png(Qt::red), 100);
        // Connected before the first call, so that no signal is missed.
        QSignalSpy finished(AvatarLoader::instance(), &AvatarLoader::downloadFinished);
        QVERIFY(window->avatarPicture(url(name), 40).isNull());
        QVERIFY(window->avatarPicture(url(name), 40).isNull()); // while it is on its way
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
        // Two calls made before the reply share one download and give one signal.
        QCOMPARE(finished.size(), 1);
        const QPixmap picture = window->avatarPicture(url(name), 40);
        QCOMPARE(picture.size(), QSize(40, 40));
        QCOMPARE(picture.toImage().pixelColor(20, 20), QColor(Qt::red));
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);

        const QString missing = fresh();
        QVERIFY(window->avatarPicture(url(missing), 40).isNull());
        QVERIFY(settled());
        // Each call returns a null picture again, and the count below shows that none of them
        // started a download.
        for (int paint = 0; paint < 3; ++paint)
            QVERIFY(window->avatarPicture(url(missing), 40).isNull());
        QVERIFY(settled());
        QCOMPARE(requests(missing), 1);
    }

    // The conversation list paints a row's picture in place of its letter.
    void conversationRowShowsItsPicture()
    {
        const QString name = fresh();
        serve(name, png(Qt::blue));
        ConversationInfo info;
        info.conversationId = QStringLiteral("pic");
        info.name = QStringLiteral("图");
        info.avatarUrl = url(name);
        info.time = QDateTime::currentDateTime();
        // The list is put straight into the shared service, and loadConversationList() then takes
        // the row from there without a server call for it.
        NimService::instance()->conversationList = {info};
        window->loadConversationList();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *list = window->findChild<QListView *>(QStringLiteral("conversationList"));
        QVERIFY(list);
        // Paints synchronously, so the row has asked for its picture before settled() looks.
        // Otherwise the wait could find nothing pending and end too early.
        list->viewport()->repaint();
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
        // Grabbing renders the viewport anew, so the check does not depend on a repaint having
        // followed the download.
        const QImage shot = list->viewport()->grab().toImage();
        // The point is (42, 32) in the first row. The grabbed image counts device pixels, so at a
        // ratio of 2 it is read at (84, 64).
        const QPoint tileCentre = QPoint(22 + 20, 12 + 20) * shot.devicePixelRatio();
        QCOMPARE(shot.pixelColor(tileCentre), QColor(Qt::blue));
        // The service outlives this test, and so would the row.
        NimService::instance()->conversationList.clear();
        window->hide();
    }

    void labelGoneBeforeTheReplyIsSafe()
    {
        const QString name = fresh();
        serve(name, png(Qt::yellow), 200);
        auto label = placeholder();
        window->loadAvatar(label.get(), url(name), "?", 36);
        // The reply is delayed by 200 ms, so the label is destroyed while its request is still
        // under way.
        label.reset();
        QVERIFY(settled());
        // The download is not dropped with its label: the picture still goes to the cache, and the
        // next label gets it without a second request.
        QVERIFY(QFile::exists(cacheFile(url(name))));
        auto next = placeholder();
        window->loadAvatar(next.get(), url(name), "?", 36);
        QCOMPARE(centre(*next), QColor(Qt::yellow));
        QCOMPARE(next->styleSheet(), QStringLiteral("border-radius: 7px;"));
        QVERIFY(settled());
        QCOMPARE(requests(name), 1);
    }
};

NUVARIN_TEST_MAIN(TestAvatarLoader)
#include "tst_avatarloader.moc"
