#include "app/NimService.h"
#include "discover/DiscoverWidget.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/IntranetService.h"
#include "lanroom/IntranetWidget.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/LanRoomFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace testsupport;

namespace {

const QString kDemoTeam = QStringLiteral("900001");
constexpr int kLanRoomTag = 19;

Json::Value teamInfo(const std::string &tid, const std::string &name)
{
    Json::Value info(Json::objectValue);
    info["tid"] = tid;
    info["name"] = name;
    info["creator"] = "accid_peer";
    info["member_count"] = 1;
    info["valid"] = 1;
    return info;
}

Json::Value member(const std::string &accid, int type)
{
    Json::Value m(Json::objectValue);
    m["accid"] = accid;
    m["type"] = type;
    m["create_timetag"] = Json::Int64(1700000000000);
    return m;
}

} // namespace

// The LAN-room page inside the signed-in window: opened from the Discover tile, against the
// stand-in's intranet API, our IM layer and a peer on the in-process bus.
class TestRoomWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MdnsBus bus;
    ManualClock peerClock;
    MainWindow *w = nullptr;

    IntranetService *room() const { return IntranetService::instance(); }
    IntranetWidget *page() const { return w->findChild<IntranetWidget *>(); }
    QStackedWidget *rightStack() const { return fx->find<QStackedWidget>("rightStack"); }

    int ensureRequests() const
    {
        return fx->login.requestCount("POST", FakeBackend::intranetPath("room/ensure"));
    }

    bool listShows(const QString &text) const
    {
        RoomMessageModel *model = page()->messageModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->rowAt(i).text == text)
                return true;
        }
        return false;
    }

    // As the Discover page's tile does.
    void openRoom()
    {
        QTest::mouseClick(fx->find<QToolButton>("discoverNavBtn"), Qt::LeftButton);
        emit w->discoverPage()->appActivated(kLanRoomTag);
    }

    // The room open and bound, with the bound team's history in: it joins the room's list when
    // it comes.
    void openBoundRoom()
    {
        QSignalSpy histories(NimService::instance(), &NimService::intranetTeamMessagesFetched);
        const int asked = historyQueries();
        openRoom();
        QVERIFY(room()->running);
        TRY_COMPARE(room()->boundTeamId, kDemoTeam);
        QVERIFY(nim::testing::waitForIdle());
        // Each history asked for meanwhile has come.
        TRY_COMPARE(histories.size(), historyQueries() - asked);
        QVERIFY(nim::testing::waitForIdle());
    }
    // The bound team's history pages asked of our IM layer so far.
    static int historyQueries()
    {
        int asked = 0;
        const QString query = QStringLiteral("nim_msglog_query_msg_online_async");
        for (const auto &call : nim::testing::calls(query))
            asked += call.args.value(QStringLiteral("id")).toString() == kDemoTeam ? 1 : 0;
        return asked;
    }

    void tickBoth(IntranetService *peer)
    {
        room()->onTick();
        peer->onTick();
        bus.settle();
    }

