/*
 * Drives the call signalling of NimService from both ends of a test engine. Outgoing requests are
 * checked through the call records the engine keeps, and their answers can be scripted beforehand.
 * Incoming notices are built here, injected into the engine and compared with the signals that
 * SignalingRecorder collects, including the thread they arrive on. Since the service is one shared
 * instance, init signs it in again before each run and cleanup waits until the engine is idle.
 * Tests that expect silence wait for idle as well, because there is no signal to wait for.
 */
#include "app/NimService.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/SignalingRecorder.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

using testsupport::SignalingRecorder;

namespace {

const QString kCallOp = QStringLiteral("nim_signaling_call");

// Builds a notice without invitation fields. The channel name is a fixed filler: the signals
// expected for these notices carry just the channel id and the sending account.
std::shared_ptr<nim::SignalingNotifyInfo> peerNotice(int type, const QString &channelId,
                                                     const QString &from)
{
    auto notice = std::make_shared<nim::SignalingNotifyInfo>();
    notice->event_type = type;
    notice->channel_info.channel_id = channelId.toStdString();
    notice->channel_info.channel_name = "call_me_1";
    notice->from_account_id = from.toStdString();
    return notice;
}

// The request id is derived from the channel id, "ch-9" giving "req-ch-9", so tests can work out
// the expected value without keeping the notice. The caller's display name travels inside
// customInfo, not in a field of its own.
std::shared_ptr<nim::SignalingNotifyInfoInvite> invitation(const QString &channelId,
                                                           const QString &channelName,
                                                           int channelType,
                                                           const QString &customInfo)
{
    auto notice = std::make_shared<nim::SignalingNotifyInfoInvite>();
    notice->event_type = nim::kSignalingEventInvite;
    notice->channel_info.channel_id = channelId.toStdString();
    notice->channel_info.channel_name = channelName.toStdString();
    notice->channel_info.channel_type = channelType;
    notice->from_account_id = "caller";
    notice->custom_info = customInfo.toStdString();
    notice->to_account_id = "me";
    notice->request_id = "req-" + channelId.toStdString();
    notice->nertc_token = "rtc-token";
    return notice;
}

// Returns the arguments of the latest record for this operation. With no record it gives an empty
// map, so a comparison with a non-empty value fails as a normal test failure instead of calling
// last() on an empty list.
QVariantMap lastArgs(const QString &op)
{
    const QList<nim::CallRecord> calls = nim::testing::calls(op);
    return calls.isEmpty() ? QVariantMap() : calls.last().args;
}

} // namespace

// Call signalling of one signed-in service over our IM layer: the records its requests send,
// the answers to an invitation, and the notices it turns into signals.
class TestSignaling : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sentChannelType_data();
    void sentChannelType();
    void invitationRecord();
    void answerRecords();
    void inviteAnswer_data();
    void inviteAnswer();
    void refusedBeforeTheSdk_data();
    void refusedBeforeTheSdk();
    void receivedInvitation_data();
    void receivedInvitation();
    void onlineEvents_data();
    void onlineEvents();
    void offlineList_data();
    void offlineList();
    void emissionsKeepDeliveryOrder();

private:
    NimService *service = NimService::instance();
};

// Qt Test runs this before every data row as well as every plain test, so a row that signs the
// service out does not affect the next one. The sign-in must also leave the call record empty: the
// "no peer" row expects no calls without clearing them itself.
void TestSignaling::init()
{
    QVERIFY(testsupport::signInAfresh(service));
}

void TestSignaling::cleanup()
{
    // Answers still on the engine's thread log as they run; they must not outlive the test
    // function that caused them.
    QVERIFY(nim::testing::waitForIdle());
}

