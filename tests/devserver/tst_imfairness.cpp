// One client cannot take the stand-in's IM service from the others: not by churning sockets that
// never sign in, not by a flood of frames, and a long inbox costs one read of each row. A message
// and a team belong to their sender and owner: no one else recalls, renames or mutes them.
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QWebSocket>

#include <memory>
#include <vector>

using testsupport::ImStandIn;
using testsupport::RawImClient;

namespace {

// Sockets that never sign in; each one the server closes is opened again at once.
class Churner
{
public:
    Churner(const QString &url, int count)
        : m_url(url)
    {
        for (int i = 0; i < count; ++i)
            open();
    }
    ~Churner() { m_stopping = true; }
    int closed() const { return m_closed; }

private:
    void open()
    {
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket *raw = socket.get();
        QObject::connect(raw, &QWebSocket::disconnected, raw, [this, raw] {
            if (m_stopping)
                return;
            ++m_closed;
            raw->deleteLater();
            open();
        });
        raw->open(QUrl(m_url));
        socket.release()->setParent(&m_owner);
    }

    QString m_url;
    QObject m_owner;
    int m_closed = 0;
    bool m_stopping = false;
};

int pushesOfKind(const RawImClient &client, const QString &kind)
{
    int count = 0;
    for (const QJsonObject &push : client.ofType("push"))
        count += push.value("kind").toString() == kind ? 1 : 0;
    return count;
}

// Small bounds, so that a few frames reach each.
ImServer::Limits smallLimits()
{
    ImServer::Limits limits;
    limits.maxUnsigned = 16;
    limits.framesPerTurn = 2;
    limits.maxSocketsPerAccount = 4;
    limits.pumpBelowBytes = 16 * 1024;
    return limits;
}

QJsonObject textWithBody(RawImClient &client, const QString &to, const QString &id, int bytes)
{
    QJsonObject frame = client.textTo(to, id);
    QJsonObject msg = frame.value("msg").toObject();
    msg.insert("msg_body", QString(bytes, QLatin1Char('x')));
    frame.insert("msg", msg);
    return frame;
}

} // namespace

class TestImFairness : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void churnedUnsignedSocketsLetAnHonestDeviceIn();
    void aSendFloodLeavesTheOthersServed_data();
    void aSendFloodLeavesTheOthersServed();
    void anOfflineInboxIsReadOnce();
    void aRecallTouchesOnlyTheSendersOwn();
    void membersChangeOnlyWhatTheTeamAllows_data();
    void membersChangeOnlyWhatTheTeamAllows();
    void aChangeToWhatIsThereNotifiesNoOne_data();
    void aChangeToWhatIsThereNotifiesNoOne();

private:
    std::unique_ptr<RawImClient> signedIn(const QString &account, const QString &device = "d");
    std::unique_ptr<ImStandIn> standIn;
};

void TestImFairness::init()
{
    standIn = std::make_unique<ImStandIn>(smallLimits());
    QVERIFY(standIn->ok);
}

void TestImFairness::cleanup()
{
    standIn.reset();
}

std::unique_ptr<RawImClient> TestImFairness::signedIn(const QString &account, const QString &device)
{
    auto client = std::make_unique<RawImClient>(standIn->url());
    if (!client->waitConnected() || client->login(account, "tk-" + account, device) != 200)
        return nullptr;
    return client;
}

// A client keeps the cap of unsigned sockets filled and opens a new one for each one closed:
// the oldest make room, so an honest device still signs in and talks at once. The churners past
// the cap are an eighth of it: an honest socket is the oldest only after eight rounds of theirs.
void TestImFairness::churnedUnsignedSocketsLetAnHonestDeviceIn()
{
    const ImServer::Limits limits = smallLimits();
    const int past = limits.maxUnsigned / 8;
    Churner churner(standIn->url(), limits.maxUnsigned + past);
    // The newcomers past the cap closed the oldest ones.
    TRY_VERIFY(churner.closed() >= past);
    const auto bob = signedIn("bob");
    const auto carol = signedIn("carol");
    QVERIFY(bob && carol);
    carol->send(carol->textTo("bob", "through-the-churn"));
    TRY_COMPARE(pushesOfKind(*bob, "msg"), 1);
    QVERIFY(churner.closed() >= past);
}

