#include "lanroom/IntranetCodec.h"
#include "lanroom/LinkFrames.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

#include <QUuid>

using testsupport::bufferedBytes;
using testsupport::bufferedBytesOf;
using testsupport::controlMsg;
using testsupport::frame;
using testsupport::guidsOf;
using testsupport::lanSeams;
using testsupport::lanService;
using testsupport::lengthField;
using testsupport::LinkedPeer;
using testsupport::ManualClock;
using testsupport::RawLink;
using testsupport::RawPeer;
using testsupport::waitLinked;
using testsupport::waitUntil;
using testsupport::wireMsg;

namespace {

QStringList describe(const QList<IntranetWireMsg> &frames)
{
    QStringList list;
    for (const IntranetWireMsg &msg : frames)
        list.append(msg.t + "/" + msg.guid + "/" + msg.from);
    return list;
}

// Opens count links to the service, link i from the address fromAddress(i), each once taken.
std::vector<std::unique_ptr<RawLink>> openLinks(const IntranetService &service, int count,
                                                const std::function<QString(int)> &fromAddress)
{
    std::vector<std::unique_ptr<RawLink>> links;
    for (int i = 0; i < count; ++i) {
        auto link = std::make_unique<RawLink>();
        if (!link->connectTo(service, fromAddress(i)))
            break;
        links.push_back(std::move(link));
        waitUntil([&] { return service.readBuffers.size() >= i + 1; });
    }
    return links;
}

} // namespace

// Links between services: who holds which link, the linked flags, and the bounds on links.
class TestPeerLinks : public QObject
{
    Q_OBJECT

private slots:
    void twoServicesLinkBothWays();
    void oneFramePerLinkOverTwoLinks();
    void connectWhileConnectingDoesNothing();
    void connectAfterFailureOpensANewLink();
    void pingFromUnlinkedPeerLinksIt();
    void peerStaysLinkedWhileAnotherLinkRemains_data();
    void peerStaysLinkedWhileAnotherLinkRemains();
    void stopSaysByeOnEveryLink();
    void byeAndClosingUnlink();
    void linkSpeaksOnlyForItsAccount();
    void linksPastThePerAddressCapClosed();
    void linksPastTheTotalCapClosed();
    void linkOverItsShareClosed_data();
    void linkOverItsShareClosed();
    void unfinishedFrameTimesOut();
};

void TestPeerLinks::twoServicesLinkBothWays()
{
    MdnsBus bus;
    ManualClock clock;
    auto a = lanService(bus, clock, "a", "Ay", "127.0.0.2");
    auto b = lanService(bus, clock, "b", "Bee", "127.0.0.3");
    QSignalSpy aMessages(a.get(), &IntranetService::messagesChanged);
    a->start();
    b->start();
    bus.settle();
    QVERIFY(waitLinked(*a, "b", true));
    QVERIFY(waitLinked(*b, "a", true));
    TRY_COMPARE(a->readBuffers.size(), 2);
    TRY_COMPARE(b->readBuffers.size(), 2);
    QCOMPARE(a->outgoingLinks.keys(), QStringList{"b"});

    // The third tick pings every link, which binds each accepted link to its sender.
    for (int tick = 0; tick < 3; ++tick) {
        a->onTick();
        b->onTick();
    }
    TRY_COMPARE(a->linkAccids.values(), QStringList{"b"});
    TRY_COMPARE(b->linkAccids.values(), QStringList{"a"});

    // A message goes out on both links and is taken once.
    b->broadcastFrame(buildWireJson(wireMsg("b", "hello", "hi", "LAN-a")));
    TRY_COMPARE(guidsOf(a->recentMessages), QStringList{"hello"});
    QTest::qWait(50);
    QCOMPARE(guidsOf(a->recentMessages), QStringList{"hello"});
    QCOMPARE(a->recentMessages.first().nick, QString("B"));
    QVERIFY(!aMessages.isEmpty());
    a->stop();
    b->stop();
}

void TestPeerLinks::oneFramePerLinkOverTwoLinks()
{
    LinkedPeer links;
    QVERIFY(links.open());
    links.me->broadcastFrame(buildWireJson(wireMsg("me", "x")));
    QCOMPARE(describe(links.toP->received(1)), QStringList{"msg/x/me"});
    QCOMPARE(describe(links.fromP.received(1)), QStringList{"msg/x/me"});
    QTest::qWait(50);
    QCOMPARE(links.toP->received().size(), 1);
    QCOMPARE(links.fromP.received().size(), 1);
}

