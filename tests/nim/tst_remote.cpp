#include "platform/nim/Client.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/RemoteLink.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/ImStandIn.h"
#include "support/PortHold.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>

using testsupport::Heard;
using testsupport::outgoing;

namespace {

// Engine client numbers of the two accounts init() signs in. Tests that need a third account use
// number 2, so these two stay signed in beside it.
constexpr int kAlice = 0;
constexpr int kBob = 1;

// Sends as `client`: the acting client is set for this scope alone, so one send does not change
// whom the test's next call speaks for. The outcome is not returned; tests read it from the
// sender's ackCount().
void send(int client, const nim::IMMessage &message)
{
    const nim::ActingClient acting(client);
    nim::Talk::SendMsg(message);
}

// Returns a copy of that client's log, so a caller can read it after the scope has ended, and a
// polling comparison gets a fresh one at each try.
std::vector<nim::IMMessage> logOf(int client)
{
    const nim::ActingClient acting(client);
    return nim::testing::messageLog();
}

// One answer to a history query: its result code and the client message ids in the order the
// server gave them.
struct HistoryPage
{
    // Stays -1 when no answer came in time, so a comparison with a real code fails instead of
    // passing on an empty page.
    int code = -1;
    QStringList ids;
};

// Client `client` asks the server for a page of history before `end`, newest first.
HistoryPage serverHistory(int client, const std::string &id, int toType, int limit, int64_t end)
{
    // Shared with the callback, not borrowed: the wait below can time out and this function return
    // before the answer comes, and the callback then still writes to live memory.
    auto page = std::make_shared<HistoryPage>();
    auto done = std::make_shared<QAtomicInt>(0);
    {
        const nim::ActingClient acting(client);
        nim::MsgLog::QueryMsgOnlineAsync(
            id, toType, limit, 0, end, 0, false, false,
            [page, done](int code, const std::string &, int, const nim::QueryMsglogResult &r) {
                page->code = code;
                for (const nim::IMMessage &m : r.msglogs_)
                    page->ids << QString::fromStdString(m.client_msg_id);
                // Set last, after the page is filled. The release here pairs with the acquire in
                // the wait, so whoever sees 1 also sees the whole page, whichever thread ran the
                // callback.
                done->storeRelease(1);
            });
    }
    if (!QTest::qWaitFor([&] { return done->loadAcquire() == 1; }, 5000))
        return HistoryPage();
    return *page;
}

// Works on its own copy and fixes the time, so that the history tests can put page bounds exactly
// on a message or just beside it.
nim::IMMessage at(nim::IMMessage message, int64_t time)
{
    message.time = time;
    return message;
}

} // namespace

// Two engine clients of the IM layer in client mode, signed in to one stand-in IM service as two
// accounts, see each other's messages, recalls and call signalling.
class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messagesArriveOnceInOrderWithTheSendersCard();
    void aResentMessageIsStoredOnce();
    void recallReachesBothSides();
    void aRecallTakesOnlyItsSendersMessage();
    void historyComesFromTheServer();
    void aTeamOneMemberMakesIsTheOthersToo();
    void signalingReachesTheOtherSide_data();
    void signalingReachesTheOtherSide();
    void offlineMessagesArriveAtLoginInOrderOnce_data();
    void offlineMessagesArriveAtLoginInOrderOnce();
    void offlineInvitationArrivesAtLogin();
    void aPushIsAcknowledgedOnceKept();
    void theDemoFriendAnswersPlainTextsWhileAway();
    void wrongCredentialsFailTheLogin_data();
    void wrongCredentialsFailTheLogin();
    void aTokenEndingMidSessionKicksOut_data();
    void aTokenEndingMidSessionKicksOut();
    void aDroppedSocketReconnectsAndResends();
    void waitingForIdleWaitsForTheServersAnswers();
    void anUploadWaitsForTheLinkAsAFrameDoes();
    void reconnectsBackOffToEightUnits_data();
    void reconnectsBackOffToEightUnits();
    void aRefusedLinkBacksOffUpToTheCap();
    void anUnreachableServerFailsTheLogin();
    void aListenerThatWentHearsNothingMore();

private:
    int signIn(int client, const std::string &account, Heard *heard, const QString &folder);

    // Null while a test has taken the server away, so such tests note its url or port first.
    // cleanup() may find it null as well.
    std::unique_ptr<testsupport::ImStandIn> standIn;
    // Made anew by init(), so counts such as ackCount() start from nothing and tests can compare
    // them with plain totals.
    std::unique_ptr<Heard> alice;
    std::unique_ptr<Heard> bob;
};

int TestRemote::signIn(int client, const std::string &account, Heard *heard, const QString &folder)
{
    return testsupport::signInRemotely(client, standIn->url(), account, "tk-" + account,
                                       standIn->dir.path() + "/" + folder, heard);
}

void TestRemote::init()
{
    nim::testing::reset();
    // Set again here because several tests change it. The first retry waits one unit, so 1000
    // means at least a second; tests that need a reconnect shorten it before they cut the link.
    nim::testing::setReconnectDelayUnit(1000);
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    alice = std::make_unique<Heard>();
    bob = std::make_unique<Heard>();
    QCOMPARE(signIn(kAlice, "alice", alice.get(), "alice"), nim::kResSuccess);
    QCOMPARE(signIn(kBob, "bob", bob.get(), "bob"), nim::kResSuccess);
}

// The engine ends first, so that no client is still linked when the server stops. The other way
// round, the clients would see a lost link and begin to reconnect.
void TestRemote::cleanup()
{
    nim::testing::reset();
    standIn.reset();
}

