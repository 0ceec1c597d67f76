// The stand-in's shared bounds from the adversary's side. Every client comes from the loopback,
// may bind any 127.x.y.z, and holds a demo account's token: sockets signed in with one account,
// partial frames from many addresses and accounts, heads trickled beside a slow upload, a message
// naming another account's file. Each row checks that the honest probe gets through whole (a
// back-end sign-in, an upload, a message between two accounts signed in before, a fresh IM
// sign-in) and that what the stand-in held, by its own peaks and by its connections' buffers,
// stayed within its bounds.
#include "support/HandClient.h"
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/StandInHttp.h"
#include "support/TestMain.h"

#include <QJsonArray>

#include <memory>
#include <vector>

using testsupport::HandClient;
using testsupport::ImStandIn;
using testsupport::RawHttp;
using testsupport::RawImClient;

namespace {

// The stand-in's deadlines, far past every wait of the test: no row's verdict rests on which of
// the two ends first.
constexpr int kNeverMs = 24 * 60 * 60 * 1000;
constexpr qint64 kKiB = 1024;

// The IM service's bounds, small: a frame of 64 KiB, an account's connections eight frames, all
// connections 64, as the real ones are to a frame of a megabyte.
ImServer::Limits imLimits()
{
    ImServer::Limits limits;
    limits.signInMs = kNeverMs;
    limits.frameMs = kNeverMs;
    limits.maxFrameBytes = 64 * kKiB;
    limits.maxAccountBytes = 8 * limits.maxFrameBytes;
    limits.maxHeldBytes = 64 * limits.maxFrameBytes;
    return limits;
}

// The back end's connections, a quarter of the real ones'.
CappedTcpServer::Limits httpLimits()
{
    CappedTcpServer::Limits limits;
    limits.headMs = kNeverMs;
    limits.bodyMs = kNeverMs;
    limits.keepAliveMs = kNeverMs;
    limits.perAddress = 64;
    limits.upgradedPerAddress = 32;
    limits.total = 192;
    limits.upgradedTotal = 128;
    return limits;
}

// Just under a frame's bound: the stand-in takes its header and waits for the rest.
const qint64 kPartialFrame = imLimits().maxFrameBytes - 64;

QString sourceAddress(int index, int addresses)
{
    // The first is the honest probe's own address.
    const int which = index % addresses;
    return which == 0 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.5.%1").arg(which);
}

QJsonObject pictureTo(const QString &to, const QString &id, const QString &url)
{
    return {{"type", "send"},
            {"id", "send-" + id},
            {"msg",
             QJsonObject{{"to_type", 0},
                         {"to_accid", to},
                         {"msg_type", 1},
                         {"msg_body", ""},
                         {"client_msg_id", id},
                         {"msg_attach", QString::fromUtf8(QJsonDocument(QJsonObject{{"url", url}})
                                                              .toJson(QJsonDocument::Compact))}}}};
}

} // namespace

class TestSharedBounds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void socketsAndFramesLeaveTheProbeWhole_data();
    void socketsAndFramesLeaveTheProbeWhole();
    void aSlowUploadOutlastsTricklers();
    void aMessagePassesOnOnlyWhatItsSenderReads();

private:
    quint16 port() const { return standIn->backend.port(); }
    // Opens `sockets` upgraded connections from `addresses` addresses; signed in (socket i as
    // account i % accounts of `accounts`) when asked, then each holds a frame begun and not
    // finished when asked. Returns once each is refused, closed or holds what it sent.
    void intrude(int sockets, int addresses, const QStringList &accounts, bool partial);
    // Bytes the stand-in's connections hold read and not yet taken.
    qint64 heldInConnections() const;
    QTcpSocket *serverEnd(const QTcpSocket &client) const;
    // The honest probe: bob and carol, signed in before the attack, exchange a message; a
    // back-end sign-in, an upload and a fresh IM sign-in go through.
    void probeIsWhole();

    std::unique_ptr<ImStandIn> standIn;
    std::unique_ptr<RawImClient> bob;
    std::unique_ptr<RawImClient> carol;
    std::vector<std::unique_ptr<HandClient>> intruders;
};

