/*
 * Runs call signalling against the SDK fake and checks which IM client its calls and notices
 * belong to. The client number sits in a local int that the seam reads through a pointer, so a
 * test can change it after the object is built. Outgoing calls are read back from the fake's
 * record; incoming notices are injected and seen through signal spies after waitForIdle().
 */
#include "calls/CallSignaling.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QSignalSpy>

#include <memory>

namespace {

// Fills only the fields these tests need: the event type, the channel id the signals are checked
// for, and a fixed sender.
std::shared_ptr<nim::SignalingNotifyInfo> peerNotice(int type, const QString &channelId)
{
    auto notice = std::make_shared<nim::SignalingNotifyInfo>();
    notice->event_type = type;
    notice->channel_info.channel_id = channelId.toStdString();
    notice->from_account_id = "peer";
    return notice;
}

// The lambda keeps the pointer and reads the int at each call, so the int must outlive the
// CallSignaling object; both tests declare it first.
CallSignalingSeams actingFor(const int *client)
{
    CallSignalingSeams seams;
    seams.sdkClient = [client] { return *client; };
    seams.sdkLoggedIn = [] { return true; };
    return seams;
}

} // namespace

// Call signalling built on its own, as the service builds one per IM client: each object acts
// for the client its seam names when it acts, and a client's notices reach only the object that
// registered for that client.
class TestCallSignaling : public QObject
{
    Q_OBJECT

private slots:
    void init() { nim::testing::reset(); }
    void cleanup() { QVERIFY(nim::testing::waitForIdle()); }

    void actsForTheClientItsSeamNames()
    {
        // Named after the object is built, as a test binds a second service to client 1.
        int client = 0;
        CallSignaling signaling(actingFor(&client));
        client = 1;
        signaling.registerCallbacks();
        QVERIFY(signaling.sendCallInvite("peer", "call_peer_1", "audio", "Me"));
        signaling.acceptCallInvite("ch-1", "peer", "req-1", "call_me_1");
        signaling.rejectCallInvite("ch-2", "peer", "req-2");
        signaling.hangupCall("ch-3");

        const QList<nim::CallRecord> calls = nim::testing::calls();
        QStringList ops;
        for (const nim::CallRecord &call : calls) {
            ops << call.op;
            // Registration came after the switch to client 1, so no recorded call may still carry
            // 0.
            QCOMPARE(call.client, 1);
        }
        for (const char *op : {"nim_signaling_call", "nim_signaling_accept", "nim_signaling_reject",
                               "nim_signaling_leave"})
            QVERIFY2(ops.contains(op), op);
    }

    void noticesReachTheObjectOfTheirClient()
    {
        const int first = 0;
        const int second = 1;
        CallSignaling program(actingFor(&first));
        CallSignaling other(actingFor(&second));
        program.registerCallbacks();
        other.registerCallbacks();
        QSignalSpy programAccepted(&program, &CallSignaling::callAccepted);
        QSignalSpy programEnded(&program, &CallSignaling::callEnded);
        QSignalSpy otherAccepted(&other, &CallSignaling::callAccepted);
        QSignalSpy otherEnded(&other, &CallSignaling::callEnded);

        {
            // Injection goes to the acting client. The inner block ends this scope, so the accept
            // notice below goes to client 0 again.
            const nim::ActingClient acting(second);
            nim::testing::injectSignalingNotice(peerNotice(nim::kSignalingEventClose, "ch-b"));
        }
        nim::testing::injectSignalingNotice(peerNotice(nim::kSignalingEventAccept, "ch-a"));
        QVERIFY(nim::testing::waitForIdle());

        // Each object sees exactly its own notice: one accept for ch-a, one close for ch-b, and
        // neither crosses over.
        QCOMPARE(programAccepted.count(), 1);
        QCOMPARE(programAccepted.first().first().toString(), QStringLiteral("ch-a"));
        QCOMPARE(programEnded.count(), 0);
        QCOMPARE(otherEnded.count(), 1);
        QCOMPARE(otherEnded.first().first().toString(), QStringLiteral("ch-b"));
        QCOMPARE(otherAccepted.count(), 0);
    }
};

NUVARIN_TEST_MAIN(TestCallSignaling)
#include "tst_callsignaling.moc"
