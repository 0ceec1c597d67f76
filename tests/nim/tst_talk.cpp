/*
 * Sends, recalls and deletes messages through the IM layer, then compares the answers with the
 * engine's message log and sessions. init resets the engine and registers one send callback, which
 * stores each acknowledgement and its thread in acks. Tests that need an account call loginEngine
 * first, and calls are followed by waitForIdle because their answers arrive on another thread.
 * Recall is tried from both ends: as a request of the user, and as notices injected for other
 * people's messages. The attachment test needs no login, as it only writes and parses JSON.
 */
#include "platform/nim/Client.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QDir>
#include <QMutex>
#include <QThread>

namespace {

// The two lists run in step: threads[i] is the thread that delivered arcs[i]. Both are appended
// under one lock to keep it so.
struct Acks
{
    QMutex mutex;
    QList<nim::SendMessageArc> arcs;
    QList<QThread *> threads;
};

void loginEngine()
{
    QVERIFY(nim::Client::Init("key", QDir::tempPath().toStdString() + "/nim_talk_test", "",
                              nim::SDKConfig()));
    nim::Client::Login("key", "me", "token", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::clientState().loggedIn);
}

// Sets no sender, type or time. The engine fills in the sender on sending, which
// sendAcknowledgedOnEngineThread checks with from_id "me".
nim::IMMessage text(const std::string &id, const std::string &to = "bob")
{
    nim::IMMessage m;
    m.client_msg_id = id;
    m.to_accid = to;
    m.msg_body = "hi";
    return m;
}

} // namespace

// Sends, recalls and deletes of our IM layer keep its message log and sessions in step.
class TestTalk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sendAcknowledgedOnEngineThread();
    void answerTwiceLogsOnce();
    void sendWithoutLoginFails();
    void tipMessageJson();
    void recallAndDelete();
    void recallTakesOnlyTheSendersMessage_data();
    void recallTakesOnlyTheSendersMessage();
    void attachmentWriters();

private:
    Acks acks;
};

void TestTalk::init()
{
    nim::testing::reset();
    // acks lives as long as the test object, so answers from the previous test must go before
    // indexes such as at(0) mean anything.
    acks.arcs.clear();
    acks.threads.clear();
    nim::Talk::RegSendMsgCb([this](const nim::SendMessageArc &arc) {
        QMutexLocker lock(&acks.mutex);
        acks.arcs.append(arc);
        acks.threads.append(QThread::currentThread());
    });
}

void TestTalk::sendAcknowledgedOnEngineThread()
{
    loginEngine();
    nim::Talk::SendMsg(text("c1"));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(acks.arcs.size(), 1);
    QCOMPARE(acks.arcs.at(0).rescode, 200);
    QCOMPARE(acks.arcs.at(0).talk_id, std::string("bob"));
    QCOMPARE(acks.arcs.at(0).msg_id, std::string("c1"));
    // Callbacks do not run on the application's thread, which is why they lock what they share
    // with the test.
    QVERIFY(acks.threads.at(0) != qApp->thread());
    const auto log = nim::testing::messageLog();
    QCOMPARE(int(log.size()), 1);
    QCOMPARE(log.front().from_id, std::string("me"));

    // The next send is answered with 416 in place of 200. The callback still fires, so c2 becomes
    // the second arc, while the log stays at the one entry from c1.
    nim::testing::setNextResult("nim_talk_send_msg", 416);
    nim::Talk::SendMsg(text("c2"));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(acks.arcs.at(1).rescode, 416);
    QCOMPARE(int(nim::testing::messageLog().size()), 1); // a refused send is not logged
}

void TestTalk::answerTwiceLogsOnce()
{
    loginEngine();
    // One send gets two acknowledgements: both reach the callback, but the second must add neither
    // a log entry nor a session.
    nim::testing::answerTwice("nim_talk_send_msg");
    nim::Talk::SendMsg(text("c1"));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(acks.arcs.size(), 2);
    QCOMPARE(int(nim::testing::messageLog().size()), 1);
    QCOMPARE(int(nim::testing::sessions().size()), 1);
}

