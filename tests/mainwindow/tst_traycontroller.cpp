#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "core/Deadline.h"
#include "core/Paths.h"
#include "im/Messages.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/TrayController.h"
#include "support/Screenshot.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

using namespace testsupport;

namespace {

// A window that leaves its closing to the tray, as the main window does.
class Shell : public QWidget
{
public:
    TrayController *tray = nullptr;
    bool lastCloseAccepted = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        tray->handleClose(event);
        lastCloseAccepted = event->isAccepted();
    }
};

struct Balloon
{
    QString title;
    QString text;
    int ms = 0;
};

QImage image(const QIcon &icon)
{
    return icon.pixmap(64, 64).toImage();
}

ConversationInfo conversation(const QString &id, const QString &name)
{
    ConversationInfo info;
    info.conversationId = id;
    info.name = name;
    return info;
}

} // namespace

// The tray alone, on a window of its own and a service of its own: the balloon of a burst, the
// click that asks for its conversation, and what closing the window does.
class TestTrayController : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedService> fixture;
    std::unique_ptr<Shell> window;
    TrayController *tray = nullptr;
    bool trayAvailable = true;
    QList<Balloon> balloons;
    int quits = 0;

    QTimer *notifyTimer() const
    {
        return window->findChild<QTimer *>(QStringLiteral("notifyTimer"));
    }
    // The wait's clock, which the balloon's delay is counted on.
    qint64 nowMs = 0;

    // The timer fires now, the wait's clock having moved on by `ms`.
    void fireAfter(qint64 ms)
    {
        QVERIFY(notifyTimer());
        QVERIFY(notifyTimer()->isActive());
        nowMs += ms;
        notifyTimer()->setInterval(0);
        TRY_VERIFY(!notifyTimer()->isActive() || notifyTimer()->interval() > 0);
    }
    // The pending balloon now, its delay passed.
    void fireBalloon()
    {
        fireAfter(TrayController::kNotifyDelayMs);
        QVERIFY(!notifyTimer()->isActive());
    }

