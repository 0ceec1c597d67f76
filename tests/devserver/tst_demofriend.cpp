// The demo friend who answers while its account is away: alice writes, bob is the friend. Both
// sides of the chat agree: what the stand-in says in bob's name reaches bob's own devices, and it
// says nothing while bob's program is only reconnecting.
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/TestMain.h"

#include <memory>

using testsupport::RawImClient;

namespace {

QStringList bodiesFrom(const RawImClient &client, const QString &from)
{
    QStringList bodies;
    for (const QJsonObject &push : client.ofType("push")) {
        const QJsonObject msg = push.value("data").toObject().value("msg").toObject();
        if (msg.value("from_id").toString() == from)
            bodies.append(msg.value("msg_body").toString());
    }
    return bodies;
}

} // namespace

class TestDemoFriend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theAnswerReachesTheFriendsOwnDevices();
    void aReconnectIsNoAbsence();

private:
    // Bob's program signs in (as its desk device) and goes away again.
    void bobComesAndGoes();

    std::unique_ptr<testsupport::ImStandIn> standIn;
    std::unique_ptr<RawImClient> alice;
    qint64 now = 1'000'000'000;
};

void TestDemoFriend::init()
{
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    standIn->im->setClock([this] { return now; });
    standIn->im->setAutoAnswer("bob", "alice", 0);
    alice = std::make_unique<RawImClient>(standIn->url());
    QVERIFY(alice->waitConnected());
    QCOMPARE(alice->login("alice", "tk-alice"), 200);
}

void TestDemoFriend::cleanup()
{
    alice.reset();
    standIn.reset();
}

void TestDemoFriend::bobComesAndGoes()
{
    RawImClient bob(standIn->url());
    QVERIFY(bob.waitConnected());
    QCOMPARE(bob.login("bob", "tk-bob", "bob-desk"), 200);
    bob.socket.close();
    TRY_VERIFY(!standIn->im->isOnline("bob"));
}

// Away long enough, bob is answered for; his program, signed in again, shows the answer as his
// own, sent from another device.
void TestDemoFriend::theAnswerReachesTheFriendsOwnDevices()
{
    bobComesAndGoes();
    now += ImServer::kAbsentMs;
    alice->send(alice->textTo("bob", "away"));
    QCOMPARE(alice->codeOf("send-away"), 200);
    TRY_COMPARE(bodiesFrom(*alice, "bob"), QStringList{"收到：hi away"});

    RawImClient bob(standIn->url());
    QVERIFY(bob.waitConnected());
    QCOMPARE(bob.login("bob", "tk-bob", "bob-desk"), 200);
    TRY_COMPARE(bodiesFrom(bob, "bob"), QStringList{"收到：hi away"});
    const QJsonObject echo = bob.ofType("push").last().value("data").toObject();
    QVERIFY(!echo.value("device").toString().isEmpty());
    QVERIFY(echo.value("device").toString() != "bob-desk");
    QCOMPARE(echo.value("msg").toObject().value("to_accid").toString(), QString("alice"));
}

// Just gone, bob is reconnecting: no one answers for him. Away long enough later, he is
// answered for, and that answer is the only one.
void TestDemoFriend::aReconnectIsNoAbsence()
{
    bobComesAndGoes();
    now += ImServer::kAbsentMs - 1;
    alice->send(alice->textTo("bob", "reconnecting"));
    QCOMPARE(alice->codeOf("send-reconnecting"), 200);
    bobComesAndGoes();
    now += ImServer::kAbsentMs;
    alice->send(alice->textTo("bob", "away"));
    QCOMPARE(alice->codeOf("send-away"), 200);
    TRY_VERIFY(!bodiesFrom(*alice, "bob").isEmpty());
    QCOMPARE(bodiesFrom(*alice, "bob"), QStringList{"收到：hi away"});
}

NUVARIN_TEST_MAIN(TestDemoFriend)
#include "tst_demofriend.moc"