// Sends a text, a picture and a team message in a row, so the order is checked across kinds and
// sessions and not just within one chat.
void TestRemote::messagesArriveOnceInOrderWithTheSendersCard()
{
    nim::IMImage image;
    image.url = "http://img.test/p.png";
    image.width = 40;
    image.height = 30;
    nim::IMMessage picture =
        outgoing("bob", "m-2", "[图片]", nim::kSessionTypeP2P, nim::kMessageTypeImage);
    // The url is a web address already and no local_res_path is set, so the attachment must reach
    // bob with this same url. anUploadWaitsForTheLinkAsAFrameDoes() covers a picture that has to
    // go up first.
    picture.msg_attach = nim::Talk::CreateImageAttach(image);
    send(kAlice, outgoing("bob", "m-1", "你好"));
    send(kAlice, picture);
    send(kAlice, outgoing("700", "m-3", "大家好", nim::kSessionTypeTeam));

    TRY_COMPARE(bob->bodies(), (QStringList{"你好", "[图片]", "大家好"}));
    TRY_COMPARE(alice->ackCount(), 3);
    // The expected messages are here by now. The pause gives a second copy time to turn up, which
    // the count of 3 below would then show; without it the test could end before the copy came.
    QTest::qWait(300);
    const QList<nim::IMMessage> got = bob->received();
    QCOMPARE(got.size(), 3);
    for (const nim::IMMessage &m : got) {
        QCOMPARE(m.from_id, std::string("alice"));
        QVERIFY(m.server_msg_id > 0);
    }
    QCOMPARE(got[1].msg_type, int(nim::kMessageTypeImage));
    nim::IMImage arrived;
    QVERIFY(nim::Talk::ParseFileMessageAttach(got[1], arrived));
    QCOMPARE(arrived.url, image.url);
    QCOMPARE(got[2].to_type, int(nim::kSessionTypeTeam));
    QCOMPARE(got[2].to_accid, std::string("700"));
    QCOMPARE(nim::testing::nameCard("alice").name, std::string("Alice"));
    QCOMPARE(logOf(kBob).size(), size_t(3));
    // The sender's own log has each message once too, and no one echoes them back to it.
    QCOMPARE(logOf(kAlice).size(), size_t(3));
    QVERIFY(alice->received().isEmpty());
}

void TestRemote::aResentMessageIsStoredOnce()
{
    // The app sends the same message again, e.g. after it gave up waiting for the answer.
    send(kAlice, outgoing("bob", "same-id", "一次"));
    send(kAlice, outgoing("bob", "same-id", "一次"));
    // The repeat is acknowledged like the first send, hence 2, so a sender that tries again is not
    // left waiting. The client message id they share is what leaves bob with a single copy.
    TRY_COMPARE(alice->ackCount(), 2);
    QTest::qWait(300);
    QCOMPARE(bob->bodies(), QStringList{"一次"});
}

void TestRemote::recallReachesBothSides()
{
    const nim::IMMessage message = outgoing("bob", "m-r", "说错了");
    send(kAlice, message);
    TRY_COMPARE(bob->received().size(), 1);
    auto code = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kAlice);
        nim::IMMessage sent = message;
        // A message built here for sending names no sender, but a recall is matched by sender as
        // well as id, so the field has to be filled in before the call.
        sent.from_id = "alice";
        nim::Talk::RecallMsg(
            sent, "撤回了一条消息",
            [code](int c, const std::list<nim::RecallMsgNotify> &) { code->storeRelease(c); });
    }
    TRY_COMPARE(code->loadAcquire(), int(nim::kResSuccess));
    TRY_COMPARE(bob->recallList().size(), 1);
    QCOMPARE(bob->recallList().first().msg_id, std::string("m-r"));
    QCOMPARE(bob->recallList().first().from_id, std::string("alice"));
    // Read without a wait: once alice has her answer and bob his notice, the message must already
    // be gone from both logs.
    QVERIFY(logOf(kBob).empty());
    QVERIFY(logOf(kAlice).empty());

    // Bob cannot recall Alice's message.
    auto refused = std::make_shared<QAtomicInt>(-1);
    send(kAlice, outgoing("bob", "m-s", "再来"));
    TRY_COMPARE(bob->received().size(), 2);
    {
        const nim::ActingClient acting(kBob);
        nim::Talk::RecallMsg(bob->received().last(), "",
                             [refused](int c, const std::list<nim::RecallMsgNotify> &) {
                                 refused->storeRelease(c);
                             });
    }
    // Two steps on purpose. -1 is also different from kResSuccess, so without waiting for a real
    // answer first, the next check would pass before the server had refused anything.
    TRY_VERIFY(refused->loadAcquire() != -1);
    QVERIFY(refused->loadAcquire() != nim::kResSuccess);
    QTest::qWait(200);
    // Zero covers both recalls: the refused one does not reach alice, and her own successful
    // recall of m-r was not sent back to her as a notice either.
    QCOMPARE(alice->recallList().size(), 0);
}

