#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Clock.h"
#include "platform/nim/testing.h"
#include "support/Bubbles.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

using namespace testsupport;

namespace {

const char kTeamId[] = "team_shots";
const char kKeyword[] = "Bella";
// Set to write the pictures of this run as the new reference pictures; the table's colours must
// then still name what the new pictures show.
const char kUpdateVariable[] = "NUVARIN_UPDATE_PAGESHOTS";

QDateTime todayAt(int hour, int minute)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute));
}

FakeFriend friendOf(int id, const char *accid, const QString &name, bool online)
{
    FakeFriend entry;
    entry.friendId = id;
    entry.accid = QLatin1String(accid);
    entry.nickName = name;
    entry.username = QStringLiteral("1370000%1").arg(id, 4, 10, QLatin1Char('0'));
    entry.status = online ? 1 : 0;
    return entry;
}

nim::SessionData sessionOf(const char *id, const QDateTime &time, const QString &content,
                           int type = nim::kSessionTypeP2P)
{
    nim::SessionData session;
    session.id = id;
    session.type = type;
    session.msg_timetag = time.toMSecsSinceEpoch();
    session.msg_content = content.toStdString();
    return session;
}

Json::Value memberJson(const QString &accid, int type)
{
    Json::Value member(Json::objectValue);
    member["accid"] = accid.toStdString();
    member["type"] = type;
    return member;
}

nim::IMMessage peerText(const char *from, const QString &to, const char *id, const QString &text,
                        const QDateTime &time)
{
    nim::IMMessage message;
    message.from_id = from;
    message.to_accid = to.toStdString();
    message.client_msg_id = id;
    message.msg_body = text.toStdString();
    message.time = time.toMSecsSinceEpoch();
    return message;
}

// Flat areas only, so the colour sampled inside does not depend on how the bubble scales it.
QPixmap landscape()
{
    QPixmap picture(240, 160);
    picture.fill(QColor(0x7e, 0xc8, 0xe3));
    QPainter painter(&picture);
    painter.fillRect(0, 100, 240, 60, QColor(0x5b, 0x8c, 0x3a));
    return picture;
}

QString referencePath(const QString &page)
{
    return QStringLiteral(NUVARIN_TEST_SOURCE_DIR "/mainwindow/reference/pageshot_%1.png")
        .arg(page);
}

// The area of an anchor in window coordinates: "window"; an object name, "#n" picking the n-th
// shown widget of that name; or "message:<id>" for a transcript row, "message:<id>/bubble" for its
// bubble. Null when there is none.
QRect anchorRect(MainWindow *w, const QString &anchor)
{
    if (anchor == QLatin1String("window"))
        return w->rect();
    if (anchor.startsWith(QLatin1String("message:"))) {
        const QStringList parts = anchor.mid(8).split(QLatin1Char('/'));
        auto *view = w->findChild<MessageDisplayWidget *>(QStringLiteral("messageView"));
        if (!view || !view->hasMessage(parts.first()))
            return {};
        // The row as its column holds it, inside the column's 20 px margins.
        const QRect area = parts.size() == 1
                               ? view->messageRect(parts.first()).adjusted(20, 0, -20, 0)
                               : view->messageGeometry(parts.first()).bubble;
        return area.translated(view->viewport()->mapTo(w, QPoint(0, 0)));
    }
    const QStringList parts = anchor.split(QLatin1Char('#'));
    const int index = parts.size() > 1 ? parts.at(1).toInt() : 0;
    QList<QWidget *> shown;
    for (QWidget *widget : w->findChildren<QWidget *>(parts.first())) {
        if (widget->isVisibleTo(w))
            shown.append(widget);
    }
    if (index >= shown.size())
        return {};
    return QRect(shown.at(index)->mapTo(w, QPoint(0, 0)), shown.at(index)->size());
}

// A point of the anchor in window coordinates; negative values count from the right or bottom
// edge.
QPoint windowPoint(const QRect &anchor, int x, int y)
{
    return anchor.topLeft() +
           QPoint(x < 0 ? anchor.width() + x : x, y < 0 ? anchor.height() + y : y);
}

