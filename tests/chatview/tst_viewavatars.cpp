/*
 * Follows an avatar from its URL to the pixels in a row, with FakeBackend as the server and the
 * real AvatarLoader between them. appendFrom() adds a row, waitForReplies() waits on the loader's
 * downloadFinished signal, and avatarOf(), requestCount() and fileBytes() then show the row, the
 * traffic and the disk cache. The view and the signal spy are new for each test, but the loader is
 * one instance for the whole process and remembers URLs. That is why the tests use different
 * picture names: a reused name would meet the state left by an earlier test.
 */
#include "support/Bubbles.h"
#include "support/TestMain.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/AvatarLoader.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include "chatview/TranscriptModel.h"

#include <QPixmap>
#include <QRegularExpression>

namespace bubbles = testsupport::bubbles;

// The transcript's avatars against a loopback server: placeholder, memory and disk caches, one
// refresh per run, no retry after a failure, nothing cached that is not a picture.
class TestViewAvatars : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstRunShowsThePlaceholderThenOneDownload();
    void knownAvatarShowsFromDiskAndIsRefreshedOnce_data();
    void knownAvatarShowsFromDiskAndIsRefreshedOnce();
    void rowsAddedDuringTheFirstDownloadAllGetThePicture();
    void failedUrlIsNotTriedAgainInTheRun();
    void nonPictureBytesAreNotCached();
    void emptyAndInvalidUrlsStayPlaceholders();
    void rowDestroyedBeforeTheReplyIsSafe();
    void updatesReloadOnlyWhatChanged();
    void roundedAvatarFillsTheSquare();

private:
    QString url(const QString &name) const;
    void serve(const QString &name, const QByteArray &bytes, int delayMs = 0);
    int requestCount(const QString &name) const;
    // What a row's avatar shows: the placeholder text, the picture (null while there is none)
    // and the URL it was given.
    struct Avatar
    {
        QString text;
        QPixmap pixmap;
        QString url;
    };
    Avatar avatarOf(const QString &msgId) const;
    void appendFrom(const QString &msgId, const QString &avatarUrl, bool isSelf = false);
    bool waitForReplies(int count);

    // Lives as long as the test object, so the port, and with it every URL and cache file name,
    // stays the same from test to test.
    FakeBackend server;
    MessageDisplayWidget *view = nullptr;
    // Counts the downloads that ended since init(), whether they brought a picture or not.
    QSignalSpy *finished = nullptr;
};

