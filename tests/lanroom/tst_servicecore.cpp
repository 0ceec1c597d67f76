/*
 * Exercises a LAN room service on an in-memory mDNS bus and a manual clock, reading its fields and
 * signals after each start, tick and stop. Except in the last test, ticks are made by calling
 * onTick() by hand, so cadences can be counted exactly. The tests that need the IM side sign in
 * the shared NimService, fill the SDK's test data and wait for it to go idle before they look.
 * NimService::instance() and IntranetService::instance() outlive a single test, so state left in
 * them reaches the next one.
 */
#include "app/NimService.h"
#include "im/Teams.h"
#include "lanroom/MdnsCodec.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/LanRoomFixture.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <json/json.h>

using testsupport::lanService;
using testsupport::ManualClock;
using testsupport::peerAnswer;

namespace {

// Counts the log lines that begin a room binding.
class BindCounter
{
public:
    BindCounter()
    {
        // The counter is shared by all instances, so each new one starts it again from zero. Use
        // one at a time.
        s_count = 0;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) {
                // The count hangs on this exact prefix: a reworded log line would leave it at 0.
                // While the counter lives, messages are not passed on to the previous handler, so
                // they are not printed.
                if (message.startsWith("[intranet] ensure begin"))
                    ++s_count;
            });
    }
    ~BindCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    // Static because Qt takes a plain function pointer as its handler: the lambda may capture
    // nothing, not even this.
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

// The number grows over the life of the bus, so a caller that wants the queries of one step takes
// the difference before and after it.
int ptrQueries(const MdnsBus &bus, const QObject *owner)
{
    return int(testsupport::queriesSent(bus, owner).count({mdns::serviceType(), mdns::kTypePtr}));
}

Json::Value member(const std::string &accid, const std::string &nick)
{
    Json::Value m(Json::objectValue);
    m["accid"] = accid;
    m["nick"] = nick;
    m["type"] = 0;
    return m;
}

// A team "Room" of the IM layer with the given members, the user among them.
void putRoomTeam(const std::string &teamId, const std::list<Json::Value> &members)
{
    Json::Value team(Json::objectValue);
    team["tid"] = teamId;
    team["name"] = "Room";
    team["valid"] = 1;
    // This fills the SDK's side only. A client sees the members after fetchTeamMembers() and a
    // wait for idle, which the callers do themselves.
    nim::testing::putTeam(team, true);
    nim::testing::putTeamMembers(teamId, members);
}

} // namespace

// Start, stop and the tick of the room; the bound team's members; the announced address.
class TestServiceCore : public QObject
{
    Q_OBJECT

private slots:
    void startWithoutAccountDoesNothing();
    void startFailsWhenThePortIsTaken();
    void ptrQueriesAtStartAndTicks();
    void bindingCadence_data();
    void bindingCadence();
    void imServicesTheRoomRidesOn_data();
    void imServicesTheRoomRidesOn();
    void programRoomHearsOnlyTheProgramsTeams();
    void stopSignalsAndAcknowledges();
    void teamMemberPeers();
    void chooseIPv4Address_data();
    void chooseIPv4Address();
    void singletonTakesSeamsBeforeStart();
    void timersTickAndStopInsideATick();
};

void TestServiceCore::startWithoutAccountDoesNothing()
{
    MdnsBus bus;
    ManualClock clock;
    // The account is two spaces rather than empty: a blank accid has to count as no account, and
    // selfAccid ends up empty.
    auto service = lanService(bus, clock, "  ");
    QSignalSpy running(service.get(), &IntranetService::runningChanged);
    QSignalSpy peers(service.get(), &IntranetService::peersChanged);
    service->start();
    QVERIFY(!service->running);
    QVERIFY(service->tcpServer == nullptr);
    QCOMPARE(bus.boundCount(service.get()), 0);
    // Sizes cannot be negative, so a sum of 0 means that neither signal was sent.
    QCOMPARE(running.size() + peers.size(), 0);
    QVERIFY(service->selfAccid.isEmpty());
}

