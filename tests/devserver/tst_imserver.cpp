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
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    bob = std::make_unique<RawClient>(standIn->url());
    QVERIFY(bob->waitConnected());
    QCOMPARE(bob->login("bob", "tk-bob"), 200);
}

void TestImServer::cleanup()
{
    bob.reset();
    standIn.reset();
}

// Alice's frame is refused; bob still gets a message sent after it.
void TestImServer::badFramesAreRefused_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("malformed JSON") << QByteArray("{\"v\":1,\"type\":") << true << 400;
    QTest::newRow("not an object") << QByteArray("[1,2]") << true << 400;
    QTest::newRow("another version")
        << QByteArray("{\"v\":2,\"type\":\"send\",\"id\":\"x\"}") << true << 505;
    QTest::newRow("no id") << QByteArray("{\"v\":1,\"type\":\"send\"}") << true << 400;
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
    alice.socket.sendTextMessage(QString::fromUtf8(frame));
    TRY_COMPARE(alice.ofType("error").size(), 1);
    QCOMPARE(alice.ofType("error").first().value("code").toInt(), errorCode);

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
    QCOMPARE(again.codeOf("login-2"), 302);
    again.send(again.textTo("bob", "real"));
    QCOMPARE(again.codeOf("send-real"), 200);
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
    msg.insert("msg_body", QString(ImServer::kMaxFrameBytes + 10, QLatin1Char('x')));
    frame.insert("msg", msg);
    alice.send(frame);
    QTRY_VERIFY_WITH_TIMEOUT(alice.closed, 10000);
    QVERIFY(!alice.replyTo("send-big"));

    RawClient carol(standIn->url());
    QVERIFY(carol.waitConnected());
    QCOMPARE(carol.login("carol", "tk-carol"), 200);
    carol.send(carol.textTo("bob", "small"));
    QCOMPARE(carol.codeOf("send-small"), 200);
    TRY_COMPARE(bob->ofType("push").size(), 1);
    QCOMPARE(standIn->im->connectedClients(), 2);
}

void TestImServer::unacknowledgedPushesStopAtTheQueueCap()
{
    bob.reset();
    TRY_COMPARE(standIn->im->connectedClients(), 0);
    RawClient alice(standIn->url());
    QVERIFY(alice.waitConnected());
    QCOMPARE(alice.login("alice", "tk-alice"), 200);
    const int total = ImServer::kMaxQueuedFrames + 5;
    for (int i = 0; i < total; ++i)
        alice.send(alice.textTo("bob", QString::number(i)));
    QTRY_VERIFY_WITH_TIMEOUT(alice.replyTo("send-" + QString::number(total - 1)), 60000);

    RawClient reader(standIn->url());
    QVERIFY(reader.waitConnected());
    QCOMPARE(reader.login("bob", "tk-bob", "reader"), 200);
    QTRY_COMPARE_WITH_TIMEOUT(reader.ofType("push").size(), int(ImServer::kMaxQueuedFrames), 30000);
    // The service has handed over all it meant to write; the answer to a frame asked now comes
    // after any push it wrote before.
    TRY_COMPARE(standIn->im->unsentBytes(), 0);
    reader.send({{"type", "teams_mine"}, {"id", "after-the-cap"}});
    QCOMPARE(reader.codeOf("after-the-cap"), 200);
    QCOMPARE(reader.ofType("push").size(), int(ImServer::kMaxQueuedFrames));
    reader.send({{"type", "ack"}, {"seq", reader.ofType("push").last().value("seq")}});
    TRY_COMPARE(reader.ofType("push").size(), total);
    QCOMPARE(reader.ofType("push").last().value("data").toObject().value("msg").toObject().value(
                 "client_msg_id"),
             QJsonValue(QString::number(total - 1)));
}

void TestImServer::aRestartKeepsWhatWasAcknowledgedAndTheTokens()
{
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
    bob.reset();
    carol.send(carol.textTo("bob", "kept"));
    QCOMPARE(carol.codeOf("send-kept"), 200);

    // A new stand-in on the same state: carol's token is still good, bob gets the message.
    const QString state = standIn->statePath();
    standIn->im.reset();
    FakeBackend backend;
    FakeAccount bobAccount;
    bobAccount.accid = "bob";
    bobAccount.token = "tk-bob";
    backend.addAccount(bobAccount);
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
