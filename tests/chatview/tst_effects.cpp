#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/EffectCurves.h"
#include "chatview/MessageDisplayWidget.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QtMath>

namespace bubbles = testsupport::bubbles;

// Message effects: the curves at sampled moments, the once-only rule, and the widgets an effect
// puts up and takes down, also when the transcript changes under it.
class TestEffects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void durations_data();
    void durations();
    void backOutRisesAndOvershoots();
    void frames_data();
    void frames();
    void pictureIsCentredOnTheRow();
    void sameIdTwiceGivesOneEffect();
    void idNotShownNeverPlays();
    void emptyIdOrNameDoesNothing();
    void slamReplaysTheRowAndShowsItAgain();
    void gentleFadesIn();
    void unknownNameShowsAnUnchangedCopy();
    void invisibleInkBlursUntilClicked();
    void clearDuringTheDelay();
    void clearDuringTheAnimation_data();
    void clearDuringTheAnimation();
    void clearLeavesNoRevealButton();
    void screenshot();

private:
    void appendRow(const QString &id);
    QLabel *effectPicture() const;
    // Waits until the effect of the row has started (the row is hidden behind its picture).
    bool waitForEffect(const QString &id);
    // The effects then read the test's clock, which stands still until drawnAt() moves it.
    void driveEffectClock();
    // Sets the effects' clock to `ms` and waits until a running effect has drawn its frame for
    // that time; false at the hang limit.
    bool drawnAt(qint64 ms);

    MessageDisplayWidget *view = nullptr;
    int directionCalls = 0;
    qint64 effectMs = 0;
    int clockReads = 0;
};

namespace {

QDateTime someTime()
{
    return QDateTime(QDate(2026, 3, 12), QTime(10, 0));
}

int topLevelCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += widget->isVisible() ? 1 : 0;
    return count;
}

} // namespace

void TestEffects::init()
{
    view = new MessageDisplayWidget;
    view->resize(560, 600);
    directionCalls = 0;
    effectMs = 0;
    clockReads = 0;
    view->setEffectDirectionSource([this] {
        ++directionCalls;
        return 1;
    });
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestEffects::cleanup()
{
    delete view;
    view = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestEffects::appendRow(const QString &id)
{
    view->append(bubbles::text(id, true, someTime(), QStringLiteral("消息 ") + id));
}

QLabel *TestEffects::effectPicture() const
{
    return view->findChild<QLabel *>(QStringLiteral("messageEffect"));
}

bool TestEffects::waitForEffect(const QString &id)
{
    return view->hasMessage(id) &&
           QTest::qWaitFor([&] { return effectPicture() && view->isMessageHidden(id); }, 3000);
}

void TestEffects::driveEffectClock()
{
    view->setEffectClock([this] {
        ++clockReads;
        return effectMs;
    });
}

bool TestEffects::drawnAt(qint64 ms)
{
    effectMs = ms;
    const int reads = clockReads;
    return QTest::qWaitFor([&] { return clockReads > reads; }, 10000);
}

void TestEffects::durations_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("ms");
    QTest::newRow("slam") << "slam" << 500;
    QTest::newRow("loud") << "loud" << 1000;
    QTest::newRow("gentle") << "gentle" << 1100;
    QTest::newRow("shake") << "shake" << 600;
    QTest::newRow("unknown") << "sparkle" << 600;
    QTest::newRow("names are case-sensitive") << "Slam" << 600;
}

void TestEffects::durations()
{
    QFETCH(QString, effect);
    QFETCH(int, ms);
    QCOMPARE(effects::durationMs(effect), ms);
    QVERIFY(!effects::frameAt(effect, ms - 1, 1).last);
    QVERIFY(effects::frameAt(effect, ms, 1).last);
}

void TestEffects::backOutRisesAndOvershoots()
{
    QCOMPARE(effects::backOut(0), 0.0);
    QVERIFY(qFuzzyCompare(effects::backOut(1), 1.0));
    QVERIFY(effects::backOut(0.7) > 1.0);
}

void TestEffects::frames_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("opacity");

    // slam: from 2.4 down to 1, tilted up to 5° to the chosen side, dipping a little below 1.
    QTest::newRow("slam start right") << "slam" << 0 << 1 << 2.4 << 5.0 << 0.0 << 1.0;
    QTest::newRow("slam start left") << "slam" << 0 << -1 << 2.4 << -5.0 << 0.0 << 1.0;
    QTest::newRow("slam 250 ms") << "slam" << 250 << -1 << 2.4 - 1.4 * 1.0876975 << -2.5 << 0.0
                                 << 1.0;
    QTest::newRow("slam lands") << "slam" << 500 << 1 << 1.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("slam after the end") << "slam" << 900 << 1 << 1.0 << 0.0 << 0.0 << 1.0;
    // loud: grows to 1.8, shivers 2 px each way every 40 ms, settles back to 1.
    QTest::newRow("loud 140 ms") << "loud" << 140 << 1 << 1.4 << 0.0 << 0.0 << 1.0;
    QTest::newRow("loud 300 ms (even period)") << "loud" << 300 << 1 << 1.8 << 0.0 << -2.0 << 1.0;
    QTest::newRow("loud 320 ms") << "loud" << 320 << 1 << 1.8 << 0.0 << 2.0 << 1.0;
    QTest::newRow("loud 449 ms") << "loud" << 449 << 1 << 1.8 << 0.0 << -2.0 << 1.0;
    QTest::newRow("loud 450 ms") << "loud" << 450 << 1 << 1.8 << 0.0 << 0.0 << 1.0;
    QTest::newRow("loud ends") << "loud" << 1000 << 1 << 1.0 << 0.0 << 0.0 << 1.0;
    // gentle: grows from 0.35 and fades in within the first 220 ms.
    QTest::newRow("gentle start") << "gentle" << 0 << 1 << 0.35 << 0.0 << 0.0 << 0.0;
    QTest::newRow("gentle 110 ms")
        << "gentle" << 110 << 1 << 0.35 + 0.65 * 0.19 << 0.0 << 0.0 << 0.5;
    QTest::newRow("gentle 220 ms")
        << "gentle" << 220 << 1 << 0.35 + 0.65 * 0.36 << 0.0 << 0.0 << 1.0;
    QTest::newRow("gentle ends") << "gentle" << 1100 << 1 << 1.0 << 0.0 << 0.0 << 1.0;
    // shake: six swings of 3 px in 600 ms, ending in place.
    QTest::newRow("shake quarter swing") << "shake" << 25 << 1 << 1.0 << 0.0 << 3.0 << 1.0;
    QTest::newRow("shake three quarters") << "shake" << 75 << 1 << 1.0 << 0.0 << -3.0 << 1.0;
    QTest::newRow("shake half") << "shake" << 300 << 1 << 1.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("shake ends") << "shake" << 600 << 1 << 1.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("unknown name") << "sparkle" << 200 << -1 << 1.0 << 0.0 << 0.0 << 1.0;
}

