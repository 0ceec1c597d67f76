/*
 * Plays calls and a text message between two real service objects, so that what one side sends is
 * checked by what the other side reports. initTestCase signs both in for the whole run, while init
 * gives every test fresh recorders that count from zero. Most call tests begin with invite(),
 * whose returned arguments supply the request id and channel name needed to answer. They hang up
 * on the caller's side as well, so a finished call does not linger into the next test.
 */
#include "app/NimService.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/SignalingRecorder.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/TwoAccounts.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <memory>

using testsupport::SignalingRecorder;
using testsupport::TwoAccounts;

namespace {

const QString kAccidA = QStringLiteral("accid_a");
const QString kAccidB = QStringLiteral("accid_b");

// Keeps the order of the conversation list, so comparing the result checks order and number of
// entries as well as the ids.
QStringList conversationIds(const NimService *service)
{
    QStringList ids;
    for (const ConversationInfo &c : service->getConversationList())
        ids.append(c.conversationId);
    return ids;
}

bool allOnGuiThread(const SignalingRecorder &recorder)
{
    for (const SignalingRecorder::Emission &e : recorder.emissions) {
        if (!e.onGuiThread)
            return false;
    }
    return true;
}

} // namespace

// Two accounts signed in through the stand-in back end and our IM layer in one process: the
// program's service (A) and a second service bound to the layer's second client (B) call each
// other and exchange a text.
class TestTwoAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void acceptedCallEndsWhenTheCalleeLeaves();
    void rejectedInvitation();
    void callerLeavesBeforeTheAnswer();
    void invitationWaitsForTheCalleesLogin();
    void textReachesTheOtherAccountOnly();

private:
    // A invites B; returns B's invitation arguments and sets channelId from A's confirmation.
    QStringList invite(QString &channelId);

    std::unique_ptr<TwoAccounts> accounts;
    NimService *a = NimService::instance();
    // Obtained from accounts after sign-in, and cleared before accounts is released so that it
    // does not outlive its source.
    NimService *b = nullptr;
    std::unique_ptr<SignalingRecorder> onA;
    std::unique_ptr<SignalingRecorder> onB;
};

void TestTwoAccounts::initTestCase()
{
    accounts = std::make_unique<TwoAccounts>(
        testsupport::namedAccount(601, QStringLiteral("甲"), kAccidA),
        testsupport::namedAccount(602, QStringLiteral("乙"), kAccidB));
    QVERIFY(accounts->signIn());
    b = accounts->second();
    QCOMPARE(a->currentUser.accid, kAccidA);
    QCOMPARE(b->currentUser.accid, kAccidB);

    QCOMPARE(nim::testing::clientState().account, kAccidA.toStdString());
    // The same query answers for A before this line and for B after it, which shows that the two
    // sign-ins landed on separate clients. The object has to stay in scope for the check below.
    const nim::ActingClient second(1);
    QCOMPARE(nim::testing::clientState().account, kAccidB.toStdString());
}

void TestTwoAccounts::init()
{
    onA = std::make_unique<SignalingRecorder>(a);
    onB = std::make_unique<SignalingRecorder>(b);
}

void TestTwoAccounts::cleanup()
{
    // The recorders go while both services still exist; b is not given up until cleanupTestCase.
    onA.reset();
    onB.reset();
}

void TestTwoAccounts::cleanupTestCase()
{
    b = nullptr;
    accounts.reset();
}

// Returns an empty list when the request is refused or either side's signal fails to come, and
// channelId is then left untouched. Callers must therefore check for eight arguments before they
// use an index.
QStringList TestTwoAccounts::invite(QString &channelId)
{
    if (!a->sendCallInvite(kAccidB, "call_accid_b_1", "audio", a->currentUser.nickname))
        return {};
    if (!onA->waitFor(1, "callInviteSuccess") || !onB->waitFor(1, "signalingCallReceived"))
        return {};
    // callInviteSuccess carries the channel name first and the channel id second.
    channelId = onA->of("callInviteSuccess").last().args.at(1);
    return onB->of("signalingCallReceived").last().args;
}