void TestPeerLinks::connectWhileConnectingDoesNothing()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    RawPeer p("p");
    RawPeer elsewhere("p");
    p.announce(bus);
    QTcpSocket *first = me->outgoingLinks.value("p");
    QVERIFY(first);
    QVERIFY(first->state() != QAbstractSocket::UnconnectedState);
    // The peer moves while the link is being made: the link in hand stays.
    elsewhere.announce(bus);
    QCOMPARE(me->peers.value("p").port, int(elsewhere.port()));
    QCOMPARE(me->outgoingLinks.value("p"), first);
    QVERIFY(p.incoming());
    QVERIFY(waitLinked(*me, "p", true));
    // And once it is up, a move is ignored as well.
    p.announce(bus);
    QCOMPARE(me->outgoingLinks.value("p"), first);
    QTest::qWait(50);
    QCOMPARE(p.connectionsSeen(), 1);
    QCOMPARE(elsewhere.connectionsSeen(), 0);
}

void TestPeerLinks::connectAfterFailureOpensANewLink()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    QSignalSpy peers(me.get(), &IntranetService::peersChanged);
    me->start();
    RawPeer r("r");
    r.announce(bus, testsupport::refusedPort());
    QVERIFY(me->outgoingLinks.contains("r"));
    TRY_VERIFY(!me->outgoingLinks.contains("r")); // refused: the entry goes
    QVERIFY(!me->peers.value("r").linked);
    QVERIFY(me->readBuffers.isEmpty());

    r.announce(bus);
    QVERIFY(r.incoming());
    QVERIFY(waitLinked(*me, "r", true));
    QCOMPARE(r.connectionsSeen(), 1);
    QCOMPARE(me->readBuffers.size(), 1);
}

void TestPeerLinks::pingFromUnlinkedPeerLinksIt()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    RawPeer p("p");
    p.announce(bus, testsupport::refusedPort());
    TRY_VERIFY(me->outgoingLinks.isEmpty());
    QVERIFY(!me->peers.value("p").linked);

    clock.nowMs += 7000;
    QSignalSpy peers(me.get(), &IntranetService::peersChanged);
    RawLink link;
    QVERIFY(link.connectTo(*me));
    link.sendMsg(controlMsg("ping", "p"));
    QVERIFY(waitLinked(*me, "p", true));
    QCOMPARE(me->peers.value("p").lastSeen, clock.nowMs);
    link.sendMsg(controlMsg("ping", "p"));
    QTest::qWait(50);
    QCOMPARE(peers.size(), 1);
    QCOMPARE(peers.first().first().value<QList<IntranetPeer>>().first().linked, true);
    QVERIFY(me->recentMessages.isEmpty());
}

void TestPeerLinks::peerStaysLinkedWhileAnotherLinkRemains_data()
{
    QTest::addColumn<bool>("acceptedFirst");
    QTest::newRow("accepted link closes first") << true;
    QTest::newRow("own link closes first") << false;
}

void TestPeerLinks::peerStaysLinkedWhileAnotherLinkRemains()
{
    QFETCH(bool, acceptedFirst);
    LinkedPeer links;
    QVERIFY(links.open());
    RawLink *first = acceptedFirst ? &links.fromP : links.toP;
    RawLink *second = acceptedFirst ? links.toP : &links.fromP;

    first->socket()->disconnectFromHost();
    TRY_COMPARE(links.me->readBuffers.size(), 1);
    QTest::qWait(20);
    QVERIFY(links.me->peers.value("p").linked);
    QCOMPARE(links.me->outgoingLinks.contains("p"), acceptedFirst);

    second->socket()->disconnectFromHost();
    QVERIFY(waitLinked(*links.me, "p", false));
    QVERIFY(links.me->readBuffers.isEmpty());
    QVERIFY(links.me->linkAccids.isEmpty());
    QVERIFY(links.me->outgoingLinks.isEmpty());
}