// Alice and Bob each send a message under one id; Alice's recall leaves Bob's message in both
// logs.
void TestRemote::aRecallTakesOnlyItsSendersMessage()
{
    send(kAlice, outgoing("bob", "shared", "Alice 的"));
    TRY_COMPARE(bob->received().size(), 1);
    send(kBob, outgoing("alice", "shared", "Bob 的"));
    TRY_COMPARE(alice->received().size(), 1);
    TRY_COMPARE(logOf(kAlice).size(), size_t(2));
    TRY_COMPARE(logOf(kBob).size(), size_t(2));
    {
        const nim::ActingClient acting(kAlice);
        nim::IMMessage sent = outgoing("bob", "shared", "Alice 的");
        // The id "shared" fits two messages, and this field tells them apart. A match on the id
        // alone would empty both logs, where the checks below want one message left in each.
        sent.from_id = "alice";
        nim::Talk::RecallMsg(sent, "", nullptr);
    }
    TRY_COMPARE(bob->recallList().size(), 1);
    TRY_COMPARE(logOf(kAlice).size(), size_t(1));
    // Bob's notice and alice's shrunken log have both been waited for, so the two logs can be read
    // at once here.
    for (const int client : {kAlice, kBob}) {
        const std::vector<nim::IMMessage> log = logOf(client);
        QCOMPARE(log.size(), size_t(1));
        QCOMPARE(log.front().from_id, std::string("bob"));
        QCOMPARE(log.front().msg_body, std::string("Bob 的"));
    }
}

void TestRemote::historyComesFromTheServer()
{
    // The times, not the order of arrival, decide the pages below: h2 travels over bob's link and
    // may reach the server before or after alice's messages. t1 is sent last with a time between
    // h2 and h3, so a page that mixed the team with the chat would show it.
    send(kAlice, at(outgoing("bob", "h1", "一"), 1000));
    send(kBob, at(outgoing("alice", "h2", "二"), 2000));
    send(kAlice, at(outgoing("bob", "h3", "三"), 3000));
    send(kAlice, at(outgoing("700", "t1", "大家好", nim::kSessionTypeTeam), 2500));
    // Bob receives h1, h3 and t1, alice has acknowledgements for the same three, and h2 is bob's
    // one. After these waits the server holds all four, and the pages asked for below no longer
    // depend on timing.
    TRY_COMPARE(bob->bodies().size(), 3);
    TRY_COMPARE(alice->ackCount(), 3);
    TRY_COMPARE(bob->ackCount(), 1);
    {
        // h3 leaves only Bob's own log: the server still has it.
        const nim::ActingClient acting(kBob);
        nim::MsgLog::DeleteAsync("alice", nim::kSessionTypeP2P, "h3", nullptr);
    }
    // Bob had four messages in his log, his own h2 among them; without h3 three remain.
    TRY_COMPARE(logOf(kBob).size(), size_t(3));

    // An `end` of 0 sets no upper bound, so the page begins at the newest message, h3, although
    // bob has deleted it on his side.
    HistoryPage page = serverHistory(kBob, "alice", nim::kSessionTypeP2P, 10, 0);
    QCOMPARE(page.code, int(nim::kResSuccess));
    QCOMPARE(page.ids, (QStringList{"h3", "h2", "h1"}));
    // The bound is exclusive: h3 at exactly 3000 is left out, and the limit of 1 then gives h2
    // alone. Alice's bound of 2001 further down is just high enough to take in h2 at 2000.
    page = serverHistory(kBob, "alice", nim::kSessionTypeP2P, 1, 3000);
    QCOMPARE(page.ids, QStringList{"h2"});
    // Alice sees the same session from her side.
    QCOMPARE(serverHistory(kAlice, "bob", nim::kSessionTypeP2P, 10, 2001).ids,
             (QStringList{"h2", "h1"}));
    QCOMPARE(serverHistory(kBob, "700", nim::kSessionTypeTeam, 10, 0).ids, QStringList{"t1"});

    // A team Bob is not in shows him nothing.
    const nim::TeamEvent made = testsupport::createTeamAs(kAlice, "Alice only", {});
    QCOMPARE(made.res_code, int(nim::kResSuccess));
    page = serverHistory(kBob, made.team_id, nim::kSessionTypeTeam, 10, 0);
    QCOMPARE(page.code, 804); // not a member
    QVERIFY(page.ids.isEmpty());

    // A recalled message is no longer history.
    {
        const nim::ActingClient acting(kAlice);
        nim::IMMessage sent = outgoing("bob", "h1", "一");
        sent.from_id = "alice";
        nim::Talk::RecallMsg(sent, "", nullptr);
    }
    // The recall was given no callback, so bob's notice serves as the sign that the server has
    // carried it out. Asking for the page earlier could still find h1.
    TRY_COMPARE(bob->recallList().size(), 1);
    QCOMPARE(serverHistory(kBob, "alice", nim::kSessionTypeP2P, 10, 0).ids,
             (QStringList{"h3", "h2"}));
}