namespace {

QByteArray pngOf(QSize size, QColor color)
{
    // PNG is lossless, so a colour filled in here can be compared exactly after the trip through
    // server and cache.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The cache file of a URL: the lower-case hex MD5 of its UTF-8 bytes, without a suffix.
QString cacheFileOf(const QString &url)
{
    return paths::avatarCacheDir() + "/" +
           QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing file gives an empty array, so a comparison with real picture bytes fails in the
    // normal way.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A template because Avatar is a private type of the test class: a free function cannot name it,
// but can still deduce it.
template <typename Avatar>
QColor centreOf(const Avatar &avatar)
{
    // The middle of the 32 × 32 avatar, far from the rounded corners. Without a picture the colour
    // is invalid and equals none of the expected ones.
    return avatar.pixmap.toImage().pixelColor(16, 16);
}

} // namespace

QString TestViewAvatars::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/avatars/%2").arg(server.port()).arg(name);
}

void TestViewAvatars::serve(const QString &name, const QByteArray &bytes, int delayMs)
{
    // Bytes and delay are captured by value, since the handler runs when a request arrives, long
    // after serve() has returned.
    server.route("GET", "/avatars/" + name, [bytes, delayMs](const RecordedRequest &) {
        FakeReply reply;
        reply.body = bytes;
        return reply.delayed(delayMs);
    });
}

int TestViewAvatars::requestCount(const QString &name) const
{
    return server.requestsTo("GET", "/avatars/" + name).size();
}

TestViewAvatars::Avatar TestViewAvatars::avatarOf(const QString &msgId) const
{
    const int row = view->rowOfMessage(msgId);
    // An unknown message gives an empty Avatar with a null pixmap, instead of reading a row that
    // does not exist.
    if (row < 0)
        return {};
    const TranscriptRow &data = view->model()->rowAt(row);
    return {data.avatarText, view->messageAvatar(msgId), data.message.avatarUrl};
}

void TestViewAvatars::appendFrom(const QString &msgId, const QString &avatarUrl, bool isSelf)
{
    BubbleSpec rowSpec = bubbles::text(msgId, isSelf, QDateTime::currentDateTime(), "你好", "小王");
    rowSpec.avatarUrl = avatarUrl;
    view->append(rowSpec);
}

bool TestViewAvatars::waitForReplies(int count)
{
    // Waits up to 50 times 100 ms, about five seconds, and stops as soon as enough downloads have
    // ended.
    for (int i = 0; i < 50 && finished->count() < count; ++i)
        finished->wait(100);
    // Equality also catches a download too many. The count is the total since init() and not since
    // the last call, so a test with several downloads asks for 1, then 2, then 3.
    return finished->count() == count;
}

void TestViewAvatars::initTestCase()
{
    // Must come before the first url(), which puts the server's port into the address.
    QVERIFY(server.listenLocal());
}

void TestViewAvatars::init()
{
    view = new MessageDisplayWidget;
    // The spy is set up before a row is added, so it cannot miss a download that ends early.
    finished = new QSignalSpy(AvatarLoader::instance(), &AvatarLoader::downloadFinished);
    server.clearRequests();
}

void TestViewAvatars::cleanup()
{
    delete finished;
    delete view;
}

void TestViewAvatars::firstRunShowsThePlaceholderThenOneDownload()
{
    const QByteArray red = pngOf({48, 48}, Qt::red);
    serve("first.png", red);
    appendFrom("m1", url("first.png"));
    // Read directly after the append, before the test waits for the reply. The placeholder is the
    // first character of the sender's name, 小 from 小王.
    QCOMPARE(avatarOf("m1").text, QStringLiteral("小"));
    QVERIFY(avatarOf("m1").pixmap.isNull());

    TRY_VERIFY(!avatarOf("m1").pixmap.isNull());
    // The 48 px picture is scaled down to the 32 px square in which it is drawn.
    QCOMPARE(avatarOf("m1").pixmap.size(), QSize(32, 32));
    QCOMPARE(centreOf(avatarOf("m1")), QColor(Qt::red));
    // The disk keeps the bytes as the server sent them, not the scaled and rounded avatar.
    QCOMPARE(fileBytes(cacheFileOf(url("first.png"))), red);
    const auto requests = server.requestsTo("GET", "/avatars/first.png");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("User-Agent"), QByteArray("Ardelix/1.0"));

    // Later rows of the same sender take the picture from memory, without a request.
    appendFrom("m2", url("first.png"));
    QCOMPARE(centreOf(avatarOf("m2")), QColor(Qt::red));
    // Leaves an unwanted second request time to reach the server; without the pause the count
    // could still be 1 by luck.
    QTest::qWait(100);
    QCOMPARE(requestCount("first.png"), 1);
}

void TestViewAvatars::knownAvatarShowsFromDiskAndIsRefreshedOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("changed");
    QTest::newRow("server has the same picture") << "same.png" << false;
    QTest::newRow("server has a newer picture") << "newer.png" << true;
}