void TestTalk::sendWithoutLoginFails()
{
    nim::Talk::SendMsg(text("c1"));
    QVERIFY(nim::testing::waitForIdle());
    // value(0) gives a default-made arc if no answer came, where at(0) would be out of range.
    QCOMPARE(acks.arcs.value(0).rescode, nim::kResNotLoggedIn);
    QVERIFY(nim::testing::messageLog().empty());
}

void TestTalk::tipMessageJson()
{
    loginEngine();
    // The session type 1 has to survive the whole way: into the JSON, back out as to_type, and
    // through the send into the type of the session it creates.
    const std::string tip = nim::Talk::CreateTipMessage("555", 1, "t1", "注意", 0);
    nim::IMMessage parsed;
    QVERIFY(nim::Talk::MessageFromJson(tip, parsed));
    QCOMPARE(parsed.msg_type, int(nim::kMessageTypeTips));
    QCOMPARE(parsed.to_type, 1);
    QCOMPARE(parsed.msg_body, std::string("注意"));
    nim::Talk::SendMsg(tip);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(acks.arcs.value(0).talk_id, std::string("555"));
    QCOMPARE(nim::testing::sessions().front().type, 1);
}

void TestTalk::recallAndDelete()
{
    loginEngine();
    nim::Talk::SendMsg(text("c1"));
    nim::Talk::SendMsg(text("c2"));
    QVERIFY(nim::testing::waitForIdle());

    // These locals are captured by reference, so waitForIdle must return before the function ends.
    // codes gathers every answer, while notices keeps only the latest list.
    QList<int> codes;
    std::list<nim::RecallMsgNotify> notices;
    QMutex mutex;
    auto onRecall = [&](int code, const std::list<nim::RecallMsgNotify> &list) {
        QMutexLocker lock(&mutex);
        codes.append(code);
        notices = list;
    };
    // The unknown id goes first, so the codes also show that answers keep the order of the
    // requests, and notices ends up holding the list for c1.
    nim::Talk::RecallMsg(text("unknown"), "", onRecall);
    nim::Talk::RecallMsg(text("c1"), "", onRecall);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(codes, (QList<int>{nim::kResParameterError, 200}));
    QCOMPARE(notices.front().msg_id, std::string("c1"));
    QCOMPARE(notices.front().operator_id, std::string("me"));

    // Starts at 0, which is not the expected 200, so a callback that never came fails the check.
    int deleteCode = 0;
    nim::MsgLog::DeleteAsync("bob", 0, "c2", [&](int code, const std::string &) {
        QMutexLocker lock(&mutex);
        deleteCode = code;
    });
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(deleteCode, 200);
    // Two messages were logged: the recall took c1 and the delete took c2.
    QVERIFY(nim::testing::messageLog().empty());
}

// Three messages share one id: Alice's and Bob's to the user, Alice's in team 900 where Dan is a
// manager. A recall notice takes the one its sender sent to its receiver, and only when the
// operator is that sender or, in a team, its owner or a manager.
void TestTalk::recallTakesOnlyTheSendersMessage_data()
{
    QTest::addColumn<QString>("operatorId");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("left"); // "sender>receiver" of the messages still logged

    // Written in sorted order, with "900" before "me", because the test sorts the log before
    // comparing.
    const QStringList all{"alice>900", "alice>me", "bob>me"};
    // Alice's team message has the same id and sender but another receiver, so it stays.
    QTest::newRow("the sender") << "alice" << "alice" << "me"
                                << QStringList{"alice>900", "bob>me"};
    QTest::newRow("another sender's id") << "bob" << "bob" << "me"
                                         << QStringList{"alice>900", "alice>me"};
    QTest::newRow("someone naming another sender") << "bob" << "alice" << "me" << all;
    QTest::newRow("a team member who is not the sender") << "carl" << "alice" << "900" << all;
    QTest::newRow("the team's manager") << "dan" << "alice" << "900"
                                        << QStringList{"alice>me", "bob>me"};
    // Operator and sender are equal here, both empty; that match alone must not count as a sender
    // recalling a message.
    QTest::newRow("no sender named") << "" << "" << "me" << all;
}

