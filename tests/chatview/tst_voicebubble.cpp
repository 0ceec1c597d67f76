/*
 * Drives voice messages in a real widget and reads the results from three places: the pill's
 * geometry and pixels, the requests a loopback server recorded, and the play actions logged by the
 * scripted audio module. A click on a pill makes the view resolve the source, download it if
 * needed, and emit a signal that is connected to the service, which plays the file. The server is
 * shared by the whole class, while the view, the audio module's state and the voice cache are
 * renewed around each test and data row. Without that, a clip cached by one row would spare the
 * next row its request.
 */
#include "support/Bubbles.h"
#include "support/PopupMenu.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "app/NimService.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"
#include "platform/nim/Audio.h"
#include "platform/nim/testing.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QFontMetrics>
#include "chatview/TranscriptModel.h"
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>

namespace bubbles = testsupport::bubbles;

// Voice pills: their width and text, and playback through the service's audio module (the
// scripted one), downloading a received clip into the voice cache first, against a loopback
// server.
class TestVoiceBubble : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void durations_data();
    void durations();
    void pillOrderAndNoSenderName();
    void receivedVoiceIsDownloadedThenPlayedThenPlayedFromCache_data();
    void receivedVoiceIsDownloadedThenPlayedThenPlayedFromCache();
    void failedDownloadPlaysNothing();
    void localFilesAndBadSources();
    void rightPressOpensTheMenuAndDoesNotPlay();

private:
    QString url(const QString &name) const;
    // The pill in the viewport, where a click acts on it; the view is shown first.
    QRect pillOf(const QString &msgId) const;
    // How many GET requests for this clip the server has recorded since init() cleared its list.
    int requests(const QString &name) const;

    // Listens from initTestCase() on, so its port is known before any test builds an address with
    // url().
    FakeBackend server;
    // Holds the local clips and also serves as both directories given to the audio module.
    QTemporaryDir dir;
    // Owned by the test: created in init() and deleted in cleanup().
    MessageDisplayWidget *view = nullptr;
};

namespace {

// The form in which the scripted audio module records a started playback.
QString playOf(const QString &path)
{
    return "play:" + path;
}

} // namespace

QString TestVoiceBubble::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/voice/%2").arg(server.port()).arg(name);
}

QRect TestVoiceBubble::pillOf(const QString &msgId) const
{
    // A test may call this several times; the view is shown and waited for on the first call. An
    // empty rectangle means the window was not exposed or the scrolling did not settle in time.
    if (!view->isVisible()) {
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return {};
    }
    if (!testsupport::scrollSettled(view))
        return {};
    return view->messageGeometry(msgId).bubble;
}

int TestVoiceBubble::requests(const QString &name) const
{
    return server.requestsTo("GET", "/voice/" + name).size();
}

void TestVoiceBubble::initTestCase()
{
    QVERIFY(server.listenLocal());
}

void TestVoiceBubble::init()
{
    // The tests compare the complete list of audio actions, so nothing may be left over from the
    // test before.
    nim::testing::reset();
    QVERIFY(nim::Audio::Init(dir.path().toStdString(), dir.path().toStdString()));
    server.clearRequests();
    // Three download rows share one address and the ending aac, hence one cache file. Were it
    // kept, the later rows would play it without a request and the count of 1 would fail.
    QDir(paths::voiceCacheDir()).removeRecursively();
    view = new MessageDisplayWidget;
    view->resize(600, 600);
    // The chat page hands a ready clip to the service, as here.
    connect(view, &MessageDisplayWidget::voicePlaybackRequested, NimService::instance(),
            &NimService::playVoice);
}

void TestVoiceBubble::cleanup()
{
    // Deleting the view also ends its connection to the shared service instance, so connections do
    // not pile up from test to test.
    delete view;
    nim::testing::reset();
}

// The expected widths follow 60 px plus 4 px per shown second, with at least 80 px: 7 s gives 60 +
// 28 = 88, and 4 s would give 76 and is raised to 80. Durations above 360 are read as milliseconds
// and rounded to whole seconds, and the shown length is at least 1.
void TestVoiceBubble::durations_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 s") << 7 << 88 << "7\"";
    QTest::newRow("0 shows 1 s") << 0 << 80 << "1\"";
    QTest::newRow("negative shows 1 s") << -4 << 80 << "1\"";
    QTest::newRow("4200 ms") << 4200 << 80 << "4\"";
    QTest::newRow("1499 ms") << 1499 << 80 << "1\"";
    QTest::newRow("1500 ms rounds up") << 1500 << 80 << "2\"";
    // 361 ms rounds to 0 s, which is then raised to 1.
    QTest::newRow("361 is milliseconds") << 361 << 80 << "1\"";
    // The largest value still read as seconds: 60 + 4 * 360 = 1500 px. That is wider than the 600
    // px view, so the pill's centre is out of sight and the hover check uses a point 20 px from
    // its left edge.
    QTest::newRow("360 is seconds") << 360 << 1500 << "360\"";
    QTest::newRow("30 s") << 30 << 180 << "30\"";
    // 59.499 s rounds down to 59, and 60 + 4 * 59 = 296.
    QTest::newRow("59499 ms") << 59499 << 296 << "59\"";
}