void TestPeerLinks::stopSaysByeOnEveryLink()
{
    LinkedPeer links;
    QVERIFY(links.open());
    links.me->domain = "LAN-a";
    links.me->stop();
    for (RawLink *end : {links.toP, &links.fromP}) {
        const QList<IntranetWireMsg> frames = end->received(1);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().t, QString("bye"));
        QCOMPARE(frames.first().from, QString("me"));
        QCOMPARE(frames.first().nick, QString("Me"));
        QCOMPARE(frames.first().domain, QString("LAN-a"));
        QCOMPARE(frames.first().ts, double(links.clock.nowMs) / 1000.0);
        QVERIFY(!QUuid::fromString(frames.first().guid).isNull());
        QVERIFY(end->waitClosed());
    }
    QTest::qWait(20);
    QCOMPARE(links.toP->received().size(), 1);
}

void TestPeerLinks::byeAndClosingUnlink()
{
    MdnsBus bus;
    ManualClock clock;
    auto a = lanService(bus, clock, "a", "Ay", "127.0.0.2");
    auto b = lanService(bus, clock, "b", "Bee", "127.0.0.3");
    a->start();
    b->start();
    bus.settle();
    QVERIFY(waitLinked(*a, "b", true));
    QVERIFY(waitLinked(*b, "a", true));
    TRY_COMPARE(b->readBuffers.size(), 2);

    a->stop();
    QVERIFY(waitLinked(*b, "a", false));
    TRY_VERIFY(b->readBuffers.isEmpty());
    QVERIFY(b->outgoingLinks.isEmpty());
    QVERIFY(b->linkAccids.isEmpty());
    QVERIFY(b->peers.contains("a")); // until it expires
    b->stop();
}

void TestPeerLinks::linkSpeaksOnlyForItsAccount()
{
    LinkedPeer links;
    QVERIFY(links.open());
    // The accepted link is bound to p, the own link to p by its key.
    links.fromP.sendMsg(wireMsg("c", "from-c-in"));
    links.toP->sendMsg(wireMsg("c", "from-c-out"));
    links.fromP.sendMsg(wireMsg("p", "from-p-in"));
    links.toP->sendMsg(wireMsg("p", "from-p-out"));
    TRY_COMPARE(links.me->recentMessages.size(), 2);
    QTest::qWait(30);
    QStringList got = guidsOf(links.me->recentMessages);
    got.sort();
    QCOMPARE(got, QStringList({"from-p-in", "from-p-out"}));
    QVERIFY(!links.me->seenGuids.contains("from-c-in"));
    QVERIFY(links.fromP.isConnected() && links.toP->isConnected());

    // A fresh link is bound by its first frame, whoever that names.
    RawLink other;
    QVERIFY(other.connectTo(*links.me));
    other.sendMsg(controlMsg("ping", "b"));
    other.sendMsg(wireMsg("c", "c-on-b"));
    other.sendMsg(wireMsg("b", "b-on-b"));
    TRY_COMPARE(links.me->recentMessages.size(), 3);
    QCOMPARE(links.me->recentMessages.last().guid, QString("b-on-b"));
}

void TestPeerLinks::linksPastThePerAddressCapClosed()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    const auto links = openLinks(*me, IntranetService::kMaxLinksPerAddress,
                                 [](int) { return QString("127.0.0.1"); });
    QCOMPARE(int(links.size()), IntranetService::kMaxLinksPerAddress);
    RawLink extra;
    QVERIFY(extra.connectTo(*me, "127.0.0.1"));
    QVERIFY(extra.waitClosed());
    RawLink elsewhere;
    QVERIFY(elsewhere.connectTo(*me, "127.0.0.7"));
    TRY_COMPARE(me->readBuffers.size(), IntranetService::kMaxLinksPerAddress + 1);

    for (int i = 0; i < IntranetService::kMaxLinksPerAddress; ++i)
        links[i]->sendMsg(wireMsg("b", QString("g%1").arg(i)));
    elsewhere.sendMsg(wireMsg("b", "elsewhere"));
    TRY_COMPARE(me->recentMessages.size(), IntranetService::kMaxLinksPerAddress + 1);
    for (const auto &link : links)
        QVERIFY(link->isConnected());

    // A place frees up when a link closes.
    links.front()->socket()->disconnectFromHost();
    TRY_COMPARE(me->readBuffers.size(), IntranetService::kMaxLinksPerAddress);
    RawLink again;
    QVERIFY(again.connectTo(*me, "127.0.0.1"));
    again.sendMsg(wireMsg("b", "again"));
    TRY_COMPARE(me->recentMessages.last().guid, QString("again"));
}

