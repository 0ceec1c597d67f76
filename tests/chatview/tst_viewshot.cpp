/*
 * Builds a short conversation in a real widget, saves a picture of it and checks that picture
 * pixel by pixel against the expected colours and sizes. Positions come from the view's own
 * geometry for each message id, so the checks follow the layout instead of fixed screen
 * coordinates. Flat areas are compared exactly, while text is searched for a near match. The
 * messages must be appended, the window exposed and the scrolling finished before the picture is
 * taken, because geometry and picture have to describe the same moment.
 */
#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"

#include <QJsonObject>
#include <QScrollBar>

namespace bubbles = testsupport::bubbles;

// A transcript as the chat page shows it, kept as test-output/chatview_transcript.png.
class TestViewShot : public QObject
{
    Q_OBJECT

private slots:
    void transcriptUsesThePalette();
};

namespace {

// Some pixel of the rectangle (in the viewport's coordinates) is within `tolerance` of the colour
// in every channel.
bool showsColor(const QImage &shot, const MessageDisplayWidget &view, const QRect &area,
                QColor color, int tolerance)
{
    // QRect's bottom() and right() are the last pixels inside, hence the inclusive loops. An empty
    // rectangle runs no iteration and gives false, so a part the view did not lay out fails its
    // check.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = testsupport::colorAt(shot, &view, view.viewport(), x, y);
            if (qAbs(c.red() - color.red()) <= tolerance &&
                qAbs(c.green() - color.green()) <= tolerance &&
                qAbs(c.blue() - color.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

} // namespace

void TestViewShot::transcriptUsesThePalette()
{
    startup::mapWindowsFonts();
    MessageDisplayWidget view;
    view.resize(640, 760);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QDateTime today = QDateTime::currentDateTime();
    // The fixed time makes the separator predictable: the first message is at 09:05, the text
    // looked up among the rows below.
    const QDateTime start(today.date(), QTime(9, 5));
    view.append(
        bubbles::text("p1", false, start, "周五晚上一起吃饭吗？我订了七点的位置 [吃瓜]", "小王"));
    view.append(bubbles::text("o1", true, start.addSecs(30), "好呀，我带上小李 [OK]"));
    view.append(bubbles::text("p2", false, start.addSecs(60), "[笑]", "小王"));
    // 700 s after the start is 09:16:40, more than ten minutes after p2. The quote points back to
    // o1, which was sent by the user.
    view.append(bubbles::text(
        "p3", false, start.addSecs(700), "记得带伞，天气预报说晚上有雨。", "小王",
        QJsonObject{{"msgId", "o1"}, {"from", "我"}, {"content", "好呀，我带上小李"}}));
    view.append(bubbles::text("o2", true, start.addSecs(730), "收到！", "",
                              QJsonObject{{"msgId", "p3"},
                                          {"from", "小王"},
                                          {"content", "记得带伞，天气预报说晚上有雨。"}}));
    view.append(bubbles::text("o3", true, start.addSecs(760), "[爱心]"));
    view.append(bubblespec::tip("对方撤回了一条消息", start.addSecs(790)));
    QScrollBar *bar = view.verticalScrollBar();
    // The geometry read below is in viewport coordinates, so a scroll still running would shift it
    // against the picture.
    QVERIFY(testsupport::scrollSettled(&view));
    TRY_COMPARE(bar->value(), bar->maximum());

    const QImage shot = testsupport::saveScreenshot(&view, "chatview_transcript");
    QVERIFY(!shot.isNull());

    // Takes offsets from the rectangle's top left corner and reads the pixel from the saved
    // picture, not from the live widget.
    const auto at = [&](const QRect &area, int x, int y) {
        return testsupport::colorAt(shot, &view, view.viewport(), area.x() + x, area.y() + y);
    };
    const QRect own = view.messageGeometry("o1").bubble;
    const QRect peer = view.messageGeometry("p1").bubble;
    QCOMPARE(testsupport::colorAt(shot, &view, &view, 4, 4), QColor("#0d0f14"));
    QCOMPARE(at(own, 4, own.height() / 2), QColor("#4d7cff"));
    QCOMPARE(at(peer, 5, peer.height() / 2), QColor("#1a1d26"));
    // Own bubbles keep a small corner at the bottom right, peers' at the bottom left.
    QCOMPARE(at(own, own.width() - 3, own.height() - 3), QColor("#4d7cff"));
    // The opposite corner has the larger radius, so a pixel this close to it lies outside the
    // curve and must not have the bubble's colour.
    QVERIFY(at(own, 1, own.height() - 1) != QColor("#4d7cff"));
    QCOMPARE(at(peer, 3, peer.height() - 3), QColor("#1a1d26"));
    QVERIFY(at(peer, peer.width() - 2, peer.height() - 2) != QColor("#1a1d26"));
    const QRect avatar = view.messageGeometry("o1").avatar;
    QCOMPARE(avatar.size(), QSize(32, 32));
    QCOMPARE(at(avatar, 16, 4), QColor("#3a3f4b"));
    // The design's sizes: 32 px avatars 8 px from the bubble, 12 + 20 px from the view's edge.
    QCOMPARE(avatar.right(), view.viewport()->width() - 33);
    // right() is the last pixel inside the bubble, so 1 is added to reach its outer edge before
    // the 8 px gap.
    QCOMPARE(own.right() + 1 + 8, avatar.left());
    QCOMPARE(view.messageGeometry("p1").avatar.left(), 32);
    QCOMPARE(peer.left(), 32 + 32 + 8);
    // Message text, the peer's quoted name and the separator use their colours.
    QVERIFY(showsColor(shot, view, view.messageGeometry("p1").text, QColor("#e8eaf0"), 12));
    QVERIFY(showsColor(shot, view, view.messageGeometry("p3").quote, QColor("#7aa2ff"), 16));
    QVERIFY(showsColor(shot, view, view.messageGeometry("p3").sender, QColor("#9498a8"), 16));
    // The separator is a row of its own in the model, found by its shown text; -1 means no row
    // matched.
    int separatorRow = -1;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        if (view.model()->rowAt(row).shownText == QStringLiteral("09:05"))
            separatorRow = row;
    }
    QVERIFY(separatorRow >= 0);
    // The separator's strip is taken as the 30 px directly above the first message's rectangle,
    // over the full width.
    const QRect separator = view.messageRect("p1").translated(0, 0);
    QVERIFY(showsColor(shot, view,
                       QRect(0, separator.top() - 30, view.viewport()->width(), 30),
                       QColor("#5c6070"), 12));
    // The lone emoji shows its picture on the transcript's background, without a bubble.
    const QRect lone = view.messageGeometry("p2").bubble;
    QCOMPARE(lone.size(), QSize(48, 48));
    // The picture's corner lets the background through while its centre does not, which rules out
    // both a bubble and a missing picture.
    QCOMPARE(at(lone, 0, 0), QColor("#0d0f14"));
    QVERIFY(at(lone, 24, 24) != QColor("#0d0f14"));
}

NUVARIN_TEST_MAIN(TestViewShot)
#include "tst_viewshot.moc"