void TestRemote::aTeamOneMemberMakesIsTheOthersToo()
{
    const nim::TeamEvent made = testsupport::createTeamAs(kAlice, "周末", {"bob"});
    QCOMPARE(made.res_code, int(nim::kResSuccess));
    const std::string tid = made.team_id;
    QVERIFY(!tid.empty());
    QCOMPARE(made.team_info["creator"].asString(), std::string("alice"));

    auto names = std::make_shared<QStringList>();
    auto done = std::make_shared<QAtomicInt>(0);
    {
        const nim::ActingClient acting(kBob);
        nim::Team::QueryAllMyTeamsInfoAsync(
            [names, done](int, const std::list<Json::Value> &infos) {
                for (const Json::Value &info : infos)
                    names->append(QString::fromStdString(info["name"].asString()));
                done->storeRelease(1);
            });
    }
    TRY_COMPARE(done->loadAcquire(), 1);
    // The order in which teams are listed is not part of what is checked, so the names are sorted
    // first. "Team" is one bob already belonged to before alice made hers.
    names->sort();
    QCOMPARE(*names, (QStringList{"Team", "周末"}));
    {
        const nim::ActingClient acting(kBob);
        QCOMPARE(nim::Team::QueryTeamInfoBlock(tid)["name"].asString(), std::string("周末"));
    }

    send(kAlice, outgoing(tid, "t-1", "周六见", nim::kSessionTypeTeam));
    TRY_COMPARE(bob->bodies(), QStringList{"周六见"});

    done->storeRelease(0);
    auto leftCode = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kBob);
        nim::Team::LeaveAsync(
            tid, [leftCode](const nim::TeamEvent &e) { leftCode->storeRelease(e.res_code); });
    }
    TRY_COMPARE(leftCode->loadAcquire(), int(nim::kResSuccess));
    auto count = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kAlice);
        nim::Team::QueryTeamMembersAsync(
            tid, [count](int, const std::string &, int n, const std::list<Json::Value> &) {
                count->storeRelease(n);
            });
    }
    // Alice alone is left. The count starts at -1, so an answer that has not come cannot be taken
    // for an empty team.
    TRY_COMPARE(count->loadAcquire(), 1);
    send(kAlice, outgoing(tid, "t-2", "人呢", nim::kSessionTypeTeam));
    // t-2 is accepted by the server although bob has gone: the second acknowledgement shows it was
    // handled, and the pause after it leaves time for a stray delivery to him.
    TRY_COMPARE(alice->ackCount(), 2);
    QTest::qWait(200);
    QCOMPARE(bob->bodies(), QStringList{"周六见"});
}

void TestRemote::signalingReachesTheOtherSide_data()
{
    QTest::addColumn<bool>("inviterCloses");
    QTest::newRow("the inviter closes") << true;
    QTest::newRow("the invitee closes") << false;
}

// Takes one call from invitation to its end. Alice calls, bob accepts and joins, one side leaves,
// then the other, and a third leave must find no channel. The two rows swap who leaves first,
// since the end of a call must not depend on who began it.
void TestRemote::signalingReachesTheOtherSide()
{
    QFETCH(bool, inviterCloses);
    auto channelId = std::make_shared<std::string>();
    auto callCode = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kAlice);
        nim::SignalingCallParam param;
        param.account_id = "bob";
        param.request_id = "req-1";
        param.custom_info = "{\"type\":\"audio\"}";
        nim::Signaling::Call(param, [channelId, callCode](int code, const auto &result) {
            // The result can be null when the call fails. The id is stored before the code is
            // released, so once the test sees the code, the id is there to be used.
            if (result)
                *channelId = result->channel_info.channel_id;
            callCode->storeRelease(code);
        });
    }
    TRY_COMPARE(callCode->loadAcquire(), int(nim::kResSuccess));
    TRY_COMPARE(bob->heardEvents(), QList<int>{nim::kSignalingEventInvite});
    // The cast gives null if the last notice is of another kind, and the check after it stops the
    // test before the fields are read.
    auto invite = std::dynamic_pointer_cast<nim::SignalingNotifyInfoInvite>(bob->lastNotice());
    QVERIFY(invite);
    QCOMPARE(invite->from_account_id, std::string("alice"));
    QCOMPARE(invite->request_id, std::string("req-1"));
    QCOMPARE(invite->custom_info, std::string("{\"type\":\"audio\"}"));
    QCOMPARE(invite->channel_info.channel_id, *channelId);

    auto acceptCode = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kBob);
        nim::SignalingAcceptParam accept;
        accept.channel_id = *channelId;
        accept.account_id = "alice";
        accept.request_id = "req-1";
        // Makes the one Accept call join the channel too, which is why alice hears two events, the
        // acceptance and then the joining.
        accept.auto_join = true;
        nim::Signaling::Accept(accept, [acceptCode](int c) { acceptCode->storeRelease(c); });
    }
    TRY_COMPARE(acceptCode->loadAcquire(), int(nim::kResSuccess));
    TRY_COMPARE(alice->heardEvents(),
                (QList<int>{nim::kSignalingEventAccept, nim::kSignalingEventJoin}));

    const int closer = inviterCloses ? kAlice : kBob;
    Heard *other = inviterCloses ? bob.get() : alice.get();
    // The two sides have heard different things by now, bob the invitation and alice the
    // acceptance and the joining, so the leave is checked as one more than before and not as a
    // fixed total.
    const int otherBefore = other->heardEvents().size();
    auto leaveCode = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(closer);
        nim::SignalingLeaveParam leave;
        leave.channel_id = *channelId;
        nim::Signaling::Leave(leave, [leaveCode](int c) { leaveCode->storeRelease(c); });
    }
    TRY_COMPARE(leaveCode->loadAcquire(), int(nim::kResSuccess));
    TRY_COMPARE(other->heardEvents().size(), otherBefore + 1);
    QCOMPARE(other->heardEvents().last(), int(nim::kSignalingEventLeave));
    // The other side ends its part too; the channel is then gone for both.
    auto secondLeave = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(inviterCloses ? kBob : kAlice);
        nim::SignalingLeaveParam leave;
        leave.channel_id = *channelId;
        nim::Signaling::Leave(leave, [secondLeave](int c) { secondLeave->storeRelease(c); });
    }
    TRY_COMPARE(secondLeave->loadAcquire(), int(nim::kResSuccess));
    // The side that left first asks again with the same id. Its first leave succeeded; now that
    // both are out, the id must be unknown to the server.
    auto again = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(closer);
        nim::SignalingLeaveParam leave;
        leave.channel_id = *channelId;
        nim::Signaling::Leave(leave, [again](int c) { again->storeRelease(c); });
    }
    TRY_COMPARE(again->loadAcquire(), int(nim::kResSignalingUnknown));
}

