/*
 * Runs IntranetService instances against an in-process MdnsBus and a hand-moved clock, and checks
 * which peers, cached records and outgoing queries result. Datagrams come either from other
 * services on the same bus, with settle() called before the outcome is read, or from inject(),
 * where the test picks the sender address. Time stands still until a test adds to clock.nowMs;
 * expiry then shows after onTick() or after the next injected datagram. Each test has a bus and
 * clock of its own, so nothing carries over from one to the next.
 */
#include "lanroom/MdnsCodec.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

using testsupport::lanService;
using testsupport::ManualClock;
using testsupport::peerAnswer;

namespace {

// Keeps the order of the list, so comparing the result with a literal list checks the order of
// peerList as well as its members.
QStringList accids(const QList<IntranetPeer> &peers)
{
    QStringList ids;
    for (const IntranetPeer &peer : peers)
        ids.append(peer.accid);
    return ids;
}

// Clients a, b and c on one bus, each announcing a loopback address of its own.
struct Trio
{
    // Bus and clock are declared before the services because members are destroyed in reverse
    // order: both are still alive while the services go away.
    MdnsBus bus;
    ManualClock clock;
    std::unique_ptr<IntranetService> a = lanService(bus, clock, "a", "", "127.0.0.2");
    std::unique_ptr<IntranetService> b = lanService(bus, clock, "b", "", "127.0.0.3");
    std::unique_ptr<IntranetService> c = lanService(bus, clock, "c", "", "127.0.0.4");
    // Must stay below a, b and c, since it copies their raw pointers during initialisation. The
    // order matters too: threeKeepTheirOwnPortsAndHosts turns an accid letter into an index here.
    QList<IntranetService *> all{a.get(), b.get(), c.get()};

    // Starts them, then runs the given number of ticks a second apart.
    void run(int ticks)
    {
        // All three are started before the bus settles, so none of them has a settled network to
        // itself first.
        for (IntranetService *service : all)
            service->start();
        bus.settle();
        for (int tick = 0; tick < ticks; ++tick) {
            // The clock moves once per round, not once per service, so all three tick at the same
            // instant.
            clock.nowMs += 1000;
            for (IntranetService *service : all)
                service->onTick();
            bus.settle();
        }
    }
};

const QList<QByteArray> kTxtP1{"accid=p1", "nick=One"};

} // namespace

// Clients on the in-process bus finding each other, and what the cache makes of odd answers.
class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void twoFindEachOther();
    void threeKeepTheirOwnPortsAndHosts();
    void queriesOverAMinuteStayBounded();
    void peerExpiry_data();
    void peerExpiry();
    void hostFromTheDatagramThatBroughtTheRecords();
    void answersOnlyForOwnInstance();
    void oddAnswers_data();
    void oddAnswers();
    void malformedDatagramKeepsEarlierRecords();
    void cacheEntriesExpireByTtl();
    void floodsStayWithinCaps();
};

void TestDiscovery::twoFindEachOther()
{
    MdnsBus bus;
    ManualClock clock;
    auto b = lanService(bus, clock, "b", "Bee", "127.0.0.3");
    auto a = lanService(bus, clock, "a", "Ay", "127.0.0.2");
    // Created before start() so that no early signal is missed; the last() further down needs at
    // least one recorded emission.
    QSignalSpy bPeers(b.get(), &IntranetService::peersChanged);
    b->start();
    // Alone, b names the domain after itself. Once a is found, both sides switch to the lower
    // accid, hence LAN-a for both below.
    QCOMPARE(b->domain, QString("LAN-b"));
    a->start();
    bus.settle();

    QCOMPARE(accids(a->peerList), QStringList{"b"});
    QCOMPARE(accids(b->peerList), QStringList{"a"});
    // first() is valid only because the comparison above has shown one entry; a failed QCOMPARE
    // would have left the function.
    const IntranetPeer seenByB = b->peerList.first();
    QCOMPARE(seenByB.nick, QString("Ay"));
    QCOMPARE(seenByB.host, QString("127.0.0.2"));
    QCOMPARE(seenByB.port, int(a->tcpServer->serverPort()));
    // The clock was never advanced here, so the time of the sighting equals the current time
    // exactly.
    QCOMPARE(seenByB.lastSeen, clock.nowMs);
    QCOMPARE(a->peerList.first().port, int(b->tcpServer->serverPort()));
    QCOMPARE(a->domain, QString("LAN-a"));
    QCOMPARE(b->domain, QString("LAN-a"));
    QCOMPARE(bPeers.last().first().value<QList<IntranetPeer>>().size(), 1);
    a->stop();
    b->stop();
}