// Bob floods the service with sends, from one connection or from each of his account's, and
// carol sends one message right behind them, before the service has read any of it. Each turn
// serves at most framesPerTurn frames of each account, however many connections it holds: carol's
// waits out at most one turn of bob's, so alice's inbox has at most that many of bob's messages
// before hers. Every one of bob's sends is answered in the end.
void TestImFairness::aSendFloodLeavesTheOthersServed_data()
{
    QTest::addColumn<int>("sockets");
    QTest::newRow("one connection") << 1;
    QTest::newRow("all the account's connections") << smallLimits().maxSocketsPerAccount;
}

void TestImFairness::aSendFloodLeavesTheOthersServed()
{
    QFETCH(int, sockets);
    const ImServer::Limits limits = smallLimits();
    // Many turns' worth on each connection: served all at once, by connection or by turn, they
    // would come before carol's.
    const int kFlood = 16 * limits.framesPerTurn * limits.maxSocketsPerAccount;
    const auto alice = signedIn("alice");
    std::vector<std::unique_ptr<RawImClient>> bob;
    for (int i = 0; i < sockets; ++i) {
        bob.push_back(signedIn("bob", "d" + QString::number(i)));
        QVERIFY(bob.back());
    }
    const auto carol = signedIn("carol");
    QVERIFY(alice && carol);
    for (int i = 0; i < kFlood; ++i)
        bob[i % sockets]->send(bob[i % sockets]->textTo("alice", "flood-" + QString::number(i)));
    for (const auto &device : bob)
        device->socket.flush();
    carol->send(carol->textTo("alice", "from-carol"));
    carol->socket.flush();
    QCOMPARE(carol->codeOf("send-from-carol"), 200);

    // Alice's pushes come in the order the service stored the messages.
    const auto floodBeforeCarol = [&]() -> int {
        int flood = 0;
        for (const QJsonObject &push : alice->ofType("push")) {
            const QString id = push.value("data")
                                   .toObject()
                                   .value("msg")
                                   .toObject()
                                   .value("client_msg_id")
                                   .toString();
            if (id == "from-carol")
                return flood;
            flood += id.startsWith("flood-") ? 1 : 0;
        }
        return -1;
    };
    TRY_VERIFY(floodBeforeCarol() >= 0);
    QVERIFY2(floodBeforeCarol() <= limits.framesPerTurn,
             qPrintable(QString::number(floodBeforeCarol())));
    // Every send answered, the sign-ins' answers aside.
    const auto answered = [&bob] {
        int count = 0;
        for (const auto &device : bob)
            count += int(device->ofType("reply").size()) - 1;
        return count;
    };
    TRY_COMPARE(answered(), kFlood);
    for (const auto &device : bob)
        QVERIFY(!device->closed);
}

// Forty messages, each more than half of what goes out before the client reads, wait for bob;
// his device takes them all, and each inbox row was read from the store once, however the pushes
// were paced.
void TestImFairness::anOfflineInboxIsReadOnce()
{
    constexpr int kMessages = 40;
    const int bodyChars = int(smallLimits().pumpBelowBytes * 5 / 8);
    const auto carol = signedIn("carol");
    QVERIFY(carol);
    for (int i = 0; i < kMessages; ++i)
        carol->send(textWithBody(*carol, "bob", "big-" + QString::number(i), bodyChars));
    TRY_COMPARE(carol->ofType("reply").size() - 1, kMessages);
    // Carol's own copies went to her device already.
    TRY_COMPARE(pushesOfKind(*carol, "msg"), kMessages);
    const qint64 readBefore = standIn->im->inboxRowsRead();

    const auto bob = signedIn("bob");
    QVERIFY(bob);
    TRY_COMPARE(pushesOfKind(*bob, "msg"), kMessages);
    QCOMPARE(standIn->im->inboxRowsRead() - readBefore, qint64(kMessages));
    qint64 seq = 0;
    for (const QJsonObject &push : bob->ofType("push")) {
        QVERIFY(push.value("seq").toInteger() > seq);
        seq = push.value("seq").toInteger();
    }
}