void TestEffects::frames()
{
    QFETCH(QString, effect);
    QFETCH(int, elapsed);
    QFETCH(int, direction);
    QFETCH(double, scale);
    QFETCH(double, angle);
    QFETCH(double, offset);
    QFETCH(double, opacity);
    const effects::Frame frame = effects::frameAt(effect, elapsed, direction);
    const auto near = [](double a, double b) { return qAbs(a - b) < 1e-4; };
    QVERIFY2(near(frame.scale, scale), qPrintable(QString::number(frame.scale)));
    QVERIFY2(near(frame.angle, angle), qPrintable(QString::number(frame.angle)));
    QVERIFY2(near(frame.offsetX, offset), qPrintable(QString::number(frame.offsetX)));
    QVERIFY2(near(frame.opacity, opacity), qPrintable(QString::number(frame.opacity)));
}

void TestEffects::pictureIsCentredOnTheRow()
{
    const QRect row(20, 100, 501, 45);
    const QPoint centre = effects::centreOf(row);
    QCOMPARE(centre, QPoint(270, 122));
    QCOMPARE(effects::pictureGeometry(centre, 0, QSize(1203, 108)), QRect(-331, 68, 1203, 108));
    QCOMPARE(effects::pictureGeometry(centre, -2.9, row.size()), QRect(17, 100, 501, 45));
}

void TestEffects::sameIdTwiceGivesOneEffect()
{
    appendRow("m1");
    view->playMessageEffect("m1", "slam");
    view->playMessageEffect("m1", "slam");
    view->playMessageEffect("m1", "shake");
    QVERIFY(waitForEffect("m1"));
    QCOMPARE(view->findChildren<QLabel *>(QStringLiteral("messageEffect")).size(), 1);
    TRY_VERIFY(!effectPicture());
    QTest::qWait(1200);
    QVERIFY(!effectPicture());
    QCOMPARE(directionCalls, 1);
    // Shown again after a refill: still nothing.
    view->clearMessages();
    appendRow("m1");
    view->playMessageEffect("m1", "slam");
    QTest::qWait(1200);
    QVERIFY(!effectPicture());
    QCOMPARE(directionCalls, 1);
}

