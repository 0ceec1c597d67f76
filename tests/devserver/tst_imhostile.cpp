// A hostile client against the stand-in's IM service and HTTP server: sockets that never sign in,
// a client that never reads, frames that never end, bodies past the cap, teams it does not
// belong to. Each row checks the bound and that two honest clients still exchange a message.
#include "support/HandClient.h"
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

using testsupport::HandClient;
using testsupport::ImStandIn;
using testsupport::RawImClient;

namespace {

// A hostile client dripping a frame sends a byte this often.
constexpr int kDripMs = 20;
// A time of the stand-in far past every wait of the test: no verdict rests on which ends first.
constexpr int kNeverMs = 24 * 60 * 60 * 1000;
constexpr qint64 kKiB = 1024;
// The largest request body the back end takes in these tests.
constexpr qint64 kBodyCap = 256 * kKiB;
// Bob's messages to alice: four of them make a page of their history of about 25 KB.
constexpr int kHistoryBodyChars = 6 * 1024;

// Short times and small bounds, so that no test waits for the real times or sends megabytes to
// reach a bound. The system holds little of what a client leaves unread: the rest is the
// stand-in's, where its bounds count it.
ImServer::Limits testLimits()
{
    ImServer::Limits limits;
    limits.signInMs = 300;
    limits.frameMs = 400;
    limits.maxUnsigned = 8;
    limits.maxFrameBytes = 64 * kKiB;
    limits.maxUnsentBytes = 256 * kKiB;
    limits.maxWaitingBytes = 256 * kKiB;
    limits.maxAccountBytes = 256 * kKiB;
    limits.maxHeldBytes = 2048 * kKiB;
    limits.pumpBelowBytes = 16 * kKiB;
    limits.sendBufferBytes = 4 * kKiB;
    return limits;
}

// One HTTP request written by hand; the status of the answer, or 0 when the connection closed
// without one.
int rawRequest(quint16 port, const QByteArray &head, const QByteArray &body,
               const QByteArray &endlessPiece = QByteArray())
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                         kTryLimitMs))
        return -1;
    socket.write(head);
    socket.write(body);
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            if (!endlessPiece.isEmpty() && socket.bytesToWrite() < endlessPiece.size() &&
                socket.state() == QAbstractSocket::ConnectedState)
                socket.write(endlessPiece);
            answer += socket.readAll();
            return answer.contains("\r\n\r\n") ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        kTryLimitMs);
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

class TestImHostile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unsignedSocketsAreBounded();
    void aSilentSocketIsClosed();
    void aNonReaderIsDisconnectedAtTheUnsentCap();
    void oneAccountsSocketsShareOneBound_data();
    void oneAccountsSocketsShareOneBound();
    void anUnfinishedFrameIsClosed_data();
    void anUnfinishedFrameIsClosed();
    void theOfflineQueueGoesOutInPages();
    void teamsAnswerOnlyTheirMembers_data();
    void teamsAnswerOnlyTheirMembers();
    void joiningNeedsAnInvitationOrTheOwner();
    void onlyKnownSessionTypes_data();
    void onlyKnownSessionTypes();
    void requestBodiesAreCappedBeforeReading_data();
    void requestBodiesAreCappedBeforeReading();
    void theRequestLogIsARing();
    void theStateIsTheOwnersAlone();

private:
    // Bob and carol, signed in anew, exchange a message both ways.
    void honestClientsStillTalk(ImServer::Limits limits = testLimits());
    // Bob sends alice four messages of kHistoryBodyChars: a page of their history.
    void fillBobsHistoryWithAlice();
    quint16 port() const { return standIn->backend.port(); }

    std::unique_ptr<ImStandIn> standIn;
};

void TestImHostile::init()
{
    standIn = std::make_unique<ImStandIn>(testLimits());
    QVERIFY(standIn->ok);
    // A team of alice (its owner) and bob only.
    standIn->im->addTeam({{"tid", "701"}, {"name", "Private"}, {"creator", "alice"}},
                         {"alice", "bob"});
}