void TestRemote::offlineMessagesArriveAtLoginInOrderOnce_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("the same device again") << QStringLiteral("bob");
    QTest::newRow("another device of bob's") << QStringLiteral("bob-laptop");
}

// In both rows exactly the 50 messages sent while bob was away must come. "before" was delivered
// to him earlier and is not sent again, even to a device whose folder starts out empty.
void TestRemote::offlineMessagesArriveAtLoginInOrderOnce()
{
    QFETCH(QString, folder);
    send(kAlice, outgoing("bob", "before", "登录前"));
    TRY_COMPARE(bob->received().size(), 1);
    {
        const nim::ActingClient acting(kBob);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
        nim::Client::Cleanup();
    }
    // Waits until alice is the one client left. Messages sent while the server still counted bob
    // as connected might go to his old link and not be kept for his next sign-in.
    TRY_COMPARE(standIn->im->connectedClients(), 1);

    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        expected << QStringLiteral("离线 %1").arg(i);
        send(kAlice, outgoing("bob", "off-" + std::to_string(i), expected.last().toStdString()));
    }
    // 51 is "before" plus the 50. With all of them acknowledged, none is still on its way when bob
    // signs in, so they all take the offline path.
    TRY_COMPARE(alice->ackCount(), 51);

    // A listener of its own, because bob's first one already holds "before". It goes at the end of
    // this function while the client is still signed in, a case
    // aListenerThatWentHearsNothingMore() covers.
    Heard again;
    QCOMPARE(signIn(kBob, "bob", &again, folder), nim::kResSuccess);
    TRY_COMPARE(again.received().size(), 50);
    QTest::qWait(300);
    QCOMPARE(again.bodies(), expected);
}

// With a keeper, a push is acknowledged only once the keeper said it was kept, and in order: what
// was not kept comes again at the next sign-in, this device's own sent message among it.
void TestRemote::aPushIsAcknowledgedOnceKept()
{
    QMutex mutex;
    QList<std::function<void()>> waiting;
    {
        const nim::ActingClient acting(kBob);
        nim::Client::RegPushKeeper([&](std::function<void()> kept) {
            // The keeper can be called from the engine's side while this test looks at the list,
            // so both hold the lock.
            QMutexLocker lock(&mutex);
            waiting.append(kept);
        });
    }
    const auto held = [&] {
        QMutexLocker lock(&mutex);
        return waiting.size();
    };
    send(kAlice, outgoing("bob", "k-1", "一"));
    send(kAlice, outgoing("bob", "k-2", "二"));
    send(kAlice, outgoing("bob", "k-3", "三"));
    send(kBob, outgoing("alice", "mine", "我发的"));
    TRY_COMPARE(bob->received().size(), 3);
    // One more than bob received: his own message comes back to him as a push that needs keeping,
    // though it is not reported to him as received.
    TRY_COMPARE(held(), 4);
    // The third is kept before the second: only the first is acknowledged.
    {
        QMutexLocker lock(&mutex);
        waiting[0]();
        waiting[2]();
    }
    // Lets the acknowledgement of the first message reach the server before the restart cuts the
    // link. Otherwise that message could come again too.
    QVERIFY(nim::testing::waitForIdle());
    // Bob's program ends as a kill would end it.
    nim::testing::restart();
    // None at all, as the restart ends alice's client along with bob's.
    TRY_COMPARE(standIn->im->connectedClients(), 0);

    Heard again;
    QCOMPARE(signIn(kBob, "bob", &again, "bob"), nim::kResSuccess);
    // The third comes again although its keeper had called back: acknowledging it would have
    // passed over the second. Bob's own message is now reported as received, since the restarted
    // client learns of it from the server.
    TRY_COMPARE(again.received().size(), 3);
    QTest::qWait(300);
    QCOMPARE(again.bodies(), (QStringList{"二", "三", "我发的"}));
    QCOMPARE(again.received().last().from_id, std::string("bob"));
}

void TestRemote::offlineInvitationArrivesAtLogin()
{
    {
        const nim::ActingClient acting(kBob);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
    }
    TRY_COMPARE(standIn->im->connectedClients(), 1);
    auto callCode = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kAlice);
        nim::SignalingCallParam param;
        param.account_id = "bob";
        param.request_id = "req-off";
        // Lets the invitation wait for an account that is not connected. The call itself succeeds
        // at once, without bob.
        param.offline_enabled = true;
        nim::Signaling::Call(param, [callCode](int c, const auto &) { callCode->storeRelease(c); });
    }
    TRY_COMPARE(callCode->loadAcquire(), int(nim::kResSuccess));
    Heard again;
    QCOMPARE(signIn(kBob, "bob", &again, "bob"), nim::kResSuccess);
    // A kept invitation is reported apart from live ones: it appears in offline(), and
    // heardEvents() stays empty, so an old call is not taken for one ringing now.
    TRY_COMPARE(again.offline(), QList<int>{nim::kSignalingEventInvite});
    QVERIFY(again.heardEvents().isEmpty());
}

