/*
 * Drives the LAN room team calls of the shared NimService: a test calls the service, waits with
 * waitForIdle for the IM layer's answers, then reads the calls that layer recorded and the signals
 * or callbacks that came back. Refusals are checked from both sides, as what the caller is told
 * and as the absence of a recorded call. What is looked at before the wait shows what the service
 * does within the call itself. Tests switch sdkLoggedIn off on that one instance, so each relies
 * on init to sign in again.
 */
#include "app/NimService.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

namespace {

NimService *service()
{
    return NimService::instance();
}

// Keeps each answer with the thread it came on, the two lists growing in step, so a callback run
// twice shows as two entries instead of overwriting the first.
struct Created
{
    QList<QPair<bool, QString>> answers;
    QList<QThread *> threads;
    // The callback holds a pointer to this object, so the object has to outlive the last answer;
    // the tests keep it in scope until waitForIdle has returned.
    std::function<void(bool, const QString &)> callback()
    {
        return [this](bool ok, const QString &tid) {
            answers.append({ok, tid});
            threads.append(QThread::currentThread());
        };
    }
};

// Reads back an argument that was recorded as JSON text. A missing key or text that is no JSON
// object gives an empty object, so a comparison with an expected value fails without a crash.
QJsonObject jsonArg(const nim::CallRecord &call, const char *key)
{
    return QJsonDocument::fromJson(call.args.value(key).toString().toUtf8()).object();
}

} // namespace

// The LAN room's IM team: creation, mirrored messages and the history read back.
class TestIntranetTeam : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createOnceOnGuiThread_data();
    void createOnceOnGuiThread();
    void createWithoutSdkLogin();
    void sendText();
    void sendImage();
    void sendersRefuse();
    void queryReadsTeamHistory();
    void queryAnswersAtOnceWhenItCannotAsk_data();
    void queryAnswersAtOnceWhenItCannotAsk();
    void queryWithFailedAnswer();
};

// Qt runs this before each test and each data row, and a failure here skips that test. The
// sign-in's own calls must not stay on record: createWithoutSdkLogin expects no call at all.
void TestIntranetTeam::init()
{
    QVERIFY(testsupport::signInAfresh(service()));
}

void TestIntranetTeam::createOnceOnGuiThread_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("created") << 200;
    QTest::newRow("failed") << 801;
}

void TestIntranetTeam::createOnceOnGuiThread()
{
    QFETCH(int, code);
    // One request gets two answers, so the single entry expected below means the second was
    // dropped. Counting only after the wait gives that second answer time to arrive.
    nim::testing::answerTwice("nim_team_create_team_async", code);
    Created created;
    service()->createTeamForIntranet("Corva", created.callback());
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(created.answers.size(), 1);
    QCOMPARE(created.threads.first(), qApp->thread());
    QCOMPARE(created.answers.first().first, code == 200);
    const QString tid = created.answers.first().second;
    if (code == 200) {
        QVERIFY(!tid.isEmpty());
        // The id handed to the callback is that of a team the layer now holds, not merely some
        // text.
        QVERIFY(nim::testing::teams().count(tid.toStdString()));
    } else {
        QVERIFY(tid.isEmpty());
    }
    const nim::CallRecord call = nim::testing::calls("nim_team_create_team_async").first();
    QCOMPARE(call.args.value("name").toString(), QStringLiteral("Corva"));
    QCOMPARE(call.args.value("type").toInt(), 0);
    // This 200 is the member count asked for, not the answer code of the same number: the row that
    // answers 801 expects it too. The caller gives only the name, so the service fills in the
    // rest.
    QCOMPARE(call.args.value("member_count").toInt(), 200);
    QVERIFY(call.args.value("ids").toStringList().isEmpty());
    QVERIFY(call.args.value("postscript").toString().isEmpty());
}

void TestIntranetTeam::createWithoutSdkLogin()
{
    service()->sdkLoggedIn = false;
    Created created;
    service()->createTeamForIntranet("Corva", created.callback());
    // Compared before any wait: the refusal is answered inside the call.
    QCOMPARE(created.answers, (QList<QPair<bool, QString>>{{false, QString()}}));
    // A refusal must also cope with no callback, as calling an empty std::function throws.
    service()->createTeamForIntranet("Corva", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::calls().isEmpty());
}

