/*
 * Signs in two clients in one process, has "me" invite "bob", then sends one request per data row
 * that must be refused. init builds that invitation afresh before each row and keeps its channel
 * id; refusals picks the request by the row's text and checks the code. Callbacks fill the two
 * Heard records, which are read after waitForIdle has let the engine finish. Each row ends with
 * bob accepting the invitation, so a refusal that damaged the channel would show.
 */
#include "platform/nim/Client.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QDir>
#include <QMutex>

namespace {

constexpr int kBob = 1;

// What the engine told one client: its answers and its online notices' event types.
struct Heard
{
    // Callbacks append under it; the tests read and clear the lists without it, once the engine is
    // idle.
    QMutex mutex;
    QList<int> codes;
    QList<int> events;
    void code(int c)
    {
        QMutexLocker lock(&mutex);
        codes.append(c);
    }
};

void signIn(const std::string &account)
{
    QVERIFY(nim::Client::Init("key", QDir::tempPath().toStdString() + "/nim_signaling_test", "",
                              nim::SDKConfig()));
    nim::Client::Login("key", account, "token", nullptr);
}

} // namespace

// The engine's signalling channels refuse requests it cannot honour, with a code and without a
// notice to anyone.
class TestSignalingEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusals_data();
    void refusals();

private:
    // Only the codes of this one are filled, and only the events of bob. Its mutex also guards
    // channelId.
    Heard me;
    Heard bob;
    std::string channelId; // of my invitation to bob
    std::string requestId = "req-1";
};

void TestSignalingEngine::init()
{
    nim::testing::reset();
    // The same object serves every row, and refusals compares the whole list with a single code.
    me.codes.clear();
    bob.events.clear();
    signIn("me");
    {
        const nim::ActingClient asBob(kBob);
        signIn("bob");
        nim::Signaling::RegOnlineNotifyCb([this](const nim::Signaling::SignalingNotifyInfoPtr &n) {
            QMutexLocker lock(&bob.mutex);
            bob.events.append(n->event_type);
        });
    }
    // Both logins must be through before the call, since a signed-out caller is refused.
    QVERIFY(nim::testing::waitForIdle());
    nim::SignalingCallParam call;
    call.account_id = "bob";
    call.request_id = requestId;
    call.channel_name = "call_bob_1";
    nim::Signaling::Call(call, [this](int, const std::shared_ptr<nim::SignalingCallResult> &r) {
        QMutexLocker lock(&me.mutex);
        channelId = r ? r->channel_info.channel_id : std::string();
    });
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(!channelId.empty());
    QCOMPARE(bob.events, QList<int>({nim::kSignalingEventInvite}));
    // The invite is dropped so that refusals can demand an empty list.
    bob.events.clear();
}

void TestSignalingEngine::refusals_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("code");
    QTest::newRow("call while signed out") << "call signed out" << nim::kResNotLoggedIn;
    QTest::newRow("call without a peer") << "call no peer" << nim::kResParameterError;
    QTest::newRow("accept an unknown channel") << "accept unknown" << nim::kResSignalingUnknown;
    QTest::newRow("accept another request id") << "accept other id" << nim::kResSignalingUnknown;
    QTest::newRow("accept as the inviter") << "accept own" << nim::kResSignalingUnknown;
    QTest::newRow("reject without a channel id") << "reject empty" << nim::kResParameterError;
    QTest::newRow("leave a channel one is not in") << "leave stranger" << nim::kResSignalingUnknown;
}

void TestSignalingEngine::refusals()
{
    QFETCH(QString, request);
    QFETCH(int, code);
    const auto answer = [this](int c) { me.code(c); };
    nim::SignalingAcceptParam valid;
    valid.channel_id = channelId;
    // The accept names the inviter, not bob who accepts.
    valid.account_id = "me";
    valid.request_id = requestId;
    valid.auto_join = true;
    // A copy to spoil; valid stays intact for the last step.
    nim::SignalingAcceptParam accept = valid;

    if (request.startsWith("call")) {
        nim::SignalingCallParam call;
        call.account_id = request == "call no peer" ? "" : "bob";
        call.request_id = "req-2";
        if (request == "call signed out")
            nim::Client::Logout(nim::kLogoutExit, nullptr);
        nim::Signaling::Call(call, [answer](int c, const auto &) { answer(c); });
    } else if (request == "accept own") {
        // No ActingClient here, so the request comes from the inviter with every field right: only
        // the side is wrong.
        nim::Signaling::Accept(accept, answer);
    } else if (request == "reject empty") {
        const nim::ActingClient asBob(kBob);
        nim::Signaling::Reject(nim::SignalingRejectParam(), answer);
    } else if (request == "leave stranger") {
        const nim::ActingClient asBob(kBob);
        nim::SignalingLeaveParam leave;
        // The channel is real, but bob is merely invited and has not joined it.
        leave.channel_id = channelId;
        nim::Signaling::Leave(leave, answer);
    } else {
        const nim::ActingClient asBob(kBob);
        // Each row spoils one field and leaves the other valid, so the code can be traced to that
        // field.
        if (request == "accept unknown")
            accept.channel_id = "no-such-channel";
        else
            accept.request_id = "req-other";
        nim::Signaling::Accept(accept, answer);
    }
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(me.codes, QList<int>({code}));
    QCOMPARE(bob.events, QList<int>());
    // The invitation still stands: bob can accept it.
    {
        const nim::ActingClient asBob(kBob);
        nim::Signaling::Accept(valid, answer);
    }
    QVERIFY(nim::testing::waitForIdle());
    // The list now holds two answers, for example kResSignalingUnknown and then kResSuccess, hence
    // last().
    QCOMPARE(me.codes.last(), int(nim::kResSuccess));
}

NUVARIN_TEST_MAIN(TestSignalingEngine)
#include "tst_signaling.moc"