void TestSharedBounds::init()
{
    standIn = std::make_unique<ImStandIn>(imLimits());
    QVERIFY(standIn->ok);
    standIn->backend.capped()->setLimits(httpLimits());
    bob = std::make_unique<RawImClient>(standIn->url());
    carol = std::make_unique<RawImClient>(standIn->url());
    QVERIFY(bob->waitConnected() && carol->waitConnected());
    QCOMPARE(bob->login("bob", "tk-bob", "bob-desk"), 200);
    QCOMPARE(carol->login("carol", "tk-carol", "carol-desk"), 200);
}

void TestSharedBounds::cleanup()
{
    intruders.clear();
    bob.reset();
    carol.reset();
    standIn.reset();
}

QTcpSocket *TestSharedBounds::serverEnd(const QTcpSocket &client) const
{
    for (QTcpSocket *socket : standIn->backend.findChildren<QTcpSocket *>()) {
        if (socket->peerPort() == client.localPort() &&
            socket->peerAddress() == client.localAddress())
            return socket;
    }
    return nullptr;
}

qint64 TestSharedBounds::heldInConnections() const
{
    qint64 held = 0;
    for (const QTcpSocket *socket : standIn->backend.findChildren<QTcpSocket *>())
        held += socket->bytesAvailable();
    return held;
}

void TestSharedBounds::intrude(int sockets, int addresses, const QStringList &accounts,
                               bool partial)
{
    const auto all = [this](const std::function<bool(HandClient &)> &done) {
        return std::all_of(intruders.begin(), intruders.end(),
                           [&done](const auto &client) { return done(*client); });
    };
    // In batches well below the sockets not signed in that the stand-in keeps, so that each
    // signs in before newer ones push it out.
    constexpr int kBatch = 32;
    for (int first = 0; first < sockets; first += kBatch) {
        for (int i = first; i < std::min(sockets, first + kBatch); ++i) {
            intruders.push_back(std::make_unique<HandClient>());
            intruders.back()->readFrames();
            intruders.back()->start(port(), sourceAddress(i, addresses));
        }
        TRY_VERIFY(all([](HandClient &c) { return c.upgraded() || c.refused(); }));
        if (accounts.isEmpty())
            continue;
        for (int i = first; i < int(intruders.size()); ++i) {
            if (!intruders[i]->upgraded())
                continue;
            const QString account = accounts[i % accounts.size()];
            intruders[i]->send(HandClient::json({{"type", "login"},
                                                 {"id", "l"},
                                                 {"account", account},
                                                 {"token", "tk-" + account},
                                                 {"device", "d" + QString::number(i)}}));
        }
        TRY_VERIFY(all(
            [](HandClient &c) { return !c.upgraded() || c.isClosed() || c.replyCode("l") != -1; }));
    }
    if (!partial)
        return;
    const QByteArray begun =
        HandClient::frameHead(kPartialFrame) + QByteArray(kPartialFrame - 1, 'p');
    for (const auto &client : intruders) {
        if (client->upgraded() && !client->isClosed())
            client->send(begun);
    }
    // Each is closed, or the stand-in holds all of it but the frame's header.
    TRY_VERIFY(all([this](HandClient &c) {
        if (!c.upgraded() || c.isClosed())
            return true;
        const QTcpSocket *end = serverEnd(c.socket);
        return !end || end->bytesAvailable() == kPartialFrame - 1;
    }));
}

void TestSharedBounds::probeIsWhole()
{
    const QByteArray token = testsupport::signInToBackend(standIn->backend.baseUrl(), "carol");
    QVERIFY(!token.isEmpty());
    QCOMPARE(standIn->backend.accountByToken(token)->username, QString("carol"));
    const QByteArray bytes(300 * kKiB, 'h');
    const testsupport::Posted posted =
        testsupport::uploadFile(standIn->im->filesUrl(), token, bytes);
    QCOMPARE(posted.status, 200);

    const int bobHad = int(bob->ofType("push").size());
    const int carolHad = int(carol->ofType("push").size());
    carol->send(carol->textTo("bob", "probe-to-bob"));
    bob->send(bob->textTo("carol", "probe-to-carol"));
    TRY_VERIFY(bob->ofType("push").size() > bobHad);
    TRY_VERIFY(carol->ofType("push").size() > carolHad);
    QVERIFY(!bob->closed && !carol->closed);

    RawImClient fresh(standIn->url());
    QVERIFY(fresh.waitConnected());
    QCOMPARE(fresh.login("carol", QString::fromUtf8(token), "carol-laptop"), 200);
}