void TestImHostile::cleanup()
{
    standIn.reset();
}

void TestImHostile::honestClientsStillTalk(ImServer::Limits limits)
{
    // The short sign-in time the hostile cases use would race a busy machine between carol's
    // connection and her sign-in, which waits for bob's.
    limits.signInMs = kNeverMs;
    standIn->im->setLimits(limits);
    RawImClient bob(standIn->im->url());
    RawImClient carol(standIn->im->url());
    QVERIFY(bob.waitConnected() && carol.waitConnected());
    QCOMPARE(bob.login("bob", "tk-bob", "honest-bob"), 200);
    QCOMPARE(carol.login("carol", "tk-carol", "honest-carol"), 200);
    const int bobHad = bob.ofType("push").size();
    const int carolHad = carol.ofType("push").size();
    carol.send(carol.textTo("bob", "to-bob-" + QString::number(bobHad)));
    bob.send(bob.textTo("carol", "to-carol-" + QString::number(carolHad)));
    TRY_VERIFY(bob.ofType("push").size() > bobHad);
    TRY_VERIFY(carol.ofType("push").size() > carolHad);
}

// Past maxUnsigned sockets not signed in, each newcomer closes the oldest one at once, however
// long its sign-in time; honest clients connect again and sign in.
void TestImHostile::unsignedSocketsAreBounded()
{
    ImServer::Limits limits = testLimits();
    limits.signInMs = kNeverMs;
    standIn->im->setLimits(limits);
    constexpr int kPast = 4;
    std::vector<std::unique_ptr<HandClient>> held;
    const auto closed = [&held] {
        return int(std::count_if(held.begin(), held.end(),
                                 [](const auto &client) { return client->isClosed(); }));
    };
    // One at a time, so which are the oldest is known.
    for (int i = 0; i < limits.maxUnsigned + kPast; ++i) {
        held.push_back(std::make_unique<HandClient>());
        held.back()->start(port());
        QVERIFY(testsupport::turnUntil([&] {
            return held.back()->upgraded() && closed() == std::max(0, i + 1 - limits.maxUnsigned);
        }));
    }
    for (int i = 0; i < int(held.size()); ++i)
        QCOMPARE(held[i]->isClosed(), i < kPast);
    honestClientsStillTalk();
}

// Sockets that connect and say nothing, as many as may wait unsigned, are each closed when their
// sign-in time runs out, having been told nothing; honest clients still talk.
void TestImHostile::aSilentSocketIsClosed()
{
    std::vector<std::unique_ptr<RawImClient>> silent;
    for (int i = 0; i < testLimits().maxUnsigned; ++i)
        silent.push_back(std::make_unique<RawImClient>(standIn->im->url()));
    for (const auto &client : silent)
        TRY_VERIFY(client->closed);
    for (const auto &client : silent)
        QVERIFY(client->frames.isEmpty());
    honestClientsStillTalk();
}

void TestImHostile::fillBobsHistoryWithAlice()
{
    RawImClient bob(standIn->im->url());
    QVERIFY(bob.waitConnected());
    QCOMPARE(bob.login("bob", "tk-bob"), 200);
    for (int i = 0; i < 4; ++i) {
        QJsonObject frame = bob.textTo("alice", "big-" + QString::number(i));
        QJsonObject msg = frame.value("msg").toObject();
        msg.insert("msg_body", QString(kHistoryBodyChars, QLatin1Char('b')));
        frame.insert("msg", msg);
        bob.send(frame);
        QCOMPARE(bob.codeOf("send-big-" + QString::number(i)), 200);
    }
}

