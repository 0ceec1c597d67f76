#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "chatview/MessageDisplayWidget.h"
#include "chatview/QuoteBlock.h"
#include "core/Startup.h"

#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace bubbles = testsupport::bubbles;

// A transcript as the chat page shows it, kept as test-output/chatview_transcript.png.
class TestViewShot : public QObject
{
    Q_OBJECT

private slots:
    void transcriptUsesThePalette();
};

namespace {

QWidget *bubbleIn(QWidget *row)
{
    for (QWidget *widget : row->findChildren<QWidget *>()) {
        if (widget->contextMenuPolicy() == Qt::CustomContextMenu)
            return widget;
    }
    return nullptr;
}

QLabel *avatarIn(QWidget *row)
{
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->property("avatarLabel").toBool())
            return label;
    }
    return nullptr;
}

// Some pixel of the widget's area is within `tolerance` of the colour in every channel.
bool showsColor(const QImage &shot, const QWidget *root, const QWidget *widget, QColor color,
                int tolerance)
{
    for (int y = 0; y < widget->height(); ++y) {
        for (int x = 0; x < widget->width(); ++x) {
            const QColor c = testsupport::colorAt(shot, root, widget, x, y);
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
    const QDateTime start(today.date(), QTime(9, 5));
    view.append(
        bubbles::text("p1", false, start, "周五晚上一起吃饭吗？我订了七点的位置 [吃瓜]", "小王"));
    view.append(bubbles::text("o1", true, start.addSecs(30), "好呀，我带上小李 [OK]"));
    view.append(bubbles::text("p2", false, start.addSecs(60), "[笑]", "小王"));
    view.append(bubbles::text(
        "p3", false, start.addSecs(700), "记得带伞，天气预报说晚上有雨。", "小王",
        QJsonObject{{"msgId", "o1"}, {"from", "我"}, {"content", "好呀，我带上小李"}}));
    view.append(bubbles::text("o2", true, start.addSecs(730), "收到！", "",
                              QJsonObject{{"msgId", "p3"},
                                          {"from", "小王"},
                                          {"content", "记得带伞，天气预报说晚上有雨。"}}));
    view.append(bubbles::text("o3", true, start.addSecs(760), "[爱心]"));
    view.append(bubblespec::tip("对方撤回了一条消息", start.addSecs(790)));
    QScrollBar *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTest::qWait(100);

    const QImage shot = testsupport::saveScreenshot(&view, "chatview_transcript");
    QVERIFY(!shot.isNull());

    using testsupport::colorAt;
    QWidget *own = bubbleIn(view.findMessageWidget("o1"));
    QWidget *peer = bubbleIn(view.findMessageWidget("p1"));
    QCOMPARE(colorAt(shot, &view, &view, 4, 4), QColor("#0d0f14"));
    QCOMPARE(colorAt(shot, &view, own, 4, own->height() / 2), QColor("#4d7cff"));
    QCOMPARE(colorAt(shot, &view, peer, 5, peer->height() / 2), QColor("#1a1d26"));
    // Own bubbles keep a small corner at the bottom right, peers' at the bottom left.
    QCOMPARE(colorAt(shot, &view, own, own->width() - 3, own->height() - 3), QColor("#4d7cff"));
    QVERIFY(colorAt(shot, &view, own, 1, own->height() - 1) != QColor("#4d7cff"));
    QCOMPARE(colorAt(shot, &view, avatarIn(view.findMessageWidget("o1")), 16, 4),
             QColor("#3a3f4b"));
    // Message text, the peer's quoted name and the separator use their colours.
    QVERIFY(showsColor(shot, &view, peer->findChild<QTextEdit *>(), QColor("#e8eaf0"), 12));
    auto *peerQuote = view.findMessageWidget("p3")->findChild<QuoteBlock *>();
    QVERIFY(showsColor(shot, &view, peerQuote->findChild<QLabel *>(), QColor("#7aa2ff"), 16));
    QLabel *separator = nullptr;
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("09:05"))
            separator = label;
    }
    QVERIFY(separator);
    QVERIFY(showsColor(shot, &view, separator, QColor("#5c6070"), 12));
    // The lone emoji shows its picture on the transcript's background, without a bubble.
    QWidget *lone = bubbleIn(view.findMessageWidget("p2"));
    QCOMPARE(lone->size(), QSize(48, 48));
    QCOMPARE(colorAt(shot, &view, lone, 0, 0), QColor("#0d0f14"));
    QVERIFY(colorAt(shot, &view, lone, 24, 24) != QColor("#0d0f14"));
}

NUVARIN_TEST_MAIN(TestViewShot)
#include "tst_viewshot.moc"