// Whether the picture has the point's colour for `reach` pixels to both sides, across or down:
// no text or rounded edge close enough to move it when fonts render a little differently.
bool flatAround(const QImage &image, const QPoint &point, int reach)
{
    const QRgb colour = image.pixel(point);
    bool across = true;
    bool down = true;
    for (int d = -reach; d <= reach; ++d) {
        const QPoint h = point + QPoint(d, 0);
        const QPoint v = point + QPoint(0, d);
        across = across && image.rect().contains(h) && image.pixel(h) == colour;
        down = down && image.rect().contains(v) && image.pixel(v) == colour;
    }
    return across || down;
}

QWidget *currentContent(const MainWindowFixture &fx)
{
    auto *stack = fx.find<QStackedWidget>("rightStack");
    return stack ? stack->currentWidget() : nullptr;
}

} // namespace

// Pictures of six pages on a small fixed data set, compared at sampled points with reference
// pictures of the same pages kept in the source tree: a page built anew must look as before.
// Each page comes up in a window of its own, reached through the window's public methods and
// object names only.
class TestPageShots : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    QString shownPage;
    QImage shot;
    QImage reference;

    MainWindow *w() const { return fx->window.get(); }
    MessageDisplayWidget *transcript() const
    {
        return fx->find<MessageDisplayWidget>("messageView");
    }

    // Friends in four letter groups, a team with members, and recent sessions at fixed times of
    // today; two unread texts from 小波 mention Bella, whom the search finds as a contact too.
    void seedData()
    {
        fx->friends.append(friendOf(3, "accid_bai", QStringLiteral("白雪"), false));
        fx->friends.append(friendOf(4, "accid_bella", QStringLiteral("Bella"), false));
        fx->friends.append(friendOf(5, "accid_chen", QStringLiteral("陈晨"), true));
        fx->login.backend.settingsOf(fx->account).friends = fx->friends;

        nim::testing::setSessions(
            {sessionOf(kTeamId, todayAt(9, 50), QStringLiteral("欢迎新成员"),
                       nim::kSessionTypeTeam),
             sessionOf("accid_amy", todayAt(9, 40), QStringLiteral("晚上见")),
             sessionOf("accid_bo", todayAt(9, 20), QStringLiteral("早")),
             sessionOf("accid_chen", todayAt(9, 10), QStringLiteral("好的，收到")),
             sessionOf("accid_bai", todayAt(9, 0).addDays(-1), QStringLiteral("明天见"))});

        const QString me = fx->account.accid;
        nim::Engine::instance().updateTeamState([&me](nim::Engine::TeamState &teams) {
            nim::Engine::StoredTeam team;
            team.info["tid"] = kTeamId;
            team.info["name"] = "读书会";
            team.info["valid"] = 1;
            team.info["member_count"] = 4;
            team.local = true;
            team.members.push_back(memberJson(me, 2));
            for (const char *accid : {"accid_amy", "accid_bo", "accid_chen"})
                team.members.push_back(memberJson(QLatin1String(accid), 0));
            teams[kTeamId] = team;
        });
    }

    void receiveUnreadTexts()
    {
        const QString me = fx->account.accid;
        nim::testing::injectReceivedMessage(peerText(
            "accid_bo", me, "shot_bo1", QStringLiteral("Bella 的生日会几点？"), todayAt(9, 30)));
        nim::testing::injectReceivedMessage(
            peerText("accid_bo", me, "shot_bo2", QStringLiteral("我带蛋糕"), todayAt(9, 31)));
        QVERIFY(nim::testing::waitForIdle());
        // The service reads the sessions again after a pause.
        const auto unreadOfBo = [] {
            for (const ConversationInfo &c : NimService::instance()->getConversationList()) {
                if (c.conversationId == QLatin1String("accid_bo"))
                    return c.unreadCount;
            }
            return -1;
        };
        TRY_COMPARE(unreadOfBo(), 2);
        QVERIFY(nim::testing::waitForIdle());
    }

    // Debounced list refreshes, the transcript's scroll and name-card answers are done, and the
    // layout has caught up, before the picture is taken.
    void settle()
    {
        QVERIFY(nim::testing::waitForIdle());
        for (QTimer *timer : w()->findChildren<QTimer *>(QStringLiteral("scrollToBottomTimer")))
            TRY_VERIFY(!timer->isActive());
        if (const auto *lists = w()->findChild<QTimer *>(QStringLiteral("listsRefreshTimer")))
            TRY_VERIFY(!lists->isActive());
        const QTimer *rows = NimService::instance()->conversationRefreshTimer;
        TRY_VERIFY(!rows || !rows->isActive());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QVERIFY(nim::testing::waitForIdle());
    }

    void showChat()
    {
        w()->openConversation(QStringLiteral("accid_amy"));
        QVERIFY(firstPageShown(QStringLiteral("accid_amy")));
        // The history answer redraws the transcript; the rows go in after it.
        QVERIFY(nim::testing::waitForIdle());
        MessageDisplayWidget *view = transcript();
        QVERIFY(view);
        const QString amy = QStringLiteral("艾米");
        view->append(bubbles::text(QStringLiteral("shot_m1"), false, todayAt(9, 36),
                                   QStringLiteral("你好，今天一起吃饭吗？"), amy));
        view->append(bubbles::text(QStringLiteral("shot_m2"), true, todayAt(9, 37),
                                   QStringLiteral("好呀，六点楼下见")));
        view->append(
            bubbles::localImage(QStringLiteral("shot_m3"), true, todayAt(9, 38), QString()),
            landscape());
        view->append(bubbles::text(QStringLiteral("shot_m4"), false, todayAt(9, 40),
                                   QStringLiteral("晚上见"), amy));
        settle();
        QCOMPARE(currentContent(*fx)->objectName(), QStringLiteral("chatPage"));
        for (const char *id : {"shot_m1", "shot_m2", "shot_m3", "shot_m4"})
            QVERIFY(view->hasMessage(QLatin1String(id)));
    }

    void showConversations()
    {
        w()->switchMainPage(MainWindow::ChatsPage);
        settle();
        auto *list = fx->find<QAbstractItemView>("conversationList");
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->model()->rowCount(), 5);
        // The pointer rests on 陈晨's row.
        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(3, 0)).center());
        settle();
        QCOMPARE(currentContent(*fx)->objectName(), QStringLiteral("emptyPage"));
    }

    void showContacts()
    {
        w()->switchMainPage(MainWindow::ContactsPage);
        settle();
        auto *list = fx->find<QAbstractItemView>("friendList");
        QVERIFY(list && list->isVisible());
        // Five friends under the headers A, B, C and X.
        QVERIFY(list->model()->rowCount() >= 5);
    }

    void showFriendDetail()
    {
        w()->switchMainPage(MainWindow::ContactsPage);
        const QList<FriendInfo> friends = NimService::instance()->getFriendList();
        const auto amy = std::find_if(friends.cbegin(), friends.cend(), [](const FriendInfo &f) {
            return f.accid == QLatin1String("accid_amy");
        });
        QVERIFY(amy != friends.cend());
        w()->showFriendDetail(*amy);
        settle();
        QCOMPARE(currentContent(*fx)->objectName(), QStringLiteral("contactDetailPage"));
    }

    // The card scrolled to its end, where the edit, blacklist and delete actions are.
    void showFriendDetailEnd()
    {
        showFriendDetail();
        auto *scroll = currentContent(*fx)->findChild<QScrollArea *>();
        QVERIFY(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }

    void showChatSettings()
    {
        w()->openConversation(QLatin1String(kTeamId));
        QVERIFY(firstPageShown(QLatin1String(kTeamId)));
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(w()->openConversationIsTeam());
        w()->showChatSettings();
        settle();
        QCOMPARE(currentContent(*fx)->objectName(), QStringLiteral("chatSettingsPage"));
        // The user and three friends, then the add cell.
        QCOMPARE(currentContent(*fx)->findChildren<QWidget *>(QStringLiteral("memberCell")).size(),
                 4);
    }

    void showSearch()
    {
        w()->switchMainPage(MainWindow::ChatsPage);
        w()->showGlobalSearchResults(QLatin1String(kKeyword));
        // The store's hits come from its search thread, in a later turn.
        QWidget *page = nullptr;
        TRY_VERIFY((page = w()->findChild<QWidget *>(QStringLiteral("searchResultPage"))) &&
                   page->isVisible());
        settle();
        // A section title and a contact, a section title and a chat record.
        const auto *list = page->findChild<QAbstractItemView *>();
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 4);
    }

    // A new window showing the page, its picture in the test output, and the reference picture.
    void capture(const QString &page)
    {
        shownPage.clear();
        QVERIFY(fx->createWindow());
        // The pointer waits on the empty middle of the title bar, where nothing lights up.
        QTest::mouseMove(w(), QPoint(MainWindow::kWidth / 2, 18));
        settle();
        if (page == QLatin1String("chat"))
            showChat();
        else if (page == QLatin1String("conversations"))
            showConversations();
        else if (page == QLatin1String("contacts"))
            showContacts();
        else if (page == QLatin1String("frienddetail"))
            showFriendDetail();
        else if (page == QLatin1String("frienddetailend"))
            showFriendDetailEnd();
        else if (page == QLatin1String("chatsettings"))
            showChatSettings();
        else if (page == QLatin1String("search"))
            showSearch();
        else
            QFAIL(qPrintable(QStringLiteral("no page ") + page));
        if (QTest::currentTestFailed())
            return;
        shot = saveScreenshot(w(), QStringLiteral("pageshot_") + page);
        QVERIFY(!shot.isNull());
        if (qEnvironmentVariableIsSet(kUpdateVariable)) {
            QDir().mkpath(QFileInfo(referencePath(page)).absolutePath());
            QVERIFY(shot.save(referencePath(page)));
        }
        reference = QImage(referencePath(page));
        QVERIFY2(!reference.isNull(), qPrintable(referencePath(page)));
        shownPage = page;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        clock::setNow(todayAt(10, 0));
        fx = std::make_unique<MainWindowFixture>();
        seedData();
        QVERIFY(fx->signIn());
        receiveUnreadTexts();
    }
    void cleanupTestCase()
    {
        fx.reset();
        clock::reset();
    }

    void pointMatchesReference_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // The reference picture's colour there, named so the table says what it samples.
        QTest::addColumn<QString>("colour");
        const auto row = [](const char *page, const char *what, const char *anchor, int x, int y,
                            const char *colour) {
            QTest::addRow("%s: %s", page, what)
                << QString::fromLatin1(page) << QString::fromLatin1(anchor) << x << y
                << QString::fromLatin1(colour);
        };
        row("chat", "header", "chatHeader", -120, 10, "#13151b");
        row("chat", "transcript", "messageView", -20, 12, "#0d0f14");
        row("chat", "peer bubble", "message:shot_m1/bubble", 8, 5, "#1a1d26");
        row("chat", "own bubble", "message:shot_m2/bubble", 8, 5, "#4d7cff");
        row("chat", "own avatar", "message:shot_m2", -40, 20, "#3a3f4b");
        row("chat", "picture", "message:shot_m3/bubble", 40, 40, "#7ec8e3");
        row("chat", "line above the tool bar", "chatToolBar", -200, 0, "#212328");
        row("chat", "tool bar", "chatToolBar", -200, 22, "#13151b");
        row("chat", "input area", "inputArea", 4, 4, "#13151b");
        row("chat", "send button", "sendBtn", 10, 20, "#4d7cff");
        row("chat", "selected conversation", "conversationList", -30, 110, "#1c253f");

        row("conversations", "list pane", "conversationList", 150, -40, "#13151b");
        row("conversations", "search row", "leftStack", 150, 8, "#13151b");
        row("conversations", "search field", "chatSearchEdit", -14, 17, "#1a1d26");
        row("conversations", "line under the search row", "leftStack", 150, 70, "#212328");
        row("conversations", "team avatar tile", "conversationList", 28, 32, "#000064");
        row("conversations", "hovered row", "conversationList", -30, 228, "#1e2026");
        row("conversations", "unread badge", "conversationList", -36, 160, "#f5484b");
        row("conversations", "empty page", "rightStack", 40, 40, "#0d0f14");

        row("contacts", "list pane", "friendList", 140, -40, "#13151b");
        row("contacts", "search field", "searchEdit", -14, 17, "#1a1d26");
        row("contacts", "line under the search row", "leftStack", 150, 58, "#212328");
        row("contacts", "create team button", "leftStack", 250, 79, "#1a1d26");
        row("contacts", "chosen tab", "leftStack", 16, 157, "#4d7cff");
        row("contacts", "other tab", "leftStack", 78, 157, "#1a1d26");
        row("contacts", "online friend's tile", "friendList", 20, 60, "#4caf50");
        row("contacts", "offline friend's tile", "friendList", 20, 150, "#9e9e9e");

        row("frienddetail", "page", "contactDetailPage", 40, 60, "#0d0f14");
        row("frienddetail", "top bar", "contactDetailPage", 200, 20, "#0d0f14");
        row("frienddetail", "avatar tile", "detailAvatarLabel", 8, 40, "#4d7cff");
        row("frienddetail", "line under the first row", "contactDetailPage", 438, 330, "#1b1d22");
        row("frienddetail", "message button", "detailMessageButton", 10, 20, "#4d7cff");
        row("frienddetail", "call button", "detailVoiceCallButton", 6, 20, "#1b1d22");
        row("frienddetail", "edit button", "contactEditBtn", -40, 20, "#13151b");
        row("frienddetailend", "edit button", "contactEditBtn", -40, 20, "#13151b");
        row("frienddetailend", "blacklist row", "detailBlacklistSwitch", -400, 8, "#13151b");
        row("frienddetailend", "blacklist switch, off", "detailBlacklistSwitch", 22, 12, "#2a2d36");
        row("frienddetailend", "delete button", "contactDeleteFriendBtn", -40, 20, "#30161a");
        row("frienddetailend", "scroll bar handle", "contactDetailPage", -4, -60, "#25272b");

        row("chatsettings", "page", "chatSettingsPage", 20, 20, "#0d0f14");
        row("chatsettings", "member card", "memberCard", 385, 14, "#13151b");
        row("chatsettings", "member tile", "memberStrip", 4, 20, "#3a3f4b");
        row("chatsettings", "add member tile", "addMemberCell", 4, 20, "#212328");
        row("chatsettings", "gap under the member card", "memberCard", 385, 102, "#0d0f14");
        row("chatsettings", "link row", "settingsLinkRow", -60, 25, "#13151b");
        row("chatsettings", "switch row", "settingsSwitchRow", 300, 8, "#13151b");
        row("chatsettings", "mute switch, off", "teamMuteSwitch", 22, 12, "#2a2d36");
        row("chatsettings", "scroll bar handle", "chatSettingsPage", -6, 64, "#25272b");

        // The rows: a 36 px section title, a 60 px contact, a title, a 68 px chat record.
        row("search", "contacts section title", "searchResultList", -20, 18, "#13151b");
        row("search", "contact row", "searchResultList", -20, 75, "#13151b");
        row("search", "contact's avatar", "searchResultList", 38, 49, "#4d7cff");
        row("search", "line under the contact", "searchResultList", 150, 95, "#1c1e24");
        row("search", "records section title", "searchResultList", -20, 114, "#0d0f14");
        row("search", "record's avatar", "searchResultList", 38, 149, "#4d7cff");
        row("search", "line under the record", "searchResultList", 150, 199, "#16181d");
        row("search", "below the results", "searchResultList", 150, -40, "#0d0f14");
    }

    void pointMatchesReference()
    {
        QFETCH(QString, page);
        QFETCH(QString, anchor);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, colour);
        if (page != shownPage)
            capture(page);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shot.size(), reference.size());
        const QRect area = anchorRect(w(), anchor);
        QVERIFY2(!area.isNull(), qPrintable(QStringLiteral("no widget ") + anchor));
        const QPoint point = windowPoint(area, x, y) * shot.devicePixelRatio();
        QVERIFY(shot.rect().contains(point));
        QCOMPARE(QColor(shot.pixel(point)).name(), QColor(reference.pixel(point)).name());
        QCOMPARE(QColor(reference.pixel(point)).name(), colour);
        QVERIFY2(flatAround(reference, point, 2), "the point lies next to an edge or text");
    }
};

NUVARIN_TEST_MAIN(TestPageShots)
#include "tst_pageshots.moc"