// Alice asks for history again and again and reads nothing: once more than the unsent cap waits
// for her, she is disconnected; nothing she asked is kept for her past that.
void TestImHostile::aNonReaderIsDisconnectedAtTheUnsentCap()
{
    // Her account's bound and all connections' lie far above: only the unsent cap closes her.
    ImServer::Limits limits = testLimits();
    limits.maxAccountBytes = 16 * limits.maxUnsentBytes;
    limits.maxHeldBytes = 16 * limits.maxUnsentBytes;
    standIn->im->setLimits(limits);
    fillBobsHistoryWithAlice();
    HandClient alice;
    QVERIFY(alice.open(port()));
    alice.send(HandClient::json(
        {{"type", "login"}, {"id", "l"}, {"account", "alice"}, {"token", "tk-alice"}}));
    TRY_VERIFY(standIn->im->isOnline("alice"));
    standIn->im->resetMostUnsentBytes();
    // Answers of four times what the cap holds, all asked at once.
    const int pages = int(4 * testLimits().maxUnsentBytes / (4 * kHistoryBodyChars));
    for (int i = 0; i < pages; ++i) {
        alice.send(HandClient::json({{"type", "history"},
                                     {"id", "h" + QString::number(i)},
                                     {"session_id", "bob"},
                                     {"to_type", 0},
                                     {"limit", 100}}));
    }
    QVERIFY(alice.waitClosed());
    // The answer that passed the cap was the last one written for her.
    const qint64 mostUnsent = standIn->im->mostUnsentBytes();
    QVERIFY2(mostUnsent > testLimits().maxUnsentBytes, qPrintable(QString::number(mostUnsent)));
    QVERIFY2(mostUnsent <= testLimits().maxUnsentBytes + testLimits().maxFrameBytes,
             qPrintable(QString::number(mostUnsent)));
    TRY_COMPARE(standIn->im->unsentBytes(), 0);
    honestClientsStillTalk();
}

// Alice signs in on many sockets, asks each for far more pages than it may hold, and reads
// nothing: what her sockets hold together stays within the account's bound, and all accounts'
// within the overall one (her sockets go first), however many sockets she opens; bob and carol
// talk meanwhile.
void TestImHostile::oneAccountsSocketsShareOneBound_data()
{
    QTest::addColumn<int>("sockets");
    QTest::addColumn<qint64>("accountBytes");
    QTest::addColumn<qint64>("heldBytes");
    const ImServer::Limits limits = testLimits();
    QTest::newRow("24 sockets") << 24 << limits.maxAccountBytes << limits.maxHeldBytes;
    QTest::newRow("64 sockets") << 64 << limits.maxAccountBytes << limits.maxHeldBytes;
    QTest::newRow("24 sockets, the overall bound below the account's")
        << 24 << limits.maxAccountBytes << limits.maxAccountBytes / 2;
}

