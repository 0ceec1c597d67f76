/*
 * Checks how IntranetService counts other clients while its room is closed, using a test bus for
 * the mDNS datagrams and a clock moved by hand. A test starts the monitor, injects answers into
 * the bus, calls the tick handlers itself and then reads the service's fields and the
 * monitorPeerCountChanged signals. An account counts once until it falls silent, and accounts
 * already acknowledged through the room stay out of the count. Monitor and room take turns on one
 * port, so opening the room ends the monitoring. Time passes only when nowMs is raised, which lets
 * a limit be met to the millisecond.
 */
#include "lanroom/MdnsCodec.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

using testsupport::lanService;
using testsupport::ManualClock;
using testsupport::peerAnswer;

namespace {

// The account stands both in the instance name and in the accid= entry, so the two sources agree.
QByteArray announce(const QString &accid)
{
    return peerAnswer(accid, 4000, {"accid=" + accid.toUtf8()});
}

// Returns the whole history of counts since the spy was made or cleared, so a comparison also
// catches a repeated or needless signal.
QList<int> counts(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &args : spy)
        list.append(args.first().toInt());
    return list;
}

} // namespace

// Counting nearby clients while the room is closed.
class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    void firstCountAlwaysSent();
    void whatCounts_data();
    void whatCounts();
    void datagramsReachTheirHandler();
    void metClientsUncountedUntilSilent();
    void hideSendsZero();
    void neverBothOnThePort();
    void queriesAtStartAndTicks();
    void floodStaysWithinCaps();
    void countsARoomRunningNearby();
};

void TestMonitor::firstCountAlwaysSent()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    QSignalSpy spy(service.get(), &IntranetService::monitorPeerCountChanged);
    service->startMonitor();
    QVERIFY(service->monitoring);
    service->stopMonitor();
    // The 0 comes from the stop, not the start: in hideSendsZero the list begins with 1. The
    // second round adds nothing because 0 was the last count sent.
    QCOMPARE(counts(spy), QList<int>{0});
    service->startMonitor();
    service->stopMonitor();
    QCOMPARE(counts(spy), QList<int>{0});

    auto nobody = lanService(bus, clock, "");
    nobody->startMonitor();
    QVERIFY(!nobody->monitoring);
    // A refused start must leave no socket bound.
    QCOMPARE(bus.boundCount(nobody.get()), 0);
}

void TestMonitor::whatCounts_data()
{
    QTest::addColumn<QString>("instanceAccid");
    QTest::addColumn<QList<QByteArray>>("txt");
    QTest::addColumn<QStringList>("counted");
    QTest::newRow("accid=") << "x" << QList<QByteArray>{"accid=p", "nick=n"} << QStringList{"p"};
    // Without an accid= entry the account is taken from the instance name with its separators
    // dropped: a.b.c counts as abc.
    QTest::newRow("a-b-c without accid=")
        << "a.b.c" << QList<QByteArray>{"nick=n"} << QStringList{"abc"};
    QTest::newRow("own accid=") << "x" << QList<QByteArray>{"accid=me"} << QStringList();
    QTest::newRow("own instance") << "me" << QList<QByteArray>{} << QStringList();
    // Once the separators are dropped nothing is left to serve as an account, so nothing is
    // counted.
    QTest::newRow("dashes only") << "-.-" << QList<QByteArray>{"nick=n"} << QStringList();
}

void TestMonitor::whatCounts()
{
    QFETCH(QString, instanceAccid);
    QFETCH(QList<QByteArray>, txt);
    QFETCH(QStringList, counted);
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->startMonitor();
    QSignalSpy spy(service.get(), &IntranetService::monitorPeerCountChanged);
    const QByteArray answer = peerAnswer(instanceAccid, 4000, txt);
    QByteArray asQuery = answer;
    // Byte 2 of a DNS header carries the response flag in its top bit; clearing it leaves the
    // records as they were but makes the message a query.
    asQuery[2] = 0; // the same records in a query are not read
    bus.inject(asQuery, "10.0.0.5");
    QVERIFY(spy.isEmpty());
    bus.inject(answer, "10.0.0.5");
    QCOMPARE(service->monitorSeenAccids, QSet<QString>(counted.begin(), counted.end()));
    // An answer that adds no one sends no signal at all, not a 0.
    QCOMPARE(counts(spy), counted.isEmpty() ? QList<int>() : QList<int>{int(counted.size())});
}