void TestServiceCore::startFailsWhenThePortIsTaken()
{
    MdnsBus bus;
    ManualClock clock;
    bus.setPortTaken(true);
    auto service = lanService(bus, clock, "me");
    QSignalSpy running(service.get(), &IntranetService::runningChanged);
    service->start();
    QVERIFY(!service->running);
    // A failed start leaves neither the server nor the socket behind, and it does not announce a
    // running state that never came about.
    QVERIFY(service->tcpServer == nullptr);
    QVERIFY(service->mdnsSocket == nullptr);
    QCOMPARE(running.size(), 0);
    // The same object is started again, so the failure must not block a retry. The one signal
    // counted below belongs to this second start.
    bus.setPortTaken(false);
    service->start();
    QVERIFY(service->running);
    QCOMPARE(running.size(), 1);
}

void TestServiceCore::ptrQueriesAtStartAndTicks()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->start();
    // This query is sent by start() itself, before any tick.
    QCOMPARE(ptrQueries(bus, service.get()), 1);
    QList<int> ticksWithQuery;
    for (int tick = 1; tick <= 9; ++tick) {
        const int before = ptrQueries(bus, service.get());
        service->onTick();
        if (ptrQueries(bus, service.get()) > before)
            ticksWithQuery.append(tick);
    }
    // The first tick asks, then every fourth one after it: 1, 1 + 4 = 5, 5 + 4 = 9.
    QCOMPARE(ticksWithQuery, QList<int>({1, 5, 9}));
    QCOMPARE(service->tickCount, 9);

    // A new run counts its ticks from the start again.
    service->stop();
    // A tick on a stopped service is ignored, so the count stays at 9. It is start(), not stop(),
    // that sets it back to 0.
    service->onTick();
    QCOMPARE(service->tickCount, 9);
    service->start();
    QCOMPARE(service->tickCount, 0);
}

void TestServiceCore::bindingCadence_data()
{
    QTest::addColumn<bool>("sdkLoggedIn");
    QTest::addColumn<QString>("boundTeamId");
    QTest::addColumn<int>("atStart");
    QTest::addColumn<int>("overSixtyTicks");
    // The expected counts follow from the 60 ticks of the test: 60 / 3 = 20 unbound and 60 / 30 =
    // 2 bound. The bind made by start() is counted apart, in atStart.
    QTest::newRow("unbound: every 3 ticks") << true << "" << 1 << 20;
    QTest::newRow("bound: every 30 ticks") << true << "900" << 1 << 2;
    QTest::newRow("SDK logged out: never") << false << "" << 0 << 0;
}

void TestServiceCore::bindingCadence()
{
    QFETCH(bool, sdkLoggedIn);
    QFETCH(QString, boundTeamId);
    NimService::instance()->sdkLoggedIn = sdkLoggedIn;
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    BindCounter binds;
    service->start();
    QTEST(binds.count(), "atStart");
    // Nobody answers on the intranet API; each refusal ends the request before the next tick.
    TRY_VERIFY(!service->ensureRequested);
    // Set only after the first request has ended, so both signed-in rows start unbound and only
    // the ticks see the difference.
    service->boundTeamId = boundTeamId;
    const int before = binds.count();
    for (int tick = 0; tick < 60; ++tick) {
        service->onTick();
        TRY_VERIFY(!service->ensureRequested);
    }
    QTEST(binds.count() - before, "overSixtyTicks");
    // The client is shared by the whole program, so the login flag is taken back before the next
    // row or test.
    NimService::instance()->sdkLoggedIn = false;
}

void TestServiceCore::imServicesTheRoomRidesOn_data()
{
    QTest::addColumn<bool>("withIm");
    QTest::newRow("the program's IM services") << true;
    QTest::newRow("no IM services") << false;
}

