/*
 * Runs the IM service in process and talks to it over WebSocket links with protocol frames,
 * checking reply codes, pushes and closed links. Before each test or data row, init() starts a
 * fresh service with small limits and signs bob in; the tests then add alice or carol as senders
 * and mostly read the outcome from what bob receives. Refusals are paired with a message that must
 * still arrive, so a service that simply stopped working would fail too. The last two tests take
 * bob offline first, so that messages wait for him in the service.
 */
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebSocket>

using RawClient = testsupport::RawImClient;

namespace {

// Small bounds, so that a test reaches each with a few frames.
ImServer::Limits smallLimits()
{
    ImServer::Limits limits;
    limits.maxFrameBytes = 64 * 1024;
    limits.maxQueuedFrames = 20;
    return limits;
}

// Reads data.msg.client_msg_id of a push. A missing level gives an empty string, which fails the
// caller's comparison.
QString clientIdOf(const QJsonObject &push)
{
    return push.value("data").toObject().value("msg").toObject().value("client_msg_id").toString();
}

} // namespace

// The stand-in's IM service refuses what a client may not do or cannot mean, and keeps serving
// the others.
class TestImServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void badFramesAreRefused_data();
    void badFramesAreRefused();
    void aClientActsOnlyForItsOwnAccount();
    void aFrameOverTheCapClosesOnlyThatClient();
    void unacknowledgedPushesStopAtTheQueueCap();
    void aRestartKeepsWhatWasAcknowledgedAndTheTokens();

private:
    std::unique_ptr<testsupport::ImStandIn> standIn;
    std::unique_ptr<RawClient> bob;
};

void TestImServer::init()
{
    standIn = std::make_unique<testsupport::ImStandIn>(smallLimits());
    QVERIFY(standIn->ok);
    bob = std::make_unique<RawClient>(standIn->url());
    QVERIFY(bob->waitConnected());
    QCOMPARE(bob->login("bob", "tk-bob"), 200);
}

void TestImServer::cleanup()
{
    // The client goes before the service it is connected to.
    bob.reset();
    standIn.reset();
}

// Alice's frame is refused; bob still gets a message sent after it.
void TestImServer::badFramesAreRefused_data()
{
    QTest::addColumn<QByteArray>("frame");
    // When signIn is false, alice sends the frame on a link that is connected but has no account.
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("malformed JSON") << QByteArray("{\"v\":1,\"type\":") << true << 400;
    QTest::newRow("not an object") << QByteArray("[1,2]") << true << 400;
    QTest::newRow("another version")
        << QByteArray("{\"v\":2,\"type\":\"send\",\"id\":\"x\"}") << true << 505;
    QTest::newRow("no id") << QByteArray("{\"v\":1,\"type\":\"send\"}") << true << 400;
    // Version, type and id are all present in this row, so the 401 answers the missing login and
    // not the frame's form.
    QTest::newRow("before signing in")
        << QByteArray("{\"v\":1,\"type\":\"send\",\"id\":\"x\",\"msg\":{}}") << false << 401;
}

void TestImServer::badFramesAreRefused()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, signIn);
    QFETCH(int, errorCode);
    RawClient alice(standIn->url());
    QVERIFY(alice.waitConnected());
    if (signIn)
        QCOMPARE(alice.login("alice", "tk-alice"), 200);
    // Written straight to the socket, because send() is given JSON objects here and a truncated
    // text or an array cannot be passed as one.
    alice.socket.sendTextMessage(QString::fromUtf8(frame));
    TRY_COMPARE(alice.ofType("error").size(), 1);
    QCOMPARE(alice.ofType("error").first().value("code").toInt(), errorCode);

    // Carol connects only after the refusal, so this covers a new link, a login and a delivery.
    // Bob's single push is hers.
    RawClient carol(standIn->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    carol.send(carol.textTo("bob", "c-1"));
    QCOMPARE(carol.codeOf("send-c-1"), 200);
    TRY_COMPARE(bob->ofType("push").size(), 1);
    QVERIFY(bob->ofType("error").isEmpty());
}

