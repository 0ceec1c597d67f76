/*
 * Clicks the logout button of a signed-in main window and follows what comes after: the question,
 * the removal of the account's chat backgrounds, the logout request and the quit. The message box
 * seam answers with the member answer, and the quit seam counts in quits so that the test goes on
 * running. init() signs in anew and stores backgrounds for two accounts, since a confirmed logout
 * uses up both the session and the pictures. Faults injected into the fake back end decide when
 * its answer comes, if at all.
 */
#include "app/NimService.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace testsupport;

// "退出登录": the question, the account's chat backgrounds, the back end's logout and the quit
// that waits for it. Each case signs in anew, since a logout ends the session.
class TestLogout : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QStringList boxes;
    // Read by the message box seam at the moment the box appears, so it has to be set before
    // clickLogout().
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int quits = 0;

    NimService *service() const { return NimService::instance(); }
    QString accid() const { return fx->account.accid; }
    void clickLogout()
    {
        w->switchMainPage(MainWindow::MePage);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("logoutButton")),
                          Qt::LeftButton);
    }
    // A background of our account and one of another account on this computer.
    void setBackgrounds()
    {
        // Two entries for our account, the global one and one for a friend, which is the size 2
        // that confirmedQuitsOnTheAnswer() starts from.
        QVERIFY(setChatBackgroundColour(accid(), QLatin1String(kGlobalChatBackgroundKey),
                                        QStringLiteral("#E8F4EA")));
        QVERIFY(
            setChatBackgroundColour(accid(), fx->friends.at(0).accid, QStringLiteral("#EAF2FB")));
        QVERIFY(setChatBackgroundColour(QStringLiteral("accid_other"),
                                        QLatin1String(kGlobalChatBackgroundKey),
                                        QStringLiteral("#FDF2E3")));
    }

private slots:
    void initTestCase()
    {
        MainWindowSeams seams;
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes << box.windowTitle() + "|" + box.text();
            QAbstractButton *button = box.button(answer);
            // A box that does not offer the chosen button counts as closed without a choice.
            if (!button)
                return int(QMessageBox::Cancel);
            // Clicking the real button also sets the box's clickedButton(), for callers that ask
            // the box and not the returned number.
            button->click();
            return int(answer);
        };
        seams.quit = [this] { ++quits; };
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        boxes.clear();
        answer = QMessageBox::Yes;
        quits = 0;
        setBackgrounds();
    }
    void cleanup() { fx.reset(); }

    void notConfirmedChangesNothing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no") << int(QMessageBox::No);
        QTest::newRow("box closed") << int(QMessageBox::Cancel);
    }
    void notConfirmedChangesNothing()
    {
        QFETCH(int, answer);
        this->answer = QMessageBox::StandardButton(answer);
        QSignalSpy loggedOut(service(), &NimService::logoutSuccess);
        clickLogout();
        QCOMPARE(boxes, QStringList{"退出|确定要退出登录吗？"});
        // Gives a request sent by mistake time to arrive before its absence is checked.
        QTest::qWait(100);
        QCOMPARE(fx->login.requestCount("GET", "/user-logout"), 0);
        QVERIFY(loggedOut.isEmpty());
        QCOMPARE(quits, 0);
        QVERIFY(!loadChatBackgroundMap(accid()).isEmpty());
        QVERIFY(service()->currentUser.loggedIn);
        QVERIFY(w->isVisible());
    }

    // Yes: our backgrounds go at once, the program quits on the back end's answer.
    void confirmedQuitsOnTheAnswer()
    {
        // Kept from before the click, because the picture files must be checked after the map that
        // names them is gone.
        const QVariantMap before = loadChatBackgroundMap(accid());
        QCOMPARE(before.size(), 2);
        QSignalSpy loggedOut(service(), &NimService::logoutSuccess);
        // The delay of 300 ms opens a gap in which the request has arrived but the quit must not
        // have come.
        fx->login.backend.injectFault("GET", "/user-logout", FakeReply::ok().delayed(300));
        clickLogout();
        // Checked straight after the click, well ahead of the delayed answer: the removal does not
        // wait for the back end.
        QVERIFY(loadChatBackgroundMap(accid()).isEmpty());
        for (const QVariant &path : before)
            QVERIFY(!QFile::exists(path.toString()));
        QVERIFY(!QFile::exists(chatBackgroundMapPath(accid())));
        QCOMPARE(loadChatBackgroundMap(QStringLiteral("accid_other")).size(), 1);
        // Sent, not yet answered: still running.
        TRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
        QCOMPARE(quits, 0);
        // When the wait for logoutSuccess returns, the quit must already have been asked for, so
        // the next line needs no wait of its own.
        QVERIFY(loggedOut.wait(kTryLimitMs));
        QCOMPARE(quits, 1);
        // The request carried the session's token.
        QVERIFY(
            !fx->login.backend.requestsTo("GET", "/user-logout").first().bearerToken().isEmpty());
    }

    // A back end that never answers: the quit comes with the service's bound.
    void confirmedQuitsAfterTheBound()
    {
        fx->login.backend.injectFault("GET", "/user-logout", FakeReply::stalledAfterHeaders());
        QElapsedTimer clock;
        clock.start();
        clickLogout();
        TRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
        // One second in, the service must still be waiting for the answer.
        QTest::qWait(1000);
        QCOMPARE(quits, 0);
        TRY_COMPARE(quits, 1);
        // The lower limit of 4.5 s, measured from before the click, shows that the quit came from
        // the time limit and not from an early failure.
        QVERIFY(clock.elapsed() >= 4500);
        // The local session ends even though the back end never confirmed the logout.
        QVERIFY(!service()->sdkLoggedIn);
    }
};

NUVARIN_TEST_MAIN(TestLogout)
#include "tst_logout.moc"