void TestDiscovery::threeKeepTheirOwnPortsAndHosts()
{
    Trio trio;
    // Twelve ticks go past a 10-tick round of queries, so the ports and hosts are checked after
    // records have been asked for again, not just after the first discovery.
    trio.run(12);
    for (IntranetService *service : trio.all) {
        QCOMPARE(service->peerList.size(), 2);
        QCOMPARE(service->domain, QString("LAN-a"));
        for (const IntranetPeer &peer : service->peerList) {
            // Maps the letter to its place in the trio: 'a' gives 0, 'c' gives 2. It works only
            // for one-letter accids listed in that order.
            const IntranetService *owner = trio.all.at(peer.accid.at(0).unicode() - 'a');
            QCOMPARE(peer.port, int(owner->tcpServer->serverPort()));
            QCOMPARE(peer.host, owner->tcpServer->serverAddress().toString());
            // Only the client itself answers for its instance name.
            const MdnsRecord cached = service->mdnsRecords.value(mdns::instanceNameFor(peer.accid));
            QCOMPARE(cached.port, owner->tcpServer->serverPort());
            QCOMPARE(cached.txt.first(), "accid=" + peer.accid.toUtf8());
        }
    }
}

void TestDiscovery::queriesOverAMinuteStayBounded()
{
    Trio trio;
    // Sixty seconds is longer than the 40000 ms that peerExpiry allows a silent peer, so peers
    // still listed at the end must have been refreshed on the way.
    trio.run(60);
    for (IntranetService *service : trio.all) {
        QCOMPARE(service->peerList.size(), 2); // nobody timed out
        QHash<QPair<QString, int>, int> counts;
        for (const auto &query : testsupport::queriesSent(trio.bus, service))
            ++counts[query];
        // take() also removes the entry, which leaves only the queries about instances for the
        // checks below. The sum is 1 for start plus 15 for ticks 1 to 57 in steps of 4.
        QCOMPARE(counts.take({mdns::serviceType(), mdns::kTypePtr}),
                 16); // start, ticks 1, 5 ... 57
        // Each other instance: once when learnt, then once per 10-tick round.
        QCOMPARE(counts.size(), 6);
        // Seven is one query on learning the instance plus at most six 10-tick rounds in 60 ticks.
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QVERIFY2(it.value() <= 7, qPrintable(it.key().first));
    }
}

void TestDiscovery::peerExpiry_data()
{
    QTest::addColumn<qint64>("silence");
    QTest::addColumn<bool>("kept");
    // The two rows sit on either side of the limit: a silence of exactly 40000 ms still keeps the
    // peer, one millisecond more drops it.
    QTest::newRow("40000 ms") << qint64(40000) << true;
    QTest::newRow("40001 ms") << qint64(40001) << false;
}

void TestDiscovery::peerExpiry()
{
    QFETCH(qint64, silence);
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    bus.inject(peerAnswer("p1", 4000, kTxtP1), "10.0.0.5");
    QCOMPARE(accids(me->peerList), QStringList{"p1"});
    // The domain follows the lowest accid, this client's own included: "me" sorts before "p1", but
    // "alpha" sorts before "me".
    QCOMPARE(me->domain, QString("LAN-me"));
    bus.inject(peerAnswer("alpha", 4001, {"accid=alpha"}), "10.0.0.6");
    QCOMPARE(me->domain, QString("LAN-alpha"));

    clock.nowMs += 1000;
    bus.inject(peerAnswer("alpha", 4001, {"accid=alpha"}), "10.0.0.6"); // only alpha is refreshed
    // Brings p1's silence to the full value from the row, while alpha, heard 1000 ms later, stands
    // at 39000 or 39001 ms and stays in both rows.
    clock.nowMs += silence - 1000;
    // Attached after the injections, so it counts only what the tick emits: one signal whether or
    // not a peer was dropped.
    QSignalSpy changed(me.get(), &IntranetService::peersChanged);
    me->onTick();
    QFETCH(bool, kept);
    QCOMPARE(me->peers.contains("p1"), kept);
    QVERIFY(me->peers.contains("alpha"));
    QCOMPARE(changed.size(), 1);
    // alpha comes first although p1 was heard first, so the list does not follow the order of
    // arrival.
    QCOMPARE(accids(changed.first().first().value<QList<IntranetPeer>>()),
             kept ? QStringList({"alpha", "p1"}) : QStringList({"alpha"}));
}

