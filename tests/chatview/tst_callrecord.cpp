/*
 * Appends call records and other media messages to a MessageDisplayWidget and checks what comes
 * out: text, geometry, pixels and signals. The view is made afresh for each data row and deleted
 * after it, so rows do not see each other's messages. Texts and rectangles are asked from the view
 * by message id, without a visible window; the tests that grab pixels or send mouse events show
 * the view first. The rectangles are in viewport coordinates, the same ones in which the viewport
 * is grabbed and clicked.
 */
#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "app/Startup.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptStyle.h"
#include "core/Paths.h"

#include <QLabel>
#include <QScrollBar>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace bubbles = testsupport::bubbles;

// Call-record pills: the status text for both sides, the duration, the icon and its fallback,
// and the redial signal; and a screenshot of the media rows together.
class TestCallRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusText_data();
    void statusText();
    void durationFormats_data();
    void durationFormats();
    void iconAndFallback();
    void leftPressAsksToRedial();
    void mediaRowsScreenshot();

private:
    // The pill in the viewport, and the text it shows.
    QRect pillOf(const QString &msgId) const;
    QString textOf(const QString &msgId) const;
    // Needed before a test grabs the viewport or sends it mouse events.
    void showView();

    // Has no parent, so cleanup must delete it; init makes the next one.
    MessageDisplayWidget *view = nullptr;
};

QRect TestCallRecord::pillOf(const QString &msgId) const
{
    return view->messageGeometry(msgId).bubble;
}

QString TestCallRecord::textOf(const QString &msgId) const
{
    return testsupport::shownText(testsupport::transcriptRow(view, msgId));
}

void TestCallRecord::init()
{
    view = new MessageDisplayWidget;
    view->resize(600, 700);
}

void TestCallRecord::cleanup()
{
    delete view;
}

// Each row pairs a status code with the text on the user's own pill and on a peer's. The sides
// differ for 2, 3 and 4, where the text says who acted: for 3 the own pill reads 对方已拒绝 and the
// peer's 已拒绝. The codes 0, 6, 7, 10 and -1 have no text of their own and fall back to 通话结束.
void TestCallRecord::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("peers");
    // The test passes 65 seconds with every status, but only 1 may show them: 65 = 1 × 60 + 5
    // gives 01:05.
    QTest::newRow("1 connected") << 1 << "通话时长 01:05"
                                 << "通话时长 01:05";
    QTest::newRow("2 canceled") << 2 << "已取消"
                                << "对方已取消";
    QTest::newRow("3 refused") << 3 << "对方已拒绝"
                               << "已拒绝";
    QTest::newRow("4 not answered") << 4 << "对方未接听"
                                    << "未接听";
    QTest::newRow("5 busy") << 5 << "忙线中"
                            << "忙线中";
    QTest::newRow("8 balance") << 8 << "余额不足"
                               << "余额不足";
    QTest::newRow("9 not verified") << 9 << "未认证"
                                    << "未认证";
    QTest::newRow("0") << 0 << "通话结束"
                       << "通话结束";
    QTest::newRow("6") << 6 << "通话结束"
                       << "通话结束";
    QTest::newRow("7") << 7 << "通话结束"
                       << "通话结束";
    QTest::newRow("10") << 10 << "通话结束"
                        << "通话结束";
    QTest::newRow("-1") << -1 << "通话结束"
                        << "通话结束";
}

