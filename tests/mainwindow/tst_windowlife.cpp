/*
 * Drives a real MainWindow and checks what it does at its edges. Once per run, the calls that
 * would leave the test process (message boxes, URLs, restart, quit, balloons) are replaced by
 * lambdas that record them in this object's fields, and the tray's presence becomes a switch.
 * Before each test row a new signed-in fixture and window are made and the records cleared; the
 * fixture goes again after the row. A test then acts through widgets found by object name, the
 * tray icon's signals or the service's state, and compares the records, the widgets and the
 * requests counted by the fake login server.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/AccountApi.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;

// The window around its pages: the unread total on the icons, closing, the tray menu's exit and
// its balloons, the end of an expired session, the update prompt and the Discover tiles.
class TestWindowLife : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set by init for each row and not deleted here; it must not be used once cleanup has reset
    // fx.
    MainWindow *w = nullptr;
    QStringList boxes; // "title|text|buttons"
    // Text of the button the next message box is to be answered with. Empty means that no button
    // is clicked.
    QString clickButton;
    QList<QUrl> opened;
    int restarts = 0;
    int quits = 0;
    QStringList balloons; // "title|text"
    // Read each time the window asks, so a case can change it after the window is built, as
    // closeButton does.
    bool hasTray = true;

    NimService *service() const { return NimService::instance(); }
    QSystemTrayIcon *tray() const { return w->findChild<QSystemTrayIcon *>(); }
    QWidget *content() const
    {
        // The tests tell the pages apart by the object name of the widget returned here.
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QLabel *toast : toastsOn(w))
            texts << toast->text();
        return texts;
    }
    // QIcon has no equality operator, so icons are compared by the pixels they give at one fixed
    // size.
    static QImage image(const QIcon &icon) { return icon.pixmap(64, 64).toImage(); }
    // What is queued for the end of the current turn runs.
    static void endTurn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    // Counts the times the window's icon is set.
    class IconChanges : public QObject
    {
    public:
        // Qt drops the filter when this object is destroyed, so a counter on a test's stack needs
        // no removal.
        explicit IconChanges(QWidget *window) { window->installEventFilter(this); }
        int count = 0;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::WindowIconChange)
                ++count;
            // The event goes on to the window, so counting does not change how it behaves.
            return false;
        }
    };

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        // Takes the place of showing the box, so no case waits for a user. Buttons are matched by
        // their text; the click lets the box itself note the choice before the caller looks at it.
        seams.runMessageBox = [this](QMessageBox &box) {
            QStringList buttons;
            QAbstractButton *toClick = nullptr;
            for (QAbstractButton *button : box.buttons()) {
                buttons << button->text();
                if (button->text() == clickButton)
                    toClick = button;
            }
            buttons.sort(); // the platform decides their order
            boxes << box.windowTitle() + "|" + box.text() + "|" + buttons.join(",");
            if (toClick)
                toClick->click();
            // With nothing clicked, or with a button that is not a standard one, this is NoButton.
            return int(box.standardButton(toClick));
        };
        seams.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        // Restart and quit are merely counted, so the test process goes on after the window has
        // asked to end it.
        seams.restart = [this] { ++restarts; };
        seams.quit = [this] { ++quits; };
        // Offscreen there is no tray; the window is tried as on a desktop that has one unless a
        // case says otherwise.
        seams.trayAvailable = [this] { return hasTray; };
        seams.showTrayMessage = [this](const QString &title, const QString &text, int) {
            balloons << title + "|" + text;
        };
        mainseams::set(seams);
    }
    // Qt Test calls this before each data row, not just once per test function, so rows share no
    // window and no records.
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        // Cleared after the window is built, so that whatever sign-in and construction recorded
        // does not count against the case.
        boxes.clear();
        opened.clear();
        clickButton.clear();
        restarts = quits = 0;
        balloons.clear();
        hasTray = true;
        // Stored settings outlive the window, and two cases write this key; without the removal
        // the result of a later close would depend on which case ran before.
        QSettings().remove("window/closeBehavior");
    }
    void cleanup() { fx.reset(); }
    // The lambdas capture this object, so they must be replaced before it goes away.
    void cleanupTestCase() { mainseams::set({}); }

    // The unread and muted lists run in parallel, one entry per conversation; total is the sum
    // over the unmuted ones. Unread 5 and 3 with the first muted gives 3.
    void unreadTotalOnTheIcons_data()
    {
        QTest::addColumn<QList<int>>("unread");
        QTest::addColumn<QList<bool>>("muted");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("0") << QList<int>{0, 0} << QList<bool>{false, false} << 0 << "Nuvarin";
        QTest::newRow("1") << QList<int>{1, 0} << QList<bool>{false, false} << 1
                           << "Nuvarin (1条未读)";
        QTest::newRow("99") << QList<int>{90, 9} << QList<bool>{false, false} << 99
                            << "Nuvarin (99条未读)";
        QTest::newRow("100") << QList<int>{100, 0} << QList<bool>{false, false} << 100
                             << "Nuvarin (100条未读)";
        QTest::newRow("250") << QList<int>{200, 50} << QList<bool>{false, false} << 250
                             << "Nuvarin (250条未读)";
        QTest::newRow("only muted")
            << QList<int>{5, 0} << QList<bool>{true, false} << 0 << "Nuvarin";
        QTest::newRow("muted left out")
            << QList<int>{5, 3} << QList<bool>{true, false} << 3 << "Nuvarin (3条未读)";
    }
    void unreadTotalOnTheIcons()
    {
        QFETCH(QList<int>, unread);
        QFETCH(QList<bool>, muted);
        QFETCH(int, total);
        QFETCH(QString, toolTip);
        QList<ConversationInfo> list = service()->conversationList;
        // Every row describes two conversations, and the loop below indexes that far into the
        // list. A fixture with another number must stop the test here.
        QCOMPARE(list.size(), 2);
        for (int i = 0; i < 2; ++i) {
            list[i].unreadCount = unread[i];
            list[i].isMuted = muted[i];
        }
        // Start from another total, so the update is seen whatever the window showed before.
        service()->conversationList = {};
        w->updateUnreadCount();
        endTurn();
        service()->conversationList = list;
        w->loadConversationList();
        // The icons are drawn at the end of the turn, so comparing before this would see the
        // earlier ones.
        endTurn();
        QCOMPARE(image(w->windowIcon()), image(makeAppIcon(total)));
        QVERIFY(tray());
        QCOMPARE(image(tray()->icon()), image(makeAppIcon(total)));
        QCOMPARE(tray()->toolTip(), toolTip);
        // The total goes to the icons and the tool tip; the title stays the bare name.
        QCOMPARE(w->windowTitle(), QStringLiteral("Nuvarin"));
    }

    // The first update brings the icon up to date. A null icon is then put in its place as a
    // marker: had the second update, with the same total, set the icon again, the marker would be
    // gone.
    void sameTotalSetsTheIconsOnce()
    {
        w->updateUnreadCount();
        endTurn();
        w->setWindowIcon(QIcon());
        w->updateUnreadCount();
        endTurn();
        QVERIFY(w->windowIcon().isNull());
    }

    // The icons are drawn as a turn ends, for the last total of the turn, and only when the badge
    // would read otherwise than it does: past 99 it reads "99+" whatever the total, while the
    // tool tip follows each total.
    void iconsDrawnOncePerTurnWhenTheBadgeChanges_data()
    {
        // One inner list per turn, with draws holding one number for each of them.
        QTest::addColumn<QList<QList<int>>>("turns"); // the totals each turn shows
        QTest::addColumn<QList<int>>("draws");        // the icons set as each turn ends
        QTest::newRow("three totals in a turn") << QList<QList<int>>{{3, 4, 5}} << QList<int>{1};
        // The second turn passes through 6 but ends on 5, the badge already shown, so nothing is
        // drawn.
        QTest::newRow("back to the badge shown")
            << QList<QList<int>>{{5}, {6, 5}} << QList<int>{1, 0};
        // 150 draws "99+"; 151 reads the same and draws nothing; the third turn ends on 99, which
        // reads differently, and draws once.
        QTest::newRow("past 99") << QList<QList<int>>{{150}, {151}, {152, 99}}
                                 << QList<int>{1, 0, 1};
        QTest::newRow("99+ twice in a turn") << QList<QList<int>>{{120, 130}} << QList<int>{1};
        // The last turn goes to 2 and back to the 0 already shown, so it draws nothing.
        QTest::newRow("a message, then read")
            << QList<QList<int>>{{1}, {0}, {2, 0}} << QList<int>{1, 1, 0};
    }
    void iconsDrawnOncePerTurnWhenTheBadgeChanges()
    {
        QFETCH(QList<QList<int>>, turns);
        QFETCH(QList<int>, draws);
        QList<ConversationInfo> list = service()->conversationList;
        QCOMPARE(list.size(), 2);
        // Puts the whole total on the first conversation and reloads the list, as one update
        // within a turn.
        const auto showTotal = [&](int unread) {
            list[0].unreadCount = unread;
            list[1].unreadCount = 0;
            service()->conversationList = list;
            w->loadConversationList();
        };
        // Gives every row the same starting badge; otherwise the first turn's count would depend
        // on the unread numbers the fixture came with.
        showTotal(0);
        endTurn();
        // Made after the starting badge is drawn, so that drawing is not counted.
        IconChanges changes(w);
        for (int turn = 0; turn < turns.size(); ++turn) {
            changes.count = 0;
            for (int total : turns.at(turn))
                showTotal(total);
            // Setting an icon sends its event at once, so any drawing before the end of the turn
            // would already show here.
            QCOMPARE(changes.count, 0);
            endTurn();
            QCOMPARE(changes.count, draws.at(turn));
            const int last = turns.at(turn).constLast();
            // Checked in turns without a drawing too: from 150 to 151 the icon stays but the tool
            // tip must change.
            QCOMPARE(tray()->toolTip(), convrules::trayToolTip(last));
            QCOMPARE(image(w->windowIcon()), image(makeAppIcon(last)));
            QCOMPARE(image(tray()->icon()), image(makeAppIcon(last)));
        }
    }

    // The title bar's ✕: to the tray where the desktop has one; without a tray nothing could
    // bring the window back, so it ends the program as the tray's exit does.
    void closeButton_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("quits");
        QTest::addColumn<int>("logouts");
        QTest::addColumn<QStringList>("balloons");
        // Hiding to the tray tells the user so with a balloon and leaves the session signed in.
        QTest::newRow("tray: hidden")
            << true << 0 << 0 << QStringList{"Nuvarin|已最小化到系统托盘，点击图标恢复"};
        QTest::newRow("no tray: logout and quit") << false << 1 << 1 << QStringList();
    }
    void closeButton()
    {
        // This local hides the tray() method for the rest of the function.
        QFETCH(bool, tray);
        QFETCH(int, logouts);
        hasTray = tray;
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        QVERIFY(!w->isVisible());
        // A minimized window would still have its place in the task bar; closing must hide it
        // instead.
        QVERIFY(!w->isMinimized());
        QTEST(quits, "quits");
        QTEST(balloons, "balloons");
        // The logout request is sent asynchronously, hence the waiting compare. Where none is
        // expected it passes at once, so the second count after the pause is what proves that
        // case.
        TRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), logouts);
        // No late logout after the hide.
        QTest::qWait(100);
        QCOMPARE(fx->login.requestCount("GET", "/user-logout"), logouts);
    }

    void closeWithQuitSettingLogsOut()
    {
        // With 1 stored, closing ends the program even though the desktop has a tray.
        QSettings().setValue("window/closeBehavior", 1);
        QVERIFY(w->close());
        QCOMPARE(quits, 1);
        TRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
    }

    void trayExitLogsOutWhateverTheSetting()
    {
        // A value other than the 1 that makes closing quit, to show that the exit entry does not
        // depend on it.
        QSettings().setValue("window/closeBehavior", 0);
        QMenu *menu = w->findChild<QSystemTrayIcon *>()->contextMenu();
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text();
        // The empty text is the separator. This also confirms that the last action, triggered
        // below, is the exit.
        QCOMPARE(entries, (QStringList{"显示主窗口", "", "退出"}));
        // The entry has to work while the window is hidden, which is when a user needs it.
        w->hide();
        menu->actions().last()->trigger();
        QCOMPARE(quits, 1);
        TRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
    }

    void trayClickBringsTheWindowBack()
    {
        w->hide();
        // Signals are emitted by hand because there is no real tray to click. Context is the click
        // that asks for the menu and must leave the window hidden.
        emit tray()->activated(QSystemTrayIcon::Context);
        QVERIFY(!w->isVisible());
        emit tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(w->isVisible());
    }

    // The balloon of a message in another chat opens that chat over whatever main page is shown,
    // leaving the search.
    void balloonClickOpensItsChat()
    {
        const QString bo = fx->friends.at(1).accid;
        // Starts from another main page with a search typed in, so that opening the chat has both
        // to deal with.
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("contactsNavBtn")),
                          Qt::LeftButton);
        w->findChild<QLineEdit *>(QStringLiteral("chatSearchEdit"))->setText(QStringLiteral("b"));
        // Leaves the chat to be opened by the next balloon click.
        w->prepareNotification(bo, MessageKind::Text, QStringLiteral("在吗"));
        w->hide();
        emit tray()->messageClicked();
        QVERIFY(w->isVisible());
        QCOMPARE(w->openConversationId(), bo);
        QCOMPARE(content()->objectName(), QStringLiteral("chatPage"));
        QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("chatSearchEdit"))->text().isEmpty());
        // The chat takes the right-hand side without changing the main page, so the contacts
        // button stays checked.
        QVERIFY(w->findChild<QToolButton *>(QStringLiteral("contactsNavBtn"))->isChecked());
        QVERIFY(!w->findChild<QToolButton *>(QStringLiteral("chatNavBtn"))->isChecked());
        // The balloon's chat is taken once.
        w->switchMainPage(MainWindow::MePage);
        // No chat is waiting any more, so this click leaves the content of the page just chosen in
        // place.
        emit tray()->messageClicked();
        QCOMPARE(content()->objectName(), QStringLiteral("settingsPlaceholderPage"));
    }

    void discoverTiles_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("riskValue");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("calendar") << 3 << 0 << "calPage" << QStringList();
        QTest::newRow("memo") << 1 << 0 << "memoPage" << QStringList();
        QTest::newRow("ranking") << 13 << 0 << "rankingWidget" << QStringList();
        QTest::newRow("LAN rooms") << 19 << 0 << "intranetWidget" << QStringList();
        // The same tile twice: with riskValue 0 it gives the notice that it is still to come, with
        // 100 the real-name page and its own toast come instead.
        QTest::newRow("wish") << 8 << 0 << "emptyPage"
                              << QStringList{"心愿 PC 端开发中，请先在手机端使用"};
        QTest::newRow("wish without the real-name check")
            << 8 << 100 << "realNameAuthPage" << QStringList{"请先完成实名认证"};
        QTest::newRow("only on the phone")
            << 6 << 0 << "emptyPage" << QStringList{"该功能 PC 端开发中，请先在手机端使用"};
    }
    void discoverTiles()
    {
        QFETCH(int, tag);
        QFETCH(int, riskValue);
        w->switchMainPage(MainWindow::DiscoverPage);
        // Set just before the tile is activated, as the check belongs to the activation and not to
        // the sign-in.
        service()->currentUser.riskValue = riskValue;
        emit w->discoverPage()->appActivated(tag);
        QTEST(content()->objectName(), "page");
        // The whole list is compared, so a toast on a tile that should show none fails as well.
        QTEST(toastTexts(), "toasts");
    }

    // Tried as a user would: signed in, a later heartbeat answers that the session is over.
    void sessionExpiryEndsTheRun()
    {
        // Makes sure there is a session to lose; otherwise the checks for an empty token and a
        // stopped timer could pass without any expiry.
        QVERIFY(service()->keepOnlineTimer && service()->keepOnlineTimer->isActive());
        QVERIFY(!service()->currentUser.token.isEmpty());
        fx->login.backend.injectFault("POST", "/keep-online/heart", FakeReply::notSignedIn(), -1);
        // Restarts the timer with a 50 ms interval so that the refused heartbeat comes soon.
        service()->keepOnlineTimer->start(50);
        TRY_COMPARE(quits, 1);
        // Exactly one box, and it is answered without a click, so the run ends whatever the user
        // does with it.
        QCOMPARE(boxes, QStringList{"提示|登录已过期，请重新登录|OK"});
        QCOMPARE(restarts, 1);
        QVERIFY(!service()->keepOnlineTimer->isActive());
        QVERIFY(service()->currentUser.token.isEmpty());
        QVERIFY(service()->currentUser.accid.isEmpty());
        QVERIFY(!service()->currentUser.loggedIn);
        // No more heartbeats with the dead token.
        const int beats = fx->login.requestCount("POST", "/keep-online/heart");
        // Four of the shortened intervals, long enough for a timer still running to show itself.
        QTest::qWait(200);
        QCOMPARE(fx->login.requestCount("POST", "/keep-online/heart"), beats);
    }

    void updatePrompt_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QList<QUrl>>("opened");
        // With no address to open, the box offers just the button for later.
        QTest::newRow("without a url") << ""
                                       << "稍后"
                                       << "版本更新|发现新版本 2.0.0\n\n更快|稍后" << QList<QUrl>{};
        QTest::newRow("later") << "http://127.0.0.1/d.exe"
                               << "稍后"
                               << "版本更新|发现新版本 2.0.0\n\n更快|前往下载,稍后"
                               << QList<QUrl>{};
        QTest::newRow("download") << "http://127.0.0.1/d.exe"
                                  << "前往下载"
                                  << "版本更新|发现新版本 2.0.0\n\n更快|前往下载,稍后"
                                  << QList<QUrl>{QUrl("http://127.0.0.1/d.exe")};
    }
    void updatePrompt()
    {
        QFETCH(QString, url);
        QFETCH(QString, click);
        clickButton = click;
        // The same details with the flag false must bring up no box; the flag alone decides.
        emit service()->account()->appUpdateChecked(false, "2.0.0", url, "更快");
        QVERIFY(boxes.isEmpty());
        emit service()->account()->appUpdateChecked(true, "2.0.0", url, "更快");
        QCOMPARE(boxes.size(), 1);
        QTEST(boxes.first(), "box");
        QTEST(opened, "opened");
    }

    // Last: the application's own quit asks every window to close, and the window must not
    // refuse it by hiding to the tray.
    void applicationQuitIsNotRefused()
    {
        // Qt Test runs the slots in the order they are declared, so new cases belong above this
        // one. The event goes straight to the application and does not pass through the counted
        // quit.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        TRY_VERIFY(!w->isVisible());
        QVERIFY(!w->isMinimized());
        // Unlike the tray's exit, this way out sends no logout.
        QCOMPARE(fx->login.requestCount("GET", "/user-logout"), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included here at the end.
NUVARIN_TEST_MAIN(TestWindowLife)
#include "tst_windowlife.moc"