void TestSignaling::sentChannelType_data()
{
    QTest::addColumn<QString>("callType");
    QTest::addColumn<int>("channelType");
    QTest::newRow("video") << "video" << 2;
    // The comparison is case-sensitive. The exact text "video" gives 2, while "Video", "audio" and
    // an empty type all end up as 1.
    QTest::newRow("capital Video") << "Video" << 1;
    QTest::newRow("audio") << "audio" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TestSignaling::sentChannelType()
{
    QFETCH(QString, callType);
    QFETCH(int, channelType);
    QVERIFY(service->sendCallInvite("peer", "call_peer_1", callType, "Me"));
    // Read straight after the request without waiting for idle, so the record has to be made
    // before sendCallInvite returns.
    QCOMPARE(lastArgs(kCallOp).value("channel_type").toInt(), channelType);
}

void TestSignaling::invitationRecord()
{
    // The name mixes Chinese characters with double quotes, to exercise the JSON building checked
    // below. The second invitation is there so that two request ids can be compared.
    QVERIFY(service->sendCallInvite("peer", "call_peer_1700000000000", "audio", "张三 \"A\""));
    QVERIFY(service->sendCallInvite("peer", "call_peer_1700000000001", "video", "张三"));
    const QList<nim::CallRecord> calls = nim::testing::calls(kCallOp);
    QCOMPARE(calls.size(), 2);

    const QVariantMap first = calls.at(0).args;
    QCOMPARE(first.value("channel_name").toString(), "call_peer_1700000000000");
    QCOMPARE(first.value("nertc_channel_name").toString(), "call_peer_1700000000000");
    QCOMPARE(first.value("account_id").toString(), "peer");
    QCOMPARE(first.value("custom_info").toString(), R"({"name":"张三 \"A\""})");
    QCOMPARE(first.value("offline_enabled").toBool(), true);
    QCOMPARE(first.value("nertc_token_ttl").toLongLong(), 600);
    QCOMPARE(first.value("uid").toLongLong(), 0);
    QCOMPARE(first.value("channel_ext").toString(), QString());
    QCOMPARE(first.value("nertc_join_ext").toString(), QString());

    const QString firstId = first.value("request_id").toString();
    const QString secondId = calls.at(1).args.value("request_id").toString();
    // 36 characters fit a UUID text without braces: 32 hex digits and 4 hyphens. The braced form
    // would have 38 and begin with "{", which the check below excludes.
    QCOMPARE(firstId.size(), 36);
    QCOMPARE(secondId.size(), 36);
    QVERIFY(!firstId.startsWith('{'));
    QVERIFY(firstId != secondId);
}

// None of these channels was set up beforehand. The test compares the requests as they were sent
// and does not look at how the engine answers them; cleanup waits for those answers.
void TestSignaling::answerRecords()
{
    service->acceptCallInvite("ch-1", "caller", "req-1", "call_me_42");
    const QVariantMap accept = lastArgs("nim_signaling_accept");
    QCOMPARE(accept.value("channel_id").toString(), "ch-1");
    QCOMPARE(accept.value("account_id").toString(), "caller");
    QCOMPARE(accept.value("request_id").toString(), "req-1");
    QCOMPARE(accept.value("nertc_channel_name").toString(), "call_me_42");
    QCOMPARE(accept.value("auto_join").toBool(), true);
    QCOMPARE(accept.value("offline_enabled").toBool(), true);
    QCOMPARE(accept.value("nertc_token_ttl").toLongLong(), 600);
    QCOMPARE(accept.value("uid").toLongLong(), 0);
    QCOMPARE(accept.value("accept_custom_info").toString(), QString());

    service->rejectCallInvite("ch-2", "caller", "req-2");
    const QVariantMap reject = lastArgs("nim_signaling_reject");
    QCOMPARE(reject.value("channel_id").toString(), "ch-2");
    QCOMPARE(reject.value("account_id").toString(), "caller");
    QCOMPARE(reject.value("request_id").toString(), "req-2");
    QCOMPARE(reject.value("offline_enabled").toBool(), true);
    QCOMPARE(reject.value("custom_info").toString(), QString());

    service->hangupCall("ch-3");
    const QVariantMap leave = lastArgs("nim_signaling_leave");
    QCOMPARE(leave.value("channel_id").toString(), "ch-3");
    // Of the three requests here, hanging up is the one that carries a text; accepting and
    // rejecting leave theirs empty.
    QCOMPARE(leave.value("custom_info").toString(), "hangup");
    QCOMPARE(leave.value("offline_enabled").toBool(), true);
}

