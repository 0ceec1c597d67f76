/*
 * Runs the main window against an IM server inside the test process and checks how the LAN room
 * binds to its team. Setup fills the fake backend, lets two friends sign in and send a greeting,
 * adds the team, and only then signs the user in and opens a window. QTest runs the slots in
 * declaration order, so the anonymous message is sent while the room page is still unopened, and
 * the later test finds it there. The fixture, the server and the flag for that message are shared
 * between the tests.
 */
#include "app/NimService.h"
#include "devserver/ImServer.h"
#include "discover/DiscoverWidget.h"
#include "lanroom/IntranetService.h"
#include "lanroom/IntranetWidget.h"
#include "platform/nim/testing.h"
#include "support/ImPeer.h"
#include "support/LanRoomFixture.h"
#include "support/MainWindowFixture.h"
#include "support/RawImClient.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace testsupport;

// The demo's room against the stand-in's IM service, which holds the room's team: the room binds
// to it and counts the team's members.
class TestRoomStandIn : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<MainWindowFixture> fx;
    std::unique_ptr<ImServer> im;
    MdnsBus bus;
    ImPeer peers[2];
    // Set only when the anonymous test got through all its checks. It stays false if that test
    // failed or was not selected, so the room test can still run alone.
    bool m_anonymousSent = false;