void TestImServer::aClientActsOnlyForItsOwnAccount()
{
    RawClient alice(standIn->url());
    QVERIFY(alice.waitConnected());
    // Alice's token does not sign anyone else in, and the connection ends.
    QCOMPARE(alice.login("carol", "tk-alice"), 302);
    TRY_VERIFY(alice.closed);

    // The refused login ended the first link, so the remaining checks need a new one.
    RawClient again(standIn->url());
    QVERIFY(again.waitConnected());
    QCOMPARE(again.login("alice", "tk-alice"), 200);
    // A message claiming another sender is refused and reaches no one.
    again.send(again.textTo("bob", "forged", "carol"));
    QCOMPARE(again.codeOf("send-forged"), 403);
    // Bob's name card is bob's own.
    again.send({{"type", "card_update"},
                {"id", "card"},
                {"card", QJsonObject{{"accid", "bob"}, {"name", "冒名"}}}});
    QCOMPARE(again.codeOf("card"), 403);
    // A second login on a signed-in link does not switch accounts.
    again.send({{"type", "login"}, {"id", "login-2"}, {"account", "bob"}, {"token", "tk-bob"}});
    // Unlike the refused first login, this one leaves the link open and still alice's: the next
    // send is accepted and arrives with alice as its sender.
    QCOMPARE(again.codeOf("login-2"), 302);
    again.send(again.textTo("bob", "real"));
    QCOMPARE(again.codeOf("send-real"), 200);
    // Exactly one push also shows that the forged message, sent earlier on the same link, did not
    // get through.
    TRY_COMPARE(bob->ofType("push").size(), 1);
    const QJsonObject msg =
        bob->ofType("push").first().value("data").toObject().value("msg").toObject();
    QCOMPARE(msg.value("from_id").toString(), QStringLiteral("alice"));
    QCOMPARE(msg.value("client_msg_id").toString(), QStringLiteral("real"));
}