void TestDiscovery::hostFromTheDatagramThatBroughtTheRecords()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    bus.inject(peerAnswer("p1", 4000, kTxtP1), "10.0.0.5");
    bus.inject(peerAnswer("p2", 4002, {"accid=p2"}), "10.0.0.9");
    QCOMPARE(me->peers.value("p1").host, QString("10.0.0.5"));
    QCOMPARE(me->peers.value("p2").host, QString("10.0.0.9"));
    QCOMPARE(me->peers.value("p2").port, 4002);

    // An A record names the host; a later answer without one keeps the peer's host.
    bus.inject(peerAnswer("p1", 4000, kTxtP1, "192.168.1.20"), "10.0.0.5");
    QCOMPARE(me->peers.value("p1").host, QString("192.168.1.20"));
    // With neither an A record nor a sender address there is no new host to take, yet the port
    // from the same answer is still applied.
    bus.inject(peerAnswer("p1", 4010, kTxtP1), "");
    QCOMPARE(me->peers.value("p1").host, QString("192.168.1.20"));
    QCOMPARE(me->peers.value("p1").port, 4010);
    QCOMPARE(me->peers.value("p1").nick, QString("One"));
}

void TestDiscovery::answersOnlyForOwnInstance()
{
    MdnsBus bus;
    ManualClock clock;
    // The dot in the accid matters: the instance name carries "me-x", and the upper-case row below
    // shows that names are matched without regard to case.
    auto me = lanService(bus, clock, "me.x", "Me", "127.0.0.5");
    me->start();
    const struct
    {
        QString name;
        quint16 type;
        bool answered;
    } cases[] = {
        {mdns::serviceType(), mdns::kTypePtr, true},
        {"ME-X._velthar-intranet._tcp.local", mdns::kTypeSrv, true},
        {mdns::instanceNameFor("me.x"), mdns::kTypeTxt, true},
        {mdns::instanceNameFor("me.x"), mdns::kTypeA, true},
        {mdns::instanceNameFor("other"), mdns::kTypeSrv, false},
        {mdns::instanceNameFor("me.x"), mdns::kTypePtr, false},
        {mdns::serviceType(), mdns::kTypeSrv, false},
        {"_other._tcp.local", mdns::kTypePtr, false},
    };
    for (const auto &c : cases) {
        // Clears the log for each row, so the count below covers only the reply to this one query.
        bus.clearSent();
        bus.inject(mdns::buildQuery(c.name, c.type), "10.0.0.1");
        QCOMPARE(bus.sent().size(), c.answered ? 1 : 0);
    }
}

void TestDiscovery::oddAnswers_data()
{
    QTest::addColumn<QString>("instanceAccid");
    QTest::addColumn<QList<QByteArray>>("txt");
    QTest::addColumn<QStringList>("expected");
    // The fallback accid is read from the instance label, where the dot has already become a
    // hyphen, so "x.y" comes back as "x-y".
    QTest::newRow("no accid= takes the first label")
        << "x.y" << QList<QByteArray>{"nick=n"} << QStringList{"x-y"};
    // The value is also trimmed: " r " yields "r".
    QTest::newRow("last accid= wins")
        << "z" << QList<QByteArray>{"accid=q", "accid= r "} << QStringList{"r"};
    QTest::newRow("prefix is case-sensitive")
        << "z" << QList<QByteArray>{"ACCID=q"} << QStringList{"z"};
    // The two own rows reach the same result by different ways: one by the accid in the TXT data,
    // the other by the label when no accid is given.
    QTest::newRow("own announcement") << "other" << QList<QByteArray>{"accid=me"} << QStringList();
    QTest::newRow("own instance name") << "me" << QList<QByteArray>{"nick=n"} << QStringList();
}