// Messages are named by sender and id: carol cannot recall bob's message, not even under an id of
// her own that is the same; bob recalls his own, and only his.
void TestImFairness::aRecallTouchesOnlyTheSendersOwn()
{
    const auto alice = signedIn("alice");
    const auto bob = signedIn("bob");
    const auto carol = signedIn("carol");
    QVERIFY(alice && bob && carol);
    bob->send(bob->textTo("alice", "shared-id"));
    QCOMPARE(bob->codeOf("send-shared-id"), 200);
    QJsonObject teamText = bob->textTo("700", "team-text");
    QJsonObject teamMsg = teamText.value("msg").toObject();
    teamMsg.insert("to_type", 1);
    teamText.insert("msg", teamMsg);
    bob->send(teamText);
    QCOMPARE(bob->codeOf("send-team-text"), 200);

    carol->send({{"type", "recall"}, {"id", "r1"}, {"msg_id", "shared-id"}});
    QCOMPARE(carol->codeOf("r1"), 414);
    // The team's owner is not the message's sender either.
    alice->send({{"type", "recall"}, {"id", "r2"}, {"msg_id", "team-text"}});
    QCOMPARE(alice->codeOf("r2"), 414);
    carol->send(carol->textTo("alice", "shared-id"));
    QCOMPARE(carol->codeOf("send-shared-id"), 200);
    TRY_COMPARE(pushesOfKind(*alice, "msg"), 3);
    QCOMPARE(pushesOfKind(*alice, "recall"), 0);

    bob->send({{"type", "recall"}, {"id", "r3"}, {"msg_id", "shared-id"}});
    QCOMPARE(bob->codeOf("r3"), 200);
    TRY_COMPARE(pushesOfKind(*alice, "recall"), 1);
    QJsonObject recall;
    for (const QJsonObject &push : alice->ofType("push")) {
        if (push.value("kind") == "recall")
            recall = push.value("data").toObject();
    }
    QCOMPARE(recall.value("from_id").toString(), QStringLiteral("bob"));
    // Carol's message under the same id is still in alice's history with her.
    alice->send(
        {{"type", "history"}, {"id", "h"}, {"session_id", "carol"}, {"to_type", 0}, {"limit", 10}});
    QCOMPARE(alice->codeOf("h"), 200);
    QJsonObject answer;
    alice->replyTo("h", &answer);
    const QJsonArray msgs = answer.value("data").toObject().value("msgs").toArray();
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.first().toObject().value("from_id").toString(), QStringLiteral("carol"));
}

// Team 701 is alice's (its owner), bob a plain member; with "update_info_mode" 1 members may
// change the name, intro and icon. What the server keeps is never taken from a client.
void TestImFairness::membersChangeOnlyWhatTheTeamAllows_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<int>("updateMode");
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("after"); // fields of the team's information afterwards

    const QJsonObject kept{{"creator", "alice"}, {"tid", "701"}, {"valid", 1}, {"member_count", 2}};
    const QJsonObject forged{
        {"creator", "bob"}, {"tid", "999"}, {"valid", 0}, {"member_count", 50}};
    auto update = [](QJsonObject info) {
        return QJsonObject{{"type", "team_update"}, {"tid", "701"}, {"info", info}};
    };
    auto with = [](QJsonObject object, const QJsonObject &more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    };
    QTest::newRow("member renames, owners only")
        << "bob" << 0 << update({{"name", "Bob's"}}) << 802 << with(kept, {{"name", "Private"}});
    QTest::newRow("member renames, members may")
        << "bob" << 1 << update({{"name", "Bob's"}, {"intro", "hi"}, {"icon", "i.png"}}) << 200
        << with(kept, {{"name", "Bob's"}, {"intro", "hi"}, {"icon", "i.png"}});
    QTest::newRow("member announces, members may")
        << "bob" << 1 << update({{"announcement", "mine"}}) << 802
        << with(kept, {{"announcement", QJsonValue()}});
    QTest::newRow("member forges the owner, members may")
        << "bob" << 1 << update(with(forged, {{"name", "Taken"}})) << 200
        << with(kept, {{"name", "Taken"}});
    QTest::newRow("member mutes through an update")
        << "bob" << 1 << update({{"mute_all", 1}, {"mute_type", 1}}) << 200
        << with(kept, {{"mute_all", QJsonValue()}});
    QTest::newRow("owner forges and announces")
        << "alice" << 0 << update(with(forged, {{"announcement", "read me"}})) << 200
        << with(kept, {{"announcement", "read me"}});
    QTest::newRow("member mutes everyone")
        << "bob" << 1 << QJsonObject{{"type", "team_mute"}, {"tid", "701"}, {"mute", true}} << 806
        << with(kept, {{"mute_all", QJsonValue()}});
    QTest::newRow("owner mutes everyone")
        << "alice" << 0 << QJsonObject{{"type", "team_mute"}, {"tid", "701"}, {"mute", true}} << 200
        << with(kept, {{"mute_all", 1}});
}