void TestTwoAccounts::acceptedCallEndsWhenTheCalleeLeaves()
{
    QString channelId;
    const QStringList invitation = invite(channelId);
    QCOMPARE(invitation.size(), 8);
    QVERIFY(!channelId.isEmpty());
    QCOMPARE(invitation.at(0), channelId);
    QCOMPARE(invitation.at(1), "call_accid_b_1");
    QCOMPARE(invitation.at(2), "audio");
    QCOMPARE(invitation.at(3), kAccidA);
    QCOMPARE(invitation.at(4), "甲");
    QCOMPARE(invitation.at(5).size(), 36);
    QCOMPARE(invitation.at(6), "call_accid_b_1");
    QVERIFY(!invitation.at(7).isEmpty());

    // The callee answers with the request id and channel name it was given, at positions 5 and 6,
    // rather than values known to the test.
    b->acceptCallInvite(channelId, kAccidA, invitation.at(5), invitation.at(6));
    QVERIFY(onA->waitFor(1, "callAccepted"));
    QCOMPARE(onA->of("callAccepted").first().args, QStringList({channelId, kAccidB}));

    b->hangupCall(channelId);
    QVERIFY(onA->waitFor(1, "callEnded"));
    QCOMPARE(onA->of("callEnded").first().args, QStringList({channelId, kAccidB}));

    QVERIFY(nim::testing::waitForIdle());
    // The three are callInviteSuccess, callAccepted and callEnded. Waiting for idle first means
    // that a late extra signal would be counted.
    QCOMPARE(onA->emissions.size(), 3);
    QCOMPARE(onB->emissions.size(), 1); // B hears nothing of its own answers
    QVERIFY(allOnGuiThread(*onA));
    QVERIFY(allOnGuiThread(*onB));
    // The callee left the channel it joined; the caller is still in it.
    const nim::Engine::SignalingState channels = nim::testing::signalingChannels();
    QCOMPARE(channels.at(channelId.toStdString()).members,
             std::vector<std::string>{kAccidA.toStdString()});
    // A is the last member left, so its leaving ends the channel before the next test starts.
    a->hangupCall(channelId);
}

void TestTwoAccounts::rejectedInvitation()
{
    QString channelId;
    const QStringList invitation = invite(channelId);
    QCOMPARE(invitation.size(), 8);

    b->rejectCallInvite(channelId, kAccidA, invitation.at(5));
    QVERIFY(onA->waitFor(1, "callRejected"));
    QCOMPARE(onA->of("callRejected").first().args, QStringList({channelId, kAccidB}));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(onA->of("callAccepted").size(), 0);
    QCOMPARE(onA->of("callEnded").size(), 0);
    QVERIFY(allOnGuiThread(*onA));

    // An answered invitation cannot be accepted afterwards.
    b->acceptCallInvite(channelId, kAccidA, invitation.at(5), invitation.at(6));
    // The late answer is expected to cause no signal, so the test waits for the engine to settle
    // before counting.
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(onA->of("callAccepted").size(), 0);
    a->hangupCall(channelId);
}

void TestTwoAccounts::callerLeavesBeforeTheAnswer()
{
    QString channelId;
    QCOMPARE(invite(channelId).size(), 8);

    a->hangupCall(channelId);
    QVERIFY(onB->waitFor(1, "callEnded"));
    QCOMPARE(onB->of("callEnded").first().args, QStringList({channelId, kAccidA}));
    QVERIFY(allOnGuiThread(*onB));
    QVERIFY(nim::testing::waitForIdle());
    // Nobody but the caller had joined, so its departure must remove the channel from the engine
    // altogether, not just empty its member list.
    QCOMPARE(nim::testing::signalingChannels().count(channelId.toStdString()), size_t(0));
}