// A room given no IM services is never signed in, whatever the program's own client is: it does
// not bind, mirror, join or name members through another client's services.
void TestServiceCore::imServicesTheRoomRidesOn()
{
    QFETCH(bool, withIm);
    NimService *nim = NimService::instance();
    QVERIFY(testsupport::signInToSdk(nim));
    putRoomTeam("710", {member("me", "Me"), member("zed", "Zed")});
    nim->fetchTeamMembers("710");
    // The member list has to be in the client before the room asks for its peers further down.
    QVERIFY(nim::testing::waitForIdle());
    IntranetService::addIntranetTeamId("me", "710");

    MdnsBus bus;
    ManualClock clock;
    // The client stays signed in for both rows. Only the services handed to the room differ, so
    // any difference below comes from them.
    IntranetService service(withIm ? testsupport::programIm() : IntranetIm(),
                            testsupport::lanSeams(bus, clock, "me"));
    QCOMPARE(service.imHooked, withIm);
    BindCounter binds;
    service.start();
    TRY_VERIFY(!service.ensureRequested);
    QCOMPARE(binds.count(), withIm ? 1 : 0);

    service.boundTeamId = "710";
    // A team id alone does not make the room bound: without IM services the answer is false
    // although boundTeamId is "710".
    QCOMPARE(service.isTeamBound(), withIm);
    // The user is left out of the peers, so of "me" and "zed" only "zed" remains.
    QCOMPARE(service.teamMemberPeers().size(), withIm ? 1 : 0);

    // Signed in, the text is mirrored into the team and its answer marks it; else, with no peer
    // linked, it fails and waits in the outbox for the team.
    service.sendText("hello");
    QVERIFY(nim::testing::waitForIdle());
    TRY_COMPARE(service.recentMessages.last().status, QString(withIm ? "sent" : "failed"));
    QCOMPARE(service.outbox.size(), withIm ? 0 : 1);

    QSignalSpy operations(&service, &IntranetService::teamOperationMessage);
    service.requestJoinTeam("710");
    // The row without IM expects no message at all, which means something only once the SDK has no
    // work left that could still send one.
    QVERIFY(nim::testing::waitForIdle());
    if (withIm)
        TRY_COMPARE(operations.size(), 1);
    else
        QCOMPARE(operations.size(), 0);
    // The room stops first, while the client whose services it may be using is still up.
    service.stop();
    nim->cleanup();
}

// The program's room rides on the program's client: the team history a second client fetches
// never reaches it.
void TestServiceCore::programRoomHearsOnlyTheProgramsTeams()
{
    NimService *program = NimService::instance();
    auto second = std::make_unique<NimService>();
    second->sdkClient = 1;
    IntranetService *room = IntranetService::instance();
    room->history.clear();
    room->boundTeamId = "720";
    IntranetRawMsg raw;
    raw.fromAccid = "zed";
    raw.clientMsgId = "g-720";
    raw.kind = "text";
    raw.body = "hi";
    raw.teamId = "720";
    QSignalSpy changed(room, &IntranetService::messagesChanged);

    // The signal is emitted by hand, with the same message for both clients, so only the sender
    // differs. The second client goes first, while the history is empty, so a room that listened
    // to it would show "g-720" here.
    emit second->teams()->intranetTeamMessagesFetched("720", {raw});
    QCOMPARE(changed.size(), 0);
    QVERIFY(testsupport::guidsOf(room->history).isEmpty());

    emit program->teams()->intranetTeamMessagesFetched("720", {raw});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(testsupport::guidsOf(room->history), QStringList{"g-720"});
    // The singleton is used again by a later test, so the team and the messages are taken out of
    // it.
    room->boundTeamId.clear();
    room->history.clear();
    room->recentMessages.clear();
}

