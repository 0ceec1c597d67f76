/*
 * Drives the contacts page and the friend card of a real main window and checks what the user sees
 * as well as what reaches the back end. Signing in happens once; each test function, and each data
 * row, then gets a new window over the restored friend list of the service. Widgets are found by
 * object name or text, results are read from the list model, labels, toasts and recorded requests.
 * Most answers arrive through the event loop, so checks that depend on them wait with the TRY_
 * macros. The back end's own state carries over from one test to the next.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/Palette.h"
#include "im/Contacts.h"
#include "mainwindow/FriendDetailPage.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;

namespace {

// Status 1 makes the friend a registered user and 0 an unregistered one, which is what the tab
// tests count on. Fields not set here keep their defaults, so these friends have no stored remark,
// phones or mail addresses.
FakeFriend contact(int id, const QString &accid, const QString &name, int status)
{
    FakeFriend entry;
    entry.friendId = id;
    entry.accid = accid;
    entry.nickName = name;
    entry.status = status;
    return entry;
}

// Runs `act` on the next modal dialog, from a timer: the dialog's own event loop keeps the test
// from reaching it otherwise. A dialog the action leaves open is rejected; `stayedOpen` tells.
struct NextDialog
{
    std::function<void(QDialog *)> act;
    bool opened = false;
    bool stayedOpen = false;
    QTimer timer;

    // Has to exist before the dialog opens and live until it has closed, so create it ahead of the
    // click. The timer's handler holds `this`, and the timer member goes with the object, which
    // also ends the polling.
    explicit NextDialog(std::function<void(QDialog *)> action)
        : act(std::move(action))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // No modal dialog yet means trying again in 5 ms. The details of a friend are fetched
            // first, so the dialog may come well after the click.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the action runs: an action that lets events through would otherwise
            // be started a second time on the same dialog.
            timer.stop();
            opened = true;
            act(dialog);
            // The dialog is looked at again after the action, so an action may close it but must
            // not delete it.
            stayedOpen = dialog->isVisible();
            // A modal dialog left open would keep its event loop running, and the test waiting
            // below it would not go on.
            if (stayedOpen)
                dialog->reject();
        });
        timer.start();
    }
};

QString field(QDialog *dialog, const char *name)
{
    auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
    return edit ? edit->text() : QStringLiteral("<none>");
}

} // namespace

// The contacts page and the friend detail page of a signed-in window against the stand-in back
// end: groups, tabs, search, letter bar, row click, detail texts, rewiring, blacklist, edit and
// delete.
class TestContacts : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Owned by the fixture. Valid from init() to cleanup(), which deletes the window after each
    // test.
    MainWindow *w = nullptr;
    // The friends as the service had them right after sign-in. init() puts them back, and friend
    // rows are checked against their positions in this list.
    QList<FriendInfo> signedInFriends;
    // What the replaced message box returns; it is read when the box would show, so a test can
    // change it between two clicks.
    int boxAnswer = QMessageBox::No;
    // One "title|text" entry per message box asked for since init().
    QStringList boxTexts;

    NimService *service() const { return NimService::instance(); }
    FakeBackend &backend() const { return fx->login.backend; }
    QListView *list() const { return fx->find<QListView>("friendList"); }
    QStackedWidget *content() const { return fx->find<QStackedWidget>("rightStack"); }
    QWidget *detailPage() const { return fx->find<QWidget>("contactDetailPage"); }
    QLineEdit *search() const { return fx->find<QLineEdit>("searchEdit"); }

    // What the list shows: "[key]" for a header, the name for a friend row, "(text)" for a notice.
    QStringList shownRows() const { return shownContactRows(list()); }
    // The bar is reached by its place, second in the layout that holds the list, so moving widgets
    // in that layout breaks this helper.
    QWidget *letterBar() const { return list()->parentWidget()->layout()->itemAt(1)->widget(); }
    // The buttons the letter bar holds now; the ones of earlier fills are on their way out.
    QList<QPushButton *> letterButtonList() const
    {
        QList<QPushButton *> buttons;
        QLayout *layout = letterBar()->layout();
        for (int i = 0; i < layout->count(); ++i) {
            if (auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
                buttons << button;
        }
        return buttons;
    }
    QStringList letterButtons() const
    {
        QStringList keys;
        for (QPushButton *button : letterButtonList())
            keys << button->text();
        return keys;
    }
    QPushButton *letterButton(const QString &key) const
    {
        for (QPushButton *button : letterButtonList()) {
            if (button->text() == key)
                return button;
        }
        return nullptr;
    }
    // Searches the whole window and takes the first button with this text, so the tab texts have
    // to stay unique among its buttons.
    QPushButton *tabButton(const QString &text) const
    {
        for (QPushButton *button : w->findChildren<QPushButton *>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    QString detailText(const char *name) const { return fx->find<QLabel>(name)->text(); }
    // The value labels share one object name and are told apart by order alone: remark, tags,
    // moments, groups, source.
    QStringList detailValues() const
    {
        QStringList values;
        for (QLabel *label : detailPage()->findChildren<QLabel *>("detailValue"))
            values << label->text();
        return values;
    }
    // Looks in the service's list, not in the rows shown, and returns a copy. For an unknown accid
    // the result is a default FriendInfo.
    FriendInfo listed(const QString &accid) const
    {
        for (const FriendInfo &info : service()->getFriendList()) {
            if (info.accid == accid)
                return info;
        }
        return FriendInfo();
    }
    // Counts the requests recorded since the last clearRequests(), so a test clears them before
    // the step it measures.
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        return backend().requestsTo(method, path).size();
    }
    // The model index of a friend's row; invalid when none shows that name.
    QModelIndex rowOf(const QString &name) const
    {
        const QStringList rows = shownRows();
        for (int i = 0; i < rows.size(); ++i) {
            // Friend rows have a value under Qt::UserRole, headers and notices have none, so a
            // name can't be confused with one of those.
            if (rowData(list(), i, Qt::UserRole).isValid() && rows.at(i) == name)
                return rowIndex(list(), i);
        }
        return QModelIndex();
    }
    // Sends the list's signal directly, so the row need not be scrolled into view. The one test
    // that uses real mouse clicks does without this helper.
    void clickRowOf(const QString &name)
    {
        const QModelIndex row = rowOf(name);
        if (!row.isValid())
            QFAIL(qPrintable(QStringLiteral("no row for ") + name));
        emit list()->clicked(row);
    }
    // Swaps the friends without asking the back end. The service's list has to be set first, since
    // loading the page reads it from there.
    void setListed(const QList<FriendInfo> &friends)
    {
        service()->friendList = friends;
        w->loadFriendList();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QList<FakeFriend> friends = fx->friends; // 艾米 (1) and 小波 (2), both online
        // The ids come back in the request paths: apple is 3, so deleting it must ask for
        // /friend/defriend/3.
        friends << contact(3, "accid_apple", "apple", 0) << contact(4, "accid_banana", "Banana", 1)
                << contact(5, "accid_42", "42", 0) << contact(6, "accid_eclair", "Éclair", 0)
                << contact(7, "accid_zhang", "张三", 1) << contact(8, "accid_blank", "", 0)
                << contact(9, "ai_bot", "小助手", 1);
        // Index 1 is 小波, friend id 2, the one friend given stored details here. The edit test
        // expects exactly these values in the dialog.
        friends[1].remark = QStringLiteral("老同学");
        friends[1].phones = {QStringLiteral("13911112222")};
        friends[1].emails = {QStringLiteral("bo@example.cn")};
        // Set before signing in, because the friend list read right after it has to contain them.
        backend().settingsOf(fx->account).friends = friends;
        QVERIFY(fx->signIn());
        signedInFriends = service()->getFriendList();
        QCOMPARE(signedInFriends.size(), friends.size());
        MainWindowSeams seams;
        // A real message box would wait for a click that no test makes. This one notes its title
        // and text and answers at once.
        seams.runMessageBox = [this](QMessageBox &box) {
            boxTexts << box.windowTitle() + QLatin1Char('|') + box.text();
            return boxAnswer;
        };
        mainseams::set(seams);
    }
    void init()
    {
        // Tests replace this list or make the back end send a shorter one, so each starts again
        // from the one taken at sign-in.
        service()->friendList = signedInFriends;
        QJsonObject partner{{"accid", "ai_bot"}, {"nickName", "小助手"}};
        // The answer is put in place before the window is made, so a request from the new window
        // already finds 小助手 as AI partner.
        backend().injectFault("POST", "/friend/list/ai",
                              FakeReply::ok(QJsonObject{{"k", QJsonArray{partner}}}), 1);
        w = fx->createWindow();
        QVERIFY(w);
        // The partner list arrives later than the window. Without this wait 小助手 could still count
        // as an ordinary friend, and both the search and the masked number would come out
        // differently.
        TRY_VERIFY(service()->aiPartnerAccids.contains("ai_bot"));
        w->switchMainPage(MainWindow::ContactsPage);
        boxTexts.clear();
        boxAnswer = QMessageBox::No;
    }
    // Deletes the window and nothing else; the sign-in stays for the next test.
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase()
    {
        // The message box handler holds a pointer to this test object, so it is taken out before
        // the object goes.
        mainseams::set({});
        fx.reset();
    }

    void friendsGroupedUnderLetters()
    {
        const QStringList rows = shownRows();
        const QStringList headers = rows.filter(QRegularExpression("^\\["));
        QCOMPARE(headers, (QStringList{"[#]", "[A]", "[B]", "[X]", "[Z]", "[É]"}));
        // The empty name shows as 未知 under #; 艾米 (0xB0AC) under A, 小波 and 小助手 under X.
        QCOMPARE(rows.at(0), QStringLiteral("[#]"));
        // Row 0 is the header, so the two friends under # are rows 1 and 2. They are compared as a
        // set; the order within a group is the matter of the grouping rules' own test.
        QCOMPARE((QSet<QString>{rows.at(1), rows.at(2)}), (QSet<QString>{"42", "未知"}));
        QCOMPARE((QSet<QString>{rows.at(4), rows.at(5)}), (QSet<QString>{"艾米", "apple"}));
        QCOMPARE(rows.mid(rows.indexOf("[X]") + 1, 2), (QStringList{"小波", "小助手"}));
        // Six headers and one row for each friend: nobody is lost and nobody is listed twice.
        QCOMPARE(rows.count(), 6 + signedInFriends.size());
        QCOMPARE(rows.at(rows.indexOf("[Z]") + 1), QStringLiteral("张三"));
        QCOMPARE(rows.at(rows.indexOf("[B]") + 1), QStringLiteral("Banana"));
        QCOMPARE(letterButtons(), (QStringList{"#", "A", "B", "X", "Z", "É"}));
        QVERIFY(letterBar()->isVisible());
        // Friend rows carry their place in the service's list.
        for (int i = 0; i < rowCount(list()); ++i) {
            // The stored value is a position in the service's list as it was when the rows were
            // made, so the rows have to be rebuilt whenever that list changes.
            const QVariant place = rowData(list(), i, Qt::UserRole);
            if (place.isValid()) {
                const QString name = signedInFriends.at(place.toInt()).name;
                QCOMPARE(rows.at(i), name.isEmpty() ? QStringLiteral("未知") : name);
            }
        }
        saveScreenshot(w, "contacts_groups");
    }

    // An empty list on the plain "all" tab is taken as not loaded yet. It gets the loading line,
    // and the letters stay, unlike on a filtered tab with no match, where the bar hides.
    void emptyListShowsLoadingAndKeepsLetters()
    {
        setListed({});
        QCOMPARE(shownRows(), QStringList{"(通讯录加载中...)"});
        TRY_COMPARE(letterButtons(), (QStringList{"#", "A", "B", "X", "Z", "É"}));
    }

    void tabsFilterByRegistration()
    {
        QTest::mouseClick(tabButton("注册用户"), Qt::LeftButton);
        // Headers whose friends are all filtered out go too: # and É have no registered friend
        // here.
        QCOMPARE(shownRows(), (QStringList{"[A]", "艾米", "[B]", "Banana", "[X]", "小波", "小助手",
                                           "[Z]", "张三"}));
        TRY_COMPARE(letterButtons(), (QStringList{"A", "B", "X", "Z"}));
        QTest::mouseClick(tabButton("未注册用户"), Qt::LeftButton);
        QCOMPARE(shownRows().filter(QRegularExpression("^\\[")),
                 (QStringList{"[#]", "[A]", "[É]"}));
        // All registered: the unregistered tab has nothing and says so; the letter bar hides.
        QList<FriendInfo> registered = signedInFriends;
        for (FriendInfo &info : registered)
            info.isRegistered = true;
        // The unregistered tab is still chosen: loading the list again keeps the tab.
        setListed(registered);
        QCOMPARE(shownRows(), QStringList{"(没有未注册的用户)"});
        QVERIFY(letterBar()->isHidden());
        for (FriendInfo &info : registered)
            info.isRegistered = false;
        QTest::mouseClick(tabButton("注册用户"), Qt::LeftButton);
        setListed(registered);
        QCOMPARE(shownRows(), QStringList{"(没有已注册的用户)"});
        QTest::mouseClick(tabButton("全部"), Qt::LeftButton);
        // Registration doesn't matter on this tab, so the friends all come back although each is
        // marked unregistered by now.
        QCOMPARE(shownRows().size(), 6 + registered.size());
    }

    void searchNarrowsTheList()
    {
        // Found in the middle of a name and in another case: "AN" matches Banana.
        search()->setText("AN");
        QCOMPARE(shownRows(), (QStringList{"[B]", "Banana"}));
        // The blanks round the text are cut before searching; the notice further down quotes "小"
        // without them.
        search()->setText("  小 ");
        // The AI partner 小助手 is never found by a search.
        QCOMPARE(shownRows(), (QStringList{"[X]", "小波"}));
        QTest::mouseClick(tabButton("未注册用户"), Qt::LeftButton);
        // Search and tab apply together. 小波 matches the text but is registered, so nothing is left
        // on this tab.
        QCOMPARE(shownRows(), QStringList{"(未找到与\"小\"匹配的好友)"});
        QTest::mouseClick(tabButton("全部"), Qt::LeftButton);
        search()->clear();
        QCOMPARE(shownRows().size(), 6 + signedInFriends.size());
    }

    void friendListChangeRebuildsTheList()
    {
        // The list is changed first and the signal sent after it, since the window reads the
        // service's list when it hears the signal. No explicit reload is made here.
        service()->friendList = signedInFriends.mid(0, 1);
        emit service()->contacts()->friendListChanged();
        QCOMPARE(shownRows(), (QStringList{"[A]", "艾米"}));
    }

    void letterBarScrollsToItsGroup()
    {
        QScrollBar *bar = list()->verticalScrollBar();
        // In a list that fits its view the scroll bar stays at 0, and the checks below would say
        // nothing about the letter buttons.
        QVERIFY2(bar->maximum() > 0, "the list must be taller than its view");
        QTest::mouseClick(letterButton("X"), Qt::LeftButton);
        QVERIFY(bar->value() > 0);
        const int xHeader = shownRows().indexOf("[X]");
        // A point just inside the upper left corner, so this is the first row in view.
        const int top = list()->indexAt(QPoint(5, 2)).row();
        // At the top unless the list cannot scroll that far.
        QVERIFY(top == xHeader || bar->value() == bar->maximum());
        QTest::mouseClick(letterButton("#"), Qt::LeftButton);
        QCOMPARE(bar->value(), 0);
        // Without friends the letter bar keeps its buttons over the one notice row; a button
        // whose header lies beyond that row does nothing.
        setListed({});
        QCOMPARE(shownRows(), QStringList{"(通讯录加载中...)"});
        // With the full list the header of Z was row 11; now a single row is left, so the button
        // has no target and the list must stay where it is.
        QPushButton *z = letterButton("Z");
        QVERIFY(z);
        QTest::mouseClick(z, Qt::LeftButton);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(list()->indexAt(QPoint(5, 2)).row(), 0);
    }

    void rowClickOpensTheDetail()
    {
        // Headers open nothing.
        emit list()->clicked(rowIndex(list(), 0));
        // Row 0 is the "[#]" header, which has no friend behind it.
        QVERIFY(content()->currentWidget() != detailPage());
        clickRowOf("小波");
        QCOMPARE(content()->currentWidget(), detailPage());
        QCOMPARE(detailText("detailNameLabel"), QStringLiteral("小波"));
        QCOMPARE(detailText("detailNickLabel"), QStringLiteral("昵称: 小波"));
        QCOMPARE(detailText("detailAccountLabel"), QStringLiteral("Nuvarin号: --"));
        // The first value is the remark. It shows the name, not the stored 老同学: the card is filled
        // from the friend list entry, and the stored details are fetched when editing starts.
        QCOMPARE(detailValues(), (QStringList{"小波", "--", "小波", "0个", "通过扫一扫添加"}));
        QCOMPARE(detailText("detailAvatarLabel"), QStringLiteral("小"));
        saveScreenshot(w, "contacts_friend_detail");
    }

    // A chat started as a new user starts it, all with the mouse and in the window at its fixed
    // size: the contacts tab, a friend's row, then "发消息" on the friend's card.
    void messageFromTheFriendCardOpensTheChat()
    {
        // init() has already opened the contacts page, so this goes back to the chats first and
        // lets the click on the navigation button do the work.
        w->switchMainPage(MainWindow::ChatsPage);
        QTest::mouseClick(fx->find<QToolButton>("contactsNavBtn"), Qt::LeftButton);
        const QModelIndex row = rowOf("小波");
        QVERIFY(row.isValid());
        // Item views take their mouse events on the viewport, and visualRect() is in viewport
        // coordinates as well.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(row).center());
        QCOMPARE(content()->currentWidget(), detailPage());
        QCOMPARE(w->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));

        // The bar is in the card's column, at its height, under the rows and above the edit
        // button; the card scrolls to it.
        auto *column = fx->find<QWidget>("contactDetailColumn");
        auto *bar = fx->find<QWidget>("detailActionBar");
        auto *message = fx->find<QPushButton>("detailMessageButton");
        QVERIFY(column->isAncestorOf(bar));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->height(), 100);
        // Positions are mapped to the column, the common parent, before they are compared; each
        // widget's own position is relative to its direct parent.
        const QRect barRect(bar->mapTo(column, QPoint(0, 0)), bar->size());
        const QWidget *lastRow = detailPage()->findChildren<QLabel *>("detailValue").last();
        QVERIFY(lastRow->mapTo(column, QPoint(0, lastRow->height())).y() <= barRect.top());
        QVERIFY(barRect.bottom() <
                fx->find<QPushButton>("contactEditBtn")->mapTo(column, QPoint(0, 0)).y());
        // A scroll area puts its content widget into a viewport, so the area itself is two parents
        // up from the column.
        auto *scroll = qobject_cast<QScrollArea *>(column->parentWidget()->parentWidget());
        QVERIFY(scroll);
        // Even when scrolled to the very end, the card must still show the bar as a whole, not cut
        // off at the top.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(bar->mapTo(scroll->viewport(), QPoint(0, 0)), bar->size())));

        // The call buttons are shown and take clicks (the calls themselves: tests/calls).
        for (const char *name : {"detailVoiceCallButton", "detailVideoCallButton"}) {
            auto *call = fx->find<QPushButton>(name);
            QVERIFY(call->isVisible());
            QVERIFY(call->isEnabled());
        }
        QCOMPARE(content()->currentWidget(), detailPage());

        const QImage shot = saveScreenshot(w, "contacts_friend_message_bar");
        // Colours are read from the rendered picture, so a style that is set but not drawn would
        // fail here.
        QCOMPARE(colorAt(shot, w, message, 6, message->height() / 2), QColor(palette::kAccent));
        QCOMPARE(colorAt(shot, w, bar, 2, 2), QColor(palette::kContent));

        QTest::mouseClick(message, Qt::LeftButton);
        QCOMPARE(content()->currentWidget()->objectName(), QStringLiteral("chatPage"));
        // The conversation of a friend goes by the friend's accid, not by the numeric friend id.
        QCOMPARE(w->openConversationId(), QStringLiteral("accid_bo"));
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("小波"));
        QVERIFY(fx->find<QToolButton>("chatNavBtn")->isChecked());
    }

    void aiPartnerDetailHidesTheNumber()
    {
        clickRowOf("小助手");
        QCOMPARE(detailText("detailAccountLabel"), QStringLiteral("Nuvarin号: ****"));
        QCOMPARE(detailValues().last(), QStringLiteral("AI 助手"));
        // The friend without a name is found by the text its row shows, 未知.
        clickRowOf("未知");
        QCOMPARE(detailText("detailNickLabel"), QStringLiteral("昵称: --"));
        QCOMPARE(detailText("detailAvatarLabel"), QStringLiteral("?"));
    }

    // There is one detail page for all friends, so its buttons have to be wired anew each time. A
    // handler left from A would open A's chat or send A's id, 1, together with B's, 2. Message,
    // edit and blacklist are tried in turn.
    void showingBLeavesNoHandlerOfA()
    {
        const FriendInfo a = listed("accid_amy");
        const FriendInfo b = listed("accid_bo");
        w->showFriendDetail(a);
        w->showFriendDetail(b);
        fx->find<QPushButton>("detailMessageButton")->click();
        QCOMPARE(content()->currentWidget(), fx->find<QWidget>("chatPage"));
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("小波"));

        // The message button has left the detail page, so A and B are shown again, in the same
        // order.
        w->showFriendDetail(a);
        w->showFriendDetail(b);
        QString nickname;
        NextDialog edit([&nickname](QDialog *dialog) { nickname = field(dialog, "editNickname"); });
        fx->find<QPushButton>("contactEditBtn")->click();
        TRY_VERIFY(edit.opened);
        QCOMPARE(nickname, QStringLiteral("小波"));

        backend().clearRequests();
        auto *blacklist = fx->find<QCheckBox>("detailBlacklistSwitch");
        blacklist->click();
        // Waits for B's request before looking for one of A's, so a leftover handler has had its
        // turn too.
        TRY_COMPARE(requestsTo("GET", "/friend/add-blacklist/2"), 1);
        QCOMPARE(requestsTo("GET", "/friend/add-blacklist/1"), 0);
        blacklist->click();
        TRY_COMPARE(requestsTo("GET", "/friend/del-blacklist/2"), 1);
        QCOMPARE(requestsTo("GET", "/friend/del-blacklist/1"), 0);
    }

    void blacklistSwitchSendsAddThenRemove()
    {
        // A copy taken while 艾米 is listed. Once on the blacklist she is gone from the list, and
        // looking her up again would give an empty friend.
        const FriendInfo amy = listed("accid_amy");
        w->showFriendDetail(amy);
        auto *blacklist = fx->find<QCheckBox>("detailBlacklistSwitch");
        QVERIFY(!blacklist->isChecked());
        backend().clearRequests();
        blacklist->click();
        TRY_COMPARE(requestsTo("GET", "/friend/add-blacklist/1"), 1);
        // The back end leaves a blacklisted friend out of the list.
        TRY_VERIFY(!shownRows().contains("艾米"));
        blacklist->click();
        TRY_COMPARE(requestsTo("GET", "/friend/del-blacklist/1"), 1);
        TRY_VERIFY(shownRows().contains("艾米"));
        // Showing a friend again starts unchecked and sends nothing.
        blacklist->setChecked(true);
        // Setting the switch from code sends a request just as a click does, the second add in
        // this test. Showing a friend therefore has to reset the switch without letting that count
        // as a change.
        TRY_COMPARE(requestsTo("GET", "/friend/add-blacklist/1"), 2);
        w->showFriendDetail(amy);
        QVERIFY(!blacklist->isChecked());
        // That nothing is sent can't be waited for, so this gives a stray request 50 ms to arrive.
        // The count of removals must still be 1.
        QTest::qWait(50);
        QCOMPARE(requestsTo("GET", "/friend/del-blacklist/1"), 1);
        blacklist->click(); // on again: the back end's state is on, a click sends an add
        TRY_COMPARE(requestsTo("GET", "/friend/add-blacklist/1"), 3);
        blacklist->click();
        // Ends with 艾米 off the blacklist, because the back end is not reset between tests.
        TRY_COMPARE(requestsTo("GET", "/friend/del-blacklist/1"), 2);
        TRY_VERIFY(shownRows().contains("艾米"));
    }

    void editRefusesIdsThatAreNotFriendIds_data()
    {
        QTest::addColumn<QString>("friendId");
        QTest::newRow("zero") << "0";
        QTest::newRow("empty") << "";
        QTest::newRow("not a number") << "x";
        QTest::newRow("above 32 bits") << "3000000000";
    }
    void editRefusesIdsThatAreNotFriendIds()
    {
        QFETCH(QString, friendId);
        FriendInfo info = listed("accid_bo");
        // Changes the copy alone. The accid stays right, so the details can still be fetched and
        // the dialog opens; the bad id matters when saving.
        info.friendId = friendId;
        w->showFriendDetail(info);
        backend().clearRequests();
        bool stillOpen = false;
        NextDialog edit([&](QDialog *dialog) {
            dialog->findChild<QPushButton *>("editSave")->click();
            // Read inside the action, because a dialog left open is rejected right after it.
            stillOpen = dialog->isVisible();
        });
        fx->find<QPushButton>("contactEditBtn")->click();
        TRY_VERIFY(edit.opened);
        QVERIFY(stillOpen);
        QCOMPARE(toastsOn(w).isEmpty() ? QString() : toastsOn(w).last()->text(),
                 QStringLiteral("该联系人不支持编辑"));
        // The path a wrong id would lead to is not known, so no PUT of any kind may have been
        // sent.
        for (const RecordedRequest &request : backend().requests())
            QVERIFY(request.method != "PUT");
    }

    void editStartsFromStoredDetailsAndSaves()
    {
        w->showFriendDetail(listed("accid_bo"));
        QStringList start;
        NextDialog edit([&](QDialog *dialog) {
            // The fields are noted before the nickname is changed, so they are the values the
            // dialog started with.
            start = QStringList{field(dialog, "editNickname"), field(dialog, "editRemark"),
                                field(dialog, "editPhone"), field(dialog, "editEmail")};
            dialog->findChild<QLineEdit *>("editNickname")->setText("  波波 ");
            dialog->findChild<QPushButton *>("editSave")->click();
        });
        // Cleared before the first click, so the count below covers both clicks.
        backend().clearRequests();
        auto *editButton = fx->find<QPushButton>("contactEditBtn");
        editButton->click();
        // A second click while the details are on their way asks for nothing more.
        QVERIFY(!editButton->isEnabled());
        editButton->click();
        TRY_VERIFY(edit.opened);
        // The dialog closed through its own save button and did not need to be rejected.
        QVERIFY(!edit.stayedOpen);
        QCOMPARE(requestsTo("GET", "/friend/details/accid/accid_bo"), 1);
        QVERIFY(editButton->isEnabled());
        QCOMPARE(start, (QStringList{"小波", "老同学", "13911112222", "bo@example.cn"}));
        // Details are fetched by accid, but saved under the friend id, 2 for 小波.
        TRY_COMPARE(backend().requestsTo("PUT", "/friend/update/2").size(), 1);
        const QJsonObject body = backend().requestsTo("PUT", "/friend/update/2").first().json();
        // The nickname is sent as noteName, without the blanks typed round it. The fields left
        // alone go along unchanged, and phone and mail texts are sent as lists again.
        QCOMPARE(body.value("noteName").toString(), QStringLiteral("波波"));
        QCOMPARE(body.value("remark").toString(), QStringLiteral("老同学"));
        QCOMPARE(body.value("phoneList").toArray(), QJsonArray{"13911112222"});
        QCOMPARE(body.value("emailList").toArray(), QJsonArray{"bo@example.cn"});
        TRY_VERIFY(!toastsOn(w).isEmpty() && toastsOn(w).last()->text() == "已保存");
        // Saving the nickname must not wipe the stored remark. Index 1 is 小波, as in
        // initTestCase().
        const FakeFriend stored = backend().settingsOf(fx->account).friends.at(1);
        QCOMPARE(stored.remark, QStringLiteral("老同学"));
    }

    void editDialogScreenshot()
    {
        w->showFriendDetail(listed("accid_zhang"));
        // The action just takes the picture, so the dialog is closed by the rejection and nothing
        // is saved.
        NextDialog edit([](QDialog *dialog) { saveScreenshot(dialog, "contacts_edit_dialog"); });
        fx->find<QPushButton>("contactEditBtn")->click();
        TRY_VERIFY(edit.opened);
    }

    // A save is asked from the detail page, so its answer finds the page built.
    void failedSaveSaysSo()
    {
        w->showFriendDetail(listed("accid_amy"));
        // The failure is signalled directly, without a request. The toast has its own fixed text
        // and leaves out the one that came with the failure.
        emit service()->contacts()->friendInfoUpdated(false, QStringLiteral("服务器内部错误"));
        QCOMPARE(toastsOn(w).last()->text(), QStringLiteral("保存失败"));
    }

    void deleteAsksFirst()
    {
        w->showFriendDetail(listed("accid_apple"));
        backend().clearRequests();
        boxAnswer = QMessageBox::No;
        // The first round answers No: the box is asked, but the page stays and nothing is sent.
        fx->find<QPushButton>("contactDeleteFriendBtn")->click();
        QCOMPARE(boxTexts,
                 QStringList{"确认删除|确定要删除好友\"apple\"吗？\n\n删除后将无法接收对方消息。"});
        QCOMPARE(content()->currentWidget(), detailPage());
        QTest::qWait(50);
        QCOMPARE(requestsTo("DELETE", "/friend/defriend/3"), 0);

        boxAnswer = QMessageBox::Yes;
        fx->find<QPushButton>("contactDeleteFriendBtn")->click();
        // The card is left at once, before the back end has answered; the request and the shorter
        // list are waited for after that.
        QCOMPARE(content()->currentWidget(), fx->find<QWidget>("emptyPage"));
        TRY_COMPARE(requestsTo("DELETE", "/friend/defriend/3"), 1);
        TRY_VERIFY(!shownRows().contains("apple"));
    }
};

// Qt Test runs the slots in the order they are declared. The deletion comes last, as the back end
// keeps its changes and earlier tests still count on apple.
NUVARIN_TEST_MAIN(TestContacts)
#include "tst_contacts.moc"