void TestPeerLinks::linksPastTheTotalCapClosed()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    const auto links = openLinks(*me, IntranetService::kMaxAcceptedLinks, [](int i) {
        return QString("127.0.1.%1").arg(1 + i / IntranetService::kMaxLinksPerAddress);
    });
    QCOMPARE(int(links.size()), IntranetService::kMaxAcceptedLinks);
    RawLink extra;
    QVERIFY(extra.connectTo(*me, "127.0.2.1"));
    QVERIFY(extra.waitClosed());
    QCOMPARE(me->readBuffers.size(), IntranetService::kMaxAcceptedLinks);
    links.back()->sendMsg(wireMsg("b", "last"));
    TRY_COMPARE(guidsOf(me->recentMessages), QStringList{"last"});

    // A member whose address answered our link takes a stranger's place; strangers still do not
    // get in.
    RawPeer m("m", "127.0.2.9");
    m.announce(bus);
    QVERIFY(m.incoming());
    RawLink member;
    QVERIFY(member.connectTo(*me, "127.0.2.9"));
    member.sendMsg(wireMsg("m", "member"));
    TRY_VERIFY(guidsOf(me->recentMessages).contains("member"));
    // The accepted links, and me's own link to m.
    QCOMPARE(me->readBuffers.size(), IntranetService::kMaxAcceptedLinks + 1);
    const auto open = [&links] {
        return int(std::count_if(links.begin(), links.end(),
                                 [](const auto &link) { return link->isConnected(); }));
    };
    TRY_COMPARE(open(), IntranetService::kMaxAcceptedLinks - 1);
    RawLink another;
    QVERIFY(another.connectTo(*me, "127.0.2.2"));
    QVERIFY(another.waitClosed());
    QVERIFY(member.isConnected());
    // A stranger announcing itself where nothing answers is no member: it takes no one's place.
    bus.inject(testsupport::peerAnswer("s", testsupport::refusedPort(), {"accid=s"}, "127.0.2.8"),
               "127.0.0.1");
    TRY_VERIFY(me->peers.contains("s"));
    RawLink announced;
    QVERIFY(announced.connectTo(*me, "127.0.2.8"));
    QVERIFY(announced.waitClosed());
    QCOMPARE(open(), IntranetService::kMaxAcceptedLinks - 1);
}