void TestEffects::idNotShownNeverPlays()
{
    view->playMessageEffect("later", "slam");
    appendRow("later");
    view->playMessageEffect("later", "slam");
    QTest::qWait(1300);
    QVERIFY(!effectPicture());
    QVERIFY(!view->isMessageHidden("later"));
    QCOMPARE(directionCalls, 0);
}

void TestEffects::emptyIdOrNameDoesNothing()
{
    appendRow("m1");
    view->playMessageEffect("m1", "");
    view->playMessageEffect("", "slam");
    // The id did not count as played: a proper request still plays.
    view->playMessageEffect("m1", "shake");
    QVERIFY(waitForEffect("m1"));
}

void TestEffects::slamReplaysTheRowAndShowsItAgain()
{
    driveEffectClock();
    appendRow("m1");
    QVERIFY(testsupport::scrollSettled(view));
    const QRect place = view->messageRect("m1");
    QVERIFY(place.height() > 0);
    view->playMessageEffect("m1", "slam");
    // One second later, not at once: 600 ms pass without a turn of the event loop, then one turn
    // finds nothing due.
    QThread::msleep(600);
    QCoreApplication::processEvents();
    QVERIFY(effectPicture() == nullptr);
    QVERIFY(waitForEffect("m1"));
    QLabel *picture = effectPicture();
    // The row keeps its place in the transcript while its picture stands in for it.
    QCOMPARE(view->messageRect("m1"), place);
    QCOMPARE(picture->parentWidget(), view->viewport());
    QVERIFY(picture->width() > place.width() * 3 / 2);
    // At most 2.4 times the row, tilted by at most 5 degrees.
    const qreal tilt = qDegreesToRadians(5.0);
    QVERIFY(picture->width() <=
            qCeil(2.4 * (place.width() * qCos(0) + place.height() * qSin(tilt))) + 2);
    const QPoint centre = picture->geometry().center();
    QVERIFY(qAbs(centre.x() - place.center().x()) <= 1);
    QVERIFY(qAbs(centre.y() - place.center().y()) <= 1);
    // Hidden for the effect's whole 500 ms, shown again with its last frame.
    QVERIFY(drawnAt(499));
    QVERIFY(view->isMessageHidden("m1"));
    QVERIFY(drawnAt(500));
    QVERIFY(!view->isMessageHidden("m1"));
    TRY_VERIFY(!effectPicture());
    QCOMPARE(view->messageRect("m1"), place);
    QCOMPARE(directionCalls, 1);
}

void TestEffects::gentleFadesIn()
{
    driveEffectClock();
    appendRow("m1");
    view->playMessageEffect("m1", "gentle");
    QVERIFY(waitForEffect("m1"));
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(effectPicture()->graphicsEffect());
    QVERIFY(opacity);
    // From transparent and 0.35 of the size, fully opaque within the first 220 ms.
    QVERIFY(opacity->opacity() < 0.5);
    QVERIFY(effectPicture()->width() < view->messageRect("m1").width() / 2);
    QVERIFY(drawnAt(110));
    QVERIFY(opacity->opacity() > 0.0 && opacity->opacity() < 1.0);
    QVERIFY(drawnAt(220));
    QCOMPARE(opacity->opacity(), 1.0);
    QVERIFY(effectPicture());
    QVERIFY(effectPicture()->width() < view->messageRect("m1").width());
    QVERIFY(drawnAt(1099));
    QVERIFY(view->isMessageHidden("m1"));
    QVERIFY(drawnAt(1100));
    QVERIFY(!view->isMessageHidden("m1"));
}

void TestEffects::unknownNameShowsAnUnchangedCopy()
{
    appendRow("m1");
    driveEffectClock();
    view->playMessageEffect("m1", "sparkle");
    QVERIFY(waitForEffect("m1"));
    QVERIFY(drawnAt(100));
    QVERIFY(effectPicture());
    QCOMPARE(effectPicture()->geometry(), view->messageRect("m1"));
    // The row stays behind the copy for the 600 ms any effect lasts.
    QVERIFY(drawnAt(599));
    QVERIFY(effectPicture());
    QCOMPARE(effectPicture()->geometry(), view->messageRect("m1"));
    QVERIFY(view->isMessageHidden("m1"));
    QVERIFY(drawnAt(600));
    QVERIFY(!view->isMessageHidden("m1"));
}