void TestImServer::aFrameOverTheCapClosesOnlyThatClient()
{
    RawClient alice(standIn->url());
    QVERIFY(alice.waitConnected());
    QCOMPARE(alice.login("alice", "tk-alice"), 200);
    QJsonObject frame = alice.textTo("bob", "big");
    QJsonObject msg = frame.value("msg").toObject();
    // The body alone is 65536 + 10 = 65546 one-byte characters, so the frame is over the cap
    // however little the JSON around it adds.
    msg.insert("msg_body", QString(smallLimits().maxFrameBytes + 10, QLatin1Char('x')));
    // value() returned a copy, so the changed message has to be put back into the frame.
    frame.insert("msg", msg);
    alice.send(frame);
    TRY_VERIFY(alice.closed);
    QVERIFY(!alice.replyTo("send-big"));

    RawClient carol(standIn->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    carol.send(carol.textTo("bob", "small"));
    QCOMPARE(carol.codeOf("send-small"), 200);
    TRY_COMPARE(bob->ofType("push").size(), 1);
    // Bob and carol remain; alice's closed link no longer counts.
    QCOMPARE(standIn->im->connectedClients(), 2);
}

// A device has at most maxQueuedFrames pushes unacknowledged; the rest wait in its inbox, and an
// acknowledgement lets as many more go as it acknowledged, in order.
void TestImServer::unacknowledgedPushesStopAtTheQueueCap()
{
    const int cap = smallLimits().maxQueuedFrames;
    constexpr int kFirstAcknowledged = 5;
    bob.reset();
    // The service must have noticed that bob left before alice sends, or messages could be pushed
    // to the old link instead of waiting.
    TRY_COMPARE(standIn->im->connectedClients(), 0);
    RawClient alice(standIn->url());
    QVERIFY(alice.waitConnected());
    QCOMPARE(alice.login("alice", "tk-alice"), 200);
    // With a cap of 20 this is 45 messages, which the steps below release as 20, then 5 more (25),
    // then the last 20 (45).
    const int total = 2 * cap + 5;
    for (int i = 0; i < total; ++i)
        alice.send(alice.textTo("bob", QString::number(i)));
    TRY_VERIFY(alice.replyTo("send-" + QString::number(total - 1)));

    RawClient reader(standIn->url());
    QVERIFY(reader.waitConnected());
    QCOMPARE(reader.login("bob", "tk-bob", "reader"), 200);
    // The service has handed over all it meant to write; the answer to a frame asked now comes
    // after any push it wrote before.
    int asked = 0;
    // Gives the exact number of pushes once nothing more is on its way, or -1 if bytes stay unsent
    // or the question fails, which matches no expected count. Each call uses a new id, so an
    // earlier answer cannot be taken for this one.
    const auto pushesOnceSettled = [&]() -> int {
        if (!testsupport::turnUntil([&] { return standIn->im->unsentBytes() == 0; }))
            return -1;
        const QString id = "settle-" + QString::number(++asked);
        reader.send({{"type", "teams_mine"}, {"id", id}});
        return reader.codeOf(id) == 200 ? int(reader.ofType("push").size()) : -1;
    };
    // Waiting for "at least" and then comparing the settled count catches a service that sends too
    // many, which the wait alone would let pass.
    TRY_VERIFY(reader.ofType("push").size() >= cap);
    QCOMPARE(pushesOnceSettled(), cap);

    // Takes a position in the received pushes, counted from 0, and acknowledges that push's seq.
    // It covers the earlier pushes as well: one ack at index 4 frees five places.
    const auto ack = [&reader](int index) {
        reader.send({{"type", "ack"}, {"seq", reader.ofType("push").at(index).value("seq")}});
    };
    ack(kFirstAcknowledged - 1);
    TRY_VERIFY(reader.ofType("push").size() >= cap + kFirstAcknowledged);
    QCOMPARE(pushesOnceSettled(), cap + kFirstAcknowledged);

    // Index 24 is the 25th push. Five were acknowledged before, so this frees 20 places, just
    // enough for the remaining messages.
    ack(cap + kFirstAcknowledged - 1);
    TRY_VERIFY(reader.ofType("push").size() >= total);
    QCOMPARE(pushesOnceSettled(), total);
    // Starting at 0 requires the first seq to be positive. Later ones must grow but may leave
    // gaps, while the client ids must run from 0 to 44 without loss, repeat or swap.
    qint64 seq = 0;
    const QList<QJsonObject> pushes = reader.ofType("push");
    for (int i = 0; i < total; ++i) {
        QCOMPARE(clientIdOf(pushes.at(i)), QString::number(i));
        QVERIFY(pushes.at(i).value("seq").toInteger() > seq);
        seq = pushes.at(i).value("seq").toInteger();
    }
}

void TestImServer::aRestartKeepsWhatWasAcknowledgedAndTheTokens()
{
    // The token comes from a real "/login" call instead of a fixed value, so the second back end,
    // which is not given it, can know it only from the state file.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(standIn->backend.baseUrl() + "/login"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = manager.post(request, R"({"username":"carol","password":"pw"})");
    TRY_VERIFY(reply->isFinished());
    const QString token = QJsonDocument::fromJson(reply->readAll())
                              .object()
                              .value("data")
                              .toObject()
                              .value("token")
                              .toString();
    reply->deleteLater();
    QVERIFY(!token.isEmpty());
    RawClient carol(standIn->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", token), 200);
    // Bob leaves before the message is sent, so it is still owed to him when the service ends.
    bob.reset();
    carol.send(carol.textTo("bob", "kept"));
    QCOMPARE(carol.codeOf("send-kept"), 200);

    // A new stand-in on the same state: carol's token is still good, bob gets the message.
    const QString state = standIn->statePath();
    // Only the old service is taken down, before another opens the same state; standIn itself
    // stays until cleanup().
    standIn->im.reset();
    FakeBackend backend;
    FakeAccount bobAccount;
    bobAccount.accid = "bob";
    bobAccount.token = "tk-bob";
    backend.addAccount(bobAccount);
    // No token is set here, unlike for bob, so carol's login below depends on the stored one.
    FakeAccount carolAccount;
    carolAccount.accid = "carol";
    backend.addAccount(carolAccount);
    QVERIFY(backend.listenLocal(0));
    ImServer restarted(&backend, state);
    QVERIFY(restarted.isOpen());
    RawClient carolAgain(restarted.url());
    QVERIFY(carolAgain.waitConnected());
    QCOMPARE(carolAgain.login("carol", token), 200);
    RawClient bobAgain(restarted.url());
    QVERIFY(bobAgain.waitConnected());
    QCOMPARE(bobAgain.login("bob", "tk-bob"), 200);
    TRY_COMPARE(bobAgain.ofType("push").size(), 1);
}

NUVARIN_TEST_MAIN(TestImServer)
#include "tst_imserver.moc"