// Links holding parts of frames past the total: strangers' links go before a member's, and among
// strangers the total is shared per address first, then per link; the links over their share go,
// largest first, and a sender within its share, or a member, keeps its link and gets its frame
// through, however many links from however many addresses the others hold, and whatever members
// they announce.
void TestPeerLinks::linkOverItsShareClosed_data()
{
    QTest::addColumn<QList<int>>("held"); // what each hostile link holds of an unfinished frame
    QTest::addColumn<int>("addresses");   // hostile link i comes from address i % addresses
    QTest::addColumn<int>("honestPayload");
    QTest::addColumn<bool>("member");   // the honest sender is a member, its link server answering
    QTest::addColumn<QString>("claim"); // whom the hostile links name in a first frame, if any
    // The most hostile links closed, at least one when any: how many depends on how much of the
    // honest frame waits at once, which the transport decides.
    QTest::addColumn<int>("closed");
    // Each hostile address announced as a member of its own ("s<address>", where no link server
    // answers), and named by its links' first frame.
    QTest::addColumn<bool>("announced");
    // The stranger also listens at each address it announces, so our own link to it comes up
    // there: only that the member was proved first tells them apart.
    QTest::addColumn<bool>("listening");
    // The service's total (its seams'), or 0 for the program's.
    QTest::addColumn<qint64>("total");
    constexpr int kKiB = 1024;
    constexpr int kMiB = 1024 * kKiB;
    // A quarter of the program's total: the shares are the same fractions of it, in a quarter of
    // the bytes the links must fill it with.
    constexpr qint64 kTotal = IntranetService::kMaxBufferedBytes / 4;
    QTest::newRow("two links of 5 MiB, a 512 KiB picture")
        << QList<int>{5 * kMiB, 5 * kMiB} << 1 << 512 * kKiB << false << QString() << 1 << false
        << false << kTotal;
    // The program's own total holds one whole frame of the largest size and 8 MiB more.
    QTest::newRow("one link of 32 MiB, a 9 MiB picture, the program's total")
        << QList<int>{int(linkframes::kMaxPayload)} << 1 << 9 * kMiB << false << QString() << 1
        << false << false << qint64(0);
    QTest::newRow("within the total") << QList<int>{4 * kMiB, 4 * kMiB} << 1 << 512 * kKiB << false
                                      << QString() << 0 << false << false << kTotal;
    // Each stranger link holds less than the honest frame; together they nearly fill the total.
    const int links = IntranetService::kMaxLinksPerAddress * 6;
    QTest::newRow("48 links from 6 addresses, a 512 KiB picture")
        << QList<int>(links, 215000) << 6 << 512 * kKiB << false << QString() << 2 << false << false
        << kTotal;
    // One address per stranger link: no address holds more than the member's frame does.
    QTest::newRow("48 links from 48 addresses, a member's 512 KiB picture")
        << QList<int>(48, 215000) << 48 << 512 * kKiB << true << QString() << 2 << false << false
        << kTotal;
    QTest::newRow("120 links from 120 addresses, a member's 512 KiB picture")
        << QList<int>(120, 85000) << 120 << 512 * kKiB << true << QString() << 3 << false << false
        << kTotal;
    QTest::newRow("120 links from 120 addresses naming the member, its 512 KiB picture")
        << QList<int>(120, 85000) << 120 << 512 * kKiB << true << QString("b") << 3 << false
        << false << kTotal;
    // A stranger announces one member per address it links from.
    QTest::newRow("48 links from 48 announced addresses, a member's 512 KiB picture")
        << QList<int>(48, 215000) << 48 << 512 * kKiB << true << QString() << 2 << true << false
        << kTotal;
    QTest::newRow("120 links from 120 announced addresses, a member's 512 KiB picture")
        << QList<int>(120, 85000) << 120 << 512 * kKiB << true << QString() << 3 << true << false
        << kTotal;
    QTest::newRow("48 links from 48 announced and listening addresses, a member's 512 KiB picture")
        << QList<int>(48, 215000) << 48 << 512 * kKiB << true << QString() << 2 << true << true
        << kTotal;
    QTest::newRow(
        "120 links from 120 announced and listening addresses, a member's 512 KiB picture")
        << QList<int>(120, 85000) << 120 << 512 * kKiB << true << QString() << 3 << true << true
        << kTotal;
    QTest::newRow(
        "120 links from 120 announced and listening addresses, a member's 256 KiB picture")
        << QList<int>(120, 86250) << 120 << 256 * kKiB << true << QString() << 3 << true << true
        << kTotal;
}