void TestEffects::invisibleInkBlursUntilClicked()
{
    appendRow("m1");
    view->playMessageEffect("m1", "invisibleInk");
    TRY_COMPARE(view->messageBlur("m1"), 10.0);
    QVERIFY(!view->isMessageHidden("m1")); // the row itself is shown, blurred
    QPointer<QPushButton> reveal = view->findChild<QPushButton *>(QStringLiteral("inkReveal"));
    QVERIFY(reveal);
    QCOMPARE(reveal->geometry(), view->messageRect("m1"));
    QCOMPARE(reveal->toolTip(), QStringLiteral("点击查看消息"));
    QVERIFY(!effectPicture());

    QTest::mouseClick(reveal, Qt::LeftButton);
    TRY_VERIFY(!reveal);
    TRY_VERIFY(view->messageBlur("m1") < 10.0);
    TRY_COMPARE(view->messageBlur("m1"), 0.0);
}

void TestEffects::clearDuringTheDelay()
{
    appendRow("m1");
    appendRow("m2");
    const int windows = topLevelCount();
    view->playMessageEffect("m1", "slam");
    view->playMessageEffect("m2", "invisibleInk");
    QTest::qWait(300);
    view->clearMessages();
    QTest::qWait(1200);
    QVERIFY(!effectPicture());
    QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("inkReveal")));
    QCOMPARE(topLevelCount(), windows);
}

void TestEffects::clearDuringTheAnimation_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("clear") << "clear";
    QTest::newRow("remove") << "remove";
    QTest::newRow("clear and delete at once") << "flush";
}

void TestEffects::clearDuringTheAnimation()
{
    QFETCH(QString, how);
    appendRow("m1");
    const int windows = topLevelCount();
    // The effect's clock stands still: it is cleared while it runs, whatever the machine's pace.
    driveEffectClock();
    view->playMessageEffect("m1", "loud");
    QVERIFY(waitForEffect("m1"));
    QVERIFY(drawnAt(100));
    if (how == "remove") {
        view->removeMessage("m1");
    } else {
        view->clearMessages();
        if (how == "flush")
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TRY_VERIFY(!effectPicture());
    effectMs = 1100; // past the effect's end
    QTest::qWait(1100);
    QVERIFY(!effectPicture());
    // A cleared row is never shown again as a window of its own.
    QCOMPARE(topLevelCount(), windows);
    appendRow("m2");
    QVERIFY(view->hasMessage("m2"));
}

void TestEffects::clearLeavesNoRevealButton()
{
    appendRow("m1");
    view->playMessageEffect("m1", "invisibleInk");
    TRY_VERIFY(view->findChild<QPushButton *>(QStringLiteral("inkReveal")));
    QPointer<QPushButton> reveal = view->findChild<QPushButton *>(QStringLiteral("inkReveal"));
    view->clearMessages();
    // Clicked before the row is gone: nothing is touched.
    QTest::mouseClick(reveal, Qt::LeftButton);
    TRY_VERIFY(!reveal);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("inkReveal")));
}

void TestEffects::screenshot()
{
    view->append(bubbles::text("ink", false, someTime(), "这条消息用了隐形墨水", "小王"));
    view->append(bubbles::text("loud", true, someTime().addSecs(5), "大声说出来！"));
    driveEffectClock();
    view->playMessageEffect("ink", "invisibleInk");
    view->playMessageEffect("loud", "loud");
    QVERIFY(waitForEffect("loud"));
    // Mid-way the picture is held at 1.8 times the row's size.
    const QRect row = view->messageRect("loud");
    QVERIFY(drawnAt(450));
    QVERIFY(effectPicture());
    QVERIFY(effectPicture()->width() > row.width() * 17 / 10);
    const QImage shot = testsupport::saveScreenshot(view, "chatview_effects");
    QVERIFY(!shot.isNull());
    // The row's picture is enlarged about the row's centre: a point of the bubble's padding
    // moves away from it, out of the bubble's own place, and shows the bubble's colour there.
    const qreal scale = qreal(effectPicture()->width()) / row.width();
    const QRect bubbleInColumn = view->messageGeometry("loud").bubble;
    const QPoint rowCentre = effects::centreOf(row);
    const QPoint padding(bubbleInColumn.center().x(), bubbleInColumn.top() + 4);
    const QPoint moved = rowCentre + (padding - rowCentre) * scale;
    QVERIFY(!bubbleInColumn.contains(moved));
    QCOMPARE(testsupport::colorAt(shot, view, view->viewport(), moved.x(), moved.y()).name(),
             QStringLiteral("#4d7cff"));
    QVERIFY(drawnAt(1000));
    QVERIFY(!view->isMessageHidden("loud"));
    QCOMPARE(view->messageBlur("ink"), 10.0);
}

NUVARIN_TEST_MAIN(TestEffects)
#include "tst_effects.moc"
