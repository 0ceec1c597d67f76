/*
 * Ends links in awkward moments and checks that a service lets go of its sockets, buffers and
 * bound accounts. Pair sets up two services that are linked both ways; the other tests use one
 * service with raw links or a scripted peer. Several tests call stop() from a slot, so that it
 * runs inside the service's own signal and the code that sent the signal goes on afterwards with
 * its links gone. The short waits at the end of tests give the event loop a chance to run late
 * socket events.
 */
#include "lanroom/IntranetCodec.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

using testsupport::controlMsg;
using testsupport::frame;
using testsupport::lanService;
using testsupport::lengthField;
using testsupport::LinkedPeer;
using testsupport::ManualClock;
using testsupport::RawLink;
using testsupport::waitLinked;
using testsupport::wireMsg;

namespace {

// Two services linked both ways, each link bound by a ping.
struct Pair
{
    // The services are built from the bus and the clock, so these two must stay declared first.
    // They are then also destroyed last.
    MdnsBus bus;
    ManualClock clock;
    std::unique_ptr<IntranetService> a = lanService(bus, clock, "a", "Ay", "127.0.0.2");
    std::unique_ptr<IntranetService> b = lanService(bus, clock, "b", "Bee", "127.0.0.3");

    // Gives true once both services hold two links, the one they opened and the one they accepted,
    // and each has bound at least one link to an account. The other tests count on these numbers.
    bool open()
    {
        a->start();
        b->start();
        bus.settle();
        if (!waitLinked(*a, "b", true) || !waitLinked(*b, "a", true))
            return false;
        // The clock is moved by hand, so the ticks are called directly to get the pings out that
        // bind the links.
        for (int tick = 0; tick < 3; ++tick) {
            a->onTick();
            b->onTick();
        }
        QDeadlineTimer deadline(5000);
        // The loop only waits, for five seconds at most; the final sizes decide the result.
        while ((a->linkAccids.size() < 1 || b->linkAccids.size() < 1) && !deadline.hasExpired())
            QTest::qWait(5);
        return a->readBuffers.size() == 2 && b->readBuffers.size() == 2;
    }
};

} // namespace

// Links that end while data is on its way: by stop, by expiry, by the service going away, and
// by a handler that closes the room in the middle of a read. Meant for the sanitizer build too.
class TestLinkTeardown : public QObject
{
    Q_OBJECT

private slots:
    void stopWithOpenLinks();
    void destroyedWithOpenLinks();
    void expiryReleasesTheLink();
    void stopInsideARead_data();
    void stopInsideARead();
    void stopWhileALinkComesUp();
};

void TestLinkTeardown::stopWithOpenLinks()
{
    Pair pair;
    QVERIFY(pair.open());
    // The event loop does not run between this and stop(), so the frame can still be on its way
    // when the links end.
    pair.b->broadcastFrame(buildWireJson(wireMsg("b", "in-flight")));
    pair.a->stop();
    pair.b->stop();
    QVERIFY(pair.a->readBuffers.isEmpty() && pair.a->outgoingLinks.isEmpty());
    QTest::qWait(50);
    // Stopping must leave the services fit for use: the same two objects start again and have to
    // find and link each other.
    pair.a->start();
    pair.b->start();
    pair.bus.settle();
    QVERIFY(waitLinked(*pair.a, "b", true));
    // Destroys the services while they are linked again, this time without a stop() before it.
    pair.a.reset();
    pair.b.reset();
    QTest::qWait(50);
}

void TestLinkTeardown::destroyedWithOpenLinks()
{
    Pair pair;
    QVERIFY(pair.open());
    pair.a->broadcastFrame(buildWireJson(wireMsg("a", "in-flight")));
    pair.a.reset();
    // a is gone without a call on b, so b has to learn it from its sockets and from what a sent
    // last.
    QVERIFY(waitLinked(*pair.b, "a", false));
    TRY_VERIFY(pair.b->readBuffers.isEmpty());
    QVERIFY(pair.b->outgoingLinks.isEmpty() && pair.b->linkAccids.isEmpty());
}