// Pairs an answer code with whether the caller gets callInviteSuccess. Codes 10201 and 10202 count
// as success just like 200, while 408 stands for the failing side. Leaving out the answer's record
// does not turn a 200 into a failure.
void TestSignaling::inviteAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("200") << 200 << true << true;
    QTest::newRow("10201") << 10201 << true << true;
    QTest::newRow("10202") << 10202 << true << true;
    QTest::newRow("200 without a record") << 200 << false << true;
    QTest::newRow("408") << 408 << true << false;
}

void TestSignaling::inviteAnswer()
{
    QFETCH(int, code);
    QFETCH(bool, withRecord);
    QFETCH(bool, confirmed);
    nim::Answer plan;
    plan.code = code;
    plan.withoutRecord = !withRecord;
    // The plan has to be in place before the invitation is sent, since it decides how the engine
    // answers that request.
    nim::testing::script(kCallOp, plan);
    SignalingRecorder recorder(service);

    QVERIFY(service->sendCallInvite("peer", "call_peer_5", "audio", "Me"));
    // Waiting for a signal would not work for the 408 row, which expects none. The emissions are
    // read right after this, so idle must also cover delivery to the GUI thread.
    QVERIFY(nim::testing::waitForIdle());

    const nim::Engine::SignalingState channels = nim::testing::signalingChannels();
    // A failed invitation must leave nothing behind: no signal to the program and no channel in
    // the engine.
    if (!confirmed) {
        QVERIFY(recorder.emissions.isEmpty());
        QVERIFY(channels.empty());
        return;
    }
    // The engine holds the channel even in the row without a record. There the answer merely lacks
    // the id, so the signal is expected to carry the channel name and an empty id.
    QCOMPARE(channels.size(), size_t(1));
    const QString channelId = QString::fromStdString(channels.begin()->first);
    QCOMPARE(recorder.emissions.size(), 1);
    const SignalingRecorder::Emission sent = recorder.emissions.first();
    QCOMPARE(sent.signal, "callInviteSuccess");
    QCOMPARE(sent.args, QStringList({"call_peer_5", withRecord ? channelId : QString()}));
    QVERIFY(sent.onGuiThread);
}

void TestSignaling::refusedBeforeTheSdk_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("invite while the SDK is signed out") << "signed out";
    QTest::newRow("invite without a peer") << "no peer";
    QTest::newRow("hang up without a channel") << "no channel";
}

void TestSignaling::refusedBeforeTheSdk()
{
    QFETCH(QString, request);
    if (request == "signed out") {
        service->cleanup();
        // Drops the calls recorded up to and including the sign-out, so that the final check sees
        // just what the refused invitation might add.
        nim::testing::clearCalls();
        QCOMPARE(service->sendCallInvite("peer", "call_peer_1", "audio", "Me"), false);
    } else if (request == "no peer") {
        QCOMPARE(service->sendCallInvite(QString(), "call_1", "audio", "Me"), false);
    } else {
        // hangupCall is used here without a result to check, so the empty call record below is the
        // evidence that the request was refused.
        service->hangupCall(QString());
    }
    // Waits first, so a call that reached the engine late would still show up in the list.
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::callNames(), QStringList());
}