void TestRemote::theDemoFriendAnswersPlainTextsWhileAway()
{
    // From here the server answers alice in bob's name, but just while bob has no client
    // connected. The first message, sent with him present, must therefore draw no reply.
    standIn->im->setAutoAnswer("bob", "alice", 50);
    send(kAlice, outgoing("bob", "here", "在吗"));
    TRY_COMPARE(bob->received().size(), 1);
    QTest::qWait(300);
    QVERIFY(alice->received().isEmpty());

    {
        const nim::ActingClient acting(kBob);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
    }
    TRY_COMPARE(standIn->im->connectedClients(), 1);
    // Four messages that must stay unanswered: a custom one, two texts carrying call markers, and
    // one to the team. The plain "你好" goes last, so its reply, which repeats the text, shows that
    // the server had got past the others.
    send(kAlice, outgoing("bob", "card", "[名片]", nim::kSessionTypeP2P, nim::kMessageTypeCustom));
    send(kAlice, outgoing("bob", "call", "[CALL_RECORD]audio|4|0"));
    send(kAlice, outgoing("bob", "invite", "[CALL_INVITE]call_x|audio|alice"));
    send(kAlice, outgoing("700", "team", "大家好", nim::kSessionTypeTeam));
    send(kAlice, outgoing("bob", "away", "你好"));
    TRY_COMPARE(alice->bodies(), QStringList{"收到：你好"});
    QTest::qWait(300);
    QCOMPARE(alice->received().size(), 1);
    QCOMPARE(alice->received().first().from_id, std::string("bob"));
    QCOMPARE(nim::testing::nameCard("bob").name, std::string("Bob"));
}

void TestRemote::wrongCredentialsFailTheLogin_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("token");
    QTest::newRow("unknown token") << "carol"
                                   << "tk-nobody";
    // Both tokens in this row and the next are good ones. What must fail is the pairing: a token
    // used for another account, or with no account named.
    QTest::newRow("another account's token") << "carol"
                                             << "tk-alice";
    QTest::newRow("empty account") << ""
                                   << "tk-carol";
}

void TestRemote::wrongCredentialsFailTheLogin()
{
    QFETCH(QString, account);
    QFETCH(QString, token);
    Heard carol;
    const int code =
        testsupport::signInRemotely(2, standIn->url(), account.toStdString(), token.toStdString(),
                                    standIn->dir.path() + "/carol", &carol);
    QVERIFY(code != nim::kResSuccess);
    // -1 is the tests' mark for an answer that has not come. Ruling it out means the login has to
    // be refused, not left hanging.
    QVERIFY(code != -1);
    {
        const nim::ActingClient acting(2);
        QVERIFY(!nim::testing::clientState().loggedIn);
    }
    // The others are served as before.
    send(kAlice, outgoing("bob", "after", "还在"));
    TRY_COMPARE(bob->bodies(), QStringList{"还在"});
    // Alice and bob alone: a client whose login was refused does not count as connected.
    QCOMPARE(standIn->im->connectedClients(), 2);
}

void TestRemote::aTokenEndingMidSessionKicksOut_data()
{
    QTest::addColumn<bool>("expires");
    QTest::newRow("logout elsewhere") << false;
    QTest::newRow("expiry") << true;
}

// Ends bob's token in two ways, by expiry in the backend or by a logout request made with that
// token outside the engine. Both must reach his client as the same kickout. Unlike a dropped link,
// this ends the login, and the client does not sign in again by itself.
void TestRemote::aTokenEndingMidSessionKicksOut()
{
    QFETCH(bool, expires);
    if (expires) {
        standIn->backend.expireSession(QStringLiteral("tk-bob"));
    } else {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(standIn->backend.baseUrl() + "/user-logout"));
        request.setRawHeader("Authorization", "Bearer tk-bob");
        QNetworkReply *reply = manager.get(request);
        // The request and the backend that serves it both need this thread's event loop, so the
        // reply is polled for.
        TRY_VERIFY(reply->isFinished());
        reply->deleteLater();
    }
    TRY_COMPARE(bob->kickoutReasons(), QList<int>{2});
    {
        const nim::ActingClient acting(kBob);
        QVERIFY(!nim::testing::clientState().loggedIn);
    }
    QTest::qWait(300);
    QCOMPARE(bob->reloginCount(), 0);
    // Alice's messages wait for bob's next sign-in.
    send(kAlice, outgoing("bob", "later", "稍后"));
    // The server takes the message for an account with no client connected, so the sender has her
    // acknowledgement while bob has received nothing.
    TRY_COMPARE(alice->ackCount(), 1);
    QVERIFY(bob->received().isEmpty());
}

void TestRemote::aDroppedSocketReconnectsAndResends()
{
    // Shortened before the link is cut, so the first retry comes after about 100 ms.
    nim::testing::setReconnectDelayUnit(100);
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        expected << QStringLiteral("前 %1").arg(i);
        send(kAlice, outgoing("bob", "a-" + std::to_string(i), expected.last().toStdString()));
    }
    {
        const nim::ActingClient acting(kAlice);
        // Cut right after the sends, without waiting for acknowledgements, so some of the first
        // five may have reached the server and others not. The next five are sent into the gap.
        // Resending must bring the missing ones without doubling the rest or changing the order.
        nim::testing::dropServerLink();
    }
    for (int i = 0; i < 5; ++i) {
        expected << QStringLiteral("后 %1").arg(i);
        send(kAlice, outgoing("bob", "b-" + std::to_string(i), expected.last().toStdString()));
    }
    TRY_COMPARE(alice->disconnectCount(), 1);
    TRY_COMPARE(alice->reloginCount(), 1);
    TRY_COMPARE(alice->ackCount(), 10);
    TRY_COMPARE(bob->received().size(), 10);
    QTest::qWait(300);
    QCOMPARE(bob->bodies(), expected);
    // Checked again after the pause. A message the engine sent twice over the break must still
    // give one acknowledgement, unlike one the app sends twice, which gives two.
    QCOMPARE(alice->ackCount(), 10);
}

