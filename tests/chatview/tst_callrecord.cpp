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
    view->appendCallRecord(false, status, 65, true, now, true, "", "", "own");
    view->appendCallRecord(true, status, 65, false, now, true, "小王", "", "peer");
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
    view->appendCallRecord(false, 1, seconds, false, QDateTime::currentDateTime(), true, "", "",
                           "c1");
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
    view->appendCallRecord(true, 4, 0, false, QDateTime::currentDateTime(), true, "", "", "v");
    QLabel *icon = pillOf("v")->findChild<QLabel *>();
    QCOMPARE(icon->size(), QSize(16, 16));
    QVERIFY(!icon->pixmap().isNull());
}

void TestCallRecord::leftPressAsksToRedial()
{
    const QDateTime now = QDateTime::currentDateTime();
    view->appendCallRecord(true, 1, 30, true, now, true, "", "", "video");
    view->appendCallRecord(false, 4, 0, false, now, true, "小王", "", "voice");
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
    view->appendImage(QPixmap::fromImage(photo), "/tmp/photo.png", false, start, true, "小王", "",
                      "img-peer");
    view->appendImage(QPixmap::fromImage(photo.scaled(60, 90)), "/tmp/me.png", true,
                      start.addSecs(20), true, "", "", "img-own");
    // Nothing listens there: the download fails and the placeholder stays.
    view->appendRemoteImage("http://127.0.0.1:9/never.png", false, start.addSecs(40), true, "小王",
                            "", "img-wait");
    view->appendVoiceMessage("/tmp/a.aac", 12, false, start.addSecs(60), true, "小王", "", "vp");
    view->appendVoiceMessage("/tmp/b.aac", 3200, true, start.addSecs(80), true, "", "", "vo");
    view->appendCallRecord(true, 1, 125, true, start.addSecs(100), true, "", "", "call-own");
    view->appendCallRecord(false, 4, 0, false, start.addSecs(120), true, "小王", "", "call-peer");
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