private slots:
    void initTestCase()
    {
        fx = std::make_unique<MainWindowFixture>();
        IntranetSeams seams;
        seams.transport = bus.factory();
        seams.listenAddress = QHostAddress(QHostAddress::LocalHost);
        seams.announcedAddress = QStringLiteral("127.0.0.1");
        seams.tickIntervalMs = 0;
        seams.intranetApiBase =
            QStringLiteral("http://127.0.0.1:%1/intranet/").arg(fx->login.backend.port());
        QVERIFY(room()->setSeams(seams));
        // The demo's room: a team of the network that our IM layer does not hold.
        fx->login.backend.setEnsuredRoom(
            fx->account, {kDemoTeam, QStringLiteral("demo-network"),
                          QStringLiteral("demo_room_master"), true});
        fx->login.backend.setMyRooms(fx->account, {kDemoTeam});
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }

    void cleanupTestCase()
    {
        fx.reset();
    }

    // The unbound demo room: one "room/ensure" at the start, the room shown alone, and the
    // ticks neither ask again at once nor repeat a toast.
    void unboundDemoRoom()
    {
        openRoom();
        QVERIFY(page());
        QCOMPARE(rightStack()->currentWidget(), page());
        QVERIFY(room()->running);
        TRY_COMPARE(room()->boundTeamId, kDemoTeam);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(page()->statusLabel()->text(), QStringLiteral("1 人在线"));
        const int asked = ensureRequests();
        QCOMPARE(asked, 1);
        const int toasts = toastsOn(w).size();
        for (int i = 0; i < 5; ++i) {
            room()->onTick();
            QTest::qWait(50);
            QVERIFY(nim::testing::waitForIdle());
        }
        QVERIFY(ensureRequests() - asked <= 1);
        QVERIFY(toastsOn(w).size() - toasts <= 1);
        QCOMPARE(page()->statusLabel()->text(), QStringLiteral("1 人在线"));
    }

    // A peer joins, a typed message reaches it, and its answer appears in the list.
    void endToEnd()
    {
        openBoundRoom();
        auto peer = lanService(bus, peerClock, QStringLiteral("accid_peer"), QStringLiteral("小林"),
                               QStringLiteral("127.0.0.1"));
        peer->start();
        TRY_VERIFY((tickBoth(peer.get()), room()->anyPeerLinked()));
        QCOMPARE(page()->statusLabel()->text(), QStringLiteral("2 人在线"));

        QLineEdit *input = page()->input();
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("hello room"));
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(input->text(), QString());
        TRY_VERIFY(std::any_of(peer->recentMessages.cbegin(), peer->recentMessages.cend(),
                               [](const IntranetMessage &m) { return m.text == "hello room"; }));

        peer->sendText(QStringLiteral("收到，马上到"));
        TRY_VERIFY(listShows(QStringLiteral("收到，马上到")));
        QVERIFY(listShows(QStringLiteral("hello room")));

        // A group card of the peer: joining goes through our IM layer and opens the chat.
        nim::testing::putTeam(teamInfo("77001", "周末爬山"), false);
        nim::testing::putTeamMembers("77001", {member("accid_peer", 2)});
        IntranetTeamCard card;
        card.teamId = QStringLiteral("77001");
        card.teamName = QStringLiteral("周末爬山");
        card.creatorAccid = QStringLiteral("accid_peer");
        card.creatorNick = QStringLiteral("小林");
        // Cards travel through the bound IM team only; the relay puts it into the room's list.
        IntranetMessage cardMessage;
        cardMessage.guid = QStringLiteral("card-77001");
        cardMessage.from = QStringLiteral("accid_peer");
        cardMessage.nick = QStringLiteral("小林");
        cardMessage.kind = QStringLiteral("groupCard");
        cardMessage.text = teamCardToJson(card);
        cardMessage.ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        room()->appendMessage(cardMessage);
        int cardRow = -1;
        TRY_VERIFY([&] {
            for (int i = 0; i < page()->messageModel()->rowCount(); ++i) {
                if (page()->messageModel()->rowAt(i).teamId == card.teamId)
                    cardRow = i;
            }
            return cardRow >= 0;
        }());
        QPushButton *join = page()->joinButton(cardRow);
        QVERIFY(join);
        QCOMPARE(join->text(), QStringLiteral("加入"));
        QTest::mouseClick(join, Qt::LeftButton);
        TRY_COMPARE(rightStack()->currentWidget()->objectName(), QStringLiteral("chatPage"));
        QCOMPARE(w->findChild<ChatPage *>()->conversationId(), card.teamId);
        // Opened as the team it is, whether or not the team list holds it yet.
        QVERIFY(w->findChild<ChatPage *>()->isTeam());
        bool toasted = false;
        for (QLabel *toast : toastsOn(w))
            toasted = toasted || toast->text() == QStringLiteral("已加入群聊");
        QVERIFY(toasted);
        QVERIFY(IntranetService::isTeamJoined(card.teamId));

        // The next rebuild shows the joined state (the window syncs the page when it shows it).
        page()->syncFromService();
        QPushButton *joined = page()->joinButton(cardRow);
        QVERIFY(joined);
        QCOMPARE(joined->text(), QStringLiteral("已加入"));
        peer->stop();
    }

    // Creating a team from the menu sends its card into the room and mirrors it to the team.
    void createTeamSendsACard()
    {
        openBoundRoom();
        IntranetPageSeams seams;
        seams.runDialog = [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>("netTeamName")->setText(QStringLiteral("午饭群"));
            return int(QDialog::Accepted);
        };
        page()->setSeams(seams);
        const int before = int(room()->recentMessages.size());
        page()->onCreateTeamClicked();
        TRY_COMPARE(int(room()->recentMessages.size()), before + 1);
        const IntranetMessage sent = room()->recentMessages.last();
        QCOMPARE(sent.kind, QStringLiteral("groupCard"));
        IntranetTeamCard card;
        QVERIFY(parseTeamCard(sent.text, card));
        QCOMPARE(card.teamName, QStringLiteral("午饭群"));
        QVERIFY(IntranetService::isTeamJoined(card.teamId));
        const int last = page()->messageModel()->rowCount() - 1;
        QCOMPARE(page()->messageModel()->rowAt(last).cardName, QStringLiteral("午饭群"));
        QCOMPARE(page()->joinButton(last)->text(), QStringLiteral("已加入"));
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(!nim::testing::calls("nim_talk_send_msg").isEmpty() ||
                !nim::testing::calls("nim_talk_send").isEmpty());
    }

    void leavingThePageStopsTheRoom()
    {
        openRoom();
        QVERIFY(room()->running);
        QPushButton *back = nullptr;
        for (QPushButton *button : page()->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("← 返回"))
                back = button;
        }
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(!page()->isVisible());
        QVERIFY(!room()->running);
    }
};

NUVARIN_TEST_MAIN(TestRoomWindow)
#include "tst_roomwindow.moc"