void TestServiceCore::stopSignalsAndAcknowledges()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->start();
    bus.inject(peerAnswer("p1", 4000, {}), "10.0.0.5");
    bus.inject(peerAnswer("p2", 4001, {}), "10.0.0.6");
    QCOMPARE(service->peerList.size(), 2);
    // These fields are set by hand, without a real bind or an anonymous session, to give stop()
    // something to clear or to keep.
    service->boundTeamId = "900";
    service->networkKey = "key";
    service->masterAccid = "boss";
    service->ensureRequested = true;
    service->anonymous = true;
    service->anonNick = "anon";

    QStringList order;
    connect(
        service.get(), &IntranetService::peersChanged, this,
        [&](const QList<IntranetPeer> &peers) { order << QString("peers %1").arg(peers.size()); });
    connect(service.get(), &IntranetService::runningChanged, this,
            [&](bool running) { order << QString("running %1").arg(running); });
    service->stop();
    // The empty peer list is announced before the end of the run. A bool goes through arg() as a
    // number, hence "running 0".
    QCOMPARE(order, QStringList({"peers 0", "running 0"}));
    QVERIFY(!service->running);
    QVERIFY(service->tcpServer == nullptr && service->mdnsSocket == nullptr);
    QCOMPARE(bus.boundCount(service.get()), 0);
    // The peers of the ended run stay known as acknowledged although the peer list itself is
    // emptied.
    QCOMPARE(service->acknowledgedAccids, QSet<QString>({"p1", "p2"}));
    QVERIFY(service->peers.isEmpty() && service->peerList.isEmpty());
    QVERIFY(!service->anonymous && service->anonNick.isEmpty());
    QVERIFY(service->boundTeamId.isEmpty() && service->networkKey.isEmpty());
    QVERIFY(!service->ensureRequested);
    // What lives across runs stays.
    QCOMPARE(service->masterAccid, QString("boss"));
    QCOMPARE(service->domain, QString("LAN-me"));
    QCOMPARE(service->knownInstances.size(), 2);
    QVERIFY(!service->mdnsRecords.isEmpty());

    // Stopping a stopped service sends nothing, so the two entries from the first stop remain the
    // only ones.
    service->stop();
    QCOMPARE(order.size(), 2);
}

void TestServiceCore::teamMemberPeers()
{
    NimService *nim = NimService::instance();
    QVERIFY(testsupport::signInToSdk(nim));
    // Each member stands for a case: "zed" has no nick and gets the cached name, "amy" has a blank
    // one and no cached name, so the account is shown. "me" is the user, "boss" later becomes the
    // master, and "cat" has a cached avatar.
    putRoomTeam("700", {member("zed", ""), member("me", "Me"), member("boss", "B"),
                        member("amy", " "), member("cat", "Kitty")});
    nim->nameCache.insert("zed", "Zed Name");
    nim->avatarCache.insert("cat", "http://a/cat.png");
    nim->fetchTeamMembers("700");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim->getTeamMembers("700").size(), 5);

    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->start();
    QVERIFY(service->teamMemberPeers().isEmpty()); // nothing bound
    service->boundTeamId = "700";
    QList<IntranetPeer> peers = service->teamMemberPeers();
    QStringList seen;
    for (const IntranetPeer &peer : peers)
        seen << peer.accid + "|" + peer.nick + "|" + peer.avatarUrl + "|" + peer.host + "|" +
                    QString::number(peer.port) + "|" + QString::number(peer.linked);
    // The fields are account, nick, avatar, host, port and linked. Members known from the team
    // alone have no host, port 0 and no link. They come in account order, not in the order they
    // were put in.
    QCOMPARE(seen, QStringList({"amy|amy|||0|0", "boss|B|||0|0", "cat|Kitty|http://a/cat.png||0|0",
                                "zed|Zed Name|||0|0"}));
    // The master is not listed as a peer: the four entries above become three.
    service->masterAccid = "boss";
    peers = service->teamMemberPeers();
    QCOMPARE(peers.size(), 3);
    QVERIFY(std::none_of(peers.cbegin(), peers.cend(),
                         [](const IntranetPeer &p) { return p.accid == "boss"; }));
}