void TestIntranetTeam::sendText()
{
    IntranetService::addIntranetTeamId("me", "880001");
    QSignalSpy acks(service(), &NimService::teamMessageSendResult);
    service()->sendIntranetTeamText("880001", "hello room", R"({"intranet":1,"guid":"g1"})",
                                    "room-msg-1");
    service()->sendIntranetTeamText("880001", QString(), QString(), "room-msg-2");
    QVERIFY(nim::testing::waitForIdle());
    const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
    QCOMPARE(sends.size(), 2);
    const QVariantMap first = sends.at(0).args;
    QCOMPARE(first.value("client_msg_id").toString(), QStringLiteral("room-msg-1"));
    QCOMPARE(first.value("from_id").toString(), QStringLiteral("me"));
    QCOMPARE(first.value("to_accid").toString(), QStringLiteral("880001"));
    // The image send carries the same to_type 1, so it is msg_type that tells the two apart: 0
    // here, 1 there.
    QCOMPARE(first.value("to_type").toInt(), 1);
    QCOMPARE(first.value("msg_type").toInt(), 0);
    QCOMPARE(first.value("msg_body").toString(), QStringLiteral("hello room"));
    // The caller's extension is wrapped as a string under one key, not merged as an object:
    // {"intranet":1} becomes {"serverExtension":"{\"intranet\":1}"}. A nested object would make
    // toString() below return an empty string.
    const QJsonObject ext = jsonArg(sends.at(0), "server_ext");
    QCOMPARE(ext.keys(), QStringList({"serverExtension"}));
    QCOMPARE(ext.value("serverExtension").toString(),
             QStringLiteral(R"({"intranet":1,"guid":"g1"})"));
    // An empty text is sent too, without a server extension.
    QVERIFY(sends.at(1).args.value("msg_body").toString().isEmpty());
    QVERIFY(sends.at(1).args.value("server_ext").toString().isEmpty());
    // The acknowledgements report the room's message ids.
    QCOMPARE(acks.size(), 2);
    QCOMPARE(acks.at(0).at(0).toString(), QStringLiteral("880001"));
    QCOMPARE(acks.at(0).at(1).toString(), QStringLiteral("room-msg-1"));
    QVERIFY(acks.at(0).at(2).toBool());
    // Nothing reaches the chat caches.
    QVERIFY(service()->messageCache.isEmpty());
    QVERIFY(service()->recentMessages.isEmpty());
}

void TestIntranetTeam::sendImage()
{
    service()->sendIntranetTeamImage("880002", "/tmp/pic.png", R"({"intranet":1})", "room-img");
    QVERIFY(nim::testing::waitForIdle());
    const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
    QCOMPARE(sends.size(), 1);
    const QVariantMap args = sends.first().args;
    QCOMPARE(args.value("msg_type").toInt(), 1);
    QCOMPARE(args.value("to_type").toInt(), 1);
    QVERIFY(args.value("msg_body").toString().isEmpty());
    // The path travels twice, here and as the attachment's url.
    QCOMPARE(args.value("local_res_path").toString(), QStringLiteral("/tmp/pic.png"));
    QCOMPARE(args.value("client_msg_id").toString(), QStringLiteral("room-img"));
    const QJsonObject attach = jsonArg(sends.first(), "msg_attach");
    QCOMPARE(attach.value("url").toString(), QStringLiteral("/tmp/pic.png"));
    // The default of -1 tells a missing key from a stored 0: the size must be present and zero.
    QCOMPARE(attach.value("w").toInt(-1), 0);
    QCOMPARE(attach.value("h").toInt(-1), 0);
    QCOMPARE(attach.value("upload_tag").toString(), QStringLiteral("nim_default_im"));
    // The key must be absent, not empty. The url compared above already shows that the attachment
    // was parsed, since an empty object would pass this line as well.
    QVERIFY(!attach.contains("md5"));
    QCOMPARE(jsonArg(sends.first(), "server_ext").value("serverExtension").toString(),
             QStringLiteral(R"({"intranet":1})"));
}

void TestIntranetTeam::sendersRefuse()
{
    // The first three calls run while signed in and each has an empty path or team id, so that
    // alone refuses them. The last two are complete and differ only in the sign-in being off.
    service()->sendIntranetTeamImage("880002", QString(), QString(), "a");
    service()->sendIntranetTeamImage(QString(), "/tmp/pic.png", QString(), "b");
    service()->sendIntranetTeamText(QString(), "text", QString(), "c");
    service()->sdkLoggedIn = false;
    service()->sendIntranetTeamText("880002", "text", QString(), "d");
    service()->sendIntranetTeamImage("880002", "/tmp/pic.png", QString(), "e");
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::calls("nim_talk_send_msg").isEmpty());
}