void TestImHostile::oneAccountsSocketsShareOneBound()
{
    QFETCH(int, sockets);
    QFETCH(qint64, accountBytes);
    QFETCH(qint64, heldBytes);
    // Each socket asks for more than it may hold alone: every one of them is closed in the end.
    constexpr int kPagesAsked = 40;
    ImServer::Limits limits = testLimits();
    limits.signInMs = kNeverMs;
    limits.maxAccountBytes = accountBytes;
    limits.maxHeldBytes = heldBytes;
    // The bytes' bound is measured here, with every socket signed in; the sockets' own bounds
    // have their tests elsewhere.
    limits.maxSocketsPerAccount = sockets;
    limits.maxUnsigned = sockets;
    standIn->im->setLimits(limits);
    fillBobsHistoryWithAlice();
    {
        // Alice took bob's messages on a device of hers: her new devices begin after them, so
        // what her sockets hold is what they ask.
        RawImClient reader(standIn->im->url());
        QVERIFY(reader.waitConnected());
        QCOMPARE(reader.login("alice", "tk-alice", "reader"), 200);
        TRY_COMPARE(reader.ofType("push").size(), 4);
        reader.send({{"type", "ack"}, {"seq", reader.ofType("push").last().value("seq")}});
        // Served in order: the acknowledgement is in once this is answered.
        reader.send({{"type", "teams_mine"}, {"id", "after-ack"}});
        QCOMPARE(reader.codeOf("after-ack"), 200);
    }
    TRY_COMPARE(standIn->im->connectedClients(), 0);
    std::vector<std::unique_ptr<HandClient>> flood;
    for (int i = 0; i < sockets; ++i) {
        flood.push_back(std::make_unique<HandClient>());
        flood.back()->start(port());
    }
    for (const auto &alice : flood)
        TRY_VERIFY(alice->upgraded());
    for (int i = 0; i < sockets; ++i) {
        flood[i]->send(HandClient::json({{"type", "login"},
                                         {"id", "l"},
                                         {"account", "alice"},
                                         {"token", "tk-alice"},
                                         {"device", "f" + QString::number(i)}}));
    }
    TRY_COMPARE(standIn->im->connectedClients(), sockets);
    standIn->im->resetMostHeldBytes();
    for (const auto &alice : flood) {
        for (int i = 0; i < kPagesAsked; ++i) {
            alice->send(HandClient::json({{"type", "history"},
                                          {"id", "h" + QString::number(i)},
                                          {"session_id", "bob"},
                                          {"to_type", 0},
                                          {"limit", 100}}));
        }
    }
    honestClientsStillTalk(limits);
    for (const auto &alice : flood)
        QVERIFY(alice->waitClosed());
    // Each bound held to the frame that passed it.
    QVERIFY2(standIn->im->mostAccountBytes() <= accountBytes + limits.maxFrameBytes,
             qPrintable(QString::number(standIn->im->mostAccountBytes())));
    QVERIFY2(standIn->im->mostHeldBytes() <= heldBytes + limits.maxFrameBytes,
             qPrintable(QString::number(standIn->im->mostHeldBytes())));
    TRY_COMPARE(standIn->im->unsentBytes(), 0);
    honestClientsStillTalk(limits);
}

// A frame begun and not finished, cut short or dripped a byte at a time, closes its connection
// when the frame's time runs out, signed in or not.
void TestImHostile::anUnfinishedFrameIsClosed_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<bool>("drip");
    QTest::newRow("cut short, signed in") << true << false;
    QTest::newRow("dripped, signed in") << true << true;
    QTest::newRow("dripped, not signed in") << false << true;
}

void TestImHostile::anUnfinishedFrameIsClosed()
{
    QFETCH(bool, signIn);
    QFETCH(bool, drip);
    ImServer::Limits limits = testLimits();
    limits.signInMs = kNeverMs;
    standIn->im->setLimits(limits);
    HandClient mallory;
    QVERIFY(mallory.open(port()));
    if (signIn) {
        mallory.send(HandClient::json(
            {{"type", "login"}, {"id", "l"}, {"account", "carol"}, {"token", "tk-carol"}}));
        TRY_VERIFY(standIn->im->isOnline("carol"));
    }
    const QByteArray whole = HandClient::frame(QByteArray(60000, ' '));
    mallory.send(whole.left(100));
    int sent = 100;
    // Bytes keep coming, the frame never ends.
    QTimer dripper;
    QObject::connect(&dripper, &QTimer::timeout, &dripper, [&] {
        if (!mallory.isClosed() && sent < whole.size() - 1)
            mallory.send(whole.mid(sent++, 1));
    });
    if (drip)
        dripper.start(kDripMs);
    QVERIFY(mallory.waitClosed());
    dripper.stop();
    QVERIFY(sent < whole.size() - 1);
    honestClientsStillTalk();
}

