/*
 * Signs in once for the whole run and gives each test a new main window, which it drives by mouse
 * clicks, by the window's own page methods or by emitting the signals of services and sub-pages.
 * Results are read back from the two stacks, leftStack for the list pane and rightStack for the
 * content pane, and from child widgets found by object name or type. NimService::instance() is
 * shared by all the tests, so one that changes its user or friend list also puts the old value
 * back.
 */
#include "account/MePage.h"
#include "ai/MemoApi.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/ScreenshotWidget.h"
#include "core/AccountApi.h"
#include "core/Paths.h"
#include "discover/CalendarWidget.h"
#include "discover/DiscoverWidget.h"
#include "discover/RankingWidget.h"
#include "im/Contacts.h"
#include "lanroom/IntranetWidget.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/FriendDetailPage.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QFontInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;

// The signed-in main window: its frame, the side bar's page switching, sub-pages of the content
// pane, opening a conversation, the chat page's tree and the title-bar drag.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from fx->window: init() sets it before each test and cleanup() destroys the window
    // behind it, so it may be used only while a test runs.
    MainWindow *w = nullptr;

    // Looked up on each call instead of being kept, since the stack belongs to a window that lasts
    // for one test only.
    QStackedWidget *leftStack() const { return fx->find<QStackedWidget>("leftStack"); }
    QStackedWidget *rightStack() const { return fx->find<QStackedWidget>("rightStack"); }
    // Tests compare this by pointer when they hold the sub-page itself, and through contentName()
    // when the page is known by its object name.
    QWidget *content() const { return rightStack()->currentWidget(); }
    QString contentName() const { return content()->objectName(); }
    QToolButton *nav(const char *name) const { return fx->find<QToolButton>(name); }
    // Sends a real press and release to the button, so its own event handling takes part. Slots
    // connected directly have run by the time this returns.
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Button icons and icon files are both rendered at 22x22 here, so the two images can be
    // compared pixel by pixel.
    static QImage iconImage(const QIcon &icon) { return icon.pixmap(22, 22).toImage(); }
    static QImage iconFile(const QString &name) { return iconImage(QIcon(paths::iconPath(name))); }
    // The capture overlay is searched among the top-level widgets, not among the children of w.
    // Null means that none is visible, which the screenshot test also uses to wait for its end.
    static ScreenshotWidget *visibleOverlay()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *overlay = qobject_cast<ScreenshotWidget *>(top); overlay && top->isVisible())
                return overlay;
        }
        return nullptr;
    }
    void sendMouse(QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        // Qt distinguishes the button that caused an event from the buttons held down during it. A
        // move is caused by none, so its first value is NoButton, while a drag still has the left
        // button in the second. The global position is worked out from where the window is at the
        // moment of sending.
        QMouseEvent event(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // sendEvent() hands the event straight to w and returns after it was handled. No child
        // under the point is looked up, so w has to judge from the position alone whether the
        // title bar was hit. The event stays owned by this function.
        QApplication::sendEvent(w, &event);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        // If this check fails, Qt Test runs none of the test functions, so they can all rely on a
        // signed-in service.
        QVERIFY(fx->signIn());
    }
    void init()
    {
        w = fx->createWindow();
        QVERIFY(w);
    }
    // Dropping the window after each test keeps open chats, remembered sub-pages and pages built
    // on demand from reaching the next one.
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void windowFacts()
    {
        QCOMPARE(w->size(), QSize(1200, 720));
        // Equal limits mean that the window cannot be resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w->windowTitle(), QStringLiteral("Nuvarin"));
        QCOMPARE(fx->find<QLabel>("windowTitleLabel")->text(), QStringLiteral("Nuvarin"));
        QCOMPARE(w->font().family(), QStringLiteral("Microsoft YaHei"));
        QCOMPARE(w->font().pointSize(), 9);
        // The Windows family is drawn with the installed CJK family.
        QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Noto Sans CJK SC"));
        // The timer is recognised only by its interval of 5000 ms and by running. Changing the
        // interval in the window means changing it here too.
        bool unreadTimer = false;
        for (QTimer *timer : w->findChildren<QTimer *>())
            unreadTimer = unreadTimer || (timer->interval() == 5000 && timer->isActive());
        QVERIFY(unreadTimer);
    }

    void opensOnChatListAndEmptyPageWithListsLoaded()
    {
        QCOMPARE(leftStack()->currentIndex(), 0);
        // The stack has all four entries from the start, although three of the columns are built
        // later; otherwise the side bar's page numbers would not match the stack's indexes.
        QCOMPARE(leftStack()->count(), 4); // chats, contacts, Discover, "Me"
        QCOMPARE(contentName(), QStringLiteral("emptyPage"));
        QVERIFY(nav("chatNavBtn")->isChecked());
        QVERIFY(!nav("menuNavBtn")->isCheckable());
        QCOMPARE(rowCount(fx->find<QListView>("conversationList")), fx->friends.size());
        // Rows never take the keyboard focus, so no focus frame is drawn.
        QCOMPARE(fx->find<QListView>("conversationList")->focusPolicy(), Qt::NoFocus);
        // The friend list belongs to the contacts column, which does not exist before its first
        // showing, so the page has to be switched before the list is looked up.
        w->switchMainPage(MainWindow::ContactsPage);
        QCOMPARE(friendRowCount(fx->find<QListView>("friendList")), fx->friends.size());
        QCOMPARE(fx->find<QListView>("friendList")->focusPolicy(), Qt::NoFocus);
    }

    void chatPageTree()
    {
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(),
                 QStringLiteral("选择一个会话开始聊天"));
        QVERIFY(fx->find<QWidget>("messageView"));
        // isHidden() tells whether the widget itself was hidden. With the empty page in front,
        // isVisible() would be false for everything on the chat page and would prove nothing.
        QVERIFY(fx->find<QToolButton>("moreBtn")->isHidden());
        QVERIFY(fx->find<QWidget>("aiPanel")->isHidden());
        QVERIFY(fx->find<QWidget>("replyBar")->isHidden());
        QVERIFY(!fx->find<QPushButton>("aiAdoptBtn")->isEnabled());
        QCOMPARE(fx->find<QPushButton>("sendBtn")->text(), QStringLiteral("发送"));
        QVERIFY(fx->find<ChatInputWidget>("messageInput"));
        // The tool bar, left to right.
        QWidget *toolBar = fx->find<QWidget>("chatToolBar");
        QList<QToolButton *> buttons = toolBar->findChildren<QToolButton *>();
        // findChildren() follows the object tree, not the layout, so the buttons are sorted by
        // their x position before the tips are compared.
        std::sort(buttons.begin(), buttons.end(), [](QToolButton *a, QToolButton *b) {
            return a->geometry().x() < b->geometry().x();
        });
        QStringList tips;
        for (QToolButton *b : buttons)
            tips << b->toolTip();
        QCOMPARE(tips, (QStringList{"表情", "按住说话", "消息特效", "更多（接龙/打卡）", "截图",
                                    "发送文件", "AI助手", "语音通话", "视频通话"}));
        QVERIFY(!fx->find<QToolButton>("aiBtn")->icon().isNull());
    }

    // The contacts, Discover and "Me" columns and the friend detail page wait for their first
    // showing, are built once, keep the side bar's index and show what the service holds by then.
    void hiddenPagesAreBuiltOnFirstShow()
    {
        QVERIFY(!w->findChild<ContactsPane *>());
        QVERIFY(!w->findChild<DiscoverWidget *>());
        QVERIFY(!w->findChild<MePage *>());
        QVERIFY(!w->findChild<FriendDetailPage *>());
        // A reference into the service: the assignment below changes the signed-in user that the
        // window reads, which is why the old nickname is kept first.
        UserInfo &me = NimService::instance()->currentUser;
        const QString nickname = me.nickname;
        me.nickname = QStringLiteral("改过的昵称");
        // Announced while the page does not exist yet, so no "Me" page can receive it. The new
        // nickname can only appear if the page reads the service when it is built.
        emit NimService::instance()->account()->userInfoUpdated(true, QString());
        // A copy of the list, not a reference, so it keeps the state from before the append.
        const QList<FriendInfo> friends = NimService::instance()->friendList;
        FriendInfo added;
        added.accid = QStringLiteral("accid_added");
        added.name = QStringLiteral("新朋友");
        NimService::instance()->friendList.append(added);
        emit NimService::instance()->contacts()->friendListChanged();
        // The first round builds the pages and the second must find the same ones again; the
        // counts after the loop would show a second copy.
        for (int round = 0; round < 2; ++round) {
            click(nav("contactsNavBtn"));
            QCOMPARE(leftStack()->currentIndex(), int(MainWindow::ContactsPage));
            QCOMPARE(leftStack()->currentWidget(), w->findChild<ContactsPane *>());
            QCOMPARE(friendRowCount(fx->find<QListView>("friendList")), fx->friends.size() + 1);
            click(nav("menuNavBtn"));
            QCOMPARE(leftStack()->currentIndex(), int(MainWindow::MePage));
            QCOMPARE(leftStack()->currentWidget(), w->findChild<MePage *>());
            click(nav("discoverNavBtn"));
            QCOMPARE(leftStack()->currentIndex(), int(MainWindow::DiscoverPage));
            QCOMPARE(leftStack()->currentWidget(), w->findChild<DiscoverWidget *>());
        }
        // The service is restored before the remaining checks. No signal is emitted for this, so
        // the label checked below still shows the changed nickname.
        me.nickname = nickname;
        NimService::instance()->friendList = friends;
        QCOMPARE(w->findChildren<ContactsPane *>().size(), 1);
        QCOMPARE(w->mePage()->findChild<QLabel *>("meNameLabel")->text(),
                 QStringLiteral("改过的昵称"));
        QCOMPARE(w->findChildren<MePage *>().size(), 1);
        QCOMPARE(w->findChildren<DiscoverWidget *>().size(), 1);
        QCOMPARE(leftStack()->count(), 4);

        // Counted before the detail page exists. Two calls follow, and the stack may grow by one
        // page only, since the second call has to reuse the first one's page.
        const int pages = rightStack()->count();
        FriendInfo amy;
        amy.accid = fx->friends.at(0).accid;
        amy.name = QStringLiteral("艾米");
        w->showFriendDetail(amy);
        w->showFriendDetail(amy);
        QCOMPARE(content(), w->findChild<FriendDetailPage *>());
        QCOMPARE(w->findChildren<FriendDetailPage *>().size(), 1);
        QCOMPARE(rightStack()->count(), pages + 1);
    }

    void navigationSwitchesPagesAndIcons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("content");
        // The page number is the index expected in the list pane and also the position of the
        // button in the names list of the test.
        QTest::newRow("contacts keep the empty page") << "contactsNavBtn" << 1 << "emptyPage";
        QTest::newRow("discover") << "discoverNavBtn" << 2 << "emptyPage";
        QTest::newRow("menu") << "menuNavBtn" << 3 << "settingsPlaceholderPage";
        QTest::newRow("chats") << "chatNavBtn" << 0 << "emptyPage";
    }
    void navigationSwitchesPagesAndIcons()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        QFETCH(QString, content);
        // A new window already stands on the chats, so the chats row first moves away; otherwise
        // its click would not switch anything.
        if (page == 0)
            click(nav("contactsNavBtn"));
        click(nav(button.toLatin1().constData()));
        QCOMPARE(leftStack()->currentIndex(), page);
        QCOMPARE(contentName(), content);
        const QStringList names = {"chatNavBtn", "contactsNavBtn", "discoverNavBtn"};
        const QStringList files = {"icon_chat", "icon_contacts", "icon_discover"};
        for (int i = 0; i < names.size(); ++i) {
            QToolButton *b = nav(names[i].toLatin1().constData());
            // For page 1 only contactsNavBtn is checked and lit. For page 3, the menu, no i from 0
            // to 2 matches, so all three buttons must be unchecked and show their "_off" icons.
            QCOMPARE(b->isChecked(), i == page);
            QCOMPARE(iconImage(b->icon()),
                     iconFile(files[i] + (i == page ? "_on.png" : "_off.png")));
        }
        QCOMPARE(iconImage(nav("menuNavBtn")->icon()), iconFile("icon_menu.png"));
        if (page == 3) {
            // The Me page in the list pane; the content pane waits for an item.
            QCOMPARE(leftStack()->currentWidget()->objectName(), QStringLiteral("mePage"));
            QLabel *label = rightStack()->currentWidget()->findChild<QLabel *>();
            QCOMPARE(label->text(), QStringLiteral("请选择设置项"));
        }
    }

    void openConversationSelectsTheRowOrOpensDirectly()
    {
        auto *list = fx->find<QListView>("conversationList");
        // An invalid index yields an invalid QVariant, whose toString() is empty. An empty id
        // therefore means that the list has no current row.
        const auto currentId = [list] {
            return list->currentIndex().data(ConversationListModel::IdRole).toString();
        };
        const FakeFriend &peer = fx->friends.at(1);
        // Starting from the contacts shows that openConversation() itself brings the side bar and
        // the list pane back to the chats.
        click(nav("contactsNavBtn"));
        w->openConversation(peer.accid);
        QCOMPARE(leftStack()->currentIndex(), 0);
        QVERIFY(nav("chatNavBtn")->isChecked());
        QVERIFY(list->currentIndex().isValid());
        QCOMPARE(currentId(), peer.accid);
        QCOMPARE(contentName(), QStringLiteral("chatPage"));
        // A friend is titled by the friend list.
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), peer.nickName);

        // An id without a row still opens its chat; the row of the chat before is no longer
        // selected.
        w->openConversation(QStringLiteral("accid_stranger"));
        QCOMPARE(contentName(), QStringLiteral("chatPage"));
        QCOMPARE(currentId(), QString());
        // The current row and the selected rows are kept separately by a selection model, so
        // clearing one does not prove that the other is cleared.
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
        // Known to no list: the chat opens untitled.
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QString());

        // An empty id changes nothing.
        click(nav("contactsNavBtn"));
        w->openConversation(QString());
        // Index 1 is still the contacts column. An id that was acted upon would have switched to
        // index 0, as in the first part of the test.
        QCOMPARE(leftStack()->currentIndex(), 1);
    }

    void chatsShowTheOpenChatAgain()
    {
        w->openConversation(fx->friends.at(0).accid);
        click(nav("contactsNavBtn"));
        // The contacts leave the content pane as it is, so the chat stays in front. Only the menu
        // replaces it, and the return to the chats then has something to restore.
        QCOMPARE(contentName(), QStringLiteral("chatPage"));
        click(nav("menuNavBtn"));
        QCOMPARE(contentName(), QStringLiteral("settingsPlaceholderPage"));
        click(nav("chatNavBtn"));
        QCOMPARE(contentName(), QStringLiteral("chatPage"));
    }

    // The "Me" menu's pages stay with it: Discover shows its own sub-page, else the chat or the
    // empty page, never the page a "Me" item left in the content pane.
    void discoverLeavesTheMePagesBehind_data()
    {
        QTest::addColumn<bool>("withChat");
        QTest::addColumn<bool>("item");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an item, no chat") << false << true << "emptyPage";
        QTest::newRow("an item, a chat open") << true << true << "chatPage";
        QTest::newRow("the placeholder") << false << false << "emptyPage";
    }
    void discoverLeavesTheMePagesBehind()
    {
        QFETCH(bool, withChat);
        QFETCH(bool, item);
        QFETCH(QString, shown);
        if (withChat)
            w->openConversation(fx->friends.at(0).accid);
        click(nav("menuNavBtn"));
        if (item)
            w->openSettingsItem(QStringLiteral("about"));
        // Makes sure that the expected page is not in front already, so the comparison after the
        // click proves that Discover changed the pane.
        QVERIFY(contentName() != shown);
        click(nav("discoverNavBtn"));
        QCOMPARE(contentName(), shown);
        // A Discover sub-page still comes back after a visit to the "Me" menu.
        w->showCalendarPage();
        click(nav("menuNavBtn"));
        w->openSettingsItem(QStringLiteral("about"));
        click(nav("discoverNavBtn"));
        QCOMPARE(content(), w->findChild<CalendarWidget *>());
    }

    void calendarSubPageAndItsBackAction()
    {
        click(nav("discoverNavBtn"));
        w->showCalendarPage();
        auto *calendar = w->findChild<CalendarWidget *>();
        QCOMPARE(content(), calendar);
        // Contacts leave the sub-page in front; Discover brings it back.
        click(nav("contactsNavBtn"));
        QCOMPARE(content(), calendar);
        click(nav("chatNavBtn"));
        // With no chat open, the chats page falls back to the empty page. The calendar is only put
        // behind it and still remembered, as the next click on Discover shows.
        QCOMPARE(contentName(), QStringLiteral("emptyPage"));
        click(nav("discoverNavBtn"));
        QCOMPARE(content(), calendar);
        // After the back action Discover no longer returns to it.
        click(calendar->findChild<QPushButton *>("backButton"));
        QCOMPARE(contentName(), QStringLiteral("emptyPage"));
        // Discover is already the current page here, so the test goes by way of the chats to make
        // the next click a real page switch.
        click(nav("chatNavBtn"));
        click(nav("discoverNavBtn"));
        QCOMPARE(contentName(), QStringLiteral("emptyPage"));
        // The same calendar comes back on the next opening, also from a day of the week strip.
        const int pages = rightStack()->count();
        emit w->discoverPage()->scheduleDateRequested(QDate(2026, 12, 24));
        QCOMPARE(content(), calendar);
        // The count was taken after the back action. It stays the same on reopening, so the
        // calendar remained in the stack and was not added a second time.
        QCOMPARE(rightStack()->count(), pages);
    }

    void rankingSubPage()
    {
        w->showRankingPage();
        auto *ranking = w->findChild<RankingWidget *>();
        QCOMPARE(content(), ranking);
        const QString notice = QStringLiteral("赚金币 PC 端暂不开放，请先在手机端完成");
        // The signal is emitted directly, in place of the control on the ranking page that would
        // raise it.
        emit ranking->coinEarnRequested();
        QList<QLabel *> toasts = toastsOn(w);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.last()->text(), notice);
        // With the sub-page left, the notice is placed by way of the Discover page instead.
        click(ranking->findChild<QPushButton *>("backButton"));
        emit ranking->coinEarnRequested();
        toasts = toastsOn(w);
        // The first toast still exists at this point, so the count goes from 1 to 2 and last() is
        // the new one, although both carry the same text.
        QCOMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last()->text(), notice);
        w->showRankingPage();
        QCOMPARE(content(), ranking);
        // The back action leaves the page but does not discard it; opening it again must show the
        // same object.
        QCOMPARE(w->findChildren<RankingWidget *>().size(), 1);
    }

    void lanRoomOpensATeamChatWithoutLeavingDiscover()
    {
        click(nav("discoverNavBtn"));
        w->showIntranetPage();
        auto *room = w->findChild<IntranetWidget *>();
        QCOMPARE(content(), room);
        // A team without an id has no chat to open, so the room must stay in front.
        emit room->openTeamChat(QString());
        QCOMPARE(content(), room);
        emit room->openTeamChat(QStringLiteral("team_9"));
        QCOMPARE(contentName(), QStringLiteral("chatPage"));
        // Unlike openConversation(), which moves the side bar to the chats, this way in changes
        // the content pane only: the list pane stays at index 2, Discover.
        QVERIFY(nav("discoverNavBtn")->isChecked());
        QCOMPARE(leftStack()->currentIndex(), 2);
        // Opening a chat ended the sub-page: Discover keeps the chat in front.
        click(nav("discoverNavBtn"));
        QCOMPARE(contentName(), QStringLiteral("chatPage"));
    }

    void nullSubPageIsIgnored()
    {
        const int pages = rightStack()->count();
        w->showStackPage(nullptr);
        QCOMPARE(rightStack()->count(), pages);
        QCOMPARE(contentName(), QStringLiteral("emptyPage"));
    }

    void cancelReplyHidesTheBar()
    {
        QWidget *bar = fx->find<QWidget>("replyBar");
        // Shown by hand, as no reply is being written in this test; only the effect of the cancel
        // button matters here.
        bar->show();
        click(fx->find<QPushButton>("cancelReplyButton"));
        QVERIFY(bar->isHidden());
        // Already hidden: the cancel is still harmless.
        click(fx->find<QPushButton>("cancelReplyButton"));
        QVERIFY(bar->isHidden());
    }

    void screenshotButtonStartsACaptureEachTime()
    {
        // The second round shows that a cancelled capture leaves the button ready for another one.
        for (int round = 0; round < 2; ++round) {
            click(fx->find<QToolButton>("screenshotBtn"));
            ScreenshotWidget *overlay = nullptr;
            // The assignment inside the check is intended: the lookup is repeated until an overlay
            // turns up, and the pointer is then kept for the key press. The extra parentheses mark
            // it as deliberate.
            TRY_VERIFY((overlay = visibleOverlay()));
            QVERIFY(!w->isVisible()); // the window stays out of its own picture
            QTest::keyClick(overlay, Qt::Key_Escape);
            TRY_VERIFY(w->isVisible());
            // The next round must not start earlier, or visibleOverlay() could still find the
            // overlay of this one.
            TRY_VERIFY(!visibleOverlay());
        }
    }

    void nameCardsRefreshBothListsOncePerBurst()
    {
        NimService *service = NimService::instance();
        w->switchMainPage(MainWindow::ContactsPage);
        auto *friends = fx->find<QListView>("friendList");
        // Kept as a copy, since the service is shared with the tests that follow.
        const QList<FriendInfo> before = service->friendList;
        FriendInfo extra;
        extra.accid = QStringLiteral("accid_new");
        extra.name = QStringLiteral("新朋友");
        service->friendList.append(extra);
        // Each card restarts the wait, so 3 cards 500 ms apart are one burst. They come with no
        // turn of the event loop between them: the wait can come due but cannot end unseen.
        emit service->contacts()->userInfoFetched();
        auto *wait = w->findChild<QTimer *>(QStringLiteral("listsRefreshTimer"));
        QVERIFY(wait);
        for (int i = 0; i < 2; ++i) {
            QThread::msleep(500);
            const int left = wait->remainingTime();
            emit service->contacts()->userInfoFetched();
            // More time left than before the signal proves that the timer was started anew. One
            // that was merely left running could only show the same or less. The earlier value is
            // printed if the check fails.
            QVERIFY2(wait->remainingTime() > left, qPrintable(QString::number(left)));
        }
        // A second after the first card the burst is still settling: nothing redrawn yet.
        QCoreApplication::processEvents();
        QCOMPARE(friendRowCount(friends), fx->friends.size());
        // Runs the event loop until the wait has ended and the added friend shows up. Only then is
        // the service's list put back, so the refresh still reads the longer one.
        TRY_COMPARE(friendRowCount(friends), fx->friends.size() + 1);
        service->friendList = before;
    }

    // The chat page reports the saves of its bubbles' "memo" action, and no other's.
    void memoResultToasts()
    {
        w->openConversation(fx->friends.at(0).accid);
        // Emits the signal that the transcript sends for a bubble's "memo" action. Each result
        // below needs a request of its own, because one save is answered by one toast.
        const auto saveFromBubble = [this] {
            emit w->transcript()->messageAction(QStringLiteral("memo"), QStringLiteral("m1"),
                                                QStringLiteral("记一下"), false, MessageKind::Text);
        };
        saveFromBubble();
        // Emitted by hand in place of the service's answer, so the toast can be checked at once
        // and without a server.
        emit NimService::instance()->memos()->memoSaved(true, QString());
        QCOMPARE(toastsOn(w).last()->text(), QStringLiteral("已存入备忘录「全部备忘」"));
        saveFromBubble();
        emit NimService::instance()->memos()->memoSaved(false, QStringLiteral("x"));
        // The toast has a fixed text; the error message "x" that came with the failure does not
        // appear in it.
        QCOMPARE(toastsOn(w).last()->text(), QStringLiteral("存备忘录失败"));
        const int shown = int(toastsOn(w).size());
        // No bubble asked for this save, as the earlier requests have both been answered. The
        // number of toasts must therefore stay as it was.
        emit NimService::instance()->memos()->memoSaved(true, QString());
        QCOMPARE(toastsOn(w).size(), shown);
    }

    void minimiseButton()
    {
        click(fx->find<QPushButton>("minimizeButton"));
        // The window state is a set of flags, so only the minimised bit is tested and others may
        // be set beside it.
        QVERIFY(w->windowState() & Qt::WindowMinimized);
    }

    void titleBarDragMovesTheWindow()
    {
        // The position is not fixed by the test, so all checks are made relative to it.
        const QPoint start = w->pos();
        sendMouse(QEvent::MouseButtonPress, QPoint(300, 18), Qt::LeftButton);
        sendMouse(QEvent::MouseMove, QPoint(350, 48), Qt::LeftButton);
        // The pointer went from (300, 18) to (350, 48), and the window has to follow by the same
        // 50 and 30 pixels.
        QCOMPARE(w->pos(), start + QPoint(50, 30));
        sendMouse(QEvent::MouseButtonRelease, QPoint(350, 48), Qt::NoButton);
        // After the release, and for a press outside the title bar, nothing moves.
        const QPoint after = w->pos();
        // This move still claims a held left button, so only the release before it can have ended
        // the drag. The press that follows, at y = 400, is well below the title bar and must not
        // begin a new one.
        sendMouse(QEvent::MouseMove, QPoint(400, 100), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonPress, QPoint(300, 400), Qt::LeftButton);
        sendMouse(QEvent::MouseMove, QPoint(380, 450), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, QPoint(380, 450), Qt::NoButton);
        QCOMPARE(w->pos(), after);
    }
};

NUVARIN_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