void TestViewAvatars::knownAvatarShowsFromDiskAndIsRefreshedOnce()
{
    QFETCH(QString, name);
    QFETCH(bool, changed);
    // What an earlier run left on disk.
    const QByteArray blue = pngOf({40, 40}, Qt::blue);
    // The file is written before any row asks for the URL, so the loader finds it on disk with
    // nothing in memory yet.
    QDir().mkpath(paths::avatarCacheDir());
    QFile file(cacheFileOf(url(name)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(blue);
    file.close();
    const QByteArray green = pngOf({40, 40}, Qt::green);
    serve(name, changed ? green : blue);

    appendFrom("m1", url(name));
    QCOMPARE(centreOf(avatarOf("m1")), QColor(Qt::blue)); // at once, before any reply
    QVERIFY(waitForReplies(1));
    // A picture found on disk does not spare the request: the first use in a run still asks the
    // server once.
    QCOMPARE(requestCount(name), 1);
    // A newer picture replaces the old one both in the row already shown and in the cache file.
    QCOMPARE(centreOf(avatarOf("m1")), changed ? QColor(Qt::green) : QColor(Qt::blue));
    QCOMPARE(fileBytes(cacheFileOf(url(name))), changed ? green : blue);

    // The refresh has been done, so a second row with the same URL must not ask again.
    appendFrom("m2", url(name));
    QTest::qWait(100);
    QCOMPARE(requestCount(name), 1);
}

void TestViewAvatars::rowsAddedDuringTheFirstDownloadAllGetThePicture()
{
    const QByteArray red = pngOf({32, 32}, Qt::red);
    serve("burst.png", red);
    // Three rows are added in one go, before the test waits for the reply, so the later ones meet
    // a download already under way.
    for (int i = 0; i < 3; ++i)
        appendFrom(QStringLiteral("m%1").arg(i), url("burst.png"));
    // Painted rows share one download of the URL; each row shows its picture.
    QVERIFY(waitForReplies(1));
    QCOMPARE(requestCount("burst.png"), 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(centreOf(avatarOf(QStringLiteral("m%1").arg(i))), QColor(Qt::red));
    QCOMPARE(fileBytes(cacheFileOf(url("burst.png"))), red);
}

void TestViewAvatars::failedUrlIsNotTriedAgainInTheRun()
{
    // No route: the server answers 404.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression("^\\[loadAvatarImage\\] 头像下载失败: .*missing\\.png "
                                            "error: .*"));
    appendFrom("m1", url("missing.png"));
    // A failed download also ends with downloadFinished; otherwise this wait would run out.
    QVERIFY(waitForReplies(1));
    QCOMPARE(requestCount("missing.png"), 1);
    appendFrom("m2", url("missing.png"));
    QTest::qWait(100);
    QCOMPARE(requestCount("missing.png"), 1);
    // The second row gets the placeholder and no picture, and the failure must leave no cache
    // file, which a later run would take for a known avatar.
    QCOMPARE(avatarOf("m2").text, QStringLiteral("小"));
    QVERIFY(avatarOf("m2").pixmap.isNull());
    QVERIFY(!QFileInfo::exists(cacheFileOf(url("missing.png"))));
}

void TestViewAvatars::nonPictureBytesAreNotCached()
{
    // The request itself succeeds, but its 17 bytes do not decode as a picture. The expected debug
    // message names that size.
    serve("page.png", "<html>oops</html>");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[loadAvatarImage\\] 图片数据解析失败: "
                                                        ".*page\\.png data size: 17$"));
    appendFrom("m1", url("page.png"));
    QVERIFY(waitForReplies(1));
    QVERIFY(!QFileInfo::exists(cacheFileOf(url("page.png"))));
    // The row keeps its placeholder, just as after a failed request.
    QCOMPARE(avatarOf("m1").text, QStringLiteral("小"));
    QVERIFY(avatarOf("m1").pixmap.isNull());
}

void TestViewAvatars::emptyAndInvalidUrlsStayPlaceholders()
{
    appendFrom("own", "", true);
    // The user's own rows show 我 as the placeholder, not the first character of the name passed
    // in.
    QCOMPARE(avatarOf("own").text, QStringLiteral("我"));
    // The bracket of the IPv6 address is never closed, so this does not parse as a valid URL.
    appendFrom("bad", "http://[::1");
    QCOMPARE(avatarOf("bad").text, QStringLiteral("小"));
    QTest::qWait(100);
    // Such URLs are turned away before the network: there is no request and not even a
    // downloadFinished for a failure.
    QCOMPARE(finished->count(), 0);
    QVERIFY(server.requests().isEmpty());
}