void TestIntranetTeam::queryReadsTeamHistory()
{
    nim::IMMessage a;
    a.from_id = "ann";
    a.to_accid = "880003";
    a.to_type = nim::kSessionTypeTeam;
    a.client_msg_id = "a";
    a.time = 1000;
    a.msg_body = "first";
    // A copy, so the image still carries the body "first"; its picture is told by the type and the
    // attachment.
    nim::IMMessage b = a;
    b.client_msg_id = "b";
    b.time = 2000;
    b.msg_type = nim::kMessageTypeImage;
    b.msg_attach = R"({"url":"http://files/b.png"})";
    // Differs from the first message in team and id only. Three messages are put and two come
    // back, so the history is picked by team.
    nim::IMMessage other = a;
    other.to_accid = "990000";
    other.client_msg_id = "other";
    // The server's history, which a client just started does not hold in its own log.
    nim::testing::putServerMessages({a, b, other});

    QSignalSpy fetched(service(), &NimService::intranetTeamMessagesFetched);
    service()->queryIntranetTeamMessages("880003", 30);
    // With a request under way nothing is announced inside the call, unlike the refusals tested
    // further down.
    QCOMPARE(fetched.size(), 0);
    const nim::CallRecord call = nim::testing::calls("nim_msglog_query_msg_online_async").first();
    QCOMPARE(call.args.value("to_type").toInt(), 1);
    QCOMPARE(call.args.value("limit").toInt(), 30);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched.first().at(0).toString(), QStringLiteral("880003"));
    // A value of another type would convert to an empty list; the size check stops the test before
    // the elements are read.
    const auto msgs = fetched.first().at(1).value<QList<IntranetRawMsg>>();
    // The layer's order (newest first) is kept.
    QCOMPARE(msgs.size(), 2);
    QCOMPARE(msgs.at(0).clientMsgId, QStringLiteral("b"));
    QCOMPARE(msgs.at(0).kind, QStringLiteral("image"));
    // Taken from the url key inside the attachment's JSON.
    QCOMPARE(msgs.at(0).imageUrl, QStringLiteral("http://files/b.png"));
    QCOMPARE(msgs.at(0).teamId, QStringLiteral("880003"));
    QCOMPARE(msgs.at(1).body, QStringLiteral("first"));
    QCOMPARE(msgs.at(1).fromAccid, QStringLiteral("ann"));
}

void TestIntranetTeam::queryAnswersAtOnceWhenItCannotAsk_data()
{
    QTest::addColumn<QString>("teamId");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("limit");
    // Each row spoils one condition and leaves the other two good, so a refusal has a single
    // cause.
    QTest::newRow("empty id") << QString() << true << 20;
    QTest::newRow("no SDK login") << QStringLiteral("880004") << false << 20;
    QTest::newRow("limit 0") << QStringLiteral("880004") << true << 0;
}

void TestIntranetTeam::queryAnswersAtOnceWhenItCannotAsk()
{
    QFETCH(QString, teamId);
    QFETCH(bool, loggedIn);
    QFETCH(int, limit);
    service()->sdkLoggedIn = loggedIn;
    QSignalSpy fetched(service(), &NimService::intranetTeamMessagesFetched);
    service()->queryIntranetTeamMessages(teamId, limit);
    // Announced before the call returns, so a spy made after the query would miss it. The count is
    // taken again after the wait to show that no second answer follows.
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched.first().at(0).toString(), teamId);
    QVERIFY(fetched.first().at(1).value<QList<IntranetRawMsg>>().isEmpty());
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(fetched.size(), 1);
    QVERIFY(nim::testing::calls("nim_msglog_query_msg_online_async").isEmpty());
}

void TestIntranetTeam::queryWithFailedAnswer()
{
    // Set before the query, as it applies to the next such call. A failed answer is still
    // announced, once and under the team's id, so whoever waits for the history hears an end to
    // it.
    nim::testing::setNextResult("nim_msglog_query_msg_online_async", 500);
    QSignalSpy fetched(service(), &NimService::intranetTeamMessagesFetched);
    service()->queryIntranetTeamMessages("880005", 20);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched.first().at(0).toString(), QStringLiteral("880005"));
}

NUVARIN_TEST_MAIN(TestIntranetTeam)
#include "tst_intranetteam.moc"