// Messages of many pages wait for bob; he signs in and reads nothing: what waits unsent for him
// stays near a page, and he is not disconnected. Once he reads, every message comes.
void TestImHostile::theOfflineQueueGoesOutInPages()
{
    RawImClient carol(standIn->im->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    constexpr int kBodyChars = 2000;
    // A dozen pages.
    const int kMessages = int(12 * testLimits().pumpBelowBytes / kBodyChars);
    // A push of one such message: the body and its envelope (ids, times, kinds).
    constexpr qint64 kPushBytesAtMost = 2 * kBodyChars;
    for (int i = 0; i < kMessages; ++i) {
        QJsonObject frame = carol.textTo("bob", "q" + QString::number(i));
        QJsonObject msg = frame.value("msg").toObject();
        msg.insert("msg_body", QString(kBodyChars, QLatin1Char('q')));
        frame.insert("msg", msg);
        carol.send(frame);
    }
    TRY_VERIFY(carol.replyTo("send-q" + QString::number(kMessages - 1)));
    // Her own copies are no longer written to her: what waits unsent from now on is bob's.
    carol.socket.abort();
    TRY_VERIFY(!standIn->im->isOnline("carol"));
    standIn->im->resetMostUnsentBytes();

    HandClient bob;
    QVERIFY(bob.open(port()));
    bob.send(HandClient::json({{"type", "login"},
                               {"id", "l"},
                               {"account", "bob"},
                               {"token", "tk-bob"},
                               {"device", "d"}}));
    TRY_VERIFY(standIn->im->isOnline("bob"));
    // His sign-in wrote a page; the rest waits until he reads.
    QVERIFY2(standIn->im->mostUnsentBytes() >= testLimits().pumpBelowBytes,
             qPrintable(QString::number(standIn->im->mostUnsentBytes())));
    QVERIFY(!bob.isClosed());

    // Reading now, bob gets all of them.
    bob.socket.setReadBufferSize(0);
    QByteArray got;
    TRY_VERIFY((got += bob.socket.readAll()).count("\"kind\":\"msg\"") >= kMessages);
    // Never more than a page and the push that passed it waited for him.
    QVERIFY2(standIn->im->mostUnsentBytes() < testLimits().pumpBelowBytes + kPushBytesAtMost,
             qPrintable(QString::number(standIn->im->mostUnsentBytes())));
}

// Carol is in team 700 but not in 701: whatever she asks of 701 is refused as a non-member's.
void TestImHostile::teamsAnswerOnlyTheirMembers_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::newRow("information") << QJsonObject{{"type", "team_info"}, {"tid", "701"}};
    QTest::newRow("members") << QJsonObject{{"type", "team_members"}, {"tid", "701"}};
    QTest::newRow("history") << QJsonObject{
        {"type", "history"}, {"session_id", "701"}, {"to_type", 1}, {"limit", 10}};
    QTest::newRow("rename") << QJsonObject{
        {"type", "team_update"}, {"tid", "701"}, {"info", QJsonObject{{"name", "Mine"}}}};
    QTest::newRow("message") << QJsonObject{
        {"type", "send"},
        {"msg", QJsonObject{{"to_type", 1}, {"to_accid", "701"}, {"client_msg_id", "m"}}}};
}