// Each datagram of the monitor's socket is read and counted; none after the monitor stops.
void TestMonitor::datagramsReachTheirHandler()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->startMonitor();
    QSignalSpy spy(service.get(), &IntranetService::monitorPeerCountChanged);
    bus.inject(announce("p"), "10.0.0.5");
    bus.inject(announce("q"), "10.0.0.6");
    QCOMPARE(service->monitorSeenAccids, QSet<QString>({"p", "q"}));
    QCOMPARE(counts(spy), QList<int>({1, 2}));
    service->stopMonitor();
    // Stopping sends a 0 of its own, which has to be cleared before the check that r causes no
    // signal.
    spy.clear();
    bus.inject(announce("r"), "10.0.0.7");
    QVERIFY(!service->monitorSeenAccids.contains("r"));
    QVERIFY(spy.isEmpty());
}

void TestMonitor::metClientsUncountedUntilSilent()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    QSignalSpy spy(service.get(), &IntranetService::monitorPeerCountChanged);
    service->startMonitor();
    bus.inject(announce("p"), "10.0.0.5");
    bus.inject(announce("q"), "10.0.0.6");
    QCOMPARE(counts(spy), QList<int>({1, 2}));

    // Opening the room acknowledges both; a peer met in the room is acknowledged when it closes.
    service->start();
    QVERIFY(!service->monitoring);
    // The 0 is sent as the monitor gives way to the room; r then reaches the room's peers and not
    // the count.
    QCOMPARE(counts(spy), QList<int>({1, 2, 0}));
    bus.inject(announce("r"), "10.0.0.7");
    QVERIFY(service->peers.contains("r"));
    service->stop();
    QCOMPARE(service->acknowledgedAccids, QSet<QString>({"p", "q", "r"}));

    // All three are acknowledged by now, so the list of counts must not grow. They share one
    // address here, as it is the account that identifies a client.
    service->startMonitor();
    for (const char *id : {"p", "q", "r"})
        bus.inject(announce(id), "10.0.0.5");
    QCOMPARE(counts(spy), QList<int>({1, 2, 0}));

    // Exactly 40000 ms is not yet silence. If it were, this tick would forget q, and q's next
    // answer would be counted as a new client.
    clock.nowMs += 40000;
    service->onMonitorTick();
    bus.inject(announce("q"), "10.0.0.6");
    clock.nowMs += 1;
    service->onMonitorTick(); // p and r silent for 40001 ms, q for 1 ms
    QCOMPARE(service->acknowledgedAccids, QSet<QString>({"q"}));
    bus.inject(announce("p"), "10.0.0.5");
    bus.inject(announce("q"), "10.0.0.6");
    // Only p adds a 1: it was forgotten and counts as new, while q is still acknowledged.
    QCOMPARE(counts(spy), QList<int>({1, 2, 0, 1}));
    QCOMPARE(service->monitorSeenAccids, QSet<QString>({"p"}));
}

void TestMonitor::hideSendsZero()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    QSignalSpy spy(service.get(), &IntranetService::monitorPeerCountChanged);
    service->startMonitor();
    bus.inject(announce("p"), "10.0.0.5");
    service->stopMonitor();
    QCOMPARE(counts(spy), QList<int>({1, 0}));
    // Nothing seen is kept over a stop, so the next start counts from an empty state.
    QVERIFY(service->monitorSocket == nullptr && service->monitorInstances.isEmpty());
    QVERIFY(service->monitorLastSeen.isEmpty() && service->monitorSeenAccids.isEmpty());
    QCOMPARE(bus.boundCount(service.get()), 0);
    service->stopMonitor();
    // The second stop finds the monitor already stopped and must not send another 0.
    QCOMPARE(spy.size(), 2);
}

