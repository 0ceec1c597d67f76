#include "core/NimService.h"
#include "core/Startup.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace testsupport;

// The window around its pages: the unread total on the icons, closing, the tray menu's exit,
// the end of an expired session and the update prompt.
class TestWindowLife : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QStringList boxes; // "title|text|buttons"
    QString clickButton;
    QList<QUrl> opened;
    int restarts = 0;
    int quits = 0;

    NimService *service() const { return NimService::instance(); }
    QSystemTrayIcon *tray() const { return w->findChild<QSystemTrayIcon *>(); }
    static QImage image(const QIcon &icon) { return icon.pixmap(64, 64).toImage(); }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        MainWindowSeams seams;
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
            return int(box.standardButton(toClick));
        };
        seams.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        seams.restart = [this] { ++restarts; };
        seams.quit = [this] { ++quits; };
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        boxes.clear();
        opened.clear();
        clickButton.clear();
        restarts = quits = 0;
        QSettings().remove("window/closeBehavior");
    }
    void cleanup() { fx.reset(); }
    void cleanupTestCase() { mainseams::set({}); }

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
        QCOMPARE(list.size(), 2);
        for (int i = 0; i < 2; ++i) {
            list[i].unreadCount = unread[i];
            list[i].isMuted = muted[i];
        }
        // Start from another total, so the update is seen whatever the window showed before.
        service()->conversationList = {};
        w->updateUnreadCount();
        service()->conversationList = list;
        w->loadConversationList();
        QCOMPARE(image(w->windowIcon()), image(makeAppIcon(total)));
        QVERIFY(tray());
        QCOMPARE(image(tray()->icon()), image(makeAppIcon(total)));
        QCOMPARE(tray()->toolTip(), toolTip);
        QCOMPARE(w->windowTitle(), QStringLiteral("Nuvarin"));
    }

    void sameTotalSetsTheIconsOnce()
    {
        w->updateUnreadCount();
        w->setWindowIcon(QIcon());
        w->updateUnreadCount();
        QVERIFY(w->windowIcon().isNull());
    }

    void closeHidesOrMinimises()
    {
        QVERIFY(w->close() == false);
        QCOMPARE(quits, 0);
        QCOMPARE(fx->login.requestCount("GET", "/user-logout"), 0);
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QVERIFY(!w->isVisible());
        else
            QTRY_VERIFY(w->isMinimized());
    }

    void closeWithQuitSettingLogsOut()
    {
        QSettings().setValue("window/closeBehavior", 1);
        QVERIFY(w->close());
        QCOMPARE(quits, 1);
        QTRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
    }

    void trayExitLogsOutWhateverTheSetting()
    {
        QSettings().setValue("window/closeBehavior", 0);
        QMenu *menu = w->findChild<QSystemTrayIcon *>()->contextMenu();
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"显示主窗口", "", "退出"}));
        w->hide();
        menu->actions().last()->trigger();
        QCOMPARE(quits, 1);
        QTRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
    }

    void trayClickBringsTheWindowBack()
    {
        w->hide();
        emit tray()->activated(QSystemTrayIcon::Context);
        QVERIFY(!w->isVisible());
        emit tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(w->isVisible());
    }

    // Tried as a user would: signed in, a later heartbeat answers that the session is over.
    void sessionExpiryEndsTheRun()
    {
        QVERIFY(service()->keepOnlineTimer && service()->keepOnlineTimer->isActive());
        QVERIFY(!service()->currentUser.token.isEmpty());
        fx->login.backend.injectFault("POST", "/keep-online/heart", FakeReply::notSignedIn(), -1);
        service()->keepOnlineTimer->start(50);
        QTRY_COMPARE(quits, 1);
        QCOMPARE(boxes, QStringList{"提示|登录已过期，请重新登录|OK"});
        QCOMPARE(restarts, 1);
        QVERIFY(!service()->keepOnlineTimer->isActive());
        QVERIFY(service()->currentUser.token.isEmpty());
        QVERIFY(service()->currentUser.accid.isEmpty());
        QVERIFY(!service()->currentUser.loggedIn);
        // No more heartbeats with the dead token.
        const int beats = fx->login.requestCount("POST", "/keep-online/heart");
        QTest::qWait(200);
        QCOMPARE(fx->login.requestCount("POST", "/keep-online/heart"), beats);
    }

    void updatePrompt_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QList<QUrl>>("opened");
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
        emit service()->appUpdateChecked(false, "2.0.0", url, "更快");
        QVERIFY(boxes.isEmpty());
        emit service()->appUpdateChecked(true, "2.0.0", url, "更快");
        QCOMPARE(boxes.size(), 1);
        QTEST(boxes.first(), "box");
        QTEST(opened, "opened");
    }
};

NUVARIN_TEST_MAIN(TestWindowLife)
#include "tst_windowlife.moc"