private slots:
    // QTest calls this once before the tests, and a failed check here keeps them from running.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fx = std::make_unique<MainWindowFixture>();
        // The seams are set before the sign-in below and keep the room on the loopback address and
        // on the in-process bus, away from the real network.
        IntranetSeams seams;
        seams.transport = bus.factory();
        seams.listenAddress = QHostAddress(QHostAddress::LocalHost);
        seams.announcedAddress = QStringLiteral("127.0.0.1");
        seams.tickIntervalMs = 0;
        seams.intranetApiBase =
            QStringLiteral("http://127.0.0.1:%1/intranet/").arg(fx->login.backend.port());
        QVERIFY(IntranetService::instance()->setSeams(seams));
        // The tests below repeat this id as a literal, so a change here has to be made there too.
        const QString team = QStringLiteral("900001");
        fx->login.backend.setEnsuredRoom(fx->account, {team, QStringLiteral("demo-network"),
                                                       QStringLiteral("demo_room_master"), true});
        fx->login.backend.setMyRooms(fx->account, {team});

        // The friends sign in to the IM service too and greet first: a login starts from the
        // server's conversation list.
        fx->addFriendAccounts();
        // The database lies in the temporary directory, which is removed together with this test
        // object.
        im = std::make_unique<ImServer>(&fx->login.backend, dir.path() + "/im.sqlite");
        QVERIFY(im->isOpen());
        // The count matches the size of peers, and the fixture has to supply at least that many
        // friends. Each peer gets a directory of its own.
        for (int i = 0; i < 2; ++i) {
            const QString accid = fx->friends.at(i).accid;
            QCOMPARE(peers[i].signIn(im->url(), accid, "tk-" + accid, dir.path() + "/" + accid),
                     int(nim::kResSuccess));
            peers[i].command({{"cmd", "send"},
                              {"to", fx->account.accid},
                              {"id", accid + "-0"},
                              {"body", "你好"}});
            // Waiting for the acknowledgement makes sure that the server has taken the greeting
            // before the user signs in.
            QCOMPARE(peers[i].waitFor("ack").value("code").toInt(), int(nim::kResSuccess));
        }
        QStringList members{QStringLiteral("demo_room_master"), fx->account.accid};
        for (const FakeFriend &peer : std::as_const(fx->friends))
            members.append(peer.accid);
        im->addRoomTeam(team, QStringLiteral("demo_room_master"), members);
        // The address comes from the server that is now running, and it has to be in place before
        // the sign-in on the next line.
        qputenv("NUVARIN_IM_SERVER", im->url().toUtf8());
        QVERIFY(fx->signIn());
        QVERIFY(fx->freshWindow());
    }

    void cleanupTestCase()
    {
        // The window goes first, then the IM library gets time to finish its pending work before
        // the fixture is torn down.
        fx->window.reset();
        QVERIFY(nim::testing::waitForIdle());
        fx.reset();
        im.reset();
        // The variable belongs to the whole process, so it must not keep the address of a server
        // that is gone.
        qputenv("NUVARIN_IM_SERVER", QByteArray());
    }

    // Before the user ever opens the room, a member writes in it under an anonymous name: the
    // team is known for the room's and gets no conversation row that would name the sender; the
    // room, once open, shows the message under the anonymous name and without an avatar.
    void anAnonymousMessageNamesNoOne()
    {
        // This signs the first friend in over a second connection, beside peers[0], so that the
        // test can write the message's raw fields itself.
        RawImClient sender(im->url());
        QVERIFY(sender.waitConnected());
        const QString accid = fx->friends.at(0).accid;
        QCOMPARE(sender.login(accid, "tk-" + accid, "sender-desk"), 200);
        // The g value is the same as client_msg_id below, and the room test looks the message up
        // by this string as its guid.
        const QJsonObject ext{{"g", "anon-guid-1"}, {"anon", "神秘水獭"}};
        sender.send({{"type", "send"},
                     {"id", "anon"},
                     {"msg", QJsonObject{{"to_type", 1},
                                         {"to_accid", "900001"},
                                         {"msg_type", 0},
                                         {"msg_body", "谁也不知道是我"},
                                         {"client_msg_id", "anon-guid-1"},
                                         {"server_ext", ext}}}});
        QCOMPARE(sender.codeOf("anon"), 200);
        // Reads the service's list anew on each call, so it can be polled while messages arrive.
        const auto listed = [] {
            const QList<ConversationInfo> list = NimService::instance()->conversationList;
            return std::any_of(list.cbegin(), list.cend(), [](const ConversationInfo &c) {
                return c.conversationId == QLatin1String("900001");
            });
        };
        // Waits for either outcome: the team is recognised, or a row appears. An unwanted row thus
        // ends the wait at once and is reported by the next check, which would prove little if it
        // ran before the message had been handled.
        TRY_VERIFY(IntranetService::isIntranetTeam("900001") || listed());
        QVERIFY(!listed());
        m_anonymousSent = true;
    }

    void boundRoomCountsTheTeam()
    {
        QTest::mouseClick(fx->find<QToolButton>("discoverNavBtn"), Qt::LeftButton);
        emit fx->window->discoverPage()->appActivated(19);
        // The page is looked up after the app was activated, and the null check stops the test
        // before statusLabel() is called on it.
        auto *page = fx->window->findChild<IntranetWidget *>();
        QVERIFY(page);
        // The user, and the two friends of the team without the room's master account.
        TRY_COMPARE(page->statusLabel()->text(), QStringLiteral("3 人在线"));
        QCOMPARE(IntranetService::instance()->boundTeamId, QStringLiteral("900001"));
        QVERIFY(!saveScreenshot(fx->window.get(), QStringLiteral("lanroom_bound")).isNull());
        // Without the message the wait below could only time out, so the test ends after the count
        // and the binding.
        if (!m_anonymousSent)
            return;
        // Looks in both lists, as the message may have come in live or with the history. If it is
        // in neither, a default message with an empty guid comes back, which is what the wait
        // below tests for.
        const auto anonymous = [] {
            const IntranetService *room = IntranetService::instance();
            for (const QList<IntranetMessage> &list : {room->recentMessages, room->history}) {
                for (const IntranetMessage &m : list) {
                    if (m.guid == QLatin1String("anon-guid-1"))
                        return m;
                }
            }
            return IntranetMessage();
        };
        TRY_VERIFY(!anonymous().guid.isEmpty());
        QVERIFY(anonymous().anon);
        // The name is the one sent in the extension's anon field, not the friend's own.
        QCOMPARE(anonymous().nick, QStringLiteral("神秘水獭"));
        QVERIFY(anonymous().avatar.isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestRoomStandIn)
#include "tst_roomstandin.moc"