void TestImFairness::membersChangeOnlyWhatTheTeamAllows()
{
    QFETCH(QString, who);
    QFETCH(int, updateMode);
    QFETCH(QJsonObject, frame);
    QFETCH(int, code);
    QFETCH(QJsonObject, after);
    standIn->im->addTeam({{"tid", "701"},
                          {"name", "Private"},
                          {"creator", "alice"},
                          {"valid", 1},
                          {"update_info_mode", updateMode}},
                         {"alice", "bob"});
    const auto actor = signedIn(who);
    const auto owner = who == "alice" ? nullptr : signedIn("alice", "owner");
    QVERIFY(actor);
    frame.insert("id", "change");
    actor->send(frame);
    QCOMPARE(actor->codeOf("change"), code);

    RawImClient &reader = owner ? *owner : *actor;
    reader.send({{"type", "team_info"}, {"id", "info"}, {"tid", "701"}});
    QCOMPARE(reader.codeOf("info"), 200);
    QJsonObject answer;
    reader.replyTo("info", &answer);
    const QJsonObject info = answer.value("data").toObject().value("info").toObject();
    for (auto it = after.begin(); it != after.end(); ++it)
        QCOMPARE(info.value(it.key()),
                 it.value().isNull() ? QJsonValue(QJsonValue::Undefined) : it.value());
}

// Team 701 of alice (its owner) and bob, open to members' edits: a change that leaves the team as
// it was is answered as any, and neither member's devices hear of it; a real change is heard.
void TestImFairness::aChangeToWhatIsThereNotifiesNoOne_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<int>("heard"); // team pushes the other member gets
    auto update = [](const QJsonObject &info) {
        return QJsonObject{{"type", "team_update"}, {"tid", "701"}, {"info", info}};
    };
    const QJsonObject sameNick{{"type", "team_update_my_property"}, {"tid", "701"}, {"nick", ""}};
    QTest::newRow("member, the same name") << "bob" << update({{"name", "Private"}}) << 0;
    QTest::newRow("owner, the same name and mode")
        << "alice" << update({{"name", "Private"}, {"update_info_mode", 1}}) << 0;
    QTest::newRow("member, nothing") << "bob" << update({}) << 0;
    QTest::newRow("member, only what the server keeps")
        << "bob" << update({{"creator", "bob"}, {"member_count", 9}}) << 0;
    QTest::newRow("member, the same nickname") << "bob" << sameNick << 0;
    QTest::newRow("member, a new name") << "bob" << update({{"name", "Ours"}}) << 1;
}

void TestImFairness::aChangeToWhatIsThereNotifiesNoOne()
{
    QFETCH(QString, who);
    QFETCH(QJsonObject, frame);
    QFETCH(int, heard);
    standIn->im->addTeam(
        {{"tid", "701"}, {"name", "Private"}, {"creator", "alice"}, {"update_info_mode", 1}},
        {"alice", "bob"});
    const QString other = who == "alice" ? "bob" : "alice";
    const auto actor = signedIn(who);
    const auto actorsOtherDevice = signedIn(who, "other");
    const auto watcher = signedIn(other);
    QVERIFY(actor && actorsOtherDevice && watcher);
    frame.insert("id", "change");
    actor->send(frame);
    QCOMPARE(actor->codeOf("change"), 200);
    QJsonObject answer;
    actor->replyTo("change", &answer);
    QCOMPARE(answer.value("data").toObject().value("info").toObject().value("tid").toString(),
             QStringLiteral("701"));

    // Pushes leave in order: once a later message is in, a push of the change would be too.
    actor->send(actor->textTo(other, "after"));
    TRY_COMPARE(pushesOfKind(*watcher, "msg"), 1);
    TRY_COMPARE(pushesOfKind(*actorsOtherDevice, "msg"), 1);
    QCOMPARE(pushesOfKind(*watcher, "team"), heard);
    QCOMPARE(pushesOfKind(*actorsOtherDevice, "team"), heard);
}

NUVARIN_TEST_MAIN(TestImFairness)
#include "tst_imfairness.moc"