private slots:
    void initTestCase()
    {
        MainWindowSeams seams;
        seams.trayAvailable = [this] { return trayAvailable; };
        seams.showTrayMessage = [this](const QString &title, const QString &text, int ms) {
            balloons.append({title, text, ms});
        };
        seams.quit = [this] { ++quits; };
        mainseams::set(seams);
    }
    void init()
    {
        fixture = std::make_unique<ScriptedService>(QStringLiteral("tk-1"));
        fixture->service.conversationList = {conversation("amy", "艾米"),
                                             conversation("bo", "小博"),
                                             conversation("nameless", QString())};
        window = std::make_unique<Shell>();
        tray = new TrayController(window.get(), chatServicesOf(&fixture->service));
        window->tray = tray;
        window->show();
        trayAvailable = true;
        balloons.clear();
        quits = 0;
        nowMs = 0;
        deadline::setClock([this] { return nowMs; });
        QSettings().remove("window/closeBehavior");
    }
    void cleanup()
    {
        window.reset();
        fixture.reset();
        deadline::setClock({});
    }
    void cleanupTestCase() { mainseams::set({}); }

    void aBurstEndsInOneBalloonAndItsClickOpensTheLast()
    {
        QSignalSpy requested(tray, &TrayController::conversationRequested);
        tray->prepareNotification("amy", MessageKind::Text, "第一");
        tray->prepareNotification("bo", MessageKind::Audio, "x.aac");
        QCOMPARE(notifyTimer()->interval(), TrayController::kNotifyDelayMs);
        QVERIFY(notifyTimer()->isSingleShot());
        QVERIFY(balloons.isEmpty());
        fireBalloon();
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).title, QStringLiteral("小博"));
        QCOMPARE(balloons.at(0).text, QStringLiteral("[语音]"));
        QCOMPARE(balloons.at(0).ms, TrayController::kBalloonMs);

        window->hide();
        emit tray->icon()->messageClicked();
        QVERIFY(window->isVisible());
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("bo"));
        // Taken once: a second click only shows the window.
        emit tray->icon()->messageClicked();
        QCOMPARE(requested.size(), 1);
    }

    // The balloon comes when its whole delay has passed by the wait's clock, on a precise timer:
    // a timer that fires early waits for the rest, and the burst goes on meanwhile.
    void theBalloonWaitsForItsWholeDelay()
    {
        tray->prepareNotification("amy", MessageKind::Text, "第一");
        QCOMPARE(notifyTimer()->timerType(), Qt::PreciseTimer);
        fireAfter(TrayController::kNotifyDelayMs - 100);
        QVERIFY(balloons.isEmpty());
        QVERIFY(notifyTimer()->isActive());
        QCOMPARE(notifyTimer()->interval(), 100);
        // A message within the delay starts it again from its own time.
        tray->prepareNotification("bo", MessageKind::Text, "第二");
        fireAfter(TrayController::kNotifyDelayMs - 1);
        QVERIFY(balloons.isEmpty());
        fireAfter(1);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).text, QStringLiteral("第二"));
    }

    // The store's batch delays the announcement of a message, not the balloon: its delay counts
    // from the last message's arrival.
    void theDelayCountsFromTheArrival()
    {
        MessageInfo record;
        record.msgId = QStringLiteral("a1");
        record.sessionId = QStringLiteral("amy");
        record.senderId = QStringLiteral("amy");
        record.content = QStringLiteral("到了");
        emit fixture->service.messages()->received(record);
        nowMs += 300;
        tray->prepareNotification("amy", MessageKind::Text, "到了");
        QCOMPARE(notifyTimer()->interval(), TrayController::kNotifyDelayMs - 300);
        fireAfter(TrayController::kNotifyDelayMs - 300);
        QCOMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).text, QStringLiteral("到了"));
        // An own message from another device starts no count: the last peer message came the
        // whole delay ago.
        record.msgId = QStringLiteral("a2");
        record.isSelf = true;
        emit fixture->service.messages()->received(record);
        tray->prepareNotification("amy", MessageKind::Text, "又到了");
        QCOMPARE(notifyTimer()->interval(), 0);
    }

    void aNamelessConversationGetsNoBalloonButStaysPending()
    {
        QSignalSpy requested(tray, &TrayController::conversationRequested);
        tray->prepareNotification("nameless", MessageKind::Text, "无名");
        fireBalloon();
        QVERIFY(balloons.isEmpty());
        emit tray->icon()->messageClicked();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("nameless"));
    }

    void withoutATrayNothingIsPrepared()
    {
        QSignalSpy requested(tray, &TrayController::conversationRequested);
        trayAvailable = false;
        tray->prepareNotification("amy", MessageKind::Text, "没有托盘");
        QVERIFY(!notifyTimer());
        emit tray->icon()->messageClicked();
        QCOMPARE(requested.size(), 0);
        // A tray that went away before the balloon's time shows nothing.
        trayAvailable = true;
        tray->prepareNotification("amy", MessageKind::Text, "来了又走");
        trayAvailable = false;
        fireBalloon();
        QVERIFY(balloons.isEmpty());
    }

    // A burst that takes the unread total up to 50 and back to 1, one total a turn: the way
    // down shows badges drawn on the way up.
    void eachBadgeIsDrawnOnce()
    {
        QList<int> totals;
        for (int total = 1; total <= 50; ++total)
            totals.append(total);
        for (int total = 49; total >= 1; --total)
            totals.append(total);
        const int drawnBefore = appIconStats().drawn;
        for (const int total : std::as_const(totals)) {
            tray->showUnreadTotal(total);
            QCoreApplication::sendPostedEvents(tray, QEvent::MetaCall);
            const QImage shown = image(makeAppIconFrom(paths::iconPath("logo.png"), total));
            QCOMPARE(image(tray->icon()->icon()), shown);
            QCOMPARE(image(window->windowIcon()), shown);
        }
        QVERIFY2(appIconStats().drawn - drawnBefore <= 50,
                 qPrintable(QString::number(appIconStats().drawn - drawnBefore)));
        QLabel shown;
        shown.setPixmap(tray->icon()->icon().pixmap(64, 64));
        saveScreenshot(&shown, QStringLiteral("tray_icon_badge_kept"));
    }

    // Every badge of several logos: what is kept stays bounded, and one logo's every badge fits.
    void keptIconsAreBounded()
    {
        const auto drawAll = [](const QString &logo) {
            for (int count = 0; count <= 100; ++count)
                makeAppIconFrom(logo, count);
        };
        for (const char *logo :
             {"/nonexistent/a.png", "/nonexistent/b.png", "/nonexistent/c.png"}) {
            drawAll(QString::fromLatin1(logo));
            QVERIFY(appIconStats().kept <= kMostAppIconsKept);
        }
        const int drawnBefore = appIconStats().drawn;
        drawAll(QStringLiteral("/nonexistent/c.png"));
        QCOMPARE(appIconStats().drawn, drawnBefore);
        // The first logo made room; its badge, drawn again, reads as the kept one.
        const QImage kept = image(makeAppIconFrom("/nonexistent/c.png", 7));
        const QImage drawn = image(makeAppIconFrom("/nonexistent/a.png", 7));
        QCOMPARE(appIconStats().drawn, drawnBefore + 1);
        QCOMPARE(drawn, kept);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("closeBehavior");
        QTest::addColumn<bool>("hasTray");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("logouts");
        QTest::addColumn<int>("notices");

        QTest::newRow("hides to the tray") << false << 0 << true << false << 0 << 1;
        QTest::newRow("ends without a tray") << false << 0 << false << true << 1 << 0;
        QTest::newRow("quit setting") << false << 1 << true << true << 1 << 0;
        QTest::newRow("tray menu's exit") << true << 0 << true << true << 1 << 0;
        QTest::newRow("exit without a tray") << true << 0 << false << true << 1 << 0;
    }
    void closing()
    {
        QFETCH(bool, forced);
        QFETCH(int, closeBehavior);
        QFETCH(bool, hasTray);
        QFETCH(bool, accepted);
        QFETCH(int, logouts);
        QSettings().setValue("window/closeBehavior", closeBehavior);
        trayAvailable = hasTray;
        if (forced)
            tray->forceClose();
        else
            window->close();
        QCOMPARE(window->lastCloseAccepted, accepted);
        QCOMPARE(quits, accepted ? 1 : 0);
        TRY_COMPARE(fixture->manager->countSent("/user-logout"), logouts);
        // Hidden or gone, never left minimised on a desktop that could not bring it back.
        QVERIFY(!window->isVisible());
        QVERIFY(!window->isMinimized());
        QTEST(int(balloons.size()), "notices");
        if (!balloons.isEmpty()) {
            QCOMPARE(balloons.at(0).title, QStringLiteral("Nuvarin"));
            QCOMPARE(balloons.at(0).text, QStringLiteral("已最小化到系统托盘，点击图标恢复"));
        }
    }

    // Last: the application's own quit must not be refused by hiding to the tray.
    void theApplicationsQuitIsLetThrough()
    {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        TRY_VERIFY(!window->isVisible());
        QVERIFY(window->lastCloseAccepted);
        QCOMPARE(quits, 0);
        QCOMPARE(fixture->manager->countSent("/user-logout"), 0);
    }
};

NUVARIN_TEST_MAIN(TestTrayController)
#include "tst_traycontroller.moc"
