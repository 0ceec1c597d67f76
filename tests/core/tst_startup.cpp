/*
 * Drives the program's start inside the test process and checks what it leaves behind. Two tests
 * replace the sign-in dialog and the event loop with seams, so runWithApplication returns with a
 * known code and no user input; another runs the real start and looks at the dialog in its first
 * paint and afterwards. NimService is a single object shared by these tests, so the token and the
 * AI key are set or cleared before the start that is meant to change them.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "mainwindow/MainWindow.h"
#include "support/RealStart.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

// A hidden main window does not count, so null means that none is on screen.
MainWindow *visibleMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *mw = qobject_cast<MainWindow *>(w); mw && mw->isVisible())
            return mw;
    }
    return nullptr;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void serviceIsOneObjectWithSlotAndBase()
    {
        NimService *service = NimService::instance();
        QCOMPARE(NimService::instance(), service);
        QVERIFY(NimService::instanceSlot() >= 0);
        QVERIFY(service->deviceId.startsWith(QStringLiteral("qtpc-")));
        QCOMPARE(service->deviceId, NimService::processDeviceId());
        QCOMPARE(service->appVersion, QStringLiteral("1.0.0"));
        QVERIFY(!service->baseUrls.isEmpty());
        QCOMPARE(service->baseUrl, service->baseUrls.first());
        QVERIFY(service->baseUrl.endsWith(QStringLiteral("/app-prod/app-api")));
        QVERIFY(service->networkManager);
        QVERIFY(!service->sdkLoggedIn);
    }

    void rejectedLoginEndsWithoutEventLoop()
    {
        // Seeds a token, so that the empty one checked at the end shows that the start cleared it.
        NimService::instance()->currentUser.token = QStringLiteral("stale-token");
        bool dialogRan = false;
        bool loopRan = false;
        startup::Seams seams;
        seams.runLoginDialog = [&](LoginDialog &) {
            dialogRan = true;
            return int(QDialog::Rejected);
        };
        seams.runEventLoop = [&] {
            loopRan = true;
            return 0;
        };
        QSignalSpy quitSpy(qApp, &QCoreApplication::aboutToQuit);
        const int code = startup::runWithApplication(*qApp, seams);
        QCOMPARE(code, 0);
        QVERIFY(dialogRan);
        QVERIFY(!loopRan);
        QVERIFY(!visibleMainWindow());
        QCOMPARE(quitSpy.count(), 0);
        // cleanup ran: the signed-in record is back to its defaults.
        QVERIFY(NimService::instance()->currentUser.token.isEmpty());
        QVERIFY(!NimService::instance()->sdkLoggedIn);
    }

    // The real start draws the sign-in window with its page in the first frame; what the page does
    // not need (here the AI key from the environment) is set up once that frame is drawn, while the
    // window is up.
    void realStartDrawsThePageInTheFirstFrame()
    {
        qputenv("NUVARIN_AI_BOT_KEY", "key-from-environment");
        // A key left from earlier in this process would make the check in the first paint
        // meaningless.
        NimService::instance()->aiBotKey.clear();
        // Both flags start at their failing value, so a paint callback that does not run cannot
        // pass the test.
        bool pageThen = false;
        bool setUpBeforeFrame = true;
        testsupport::FirstLoginPaint firstPaint([&](LoginDialog *dialog) {
            auto *account = dialog->findChild<QLineEdit *>(QStringLiteral("accountEdit"));
            pageThen = account && account->isVisible() && !account->geometry().isEmpty();
            setUpBeforeFrame = !NimService::instance()->aiBotKey.isEmpty();
        });
        bool setUpWhileUp = false;
        const int code = testsupport::runRealStartUntil([&](LoginDialog *) {
            setUpWhileUp = !NimService::instance()->aiBotKey.isEmpty();
            return setUpWhileUp;
        });
        // Unset before the checks: a failing QCOMPARE returns from the function, and the variable
        // would then stay set for the tests that follow.
        qunsetenv("NUVARIN_AI_BOT_KEY");

        QCOMPARE(code, 0);
        QVERIFY(firstPaint.painted);
        QVERIFY(pageThen);
        QVERIFY(!setUpBeforeFrame);
        QVERIFY(setUpWhileUp);
        QCOMPARE(NimService::instance()->aiBotKey, QStringLiteral("key-from-environment"));
    }

    void acceptedLoginShowsMainWindowAndRunsLoop()
    {
        bool loopRan = false;
        startup::Seams seams;
        seams.runLoginDialog = [](LoginDialog &) { return int(QDialog::Accepted); };
        // The window is gone once the loop has returned, so it is checked in here. A failing
        // QCOMPARE returns without a value, which a lambda returning int cannot do; instead -1
        // stands for no visible window and -2 for a wrong size, title or frame.
        seams.runEventLoop = [&] {
            loopRan = true;
            MainWindow *window = visibleMainWindow();
            if (!window)
                return -1;
            if (window->size() != QSize(1200, 720) || window->windowTitle() != "Nuvarin" ||
                !(window->windowFlags() & Qt::FramelessWindowHint))
                return -2;
            // Differs from the codes above and from the 0 of a rejected login, so getting 42 back
            // shows that the loop's exit code is passed through.
            return 42;
        };
        QCOMPARE(startup::runWithApplication(*qApp, seams), 42);
        QVERIFY(loopRan);
        // The window is destroyed once the loop has returned.
        QVERIFY(!visibleMainWindow());
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Nuvarin"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("brellon"));
    }
};

NUVARIN_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