// Rows as measured against the stand-in: one account's token signed in on more sockets than an
// address may hold, from one address and from many; accounts made by script, each signed in on
// all the sockets it may hold, more of them than all addresses or one address may hold upgraded;
// frames begun and never finished on sockets signed in with one account, with many, and not
// signed in at all.
void TestSharedBounds::socketsAndFramesLeaveTheProbeWhole_data()
{
    QTest::addColumn<int>("sockets");
    QTest::addColumn<int>("addresses");
    QTest::addColumn<QStringList>("accounts"); // signed in with, in turn; none: not signed in
    QTest::addColumn<bool>("partial");
    const QStringList alice{"alice"};
    const auto scripted = [](int count) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(QString("m%1").arg(i));
        return names;
    };
    const QStringList many = scripted(12);
    const int perAccount = imLimits().maxSocketsPerAccount;
    const CappedTcpServer::Limits http = httpLimits();
    const int pastAnAddress = http.perAddress + 8;
    QTest::addRow("%d signed sockets of one account, one address", pastAnAddress)
        << pastAnAddress << 1 << alice << false;
    QTest::addRow("%d signed sockets of one account, 12 addresses", pastAnAddress)
        << pastAnAddress << 12 << alice << false;
    const int pastAll = http.total / perAccount + 1;
    QTest::addRow("%d accounts, each on all its sockets, from 8 addresses", pastAll)
        << pastAll * perAccount << 8 << scripted(pastAll) << false;
    const int pastAnAddressUpgraded = http.upgradedPerAddress / perAccount + 1;
    QTest::addRow("%d accounts, each on all its sockets, from one address", pastAnAddressUpgraded)
        << pastAnAddressUpgraded * perAccount << 1 << scripted(pastAnAddressUpgraded) << false;
    QTest::newRow("16 signed sockets of one account, each with a frame begun")
        << 16 << 1 << alice << true;
    QTest::newRow("96 signed sockets of 12 accounts from 12 addresses, each with a frame begun")
        << 96 << 12 << many << true;
    QTest::newRow("48 sockets not signed in from 4 addresses, each with a frame begun")
        << 48 << 4 << QStringList() << true;
}

void TestSharedBounds::socketsAndFramesLeaveTheProbeWhole()
{
    QFETCH(int, sockets);
    QFETCH(int, addresses);
    QFETCH(QStringList, accounts);
    QFETCH(bool, partial);
    for (int i = 0; i < accounts.size(); ++i) {
        const QString &name = accounts[i];
        if (standIn->backend.accountByAccid(name))
            continue;
        FakeAccount account;
        account.userId = 500 + i;
        account.username = name;
        account.password = "pw";
        account.accid = name;
        account.token = "tk-" + name;
        standIn->backend.addAccount(account);
    }
    standIn->im->resetMostHeldBytes();
    intrude(sockets, addresses, accounts, partial);
    const ImServer::Limits limits = standIn->im->limits();
    const CappedTcpServer::Limits http = standIn->backend.capped()->limits();

    // Signed in: a few sockets of each account, bob's and carol's beside them.
    const int signedIntruders = standIn->im->connectedClients() - 2;
    QVERIFY2(signedIntruders <= limits.maxSocketsPerAccount * std::max<int>(1, accounts.size()),
             qPrintable(QString::number(signedIntruders)));
    QVERIFY2(standIn->backend.capped()->mostConnections() <= http.total,
             qPrintable(QString::number(standIn->backend.capped()->mostConnections())));
    QVERIFY(standIn->backend.capped()->connectionsFrom(QHostAddress::LocalHost) <= http.perAddress);
    // What the connections hold: within one account's bound when one account (or none) holds it,
    // within the total otherwise; each bound to the frame that passed it.
    const qint64 bound = (accounts.size() <= 1 ? limits.maxAccountBytes : limits.maxHeldBytes) +
                         limits.maxFrameBytes;
    // The connections closed over a bound go once control returns.
    TRY_VERIFY2(heldInConnections() <= bound, qPrintable(QString::number(heldInConnections())));
    QVERIFY2(standIn->im->mostAccountBytes() <= limits.maxAccountBytes + limits.maxFrameBytes,
             qPrintable(QString::number(standIn->im->mostAccountBytes())));
    QVERIFY2(standIn->im->mostHeldBytes() <= limits.maxHeldBytes + limits.maxFrameBytes,
             qPrintable(QString::number(standIn->im->mostHeldBytes())));
    probeIsWhole();
}