void TestImHostile::teamsAnswerOnlyTheirMembers()
{
    QFETCH(QJsonObject, frame);
    RawImClient carol(standIn->im->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    frame.insert("id", "foreign");
    carol.send(frame);
    QCOMPARE(carol.codeOf("foreign"), 804);
    QJsonObject answer;
    carol.replyTo("foreign", &answer);
    QVERIFY(answer.value("data").toObject().isEmpty());

    // A member still gets the same answer, and the name is unchanged.
    RawImClient bob(standIn->im->url());
    QVERIFY(bob.waitConnected());
    QCOMPARE(bob.login("bob", "tk-bob"), 200);
    bob.send({{"type", "team_info"}, {"id", "mine"}, {"tid", "701"}});
    QCOMPARE(bob.codeOf("mine"), 200);
    bob.replyTo("mine", &answer);
    QCOMPARE(answer.value("data").toObject().value("info").toObject().value("name").toString(),
             QStringLiteral("Private"));
    honestClientsStillTalk();
}

// An application waits for the owner; an invitation lets the account in at once.
void TestImHostile::joiningNeedsAnInvitationOrTheOwner()
{
    RawImClient carol(standIn->im->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    carol.send({{"type", "team_apply_join"}, {"id", "apply"}, {"tid", "701"}});
    QCOMPARE(carol.codeOf("apply"), 808);
    carol.send({{"type", "team_members"}, {"id", "still-out"}, {"tid", "701"}});
    QCOMPARE(carol.codeOf("still-out"), 804);

    // Bob is a member but not the owner: he cannot let her in.
    RawImClient bob(standIn->im->url());
    QVERIFY(bob.waitConnected());
    QCOMPARE(bob.login("bob", "tk-bob"), 200);
    bob.send({{"type", "team_pass_apply"}, {"id", "pass"}, {"tid", "701"}, {"accid", "carol"}});
    QCOMPARE(bob.codeOf("pass"), 806);
    RawImClient alice(standIn->im->url());
    QVERIFY(alice.waitConnected());
    QCOMPARE(alice.login("alice", "tk-alice"), 200);
    alice.send({{"type", "team_pass_apply"}, {"id", "pass"}, {"tid", "701"}, {"accid", "carol"}});
    QCOMPARE(alice.codeOf("pass"), 200);
    carol.send({{"type", "team_members"}, {"id", "in"}, {"tid", "701"}});
    QCOMPARE(carol.codeOf("in"), 200);

    // Invited to a team of alice's alone, carol joins at once.
    standIn->im->addTeam({{"tid", "702"}, {"name", "Solo"}, {"creator", "alice"}}, {"alice"});
    standIn->im->inviteToTeam("702", "carol");
    carol.send({{"type", "team_apply_join"}, {"id", "invited"}, {"tid", "702"}});
    QCOMPARE(carol.codeOf("invited"), 200);
    // The invitation is used up.
    bob.send({{"type", "team_apply_join"}, {"id", "uninvited"}, {"tid", "702"}});
    QCOMPARE(bob.codeOf("uninvited"), 808);
    honestClientsStillTalk();
}

void TestImHostile::onlyKnownSessionTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonValue>("toType");
    QTest::addColumn<int>("code");
    QTest::newRow("message, one-to-one") << "send" << QJsonValue(0) << 200;
    QTest::newRow("message, type 2") << "send" << QJsonValue(2) << 414;
    QTest::newRow("message, type -1") << "send" << QJsonValue(-1) << 414;
    QTest::newRow("message, a text") << "send" << QJsonValue("1") << 414;
    QTest::newRow("history, type 7") << "history" << QJsonValue(7) << 414;
}

void TestImHostile::onlyKnownSessionTypes()
{
    QFETCH(QString, type);
    QFETCH(QJsonValue, toType);
    QFETCH(int, code);
    RawImClient carol(standIn->im->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    QJsonObject frame{{"type", type}, {"id", "f"}};
    if (type == "send") {
        frame.insert("msg", QJsonObject{{"to_type", toType},
                                        {"to_accid", "bob"},
                                        {"msg_body", "x"},
                                        {"client_msg_id", "c"}});
    } else {
        frame.insert("session_id", "bob");
        frame.insert("to_type", toType);
        frame.insert("limit", 10);
    }
    carol.send(frame);
    QCOMPARE(carol.codeOf("f"), code);
}

// A body announced past the cap is refused before a byte of it is read; one without a length
// is cut off at the cap; an upload of the cap's size gets through.
void TestImHostile::requestBodiesAreCappedBeforeReading_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("bodyBytes");
    QTest::addColumn<QByteArray>("endlessPiece");
    // A client still sending may lose the 413 to the reset that closes the connection (0).
    QTest::addColumn<QList<int>>("status");
    QTest::newRow("announced past the cap")
        << QByteArray("POST /app-prod/app-api/upload HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                      QByteArray::number(kBodyCap + 1) + "\r\n\r\n")
        << qint64(0) << QByteArray() << QList<int>{413};
    QTest::newRow("chunked without end")
        << QByteArray("POST /app-prod/app-api/upload HTTP/1.1\r\nHost: x\r\n"
                      "Authorization: Bearer tk-bob\r\nTransfer-Encoding: chunked\r\n\r\n")
        << qint64(0) << "1000\r\n" + QByteArray(0x1000, 'z') + "\r\n"
        << QList<int>{413, 0};
    QTest::newRow("an upload of the cap's size")
        << QByteArray("POST /app-prod/app-api/nowhere HTTP/1.1\r\nHost: x\r\n"
                      "Authorization: Bearer tk-bob\r\nContent-Length: " +
                      QByteArray::number(kBodyCap) + "\r\n\r\n")
        << kBodyCap << QByteArray() << QList<int>{404};
}

void TestImHostile::requestBodiesAreCappedBeforeReading()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, bodyBytes);
    QFETCH(QByteArray, endlessPiece);
    QFETCH(QList<int>, status);
    CappedTcpServer::Limits http = standIn->backend.capped()->limits();
    http.maxBodyBytes = kBodyCap;
    standIn->backend.capped()->setLimits(http);
    standIn->backend.clearRequests();
    const int answer = rawRequest(port(), head, QByteArray(bodyBytes, 'u'), endlessPiece);
    QVERIFY2(status.contains(answer), qPrintable(QString::number(answer)));
    const QList<RecordedRequest> logged = standIn->backend.requests();
    if (status.contains(413)) {
        QVERIFY(logged.isEmpty());
    } else {
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().body.size(), bodyBytes);
    }
    honestClientsStillTalk();
}

