#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"

#include <QJsonObject>
#include <QScrollBar>
#include <QTimer>

namespace bubbles = testsupport::bubbles;

// A reply's quote draws emoji codes as the bubble draws them, as pictures, never as raw tags.
// Kept as test-output/chatview_replyquote.png.
class TestReplyQuote : public QObject
{
    Q_OBJECT

private slots:
    void quoteDrawsEmojiAsPictures_data();
    void quoteDrawsEmojiAsPictures();
};

namespace {

// The emoji pictures are yellow faces; nothing else in a transcript of texts is.
int yellowPixels(const QImage &shot)
{
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 150 && c.blue() < 90)
                ++count;
        }
    }
    return count;
}

} // namespace

void TestReplyQuote::quoteDrawsEmojiAsPictures_data()
{
    QTest::addColumn<QString>("quoted");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("pictures");
    QTest::newRow("peer's reply quoting an emoji") << "好的[奸笑]哈哈" << false << true;
    QTest::newRow("own reply quoting an emoji") << "好的[奸笑]哈哈" << true << true;
    QTest::newRow("quote of plain text") << "好的哈哈" << false << false;
    QTest::newRow("unknown code stays text") << "好的[不存在]哈哈" << false << false;
}

void TestReplyQuote::quoteDrawsEmojiAsPictures()
{
    QFETCH(QString, quoted);
    QFETCH(bool, own);
    QFETCH(bool, pictures);
    startup::mapWindowsFonts();
    MessageDisplayWidget view;
    view.resize(520, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.append(bubbles::text("r1", own, QDateTime::currentDateTime(), "收到，晚上见", "小王",
                              QJsonObject{{"msgId", "q1"}, {"from", "小李"}, {"content", quoted}}));
    // The coalesced scroll to the bottom has run and left the view there.
    auto *scroll = view.findChild<QTimer *>(QStringLiteral("scrollToBottomTimer"));
    QVERIFY(scroll);
    TRY_VERIFY(!scroll->isActive() &&
               view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum());
    const QImage shot = pictures && !own
                            ? testsupport::saveScreenshot(&view, QStringLiteral("chatview_replyquote"))
                            : view.grab().toImage();
    QVERIFY(!shot.isNull());
    if (pictures)
        QVERIFY2(yellowPixels(shot) > 20, qPrintable(QString::number(yellowPixels(shot))));
    else
        QCOMPARE(yellowPixels(shot), 0);
}

NUVARIN_TEST_MAIN(TestReplyQuote)
#include "tst_replyquote.moc"