// A wait for the IM layer to be idle returns once the server has answered every frame sent
// before it, the server of this very thread included, in order; a frame that waits for a link
// that is down is not waited for.
void TestRemote::waitingForIdleWaitsForTheServersAnswers()
{
    for (int i = 0; i < 20; ++i)
        send(kAlice, outgoing("bob", "w-" + std::to_string(i), "第" + std::to_string(i) + "条"));
    auto pageCode = std::make_shared<QAtomicInt>(-1);
    // Used twice below. It names no client itself, so it asks as whichever one is acting when it
    // is called.
    auto ask = [pageCode] {
        nim::MsgLog::QueryMsgOnlineAsync(
            "alice", nim::kSessionTypeP2P, 50, 0, 0, 0, false, false,
            [pageCode](int code, const std::string &, int, const nim::QueryMsglogResult &) {
                pageCode->storeRelease(code);
            });
    };
    {
        const nim::ActingClient acting(kBob);
        ask();
    }
    QVERIFY(nim::testing::waitForIdle());
    // Compared at once and not polled for: if waitForIdle() returned before the server's answers
    // were in, this count would fall short of 20.
    QCOMPARE(alice->ackCount(), 20);
    QCOMPARE(pageCode->loadAcquire(), int(nim::kResSuccess));

    // Ten minutes, so that the link stays down for the rest of the test and the second query has
    // nothing to travel on.
    nim::testing::setReconnectDelayUnit(600000);
    {
        const nim::ActingClient acting(kBob);
        nim::testing::dropServerLink();
    }
    TRY_COMPARE(bob->disconnectCount(), 1);
    // Clears the first query's success, which would otherwise look like an answer to the second.
    pageCode->storeRelease(-1);
    {
        const nim::ActingClient acting(kBob);
        ask();
    }
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(pageCode->loadAcquire(), -1);
}