// The back end's log keeps the newest requests, as many as it may and with bodies within its
// bytes: the oldest go first.
void TestImHostile::theRequestLogIsARing()
{
    FakeBackend::LogLimits log;
    log.requests = 32;
    log.bodyBytes = 256 * kKiB;
    FakeBackend backend(log);
    FakeAccount bob;
    bob.userId = 1;
    bob.username = "bob";
    bob.accid = "bob";
    bob.token = "tk-bob";
    backend.addAccount(bob);
    QVERIFY(backend.listenLocal(0));
    const int total = log.requests + 10;
    QNetworkAccessManager manager;
    int finished = 0;
    for (int i = 0; i < total; ++i) {
        QNetworkReply *reply =
            manager.get(QNetworkRequest(QUrl(backend.baseUrl() + "/r" + QString::number(i))));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &finished] {
            ++finished;
            reply->deleteLater();
        });
    }
    TRY_COMPARE(finished, total);
    const QList<RecordedRequest> logged = backend.requests();
    QCOMPARE(logged.size(), log.requests);
    QVERIFY(std::none_of(logged.begin(), logged.end(),
                         [](const RecordedRequest &r) { return r.path == "/r0"; }));

    // Bodies count too: the oldest go first.
    backend.clearRequests();
    const qint64 body = log.bodyBytes / 4 + 1;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rawRequest(backend.port(),
                            "POST /app-prod/app-api/r HTTP/1.1\r\nHost: x\r\n"
                            "Authorization: Bearer tk-bob\r\nContent-Length: " +
                                QByteArray::number(body) + "\r\n\r\n",
                            QByteArray(body, 'b')),
                 404);
    }
    QCOMPARE(backend.requests().size(), 3);
}

// The state file and the files SQLite keeps beside it are the owner's alone.
void TestImHostile::theStateIsTheOwnersAlone()
{
    honestClientsStillTalk();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const QFileInfo file(standIn->statePath() + suffix);
        QVERIFY2(file.exists(), qPrintable(file.filePath()));
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
    }
}

NUVARIN_TEST_MAIN(TestImHostile)
#include "tst_imhostile.moc"