void TestCallRecord::statusText()
{
    QFETCH(int, status);
    QFETCH(QString, own);
    QFETCH(QString, peers);
    const QDateTime now = QDateTime::currentDateTime();
    view->append(bubbles::callRecord("own", true, now, false, status, 65));
    view->append(bubbles::callRecord("peer", false, now, true, status, 65, "小王"));
    QCOMPARE(textOf("own"), own);
    QCOMPARE(textOf("peer"), peers);
    // No name above a peer's pill, and the side decides the order and the colour: the icon
    // comes last on the user's own pill and first on a peer's.
    QVERIFY(testsupport::senderOf(testsupport::transcriptRow(view, "peer")).isEmpty());
    QVERIFY(view->messageGeometry("peer").sender.isEmpty());
    showView();
    const QImage shot = view->viewport()->grab().toImage();
    const QRect ownPill = pillOf("own");
    const QRect peerPill = pillOf("peer");
    // The peer's icon starts 12 px in, so a point 6 px in at half height lies in the padding and
    // shows the bare fill.
    QCOMPARE(shot.pixelColor(ownPill.left() + 6, ownPill.center().y()), QColor("#4d7cff"));
    QCOMPARE(shot.pixelColor(peerPill.left() + 6, peerPill.center().y()), QColor("#1a1d26"));
    // Reports whether a pixel in the area differs from the fill, which finds an icon without
    // knowing its picture. QRect's right() and bottom() are the last pixels inside, hence the <=
    // in both loops.
    const auto drawnIn = [&shot](const QRect &area, const QColor &fill) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shot.pixelColor(x, y) != fill)
                    return true;
            }
        }
        return false;
    };
    // The own icon ends 12 px before right(), which is itself inside the pill. With right() = 200
    // the 16 columns run from 200 - 12 - 15 = 173 to 188. The 10 px from the top centre a 16 px
    // icon in the 36 px pill: (36 - 16) / 2.
    QVERIFY(drawnIn(QRect(ownPill.right() - 12 - 15, ownPill.top() + 10, 16, 16), QColor("#4d7cff")));
    QVERIFY(drawnIn(QRect(peerPill.left() + 12, peerPill.top() + 10, 16, 16), QColor("#1a1d26")));
    QCOMPARE(ownPill.height(), 36);
}

// Hours appear from 3600 seconds on: 3725 = 1 × 3600 + 2 × 60 + 5 gives 01:02:05. Negative seconds
// count as 0, and the hours may grow past two digits: 360000 / 3600 = 100.
void TestCallRecord::durationFormats_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00:00";
    QTest::newRow("59") << 59 << "00:59";
    QTest::newRow("65") << 65 << "01:05";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("3600") << 3600 << "01:00:00";
    QTest::newRow("3725") << 3725 << "01:02:05";
    QTest::newRow("negative") << -5 << "00:00";
    QTest::newRow("100 hours") << 360000 << "100:00:00";
}

// Checks the formatter alone first, then the same text on pills of both sides. The records carry
// status 1, since the other codes show no duration.
void TestCallRecord::durationFormats()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(callpill::durationText(seconds), text);
    const QDateTime now = QDateTime::currentDateTime();
    view->append(bubbles::callRecord("c1", false, now, false, 1, seconds));
    view->append(bubbles::callRecord("c2", true, now, false, 1, seconds));
    const QString shown = QStringLiteral("通话时长 ") + text;
    QCOMPARE(textOf("c1"), shown);
    // The pill is as wide as its whole text: nothing of the duration is cut off.
    const int room = pillOf("c1").width() - 2 * transcriptstyle::kPillPadH -
                     transcriptstyle::kCallIconSize - transcriptstyle::kPillGap;
    // elidedText returns its input unchanged when it fits, so equal strings prove that the room
    // left after both paddings, the icon and the gap is enough.
    const QFontMetrics metrics(transcriptstyle::pixelFont(13));
    QCOMPARE(metrics.elidedText(shown, Qt::ElideRight, room), shown);
    // The side changes the order of icon and text, not their sum, so both pills must be equally
    // wide.
    QCOMPARE(pillOf("c2").width(), pillOf("c1").width());
}

// Calls fillIcon on bare labels, once with a path that does not exist and once with the shipped
// file, and then looks for the shipped icon in a painted pill. A label ends up with either the
// emoji or the pixmap, not with both.
void TestCallRecord::iconAndFallback()
{
    for (bool isVideo : {true, false}) {
        QLabel missing;
        missing.setFixedSize(16, 16);
        callpill::fillIcon(&missing, isVideo, "/no/such/icon.png");
        QCOMPARE(missing.text(), isVideo ? QStringLiteral("📹") : QStringLiteral("📞"));
        QVERIFY(missing.pixmap().isNull());

        QLabel shipped;
        shipped.setFixedSize(16, 16);
        callpill::fillIcon(&shipped, isVideo, paths::iconPath(callpill::iconFileName(isVideo)));
        QVERIFY(shipped.text().isEmpty());
        QCOMPARE(shipped.pixmap().size(), QSize(16, 16));
    }
    view->append(bubbles::callRecord("v", false, QDateTime::currentDateTime(), true, 4, 0));
    showView();
    // The shipped icon is drawn 16 × 16 at the peer pill's start.
    const QRect pill = pillOf("v");
    const QImage shot = view->viewport()->grab().toImage();
    // Counts the pixels that are not the fill in the icon's 16 columns, 12 to 27 px from the
    // pill's left edge. Requiring more than 16 asks for more than one full line of the icon's
    // width.
    int drawn = 0;
    for (int y = pill.top(); y <= pill.bottom(); ++y) {
        for (int x = pill.left() + 12; x < pill.left() + 28; ++x)
            drawn += shot.pixelColor(x, y) != QColor("#1a1d26") ? 1 : 0;
    }
    QVERIFY(drawn > 16);
}