void TestServiceCore::chooseIPv4Address_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");
    // Loopback and IPv6 are skipped, and of the two private addresses the earlier one in the list
    // wins.
    QTest::newRow("first private address")
        << QStringList{"127.0.0.1", "::1", "192.168.1.5", "10.0.0.2"} << "192.168.1.5";
    QTest::newRow("below 10.0.0.0 passed over")
        << QStringList{"9.255.255.255", "10.0.0.0"} << "10.0.0.0";
    QTest::newRow("link-local passed over")
        << QStringList{"169.254.3.4", "172.16.0.1"} << "172.16.0.1";
    // A link-local address is a last resort, but it still beats loopback, which is not used even
    // when nothing else is left.
    QTest::newRow("only link-local and loopback")
        << QStringList{"127.0.0.1", "169.254.3.4"} << "169.254.3.4";
    QTest::newRow("only low address") << QStringList{"1.2.3.4", "fe80::1"} << "1.2.3.4";
    QTest::newRow("no IPv4") << QStringList{"::1", "fe80::1", "127.0.0.1"} << "";
}

void TestServiceCore::chooseIPv4Address()
{
    QFETCH(QStringList, addresses);
    QList<QHostAddress> list;
    for (const QString &address : addresses)
        list.append(QHostAddress(address));
    QTEST(IntranetService::chooseIPv4Address(list), "expected");
}

void TestServiceCore::singletonTakesSeamsBeforeStart()
{
    MdnsBus bus;
    ManualClock clock;
    IntranetSeams seams;
    UserInfo user;
    user.accid = "solo";
    // The user is captured by value, because the singleton keeps the function longer than this
    // local lives.
    seams.identity = [user] { return user; };
    seams.transport = bus.factory();
    seams.listenAddress = QHostAddress::LocalHost;
    seams.tickIntervalMs = 0;
    IntranetService *service = IntranetService::instance();
    QCOMPARE(IntranetService::instance(), service);
    QVERIFY(service->setSeams(seams));
    service->start();
    QVERIFY(service->running);
    QCOMPARE(bus.boundCount(service), 1);
    QVERIFY(!service->setSeams(IntranetSeams())); // not while running
    // The service outlives this test but the bus does not, so the run has to end before the bus
    // goes out of scope.
    service->stop();
    QCOMPARE(service->cacheDir(), QDir::homePath() + "/.nuvarin/IntranetCache");
}

void TestServiceCore::timersTickAndStopInsideATick()
{
    MdnsBus bus;
    ManualClock clock;
    IntranetSeams seams;
    UserInfo user;
    user.accid = "me";
    seams.identity = [user] { return user; };
    seams.clock = clock.function();
    seams.transport = bus.factory();
    seams.listenAddress = QHostAddress::LocalHost;
    seams.tickIntervalMs = 5;
    IntranetService service(testsupport::programIm(), seams);
    // The monitor ticks on its own timer and counter, before the room is started.
    service.startMonitor();
    TRY_VERIFY(service.monitorTickCount >= 2);
    service.start();
    TRY_VERIFY(service.tickCount >= 2);

    // A page that closes the room when the peer list changes: the tick that emits it survives.
    bus.inject(peerAnswer("p1", 4000, {}), "10.0.0.5");
    // Connected after the answer went in, so the stop is called from inside a later tick and not
    // from inject().
    connect(&service, &IntranetService::peersChanged, &service, [&service] { service.stop(); });
    TRY_VERIFY(!service.running);
    const int ticks = service.tickCount;
    // 30 ms is six intervals of 5 ms, so a timer that was still running would have moved the
    // count.
    QTest::qWait(30);
    QCOMPARE(service.tickCount, ticks);
    QCOMPARE(bus.boundCount(&service), 0);
}

NUVARIN_TEST_MAIN(TestServiceCore)
#include "tst_servicecore.moc"