// Logs the three messages, injects one notice and lists what is left. For the manager's row the
// notice reads operator dan, sender alice, receiver 900: dan did not send it, but his role in the
// team lets him, so "alice>900" goes and the two messages to "me" remain.
void TestTalk::recallTakesOnlyTheSendersMessage()
{
    QFETCH(QString, operatorId);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, left);
    loginEngine();
    Json::Value manager(Json::objectValue);
    manager["accid"] = "dan";
    manager["type"] = int(nim::kTeamMemberManager);
    Json::Value member(Json::objectValue);
    member["accid"] = "carl";
    member["type"] = int(nim::kTeamMemberOrdinary);
    // The roster is written straight into the engine's state, under the same id the team message
    // is sent to, so that the operator's role can be looked up when the notice arrives.
    nim::Engine::instance().updateTeamState([&](nim::Engine::TeamState &teams) {
        teams["900"].members = {manager, member};
    });
    for (const auto &[sender, receiver] : {std::pair<std::string, std::string>{"alice", "me"},
                                           {"bob", "me"},
                                           {"alice", "900"}}) {
        nim::IMMessage m = text("shared", receiver);
        m.from_id = sender;
        m.to_type = receiver == "900" ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
        nim::testing::injectReceivedMessage(m);
    }
    nim::RecallMsgNotify notice;
    notice.operator_id = operatorId.toStdString();
    notice.from_id = from.toStdString();
    notice.to_id = to.toStdString();
    notice.msg_id = "shared";
    // Follows the receiver by the same rule as the messages above, so notice and message agree on
    // the kind of session.
    notice.session_type = to == "900" ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    nim::testing::injectRecallNotices({notice});
    QVERIFY(nim::testing::waitForIdle());
    QStringList logged;
    for (const nim::IMMessage &m : nim::testing::messageLog())
        logged.append(QString::fromStdString(m.from_id + ">" + m.to_accid));
    // The order of the log is not under test, only which messages are left.
    logged.sort();
    QCOMPARE(logged, left);
}

void TestTalk::attachmentWriters()
{
    nim::IMImage image;
    image.url = "/p.png";
    image.upload_tag = "nim_default_im";
    // The comparison is by exact text, so key order counts too. Width and height are written even
    // as 0, while an unset size or md5 is left out; both appear once set below.
    QCOMPARE(nim::Talk::CreateImageAttach(image),
             std::string(R"({"h":0,"upload_tag":"nim_default_im","url":"/p.png","w":0})"));
    image.size = 10;
    image.md5 = "ab";
    QCOMPARE(
        nim::Talk::CreateImageAttach(image),
        std::string(
            R"({"h":0,"md5":"ab","size":10,"upload_tag":"nim_default_im","url":"/p.png","w":0})"));

    nim::IMMessage audio;
    audio.msg_type = nim::kMessageTypeAudio;
    audio.msg_attach = R"({"dur":"7"})";
    nim::IMAudio parsed;
    QVERIFY(!nim::Talk::ParseAudioMessageAttach(audio, parsed)); // a text "dur" is not read
    audio.msg_attach = R"({"dur":7,"name":["x"]})";
    // A name of the wrong type does not fail the parse as a wrong "dur" does: the duration is read
    // and the name stays empty.
    QVERIFY(nim::Talk::ParseAudioMessageAttach(audio, parsed));
    QCOMPARE(parsed.duration, 7);
    QCOMPARE(parsed.name, std::string());
}

NUVARIN_TEST_MAIN(TestTalk)
#include "tst_talk.moc"