// A picture sent while the server is away neither fails nor goes up to a store that is not
// there: it waits for the link and goes with it.
void TestRemote::anUploadWaitsForTheLinkAsAFrameDoes()
{
    nim::testing::setReconnectDelayUnit(50);
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QImage drawn(30, 20, QImage::Format_RGB32);
    drawn.fill(QColor(10, 160, 90));
    const QString picturePath = files.filePath("waiting.png");
    QVERIFY(drawn.save(picturePath));
    const quint16 port = standIn->backend.port();
    standIn.reset();
    // Refused while the stand-in is away, and not taken by a test beside this one.
    testsupport::PortHold hold(port);
    QVERIFY(hold.held());
    // The picture is sent only after the loss has been noticed, so it meets a link known to be
    // down.
    TRY_COMPARE(alice->disconnectCount(), 1);

    nim::IMImage local;
    local.url = picturePath.toStdString();
    nim::IMMessage picture =
        outgoing("bob", "pic-wait", "", nim::kSessionTypeP2P, nim::kMessageTypeImage);
    picture.msg_attach = nim::Talk::CreateImageAttach(local);
    // Names the file to be uploaded. The attachment made above holds the same local path as its
    // url, which means nothing to bob until the upload replaces it.
    picture.local_res_path = picturePath.toStdString();
    send(kAlice, picture);
    const nim::ActingClient acting(kAlice);
    // Two more attempts at the server: by then an upload that did not wait has failed.
    const int tries = int(nim::testing::reconnectWaits().size());
    TRY_VERIFY(nim::testing::reconnectWaits().size() >= tries + 2);
    QVERIFY(nim::testing::waitForIdle());
    {
        QMutexLocker lock(&alice->mutex);
        // Empty means neither success nor failure has been reported: the message is still waiting.
        // waitForIdle() has returned all the same, as it does not wait for a link that is down.
        QVERIFY(alice->acks.isEmpty());
    }

    hold.release();
    standIn = std::make_unique<testsupport::ImStandIn>(port);
    QVERIFY(standIn->ok);
    QTRY_COMPARE_WITH_TIMEOUT(alice->ackCount(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(bob->received().size(), 1, 20000);
    const nim::IMMessage arrived = bob->received().first();
    QCOMPARE(arrived.client_msg_id, std::string("pic-wait"));
    QVERIFY(QString::fromStdString(arrived.msg_attach).contains(standIn->im->filesUrl()));
}

// The wait doubles with the attempt, 1, 2, 4, 8 units, and stays at 8. Attempt 40 is there because
// plain doubling would long since have gone past what an int can hold.
void TestRemote::reconnectsBackOffToEightUnits_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("units");
    QTest::newRow("first") << 0 << 1;
    QTest::newRow("second") << 1 << 2;
    QTest::newRow("third") << 2 << 4;
    QTest::newRow("fourth") << 3 << 8;
    QTest::newRow("fifth is capped") << 4 << 8;
    QTest::newRow("long after") << 40 << 8;
}

void TestRemote::reconnectsBackOffToEightUnits()
{
    QFETCH(int, attempt);
    QFETCH(int, units);
    nim::testing::setReconnectDelayUnit(1000);
    const int backoff = nim::RemoteLink::backoffMs(attempt);
    QCOMPARE(backoff, units * 1000);
    // The jitter adds at most an eighth: the longest wait is 9 s, under the 10 s promised.
    QSet<int> jitters;
    for (int i = 0; i < 200; ++i) {
        const int jitter = nim::RemoteLink::jitterMs(backoff);
        QVERIFY2(jitter >= 0 && jitter <= backoff / 8, qPrintable(QString::number(jitter)));
        jitters.insert(jitter);
    }
    // 200 draws must not all be alike. Even the shortest backoff, 1000 ms, leaves room for 0 to
    // 125 ms, and that spread keeps clients that lost the same server from returning together.
    QVERIFY(jitters.size() > 1);
}

// A server that refuses the connection does not reset the backoff: the link's waits grow to the
// cap and stay there, so it neither hammers the server nor falls behind it by more than a cap.
void TestRemote::aRefusedLinkBacksOffUpToTheCap()
{
    constexpr int kUnitMs = 20;
    nim::testing::setReconnectDelayUnit(kUnitMs);
    const quint16 port = standIn->backend.port();
    {
        // Bob signs out first so that the waits recorded below come from alice's link alone.
        const nim::ActingClient acting(kBob);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
    }
    standIn.reset();
    // Refused while the stand-in is away, and not taken by a test beside this one.
    testsupport::PortHold hold(port);
    QVERIFY(hold.held());
    TRY_COMPARE(alice->disconnectCount(), 1);
    QList<int> waits;
    // The list is fetched anew at each poll and kept in `waits`, so the loop below looks at the
    // same list that met the condition. Eight waits at this unit take about a second: 20, 40, 80,
    // then 160 ms each, plus jitter.
    QTRY_VERIFY_WITH_TIMEOUT((waits = nim::testing::reconnectWaits()).size() >= 8, 20000);
    for (int i = 0; i < waits.size(); ++i) {
        const int backoff = nim::RemoteLink::backoffMs(i);
        // Wait i must match attempt i, which shows that refusals do not start the count again. For
        // i = 2 that is 80 to 90 ms; from i = 3 on it is 160 to 180 ms.
        QVERIFY2(waits.at(i) >= backoff && waits.at(i) <= backoff + backoff / 8,
                 qPrintable(QStringLiteral("wait %1: %2 ms").arg(i).arg(waits.at(i))));
        QVERIFY(waits.at(i) <= 9 * kUnitMs);
    }
    QCOMPARE(nim::RemoteLink::backoffMs(int(waits.size()) - 1), 8 * kUnitMs);

    hold.release();
    standIn = std::make_unique<testsupport::ImStandIn>(port);
    QVERIFY(standIn->ok);
    QTRY_COMPARE_WITH_TIMEOUT(alice->reloginCount(), 1, 20000);
    for (int wait : nim::testing::reconnectWaits())
        QVERIFY(wait <= 9 * kUnitMs);
}

// While the server is away the link keeps trying; a client that never reached it fails its
// login instead of waiting.
void TestRemote::anUnreachableServerFailsTheLogin()
{
    nim::testing::setReconnectDelayUnit(50);
    const QString url = standIn->url();
    const quint16 port = standIn->backend.port();
    {
        const nim::ActingClient acting(kBob);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
    }
    standIn.reset();
    // Refused while the stand-in is away, and not taken by a test beside this one.
    testsupport::PortHold hold(port);
    QVERIFY(hold.held());
    TRY_COMPARE(alice->disconnectCount(), 1);
    Heard carol;
    // Carol has never been signed in, so her login ends with an error after the failure to
    // connect. Alice, who had a session, goes on trying over the same stretch.
    QCOMPARE(testsupport::signInRemotely(2, url, "carol", "tk-carol", QDir::tempPath(), &carol),
             int(nim::kResNetworkError));

    // The stand-in comes back on the same port: alice is signed in again by herself.
    hold.release();
    standIn = std::make_unique<testsupport::ImStandIn>(port);
    QVERIFY(standIn->ok);
    QTRY_COMPARE_WITH_TIMEOUT(alice->reloginCount(), 1, 10000);
    // Just alice: bob signed out, and carol's failed login is not tried again when the server
    // returns.
    QCOMPARE(standIn->im->connectedClients(), 1);
}

// A test's scene ends with its listener gone before the stand-in stops: the disconnect the
// engine then tells of touches nothing of the listener, whatever its memory holds by then.
void TestRemote::aListenerThatWentHearsNothingMore()
{
    constexpr int kCarol = 2;
    // Raw storage, so that the listener can be destroyed and its bytes overwritten while the
    // memory itself stays valid. An ordinary local would be destroyed a second time at the end of
    // the function.
    alignas(Heard) unsigned char room[sizeof(Heard)];
    auto *carol = new (room) Heard;
    QCOMPARE(signIn(kCarol, "carol", carol, "carol"), nim::kResSuccess);
    carol->~Heard();
    std::memset(room, 0xff, sizeof room); // the frame it lived in, used again
    // Stopping the server makes the engine report a disconnect for carol's client, whose listener
    // is gone. A call through a leftover pointer would land in the 0xff bytes.
    standIn.reset();
    // Alice's disconnect shows that the engine has begun telling of the loss; the idle wait after
    // it lets carol's be dealt with as well before the test ends and `room` goes.
    TRY_COMPARE(alice->disconnectCount(), 1);
    QVERIFY(nim::testing::waitForIdle());
}

NUVARIN_TEST_MAIN(TestRemote)
#include "tst_remote.moc"