// The signal's first argument is the record's video flag, so the two records differ in it to tell
// their signals apart.
void TestCallRecord::leftPressAsksToRedial()
{
    const QDateTime now = QDateTime::currentDateTime();
    view->append(bubbles::callRecord("video", true, now, true, 1, 30));
    view->append(bubbles::callRecord("voice", false, now, false, 4, 0, "小王"));
    showView();
    QSignalSpy redial(view, &MessageDisplayWidget::callRecordRedial);
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, pillOf("video").center());
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, pillOf("voice").center());
    QCOMPARE(redial.count(), 0);
    // The count of 2 after both clicks also proves that press and release together emit once.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pillOf("video").center());
    // Anywhere on the pill, its text included.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(pillOf("voice").right() - 14, pillOf("voice").center().y()));
    QCOMPARE(redial.count(), 2);
    QCOMPARE(redial.at(0).first().toBool(), true);
    QCOMPARE(redial.at(1).first().toBool(), false);
}

// Puts image, voice and call rows of both sides in one transcript, saves the picture and samples a
// few fills. The sampled points avoid icons and text, so they do not depend on how glyphs are
// drawn.
void TestCallRecord::mediaRowsScreenshot()
{
    startup::mapWindowsFonts();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QDateTime start(QDate::currentDate(), QTime(20, 15));
    // A wide picture, and below it a copy forced to 60 × 90, which is narrow and high; scaled()
    // does not keep the proportions unless told to.
    QImage photo(640, 400, QImage::Format_RGB32);
    photo.fill(QColor("#e9c46a"));
    view->append(bubbles::localImage("img-peer", false, start, "/tmp/photo.png", "小王"),
                 QPixmap::fromImage(photo));
    view->append(bubbles::localImage("img-own", true, start.addSecs(20), "/tmp/me.png"),
                 QPixmap::fromImage(photo.scaled(60, 90)));
    // Nothing listens there: the download fails and the placeholder stays.
    view->append(bubbles::remoteImage("img-wait", false, start.addSecs(40),
                                      "http://127.0.0.1:9/never.png", "小王"));
    view->append(bubbles::voice("vp", false, start.addSecs(60), "/tmp/a.aac", 12, "小王"));
    view->append(bubbles::voice("vo", true, start.addSecs(80), "/tmp/b.aac", 3200));
    view->append(bubbles::callRecord("call-own", true, start.addSecs(100), true, 1, 125));
    view->append(bubbles::callRecord("call-peer", false, start.addSecs(120), false, 4, 0, "小王"));
    QScrollBar *bar = view->verticalScrollBar();
    QVERIFY(testsupport::scrollSettled(view));
    TRY_COMPARE(bar->value(), bar->maximum());

    const QImage shot = testsupport::saveScreenshot(view, "chatview_media");
    QVERIFY(!shot.isNull());
    // The shot covers the whole widget while the row rectangles are in viewport coordinates, so
    // the viewport is passed along for the mapping.
    const auto at = [&](const QRect &area, int x, int y) {
        return testsupport::colorAt(shot, view, view->viewport(), area.x() + x, area.y() + y);
    };
    QCOMPARE(at(pillOf("vo"), 6, 18), QColor("#4d7cff"));
    QCOMPARE(at(pillOf("call-peer"), 6, 18), QColor("#1a1d26"));
    // The photo is yellow, so blue 2 px in from the edge means that the bubble's fill shows as a
    // border around the picture.
    const QRect ownImage = pillOf("img-own");
    QCOMPARE(at(ownImage, 2, ownImage.height() / 2), QColor("#4d7cff"));
    const QRect waiting = pillOf("img-wait");
    QCOMPARE(waiting.size(), QSize(120, 80));
    QCOMPARE(at(waiting, 6, 40), QColor("#1a1d26"));
}

// Waits for the window and then for the scroll bar to reach its end, since a rectangle taken while
// the view still scrolls would not match a later grab. With content that fits, value and maximum
// are equal from the start.
void TestCallRecord::showView()
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    TRY_VERIFY(view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum());
}

NUVARIN_TEST_MAIN(TestCallRecord)
#include "tst_callrecord.moc"