void TestPeerLinks::linkOverItsShareClosed()
{
    QFETCH(QList<int>, held);
    QFETCH(int, addresses);
    QFETCH(int, honestPayload);
    QFETCH(bool, member);
    QFETCH(QString, claim);
    QFETCH(int, closed);
    QFETCH(bool, announced);
    QFETCH(bool, listening);
    QFETCH(qint64, total);
    MdnsBus bus;
    ManualClock clock;
    IntranetSeams seams = lanSeams(bus, clock, "me");
    seams.maxBufferedBytes = total;
    auto me = std::make_unique<IntranetService>(testsupport::programIm(), seams);
    me->start();
    const QString honestAddress = "127.0.4.1";
    // b announces the address it links from, and its link server there takes me's link.
    RawPeer b("b", honestAddress);
    if (member) {
        b.announce(bus);
        QVERIFY(b.incoming());
        QVERIFY(waitLinked(*me, "b", true));
    }
    const int refused = testsupport::refusedPort();
    std::vector<std::unique_ptr<RawLink>> hostile;
    std::vector<std::unique_ptr<RawPeer>> listeners;
    qint64 holding = 0;
    for (const int bytes : held) {
        const int index = 1 + int(hostile.size()) % addresses;
        const QString from = QString("127.0.3.%1").arg(index);
        const QString stranger = QString("s%1").arg(index);
        if (announced && listening && !me->peers.contains(stranger)) {
            listeners.push_back(std::make_unique<RawPeer>(stranger, from));
            listeners.back()->announce(bus);
            QVERIFY(listeners.back()->incoming());
            QVERIFY(waitLinked(*me, stranger, true));
        } else if (announced && !me->peers.contains(stranger)) {
            bus.inject(
                testsupport::peerAnswer(stranger, refused, {"accid=" + stranger.toUtf8()}, from),
                "127.0.0.1");
            QVERIFY(waitUntil([&] { return me->peers.contains(stranger); }));
        }
        hostile.push_back(std::make_unique<RawLink>());
        QVERIFY(hostile.back()->connectTo(*me, from));
        if (announced)
            hostile.back()->sendMsg(controlMsg("ping", stranger));
        else if (!claim.isEmpty())
            hostile.back()->sendMsg(controlMsg("ping", claim));
        hostile.back()->send(lengthField(linkframes::kMaxPayload) + QByteArray(bytes - 4, 'y'));
        holding += bytes;
        waitUntil([&] { return bufferedBytes(*me) >= holding; });
        QCOMPARE(bufferedBytes(*me), holding);
    }
    RawLink honest;
    QVERIFY(honest.connectTo(*me, honestAddress));
    if (member) {
        const qsizetype bound = me->linkAccids.size();
        honest.sendMsg(controlMsg("ping", "b"));
        TRY_COMPARE(me->linkAccids.size(), bound + 1);
    }
    // All of the picture but its last byte first, held at once: however the transport cuts it,
    // the links over their share are closed before the frame is whole.
    const QByteArray picture = frame(testsupport::paddedMsg("picture", honestPayload));
    honest.send(picture.chopped(1));
    TRY_COMPARE(bufferedBytesOf(*me, honest), qint64(picture.size() - 1));
    QVERIFY(me->recentMessages.isEmpty());
    honest.send(picture.right(1));
    TRY_COMPARE(guidsOf(me->recentMessages), QStringList{"picture"});
    QVERIFY(honest.isConnected());
    QVERIFY(bufferedBytes(*me) <= (total > 0 ? total : IntranetService::kMaxBufferedBytes));
    // Every link the service closed it closed before the frame was whole.
    const int accepted = int(
        std::count_if(me->readBuffers.keyBegin(), me->readBuffers.keyEnd(),
                      [&me](const QTcpSocket *link) { return link->parent() == me->tcpServer; }));
    const int open = accepted - 1;
    QVERIFY2(open >= held.size() - closed && (closed == 0 || open < held.size()),
             qPrintable(QStringLiteral("%1 hostile links open").arg(open)));
    const auto stillOpen = [&hostile] {
        return int(std::count_if(hostile.begin(), hostile.end(),
                                 [](const auto &link) { return link->isConnected(); }));
    };
    TRY_COMPARE(stillOpen(), open);
}

// A frame begun and not finished within the time limit closes its link, however little it
// holds; a link whose frames each finish in time stays, and so do the other links.
void TestPeerLinks::unfinishedFrameTimesOut()
{
    MdnsBus bus;
    ManualClock clock;
    auto me = lanService(bus, clock, "me");
    me->start();
    RawLink header;
    RawLink half;
    RawLink steady;
    RawLink bystander;
    QVERIFY(header.connectTo(*me) && half.connectTo(*me) && steady.connectTo(*me) &&
            bystander.connectTo(*me));
    const QByteArray whole = frame(wireMsg("s", "first"));
    header.send(lengthField(100));
    half.send(whole.left(whole.size() / 2));
    steady.send(whole.left(whole.size() / 2));
    bystander.sendMsg(controlMsg("ping", "b"));
    TRY_COMPARE(bufferedBytes(*me), qint64(4 + 2 * (whole.size() / 2)));

    clock.nowMs += IntranetService::kUnfinishedFrameMs - 1000;
    me->onTick();
    // The steady link finishes its frame and starts the next one.
    steady.send(whole.mid(whole.size() / 2) + frame(wireMsg("s", "second")).left(10));
    TRY_COMPARE(guidsOf(me->recentMessages), QStringList{"first"});
    clock.nowMs += 1000;
    me->onTick();
    QVERIFY(header.isConnected() && half.isConnected());
    clock.nowMs += 1;
    me->onTick();
    QVERIFY(header.waitClosed() && half.waitClosed());
    QVERIFY(steady.isConnected() && bystander.isConnected());
    QCOMPARE(me->readBuffers.size(), 2);

    clock.nowMs += IntranetService::kUnfinishedFrameMs;
    me->onTick();
    QVERIFY(steady.waitClosed());
    QVERIFY(bystander.isConnected());
    QCOMPARE(bufferedBytes(*me), 0);
}

NUVARIN_TEST_MAIN(TestPeerLinks)
#include "tst_peerlinks.moc"