// Channel type 2 reads as "video"; 0, 1 and 3 read as "audio". For the caller's name, an object
// with a string "name" gives that string. Text that is not a JSON object, or an object without
// "name", is shown unchanged.
void TestSignaling::receivedInvitation_data()
{
    QTest::addColumn<int>("channelType");
    QTest::addColumn<QString>("customInfo");
    QTest::addColumn<QString>("callType");
    QTest::addColumn<QString>("callerName");
    QTest::newRow("video, name") << 2 << R"({"name":"A"})"
                                 << "video"
                                 << "A";
    // A "name" that exists but is not a string gives an empty caller name; it does not fall back
    // to the raw text as a missing "name" does in the next row.
    QTest::newRow("audio, name not a string") << 1 << R"({"name":5})"
                                              << "audio"
                                              << "";
    QTest::newRow("object without name") << 1 << R"({"x":1})"
                                         << "audio"
                                         << R"({"x":1})";
    QTest::newRow("array") << 3 << "[1]"
                           << "audio"
                           << "[1]";
    QTest::newRow("not JSON") << 0 << "王五"
                              << "audio"
                              << "王五";
    QTest::newRow("empty") << 2 << ""
                           << "video"
                           << "";
}

void TestSignaling::receivedInvitation()
{
    QFETCH(int, channelType);
    QFETCH(QString, customInfo);
    QFETCH(QString, callType);
    QFETCH(QString, callerName);
    SignalingRecorder recorder(service);

    nim::testing::injectSignalingNotice(invitation("ch-9", "call_me_9", channelType, customInfo));
    QVERIFY(recorder.waitFor(1));

    const SignalingRecorder::Emission received = recorder.emissions.first();
    QCOMPARE(received.signal, "signalingCallReceived");
    // The channel name is expected twice, second and seventh, because the notice sets no separate
    // name for the media channel. Tests that pick arguments by index depend on this order of
    // eight.
    QCOMPARE(received.args, QStringList({"ch-9", "call_me_9", callType, "caller", callerName,
                                         "req-ch-9", "call_me_9", "rtc-token"}));
    QVERIFY(received.onGuiThread);
}

// An empty signal name means the notice must stay silent. Types 1, 4 and 7 share callEnded, so a
// receiver of that signal cannot tell a closed channel, a cancelled invitation and a departed peer
// apart.
void TestSignaling::onlineEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("signal");
    QTest::newRow("1 channel closed") << 1 << "callEnded";
    QTest::newRow("2 peer joined") << 2 << "";
    QTest::newRow("4 invitation cancelled") << 4 << "callEnded";
    QTest::newRow("5 rejected") << 5 << "callRejected";
    QTest::newRow("6 accepted") << 6 << "callAccepted";
    QTest::newRow("7 peer left") << 7 << "callEnded";
    QTest::newRow("8 unknown to calls") << 8 << "";
}

void TestSignaling::onlineEvents()
{
    QFETCH(int, type);
    QFETCH(QString, signal);
    SignalingRecorder recorder(service);

    nim::testing::injectSignalingNotice(peerNotice(type, "ch-7", "peer"));
    // Idle is awaited instead of a signal because types 2 and 8 emit nothing, and for the others a
    // surplus emission would be caught too.
    QVERIFY(nim::testing::waitForIdle());

    if (signal.isEmpty()) {
        QVERIFY(recorder.emissions.isEmpty());
        return;
    }
    QCOMPARE(recorder.emissions.size(), 1);
    QCOMPARE(recorder.emissions.first().signal, signal);
    QCOMPARE(recorder.emissions.first().args, QStringList({"ch-7", "peer"}));
    QVERIFY(recorder.emissions.first().onGuiThread);
}