void TestTwoAccounts::invitationWaitsForTheCalleesLogin()
{
    // Signs B out but keeps the same service object, so the recorder made in init stays attached
    // and catches what arrives after the new sign-in.
    b->cleanup();
    QVERIFY(nim::testing::waitForIdle());
    // invite() cannot be used here: it waits for B's signal and would return an empty list while B
    // is signed out.
    QVERIFY(a->sendCallInvite(kAccidB, "call_accid_b_2", "video", "甲"));
    QVERIFY(onA->waitFor(1, "callInviteSuccess"));
    const QString channelId = onA->of("callInviteSuccess").first().args.at(1);
    QVERIFY(nim::testing::waitForIdle());
    // Checked after idle, so the invitation has had its chance to arrive; the emission seen later
    // must come from the sign-in.
    QCOMPARE(onB->emissions.size(), 0);

    QVERIFY(TwoAccounts::signIn(b, accounts->secondAccount));
    QVERIFY(onB->waitFor(1, "signalingCallReceived"));
    const QStringList invitation = onB->of("signalingCallReceived").first().args;
    QCOMPARE(invitation.at(0), channelId);
    QCOMPARE(invitation.at(1), "call_accid_b_2");
    QCOMPARE(invitation.at(2), "video");
    QCOMPARE(invitation.at(3), kAccidA);
    QCOMPARE(invitation.at(4), QString()); // offline: no caller name
    QCOMPARE(invitation.at(6), "call_accid_b_2");
    QCOMPARE(invitation.at(7), QString()); // offline: no token

    // Once delivered it is an ordinary invitation: the caller's leave cancels it.
    a->hangupCall(channelId);
    QVERIFY(onB->waitFor(1, "callEnded"));
    QCOMPARE(onB->of("callEnded").first().args, QStringList({channelId, kAccidA}));
}

void TestTwoAccounts::textReachesTheOtherAccountOnly()
{
    QSignalSpy toA(a, &NimService::messageReceived);
    QSignalSpy toB(b, &NimService::messageReceived);
    QVERIFY(a->sendMessage(kAccidB, "你好，乙", MsgType::Text));
    QVERIFY(toB.wait(kTryLimitMs));
    // Gives a stray copy addressed to A, or a second one to B, time to arrive before the counts
    // are compared.
    QVERIFY(nim::testing::waitForIdle());

    QCOMPARE(toB.size(), 1);
    const QList<QVariant> received = toB.first();
    QCOMPARE(received.at(0).toString(), kAccidA);
    QCOMPARE(received.at(1).toString(), "你好，乙");
    QCOMPARE(received.at(2).toString(), "text");
    QCOMPARE(received.at(4).toBool(), false);
    QVERIFY(!received.at(5).toString().isEmpty());
    QCOMPARE(received.at(6).toString(), kAccidA);
    QCOMPARE(toA.size(), 0);

    // Each side's conversation list shows the other, with B's unread count.
    TRY_COMPARE(conversationIds(b), QStringList({kAccidA}));
    TRY_COMPARE(conversationIds(a), QStringList({kAccidB}));
    QCOMPARE(b->getConversationList().first().unreadCount, 1);

    // B keeps the message in memory; the program's store holds only A's own copy.
    const QList<MessageInfo> kept = b->getLocalMessages(kAccidA, 10);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().content, "你好，乙");
    // Pending writes have to reach the disk before the file checks and the reload below can say
    // anything.
    MessageStore::instance().flush();
    QVERIFY(!QFileInfo::exists(testsupport::storeFilePath(kAccidB)));
    QVERIFY(QFileInfo::exists(testsupport::storeFilePath(kAccidA)));
    const QHash<QString, MessageInfo> stored = MessageStore::instance().loadLastMessages();
    // Entries are keyed by the other party. A's own copy therefore stands under B's id, and an
    // entry under A's id would mean that B's received copy had got into the store.
    QVERIFY(!stored.contains(kAccidA));
    QVERIFY(stored.value(kAccidB).isSelf);
    QCOMPARE(stored.value(kAccidB).status, "sent");
}

NUVARIN_TEST_MAIN(TestTwoAccounts)
#include "tst_twoaccounts.moc"