// A 512 KiB upload goes in 32 KiB steps; between two steps every trickler sends a head byte and
// a new one takes a place of the full address: the one evicted is a trickler, never the upload,
// which ends 200.
void TestSharedBounds::aSlowUploadOutlastsTricklers()
{
    CappedTcpServer::Limits http = standIn->backend.capped()->limits();
    http.perAddress = 32;
    standIn->backend.capped()->setLimits(http);
    constexpr qint64 kStep = 32 * kKiB;
    constexpr int kSteps = 16;
    RawHttp upload(port());
    QVERIFY(upload.send(testsupport::uploadHead("tk-alice", kSteps * kStep)));
    std::vector<std::unique_ptr<RawHttp>> tricklers;
    const auto trickle = [&] {
        tricklers.push_back(std::make_unique<RawHttp>(port()));
        tricklers.back()->send("P");
    };
    while (int(tricklers.size()) < http.perAddress - 1)
        trickle();
    for (int step = 0; step + 1 < kSteps; ++step) {
        QVERIFY(upload.send(QByteArray(kStep, 'u')));
        TRY_VERIFY(upload.isClosed() || standIn->backend.bodyBytesInFiles() == (step + 1) * kStep);
        QVERIFY2(!upload.isClosed(), qPrintable(upload.received()));
        for (const auto &trickler : tricklers) {
            if (!trickler->isClosed())
                trickler->send("O");
        }
        // A round trip from elsewhere: the tricklers' bytes were read before the newcomer comes.
        RawHttp elsewhere(port(), "127.0.5.200");
        QVERIFY(elsewhere.send(testsupport::httpHead("GET", "/app-prod/app-api/nowhere", {}, {})));
        QCOMPARE(elsewhere.status(), 404);
        trickle();
        TRY_VERIFY(standIn->backend.capped()->connectionsFrom(QHostAddress::LocalHost) <=
                   http.perAddress);
    }
    QVERIFY(upload.send(QByteArray(kStep, 'u')));
    QCOMPARE(upload.status(), 200);
    probeIsWhole();
}

// Carol names alice's file in a message to alice: refused, so nothing reaches alice that her
// forward could hand back to carol with her own right to read it. A forward of a file its sender
// may read passes it on: bob, who got alice's picture, forwards it to carol, who then reads it.
void TestSharedBounds::aMessagePassesOnOnlyWhatItsSenderReads()
{
    const QByteArray bytes(64 * kKiB, 'f');
    const testsupport::Posted posted =
        testsupport::uploadFile(standIn->im->filesUrl(), "tk-alice", bytes);
    QCOMPARE(posted.status, 200);
    const QString url = posted.json.value("url").toString();
    RawImClient alice(standIn->url());
    QVERIFY(alice.waitConnected());
    QCOMPARE(alice.login("alice", "tk-alice", "alice-desk"), 200);

    carol->send(pictureTo("alice", "named", url));
    QCOMPARE(carol->codeOf("send-named"), 403);
    carol->send(carol->textTo("alice", "after"));
    QCOMPARE(carol->codeOf("send-after"), 200);
    const auto pushedIds = [&alice] {
        QStringList ids;
        for (const QJsonObject &push : alice.ofType("push"))
            ids.append(push.value("data")
                           .toObject()
                           .value("msg")
                           .toObject()
                           .value("client_msg_id")
                           .toString());
        return ids;
    };
    TRY_VERIFY(pushedIds().contains("after"));
    QVERIFY(!pushedIds().contains("named"));
    QCOMPARE(testsupport::fetch(url, "tk-carol").status, 403);

    alice.send(pictureTo("bob", "to-bob", url));
    QCOMPARE(alice.codeOf("send-to-bob"), 200);
    QCOMPARE(testsupport::fetch(url, "tk-bob").status, 200);
    QCOMPARE(testsupport::fetch(url, "tk-carol").status, 403);
    bob->send(pictureTo("carol", "forwarded", url));
    QCOMPARE(bob->codeOf("send-forwarded"), 200);
    QCOMPARE(testsupport::fetch(url, "tk-carol").status, 200);
    probeIsWhole();
}

NUVARIN_TEST_MAIN(TestSharedBounds)
#include "tst_sharedbounds.moc"