void TestVoiceBubble::durations()
{
    QFETCH(int, duration);
    QFETCH(int, width);
    QFETCH(QString, text);
    view->append(
        bubbles::voice("v1", false, QDateTime::currentDateTime(), "/tmp/v.aac", duration, "小王"));
    const QRect pill = pillOf("v1");
    QCOMPARE(pill.width(), width);
    QCOMPARE(pill.height(), 36);
    QCOMPARE(testsupport::shownText(testsupport::transcriptRow(view, "v1")), text);
    // Hovering the pill shows the pointing hand.
    testsupport::hoverAt(view, QPoint(pill.left() + 20, pill.center().y()));
    TRY_COMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

void TestVoiceBubble::pillOrderAndNoSenderName()
{
    const QDateTime now = QDateTime::currentDateTime();
    view->append(bubbles::voice("peer", false, now, "/tmp/v.aac", 5, "小王"));
    view->append(bubbles::voice("own", true, now, "/tmp/v.aac", 5, "我"));
    for (const QString id : {"peer", "own"}) {
        const QRect pill = pillOf(id);
        QCOMPARE(testsupport::shownText(testsupport::transcriptRow(view, id)), QStringLiteral("5\""));
        // A voice row shows no sender name even though the peer's message was created with one.
        QVERIFY(testsupport::senderOf(testsupport::transcriptRow(view, id)).isEmpty());
        QVERIFY(view->messageGeometry(id).sender.isEmpty());
        // The mark "▶" (white) comes first on a peer's pill and last on the user's own.
        const QImage shot = view->viewport()->grab().toImage();
        // Looks for a bright pixel in the columns from `from` up to but not including `to`,
        // counted from the pill's left edge. The top and bottom 8 px are left out, and a lightness
        // above 200 of 255 counts as white.
        const auto whiteIn = [&shot, &pill](int from, int to) {
            for (int x = pill.left() + from; x < pill.left() + to; ++x) {
                for (int y = pill.top() + 8; y < pill.bottom() - 8; ++y) {
                    if (shot.pixelColor(x, y).lightness() > 200)
                        return true;
                }
            }
            return false;
        };
        const int markWidth = QFontMetrics(QApplication::font()).horizontalAdvance("▶");
        // The window is the last half mark before the 12 px right padding. White there means the
        // pill ends with the mark, which holds for the user's own pill alone.
        QCOMPARE(whiteIn(pill.width() - 12 - markWidth / 2, pill.width() - 12), id == "own");
        // Both pills have something white at the left, so it is the check on the right that tells
        // the two orders apart.
        QCOMPARE(whiteIn(12, 12 + markWidth / 2), true);
    }
    QCOMPARE(view->model()->rowAt(view->rowOfMessage("own")).message.isSelf, true);
}

void TestVoiceBubble::receivedVoiceIsDownloadedThenPlayedThenPlayedFromCache_data()
{
    QTest::addColumn<QString>("ext");     // in the attachment, "<none>" for no key
    QTest::addColumn<QString>("fileExt"); // of the cache file
    QTest::newRow("attachment's ext") << "amr"
                                      << "amr";
    QTest::newRow("no ext") << "<none>"
                            << "aac";
    QTest::newRow("empty ext") << ""
                               << "aac";
    // An ending with path separators must not become part of the file name; the clip is stored as
    // aac inside the voice cache directory.
    QTest::newRow("ext that leads elsewhere") << "/../../evil"
                                              << "aac";
}

void TestVoiceBubble::receivedVoiceIsDownloadedThenPlayedThenPlayedFromCache()
{
    QFETCH(QString, ext);
    QFETCH(QString, fileExt);
    const QByteArray clip("#!AMR\nvoice bytes");
    // The handler keeps its own copy of the clip because the server outlives this function. The 50
    // ms delay makes the download finish well after the click has returned.
    server.route("GET", "/voice/clip", [clip](const RecordedRequest &) {
        FakeReply reply;
        reply.body = clip;
        return reply.delayed(50);
    });
    QJsonObject attachment{{"url", url("clip")}, {"dur", 3000}};
    if (ext != "<none>")
        attachment.insert("ext", ext);
    const QString source = QJsonDocument(attachment).toJson(QJsonDocument::Compact);
    view->append(bubbles::voice("v1", false, QDateTime::currentDateTime(), source, 3000, "小王"));
    // A cached clip is named after its address plus the ending, so the same address and ending
    // lead to the same file.
    const QString cached =
        paths::voiceCacheDir() + "/" + paths::urlCacheName(url("clip")) + "." + fileExt;

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pillOf("v1").center());
    // Playback starts after the download, so the action is waited for; its path must be the cache
    // file, not the address.
    TRY_COMPARE(nim::testing::audioModuleActions(), QStringList{playOf(cached)});
    QCOMPARE(requests("clip"), 1);
    QFile file(cached);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), clip);
    // Exactly one file may remain, so a leftover partial download would fail here.
    QCOMPARE(QDir(paths::voiceCacheDir()).entryList(QDir::Files).size(), 1);

    // Pressing on the length text reaches the pill too; the cached file plays without a request.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pillOf("v1").topLeft() + QPoint(40, 18));
    // Compared without waiting: a cached clip has to be played before the click returns.
    QCOMPARE(nim::testing::audioModuleActions(), (QStringList{playOf(cached), playOf(cached)}));
    // Gives an unwanted second request time to reach the server before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(requests("clip"), 1);
}