void TestMonitor::neverBothOnThePort()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->startMonitor();
    service->start();
    QVERIFY(service->running && !service->monitoring);
    service->startMonitor(); // refused while the room runs
    QVERIFY(!service->monitoring);
    QCOMPARE(bus.boundCount(service.get()), 1);
    service->stop();
    service->startMonitor();
    QVERIFY(service->monitoring);
    // This is the peak over the whole run from monitor to room and back, so it also catches a
    // moment in which the new socket was bound before the old one was released.
    QCOMPARE(bus.mostBoundAtOnce(service.get()), 1);

    // When the port cannot be bound the monitor stays off and sends no count, not even 0.
    MdnsBus taken;
    taken.setPortTaken(true);
    auto refused = lanService(taken, clock, "me");
    QSignalSpy spy(refused.get(), &IntranetService::monitorPeerCountChanged);
    refused->startMonitor();
    QVERIFY(!refused->monitoring && refused->monitorSocket == nullptr);
    QVERIFY(spy.isEmpty());
}

void TestMonitor::queriesAtStartAndTicks()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->startMonitor();
    bus.inject(announce("p"), "10.0.0.5"); // its PTR names the instance
    QCOMPARE(service->monitorInstances.keys(), QStringList{mdns::instanceNameFor("p")});
    // The clock stands still here, so what is sent depends on the number of ticks and not on time
    // passed.
    for (int tick = 0; tick < 10; ++tick)
        service->onMonitorTick();
    const QString ptrName = mdns::serviceType();
    const QString instance = mdns::instanceNameFor("p");
    // Types 12, 16 and 33 are PTR, TXT and SRV. The service type is asked for four times in all,
    // the instance learnt from p once for each of its two records.
    QCOMPARE(testsupport::queriesSent(bus, service.get()),
             (QList<QPair<QString, int>>{{ptrName, 12},
                                         {ptrName, 12},
                                         {ptrName, 12},
                                         {ptrName, 12},
                                         {instance, 16},
                                         {instance, 33}}));

    // The answer to a service-type question (owner: the type itself) teaches nothing.
    service->stopMonitor();
    // The restart has dropped p's instance, so the empty check below speaks for z alone.
    service->startMonitor();
    mdns::Announcement other;
    other.instanceName = mdns::instanceNameFor("z");
    other.hostName = "z.local";
    bus.inject(mdns::buildResponse(mdns::buildQuery(ptrName, 12), 12, other), "10.0.0.5");
    QVERIFY(service->monitorInstances.isEmpty());
}

void TestMonitor::floodStaysWithinCaps()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    service->startMonitor();
    // The number of accounts must stay above both caps: with a cap over 1000 the sizes below could
    // never reach it.
    for (int i = 0; i < 1000; ++i)
        bus.inject(announce(QString("f%1").arg(i)), "10.1.0.1");
    QCOMPARE(service->monitorLastSeen.size(), IntranetService::kMaxMonitorIds);
    QCOMPARE(service->monitorSeenAccids.size(), IntranetService::kMaxMonitorIds);
    QCOMPARE(service->monitorInstances.size(), IntranetService::kMaxKnownInstances);
    QCOMPARE(service->lastMonitorCount, IntranetService::kMaxMonitorIds);
}

void TestMonitor::countsARoomRunningNearby()
{
    MdnsBus bus;
    ManualClock clock;
    auto watcher = lanService(bus, clock, "w");
    auto a = lanService(bus, clock, "a", "", "127.0.0.2");
    auto b = lanService(bus, clock, "b", "", "127.0.0.3");
    QSignalSpy spy(watcher.get(), &IntranetService::monitorPeerCountChanged);
    watcher->startMonitor();
    a->start();
    b->start();
    bus.settle();
    QCOMPARE(watcher->monitorSeenAccids, QSet<QString>({"a", "b"}));
    // Only the last signal is compared, since a and b may be counted one after the other.
    QCOMPARE(spy.last().first().toInt(), 2);

    // The room's clients ask each other again every ten seconds, which keeps them counted.
    for (int tick = 0; tick < 60; ++tick) {
        // Sixty steps of 1000 ms make 60 s, longer than the 40 s of silence allowed, so the
        // answers from the start alone would not keep a and b counted.
        clock.nowMs += 1000;
        for (IntranetService *service : {a.get(), b.get()})
            service->onTick();
        watcher->onMonitorTick();
        bus.settle();
    }
    QCOMPARE(watcher->lastMonitorCount, 2);
    // Once they leave, they are dropped after 40 s of silence.
    a->stop();
    b->stop();
    // One millisecond over the limit, measured from the latest moment either could have been
    // heard.
    clock.nowMs += 40001;
    watcher->onMonitorTick();
    QCOMPARE(watcher->lastMonitorCount, 0);
}

NUVARIN_TEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
