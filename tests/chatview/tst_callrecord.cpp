#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "chatview/ClickableLabel.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Paths.h"
#include "core/Startup.h"

#include <QLabel>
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
    QWidget *pillOf(const QString &msgId) const;
    QLabel *textOf(const QString &msgId) const;

    MessageDisplayWidget *view = nullptr;
};

QWidget *TestCallRecord::pillOf(const QString &msgId) const
{
    QWidget *row = view->findMessageWidget(msgId);
    for (QWidget *w : row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->cursor().shape() == Qt::PointingHandCursor)
            return w;
    }
    return nullptr;
}

// The pill's text label is the one with a style sheet for 13 px text.
QLabel *TestCallRecord::textOf(const QString &msgId) const
{
    for (QLabel *label : pillOf(msgId)->findChildren<QLabel *>()) {
        if (label->styleSheet().contains("13px"))
            return label;
    }
    return nullptr;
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

void TestCallRecord::statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("peers");
    QTest::newRow("1 connected") << 1 << "01:05"
                                 << "01:05";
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
    QCOMPARE(textOf("own")->text(), own);
    QCOMPARE(textOf("peer")->text(), peers);
    // No name above a peer's pill, and the side decides the order and the colour.
    QVERIFY(view->findMessageWidget("peer")->findChildren<QLabel *>().size() == 3);
    for (QLabel *label : view->findMessageWidget("peer")->findChildren<QLabel *>())
        QVERIFY(!label->property("senderLabel").toBool() && label->text() != "小王");
    QLayout *ownLayout = pillOf("own")->layout();
    QLayout *peerLayout = pillOf("peer")->layout();
    QCOMPARE(ownLayout->indexOf(textOf("own")), 0);
    QCOMPARE(peerLayout->indexOf(textOf("peer")), 1);
    QVERIFY(pillOf("own")->styleSheet().contains("#4d7cff"));
    QVERIFY(pillOf("peer")->styleSheet().contains("#1a1d26"));
    QCOMPARE(pillOf("own")->height(), 36);
    QCOMPARE(pillOf("own")->contextMenuPolicy(), Qt::DefaultContextMenu);
}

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

void TestCallRecord::durationFormats()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(callpill::durationText(seconds), text);
    view->append(bubbles::callRecord("c1", false, QDateTime::currentDateTime(), false, 1, seconds));
    QCOMPARE(textOf("c1")->text(), text);
}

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
    QLabel *icon = pillOf("v")->findChild<QLabel *>();
    QCOMPARE(icon->size(), QSize(16, 16));
    QVERIFY(!icon->pixmap().isNull());
}

void TestCallRecord::leftPressAsksToRedial()
{
    const QDateTime now = QDateTime::currentDateTime();
    view->append(bubbles::callRecord("video", true, now, true, 1, 30));
    view->append(bubbles::callRecord("voice", false, now, false, 4, 0, "小王"));
    QSignalSpy redial(view, &MessageDisplayWidget::callRecordRedial);
    QTest::mousePress(pillOf("video"), Qt::RightButton);
    QTest::mousePress(pillOf("voice"), Qt::MiddleButton);
    QCOMPARE(redial.count(), 0);
    QTest::mouseClick(pillOf("video"), Qt::LeftButton);
    QTest::mouseClick(textOf("voice"), Qt::LeftButton); // the text passes the press to the pill
    QCOMPARE(redial.count(), 2);
    QCOMPARE(redial.at(0).first().toBool(), true);
    QCOMPARE(redial.at(1).first().toBool(), false);
}

void TestCallRecord::mediaRowsScreenshot()
{
    startup::mapWindowsFonts();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QDateTime start(QDate::currentDate(), QTime(20, 15));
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
    QScrollBar *bar = view->findChild<QScrollArea *>()->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTest::qWait(100);

    const QImage shot = testsupport::saveScreenshot(view, "chatview_media");
    QVERIFY(!shot.isNull());
    using testsupport::colorAt;
    QWidget *ownVoice = pillOf("vo");
    QWidget *peerCall = pillOf("call-peer");
    QCOMPARE(colorAt(shot, view, ownVoice, 6, 18), QColor("#4d7cff"));
    QCOMPARE(colorAt(shot, view, peerCall, 6, 18), QColor("#1a1d26"));
    QWidget *ownImage = view->findMessageWidget("img-own")->findChild<ClickableLabel *>();
    QCOMPARE(colorAt(shot, view, ownImage, 2, ownImage->height() / 2), QColor("#4d7cff"));
    QWidget *waiting = view->findMessageWidget("img-wait")->findChild<ClickableLabel *>();
    QCOMPARE(waiting->size(), QSize(120, 80));
    QCOMPARE(colorAt(shot, view, waiting, 6, 40), QColor("#1a1d26"));
}

NUVARIN_TEST_MAIN(TestCallRecord)
#include "tst_callrecord.moc"