void TestViewAvatars::rowDestroyedBeforeTheReplyIsSafe()
{
    const QByteArray red = pngOf({32, 32}, Qt::red);
    // The 300 ms delay keeps the reply outstanding while the row is removed, so the loader answers
    // for a message that no longer exists.
    serve("slow.png", red, 300);
    appendFrom("m1", url("slow.png"));
    view->clearMessages();
    QVERIFY(!view->hasMessage("m1"));
    QVERIFY(waitForReplies(1));
    // The picture is still cached for the rows that come later.
    QCOMPARE(fileBytes(cacheFileOf(url("slow.png"))), red);
    appendFrom("m2", url("slow.png"));
    // No wait is needed before this check, because the finished download already supplies the
    // picture.
    QCOMPARE(centreOf(avatarOf("m2")), QColor(Qt::red));
}

void TestViewAvatars::updatesReloadOnlyWhatChanged()
{
    serve("old.png", pngOf({32, 32}, Qt::red));
    serve("new.png", pngOf({32, 32}, Qt::green));
    serve("peer2.png", pngOf({32, 32}, Qt::blue));
    appendFrom("own", url("old.png"), true);
    // Once old.png has arrived, the two peer rows take it without a download, so the count stays
    // at 1 and the next reply is number 2.
    QVERIFY(waitForReplies(1));
    appendFrom("peer", url("old.png"));
    appendFrom("peer-b", url("old.png"));
    QCOMPARE(centreOf(avatarOf("peer")), QColor(Qt::red));

    // Changes one row only; peer-b keeps old.png until updatePeerAvatar() below.
    view->updateMessageAvatar("peer", url("new.png"));
    QVERIFY(waitForReplies(2));
    QCOMPARE(centreOf(avatarOf("peer")), QColor(Qt::green));
    QCOMPARE(avatarOf("peer").url, url("new.png"));
    view->updateMessageAvatar("peer", url("new.png")); // the same URL: nothing happens
    QCOMPARE(avatarOf("peer").url, url("new.png"));

    view->updatePeerAvatar(url("peer2.png"));
    QVERIFY(waitForReplies(3)); // one download for every row that shows the URL
    QCOMPARE(centreOf(avatarOf("peer")), QColor(Qt::blue));
    QCOMPARE(centreOf(avatarOf("peer-b")), QColor(Qt::blue));
    // The peer's update covers both peer rows but leaves the user's own row alone, in picture and
    // in URL.
    QCOMPARE(centreOf(avatarOf("own")), QColor(Qt::red));
    QCOMPARE(avatarOf("own").url, url("old.png"));
    QCOMPARE(requestCount("peer2.png"), 1);
}

void TestViewAvatars::roundedAvatarFillsTheSquare()
{
    // Twice as wide as it is high, so that squeezing it into a square can be told from fitting it
    // with its proportions kept.
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 64; ++x)
            wide.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QImage avatar = MessageDisplayWidget::roundedAvatar(QPixmap::fromImage(wide)).toImage();
    QCOMPARE(avatar.size(), QSize(32, 32));
    // The whole picture is fitted into the square: left half red, right half blue, edge to edge.
    QCOMPARE(avatar.pixelColor(2, 16), QColor(Qt::red));
    QCOMPARE(avatar.pixelColor(29, 16), QColor(Qt::blue));
    // With the proportions kept, the picture would be 32 × 16 with a clear strip of 8 px above it,
    // and this pixel would be transparent.
    QCOMPARE(avatar.pixelColor(16, 0).alpha(), 255);
    QCOMPARE(avatar.pixelColor(0, 16).alpha(), 255);
    // Rounded corners.
    QCOMPARE(avatar.pixelColor(0, 0).alpha(), 0);
    // Two opposite corners are checked, so rounding only the top left would not pass.
    QCOMPARE(avatar.pixelColor(31, 31).alpha(), 0);
}

NUVARIN_TEST_MAIN(TestViewAvatars)
#include "tst_viewavatars.moc"