void TestVoiceBubble::failedDownloadPlaysNothing()
{
    server.route("GET", "/voice/gone",
                 [](const RecordedRequest &) { return FakeReply::httpStatus(404, "no"); });
    const QString source = QString(R"({"url":"%1"})").arg(url("gone"));
    view->append(bubbles::voice("v1", false, QDateTime::currentDateTime(), source, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pillOf("v1").center());
    // The request must have arrived before the pause starts; the pause then leaves time for a
    // wrong playback or cache file to appear.
    TRY_COMPARE(requests("gone"), 1);
    QTest::qWait(200);
    QVERIFY(nim::testing::audioModuleActions().isEmpty());
    QVERIFY(QDir(paths::voiceCacheDir()).entryList(QDir::Files).isEmpty());
}

void TestVoiceBubble::localFilesAndBadSources()
{
    const QString local = dir.filePath("mine.aac");
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("aac");
    file.close();
    // A plain path to an existing file is played at once and in place, without a copy in the
    // cache.
    view->playVoice(local);
    QCOMPARE(nim::testing::audioModuleActions(), QStringList{playOf(local)});

    // An expected message that is not logged fails the test, so these lines also check that each
    // bad source is reported.
    QTest::ignoreMessage(QtDebugMsg, "[VoiceMessage] 语音文件不存在: /no/such.aac");
    view->playVoice("/no/such.aac");
    QTest::ignoreMessage(QtDebugMsg, "[VoiceMessage] 语音文件不存在: ");
    view->playVoice("");
    QTest::ignoreMessage(QtDebugMsg, "[VoiceMessage] 语音附件无 url，无法播放");
    view->playVoice(R"({"ext":"aac"})");
    // The list still holds just the first clip, so none of the bad sources reached the audio
    // module.
    QCOMPARE(nim::testing::audioModuleActions(), QStringList{playOf(local)});
}

void TestVoiceBubble::rightPressOpensTheMenuAndDoesNotPlay()
{
    const QString local = dir.filePath("menu.aac");
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file exists, so a missing playback is due to the mouse button and not to a missing clip.
    file.close();
    view->append(bubbles::voice("v1", true, QDateTime::currentDateTime(), local, 4));
    const QPoint pill = pillOf("v1").center();
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, pill);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, pill);
    QVERIFY(nim::testing::audioModuleActions().isEmpty());

    QStringList entries;
    QVERIFY(testsupport::withPopupMenu(
        [this, pill] {
            // The menu is requested with an event of its own, carrying the position both in the
            // viewport and on the screen.
            QContextMenuEvent event(QContextMenuEvent::Mouse, pill,
                                    view->viewport()->mapToGlobal(pill));
            QCoreApplication::sendEvent(view->viewport(), &event);
        },
        [&](QMenu *menu) {
            // The texts are copied before the menu closes, and the checks below work on that copy.
            entries = testsupport::menuEntryTexts(menu);
            menu->close();
        }));
    QVERIFY(entries.contains("另存为"));
    QVERIFY(entries.contains("撤回"));
    QVERIFY(!entries.contains("复制"));
    QVERIFY(nim::testing::audioModuleActions().isEmpty());
}

NUVARIN_TEST_MAIN(TestVoiceBubble)
#include "tst_voicebubble.moc"