// The offline list is read as a whole: an invitation that a later entry cancels or closes for the
// same channel does not ring; everything else rings in list order, without name or token.
void TestSignaling::offlineList_data()
{
    // The first two columns run in parallel: entry i of types happened on entry i of channels. The
    // third lists the channels expected to ring, in order.
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("ringing");
    const int invite = nim::kSignalingEventInvite;
    QTest::newRow("two invitations, another channel's cancel between them")
        << QList<int>{invite, 4, invite} << QStringList{"ch-a", "ch-x", "ch-b"}
        << QStringList{"ch-a", "ch-b"};
    // The cancel at index 1 names ch-a and removes the invitation at index 0. The one for ch-b at
    // index 2 has nothing behind it, so it alone rings.
    QTest::newRow("an invitation cancelled behind it")
        << QList<int>{invite, 4, invite} << QStringList{"ch-a", "ch-a", "ch-b"}
        << QStringList{"ch-b"};
    QTest::newRow("an invitation closed behind it")
        << QList<int>{invite, invite, 1} << QStringList{"ch-a", "ch-b", "ch-b"}
        << QStringList{"ch-a"};
    // Position matters: an ending affects invitations in front of it, so the invitation at index 1
    // survives the cancel at index 0.
    QTest::newRow("a cancel before the invitation")
        << QList<int>{4, invite} << QStringList{"ch-a", "ch-a"} << QStringList{"ch-a"};
    QTest::newRow("a rejection or a leave does not end it")
        << QList<int>{invite, 5, 7} << QStringList{"ch-a", "ch-a", "ch-a"}
        << QStringList{"ch-a"};
    // The cancel at index 1 takes out the invitation at index 0 but not the newer one at index 2,
    // so ch-a rings once, not twice and not zero times.
    QTest::newRow("the same channel invited again after its cancel")
        << QList<int>{invite, 4, invite} << QStringList{"ch-a", "ch-a", "ch-a"}
        << QStringList{"ch-a"};
}

void TestSignaling::offlineList()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, ringing);
    SignalingRecorder recorder(service);
    std::list<std::shared_ptr<nim::SignalingNotifyInfo>> notices;
    for (int i = 0; i < types.size(); ++i) {
        const QString &channelId = channels.at(i);
        // The invitation does contain the name "A" and a token. The empty strings expected for
        // both below therefore show that offline entries drop them, not that they were missing.
        if (types.at(i) == nim::kSignalingEventInvite)
            notices.push_back(invitation(channelId, "call_me_" + channelId, 2, R"({"name":"A"})"));
        else
            notices.push_back(peerNotice(types.at(i), channelId, "caller"));
    }
    nim::testing::injectOfflineSignalingNotices(notices);
    QVERIFY(nim::testing::waitForIdle());

    // The sizes must agree before the loop, which indexes the emissions by the position in
    // ringing.
    QCOMPARE(recorder.emissions.size(), ringing.size());
    for (int i = 0; i < ringing.size(); ++i) {
        const QString &channelId = ringing.at(i);
        const QString name = "call_me_" + channelId;
        QCOMPARE(recorder.emissions.at(i).signal, "signalingCallReceived");
        QCOMPARE(recorder.emissions.at(i).args,
                 QStringList({channelId, name, "video", "caller", "", "req-" + channelId, name,
                              ""}));
        QVERIFY(recorder.emissions.at(i).onGuiThread);
    }
}

void TestSignaling::emissionsKeepDeliveryOrder()
{
    SignalingRecorder recorder(service);
    // The types alternate between different signals, so the test covers the order across signals
    // and not just within one of them.
    const QList<int> types = {7, 6, 3, 5, 2, 1, 4, 6, 3, 7};
    int id = 0;
    for (int type : types) {
        // Ids count up from 1 in the order of injection, so the ids collected from the emissions
        // directly show the delivery order.
        const QString channelId = QStringLiteral("ch-%1").arg(++id);
        if (type == nim::kSignalingEventInvite)
            nim::testing::injectSignalingNotice(invitation(channelId, "call_me", 1, "X"));
        else
            nim::testing::injectSignalingNotice(peerNotice(type, channelId, "peer"));
    }
    QVERIFY(nim::testing::waitForIdle());

    QStringList order;
    for (const SignalingRecorder::Emission &e : recorder.emissions) {
        // The channel id is the first argument of all the signals produced here, whichever kind
        // they are.
        order.append(e.args.first());
        QVERIFY(e.onGuiThread);
    }
    // Event 2 (the fifth notice) emits nothing.
    QCOMPARE(order, QStringList(
                        {"ch-1", "ch-2", "ch-3", "ch-4", "ch-6", "ch-7", "ch-8", "ch-9", "ch-10"}));
}

NUVARIN_TEST_MAIN(TestSignaling)
#include "tst_signaling.moc"