void TestDiscovery::oddAnswers()
{
    QFETCH(QString, instanceAccid);
    QFETCH(QList<QByteArray>, txt);
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    bus.inject(peerAnswer(instanceAccid, 4000, txt), "10.0.0.5");
    QTEST(accids(me->peerList), "expected");
}

void TestDiscovery::malformedDatagramKeepsEarlierRecords()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    QByteArray answer = peerAnswer("p1", 4000, kTxtP1);
    // Byte 7 is the low byte of the answer count in the DNS header. Raising it makes the reader go
    // on past the genuine records.
    answer[7] = char(answer.at(7) + 2); // two more records than it holds...
    // fromHex skips the spaces. The record declares nine bytes of data but carries one, so reading
    // must stop there without discarding what was read before.
    answer.append(QByteArray::fromHex("c00c 0001 8001 00000078 0009 01")); // ...one cut short
    bus.inject(answer, "10.0.0.5");
    QCOMPARE(accids(me->peerList), QStringList{"p1"});
    QCOMPARE(me->peers.value("p1").port, 4000);
}

void TestDiscovery::cacheEntriesExpireByTtl()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    // A goodbye (TTL 0) never makes a peer.
    bus.inject(testsupport::withTtl(peerAnswer("gone", 4000, {}), 0), "10.0.0.5");
    QVERIFY(me->peers.isEmpty());
    QVERIFY(!me->mdnsRecords.contains(mdns::instanceNameFor("gone")));

    bus.inject(testsupport::withTtl(peerAnswer("p1", 4000, kTxtP1), 5), "10.0.0.5");
    QVERIFY(me->peers.contains("p1"));
    // Exactly the TTL of 5 s: an entry is already expired at that moment. No tick runs, so it is
    // the arrival of p2's answer that clears it out.
    clock.nowMs += 5000;
    bus.inject(peerAnswer("p2", 4002, {}), "10.0.0.6");
    QVERIFY(!me->mdnsRecords.contains(mdns::instanceNameFor("p1")));
    QVERIFY(me->mdnsRecords.contains(mdns::instanceNameFor("p2")));
}

void TestDiscovery::floodsStayWithinCaps()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    // Drops the query sent by start(), so that the total checked after the loop holds only queries
    // caused by the flood.
    bus.clearSent();
    for (int i = 0; i < 1000; ++i) {
        const QString accid = QString("f%1").arg(i);
        // An instance's records, then an answer to the service-type question naming it.
        bus.inject(peerAnswer(accid, quint16(1000 + i), {"accid=" + accid.toUtf8()}), "10.1.0.1");
        const QByteArray query = mdns::buildQuery(mdns::serviceType(), mdns::kTypePtr);
        mdns::Announcement other;
        other.instanceName = mdns::instanceNameFor(accid);
        other.hostName = mdns::hostNameFor(other.instanceName);
        other.port = 1;
        bus.inject(mdns::buildResponse(query, mdns::kHeaderSize, other), "10.1.0.1");
    }
    QCOMPARE(me->knownInstances.size(), IntranetService::kMaxKnownInstances);
    QCOMPARE(me->mdnsRecords.size(), IntranetService::kMaxCacheEntries);
    QVERIFY(me->peers.size() <= IntranetService::kMaxCacheEntries);
    // Three queries go out for an instance that is admitted and none for those turned away at the
    // cap, so a flood cannot make the client send without bound.
    QCOMPARE(testsupport::queriesSent(bus, me.get()).size(),
             3 * IntranetService::kMaxKnownInstances);

    // Once the flood's entries have expired, newcomers get in again.
    clock.nowMs += 121000;
    bus.inject(peerAnswer("late", 4000, {}), "10.0.0.5");
    QVERIFY(me->peers.contains("late"));
}

NUVARIN_TEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