void TestLinkTeardown::expiryReleasesTheLink()
{
    Pair pair;
    QVERIFY(pair.open());
    // After the tick this pointer may refer to a deleted socket. It is then used only as a key to
    // look up and is not dereferenced.
    QTcpSocket *toB = pair.a->outgoingLinks.value("b");
    QVERIFY(toB);

    // b goes quiet for a; a drops it and lets go of its own link to b at once.
    pair.clock.nowMs += IntranetService::kPeerTimeoutMs + 1;
    // b has not ticked since the clock jumped, so a has heard nothing from it for one millisecond
    // more than the limit.
    pair.a->onTick();
    QVERIFY(!pair.a->peers.contains("b"));
    QVERIFY(pair.a->outgoingLinks.isEmpty());
    QVERIFY(!pair.a->readBuffers.contains(toB));
    QCOMPARE(pair.a->readBuffers.size(), 1); // b's link to a stays

    // b still talks on its own link, and hears a's link close.
    pair.b->broadcastFrame(buildWireJson(wireMsg("b", "after-expiry", "hi", "LAN-a")));
    TRY_COMPARE(pair.a->recentMessages.size(), 1);
    // The link that a opened is gone from b as well, and the one that b opened is left.
    TRY_COMPARE(pair.b->readBuffers.size(), 1);
    // a has no link of its own to b any more, so this message travels back over the link that b
    // opened.
    pair.a->broadcastFrame(buildWireJson(wireMsg("a", "back", "hi", "LAN-a")));
    TRY_COMPARE(pair.b->recentMessages.size(), 1);
    pair.b->stop();
    pair.a->stop();
    QTest::qWait(30);
}

void TestLinkTeardown::stopInsideARead_data()
{
    QTest::addColumn<QString>("stopOn");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("delivered");

    // The first frame sets off the signal on which stop() is called. What follows it is already in
    // the same write, so the read loop has to notice that the service has stopped before it goes
    // on to the next payload, the bad length or the rest.
    const QByteArray m1 = frame(wireMsg("p", "m1"));
    const QByteArray m2 = frame(wireMsg("p", "m2"));
    QTest::newRow("a message, more frames behind it")
        << "messagesChanged" << m1 + m2 + m2 << QStringList{"m1"};
    QTest::newRow("a message, then a bad length")
        << "messagesChanged" << m1 + lengthField(0) << QStringList{"m1"};
    QTest::newRow("a message, then half a frame")
        << "messagesChanged" << m1 + m2.left(7) << QStringList{"m1"};
    // The ping alone links p and sends peersChanged, so the service is stopped before m1 and
    // nothing is delivered.
    QTest::newRow("the peer linked by a ping, a message behind it")
        << "peersChanged" << frame(controlMsg("ping", "p")) + m1 << QStringList{};
}

void TestLinkTeardown::stopInsideARead()
{
    QFETCH(QString, stopOn);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, delivered);

    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    // p is a peer without a link of ours: its link to us links it.
    bus.inject(testsupport::peerAnswer("p", testsupport::refusedPort(), {"accid=p"}), "127.0.0.1");
    // The announced port refuses connections, so the service's own attempt to reach p has to fail
    // before the raw link is opened.
    TRY_VERIFY(me->outgoingLinks.isEmpty());
    RawLink link;
    // Sends nothing at all. It shows that a stop() during the read of one link closes the others
    // too.
    RawLink bystander;
    QVERIFY(link.connectTo(*me) && bystander.connectTo(*me));
    TRY_COMPARE(me->readBuffers.size(), 2);

    IntranetService *service = me.get();
    // Connected only after p has been announced, as an earlier peersChanged would stop the service
    // before the test begins. Service and slot live in the same thread, so stop() runs directly
    // inside the emit.
    if (stopOn == "messagesChanged")
        connect(service, &IntranetService::messagesChanged, service,
                [service] { service->stop(); });
    else
        connect(service, &IntranetService::peersChanged, service, [service] { service->stop(); });
    link.send(bytes);
    TRY_VERIFY(!me->running);
    QCOMPARE(testsupport::guidsOf(me->recentMessages), delivered);
    QVERIFY(me->readBuffers.isEmpty() && me->linkAccids.isEmpty());
    QVERIFY(link.waitClosed());
    QVERIFY(bystander.waitClosed());
    me.reset();
    QTest::qWait(20);
}

// Stops the service from the very signal that reports a peer as linked, while the link is still
// being set up.
void TestLinkTeardown::stopWhileALinkComesUp()
{
    LinkedPeer links;
    IntranetService *service = links.me.get();
    // Connected before start(), so that the first report of a linked peer is not missed.
    connect(service, &IntranetService::peersChanged, service,
            [service](const QList<IntranetPeer> &peers) {
                for (const IntranetPeer &peer : peers) {
                    if (peer.linked)
                        service->stop();
                }
            });
    service->start();
    links.p.announce(links.bus);
    TRY_VERIFY(!service->running);
    QVERIFY(service->readBuffers.isEmpty() && service->outgoingLinks.isEmpty());
    // The service had reached p before it stopped, so p holds an accepted link and must see it
    // close.
    RawLink *toP = links.p.incoming();
    QVERIFY(toP);
    QVERIFY(toP->waitClosed());
    links.me.reset();
    QTest::qWait(20);
}

NUVARIN_TEST_MAIN(TestLinkTeardown)
#include "tst_linkteardown.moc"
