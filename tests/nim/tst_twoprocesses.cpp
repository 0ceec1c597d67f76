#include "platform/nim/MediaUpload.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/ImPeer.h"
#include "support/ImStandIn.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using testsupport::Heard;
using testsupport::ImPeer;
using testsupport::outgoing;

namespace {

// The client number alice signs in under. The same number goes to each ActingClient, which decides
// whose engine the following nim call works on.
constexpr int kAlice = 0;
// How long a case waits after the expected events came, so that a duplicate has time to show up. A
// count taken at once would pass even with a second copy still on its way.
constexpr int kSettleMs = 400;

// Returns nothing about the outcome: a case learns it from alice's ack count or from the event at
// bob's side.
void send(const nim::IMMessage &message)
{
    // A named local, so that it lives until SendMsg() has returned; an unnamed temporary would be
    // gone at the end of its own statement.
    const nim::ActingClient acting(kAlice);
    nim::Talk::SendMsg(message);
}

// A missing or non-numeric "event" value reads as 0, so it matches only a type of 0.
bool isEvent(const QJsonObject &event, int type)
{
    return event.value("event").toInt() == type;
}

// The attachment travels as JSON text inside the event's own JSON, so it needs a parse of its own.
// Text that is no JSON object gives an empty object, and the comparisons on its fields then fail.
QJsonObject attachmentOf(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The digest as lower-case hex, 32 characters, compared letter for letter with the attachment's
// "md5".
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Returns the written bytes, or an empty array on failure, which is why callers check for
// emptiness; empty input would look like a failure too. The file closes on return, so its content
// is on disk before a message names it.
QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QByteArray();
    return bytes;
}

} // namespace

// Alice's engine in this process and bob's (or alice's second device's) in another, both signed
// in to one stand-in IM service: what one does reaches the other across the processes.
class TestTwoProcesses : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messagesArriveOnceInOrderWithTheSendersCard();
    void recallReachesTheOtherProcess();
    void callsRingAndEndOnBothSides_data();
    void callsRingAndEndOnBothSides();
    void teamChangesReachTheMembers();
    void theSendersOtherDeviceGetsTheEcho();
    void fiftyOfflineMessagesArriveOnceInOrder();
    void aPictureAndAFileCrossWithTheirFiles();
    void aFileAboveTheCapFailsItsSend();

private:
    // The folder is apart from the account so that one account can sign in from two devices, each
    // with its own data.
    int peerSignIn(ImPeer &peer, const QString &account, const QString &folder);

    // Declared before the two clients, so it is destroyed after them. Its folder also holds the
    // data of each sign-in and the files the cases send.
    std::unique_ptr<testsupport::ImStandIn> standIn;
    // Owned here, while signInRemotely() gets the raw pointer to report to.
    std::unique_ptr<Heard> alice;
    // Can be replaced within a case: the offline case drops this peer and signs in a second one.
    std::unique_ptr<ImPeer> bob;
};

// The token follows from the account, "bob" giving "tk-bob"; the calls to fetch() below use tokens
// of the same form.
int TestTwoProcesses::peerSignIn(ImPeer &peer, const QString &account, const QString &folder)
{
    return peer.signIn(standIn->url(), account, "tk-" + account,
                       standIn->dir.path() + "/" + folder);
}

// The service has to be up before either side signs in, because both are given its address. A
// failed check returns from here at once, so the members after it may stay empty.
void TestTwoProcesses::init()
{
    nim::testing::reset();
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    // Made before the sign-in that receives it, so that events which come right after signing in
    // have a recorder.
    alice = std::make_unique<Heard>();
    QCOMPARE(testsupport::signInRemotely(kAlice, standIn->url(), "alice", "tk-alice",
                                         standIn->dir.path() + "/alice", alice.get()),
             nim::kResSuccess);
    bob = std::make_unique<ImPeer>();
    QCOMPARE(peerSignIn(*bob, "bob", "bob"), int(nim::kResSuccess));
}

// Takes the clients down before the service, so neither is left signed in to a service that has
// gone. Resetting an empty pointer does nothing, which covers an init() that stopped early. The
// recorder of alice stays until the next init() replaces it, after that init() has reset the
// engine.
void TestTwoProcesses::cleanup()
{
    bob.reset();
    nim::testing::reset();
    standIn.reset();
}

void TestTwoProcesses::messagesArriveOnceInOrderWithTheSendersCard()
{
    nim::IMImage image;
    image.url = "http://img.test/p.png";
    image.width = 40;
    image.height = 30;
    // Built first but sent second, between the two text messages, so the order at bob's side is
    // that of sending.
    nim::IMMessage picture =
        outgoing("bob", "m-2", "[图片]", nim::kSessionTypeP2P, nim::kMessageTypeImage);
    picture.msg_attach = nim::Talk::CreateImageAttach(image);
    send(outgoing("bob", "m-1", "你好"));
    send(picture);
    // The case makes no team itself, so it counts on the service delivering messages for team 700
    // to bob.
    send(outgoing("700", "m-3", "大家好", nim::kSessionTypeTeam));

    // Polls the whole list, so bodies, number and order have to match together. The parentheses
    // keep the commas of the braced list from splitting the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT(bob->bodies(), (QStringList{"你好", "[图片]", "大家好"}), 10000);
    QTest::qWait(kSettleMs);
    const QList<QJsonObject> got = bob->events("msg");
    // Checked again after the settling time, and also what keeps the indexing below in range: got
    // and ids then both hold three entries.
    QCOMPARE(got.size(), 3);
    const QStringList ids{"m-1", "m-2", "m-3"};
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].value("id").toString(), ids[i]);
        QCOMPARE(got[i].value("from").toString(), QStringLiteral("alice"));
        QCOMPARE(got[i].value("card").toString(), QStringLiteral("Alice"));
        QVERIFY(got[i].value("server_id").toInteger() > 0);
    }
    QCOMPARE(got[1].value("type").toInt(), int(nim::kMessageTypeImage));
    // Only the type and the attachment are filled in, so the parse works from what crossed to
    // bob's process and not from alice's own message.
    nim::IMMessage arrived;
    arrived.msg_type = nim::kMessageTypeImage;
    arrived.msg_attach = got[1].value("attach").toString().toStdString();
    nim::IMImage shown;
    QVERIFY(nim::Talk::ParseFileMessageAttach(arrived, shown));
    QCOMPARE(shown.url, image.url);
    // A team message keeps the team as its target: bob reads "700" here, not his own account.
    QCOMPARE(got[2].value("to_type").toInt(), int(nim::kSessionTypeTeam));
    QCOMPARE(got[2].value("to").toString(), QStringLiteral("700"));

    // And back: bob's answer reaches alice's engine here with bob's card.
    bob->command({{"cmd", "send"}, {"to", "alice"}, {"id", "b-1"}, {"body", "收到"}});
    QVERIFY(!bob->waitFor("ack").isEmpty());
    // The ack only says that the service answered bob. The delivery to alice is a separate event,
    // so it is waited for on its own.
    TRY_COMPARE(alice->bodies(), QStringList{"收到"});
    QCOMPARE(alice->received().first().from_id, std::string("bob"));
    QCOMPARE(nim::testing::nameCard("bob").name, std::string("Bob"));
    QTest::qWait(kSettleMs);
    QCOMPARE(alice->received().size(), 1);
}

// A recall is tried in both directions, since each side sends it through a different path: alice
// through the nim call here, bob through a command to his process.
void TestTwoProcesses::recallReachesTheOtherProcess()
{
    const nim::IMMessage message = outgoing("bob", "m-r", "说错了");
    send(message);
    QVERIFY(!bob->waitFor("msg").isEmpty());
    // -1 stands for no answer yet, so the wait below ends only once the callback has stored a
    // result. Shared ownership keeps the number alive for a callback that comes after the case has
    // returned on a failed check, and the atomic allows the callback to run on another thread.
    auto code = std::make_shared<QAtomicInt>(-1);
    {
        // The block ends the acting guard right after the call; the waiting below does not need
        // it.
        const nim::ActingClient acting(kAlice);
        // send() took the message by const reference, so the sender is filled in on a copy here.
        nim::IMMessage sent = message;
        sent.from_id = "alice";
        nim::Talk::RecallMsg(sent, "", [code](int c, const std::list<nim::RecallMsgNotify> &) {
            code->storeRelease(c);
        });
    }
    TRY_COMPARE(code->loadAcquire(), int(nim::kResSuccess));
    const QJsonObject recall = bob->waitFor("recall");
    QCOMPARE(recall.value("id").toString(), QStringLiteral("m-r"));
    QCOMPARE(recall.value("from").toString(), QStringLiteral("alice"));

    // The other way round: bob recalls in his process, alice hears it here.
    bob->command({{"cmd", "send"}, {"to", "alice"}, {"id", "b-r"}, {"body", "撤回我"}});
    // Recalled once its send was answered: alice may hold it before bob's answer came, and a
    // message the server has not answered has nothing to recall by.
    const auto answered = [](const QJsonObject &ack) {
        return ack.value("id").toString() == QLatin1String("b-r");
    };
    QVERIFY(!bob->waitFor("ack", answered).isEmpty());
    // Alice has to hold the message before it is withdrawn, so that the recall she hears concerns
    // something she received.
    TRY_COMPARE(alice->received().size(), 1);
    // run() hands back the command's own answer, so the code can be read directly; command()
    // returns without one, and the case then waits for the event itself.
    QCOMPARE(bob->run({{"cmd", "recall"}, {"id", "b-r"}}).value("code").toInt(),
             int(nim::kResSuccess));
    TRY_COMPARE(alice->recallList().size(), 1);
    QCOMPARE(alice->recallList().first().msg_id, std::string("b-r"));
}

// Both rows make the same call; they differ in which side leaves first.
void TestTwoProcesses::callsRingAndEndOnBothSides_data()
{
    QTest::addColumn<bool>("callerCloses");
    QTest::newRow("the caller closes") << true;
    QTest::newRow("the callee closes") << false;
}

// Bob calls, alice accepts, one side leaves and the other hears of it, then the second side
// leaves. The channel id from bob's answer ties all steps together.
void TestTwoProcesses::callsRingAndEndOnBothSides()
{
    QFETCH(bool, callerCloses);
    // Bob calls from his process; alice's engine here rings.
    const QJsonObject called = bob->run({{"cmd", "call"}, {"to", "alice"}, {"request", "req-1"}});
    QCOMPARE(called.value("code").toInt(), int(nim::kResSuccess));
    const QString channel = called.value("channel").toString();
    QVERIFY(!channel.isEmpty());
    TRY_COMPARE(alice->heardEvents(), QList<int>{nim::kSignalingEventInvite});
    // The notice is held through its base type. The cast gives null for a notice of another kind,
    // and the check below stops the case before any field is read.
    auto invite = std::dynamic_pointer_cast<nim::SignalingNotifyInfoInvite>(alice->lastNotice());
    QVERIFY(invite);
    QCOMPARE(invite->from_account_id, std::string("bob"));
    QCOMPARE(QString::fromStdString(invite->channel_info.channel_id), channel);

    auto answered = std::make_shared<QAtomicInt>(-1);
    {
        const nim::ActingClient acting(kAlice);
        // The answer names bob, who called, and repeats the request id of his call, "req-1";
        // together with the channel they say which invitation is accepted.
        nim::SignalingAcceptParam accept;
        accept.channel_id = channel.toStdString();
        accept.account_id = "bob";
        accept.request_id = "req-1";
        accept.auto_join = true;
        nim::Signaling::Accept(accept, [answered](int c) { answered->storeRelease(c); });
    }
    TRY_COMPARE(answered->loadAcquire(), int(nim::kResSuccess));
    QVERIFY(
        !bob->waitFor("signal",
                      [](const QJsonObject &e) { return isEvent(e, nim::kSignalingEventAccept); })
             .isEmpty());

    if (callerCloses) {
        QCOMPARE(bob->run({{"cmd", "leave"}, {"channel", channel}}).value("code").toInt(),
                 int(nim::kResSuccess));
        // The list already holds the invite, so the check looks for the leave among the events and
        // does not compare the whole list.
        TRY_VERIFY(alice->heardEvents().contains(nim::kSignalingEventLeave));
    } else {
        // A new number starting at -1: reusing the one from the accept would let its stored
        // success pass for the answer to the leave.
        auto left = std::make_shared<QAtomicInt>(-1);
        {
            const nim::ActingClient acting(kAlice);
            nim::SignalingLeaveParam leave;
            leave.channel_id = channel.toStdString();
            nim::Signaling::Leave(leave, [left](int c) { left->storeRelease(c); });
        }
        TRY_COMPARE(left->loadAcquire(), int(nim::kResSuccess));
        QVERIFY(!bob->waitFor(
                        "signal",
                        [](const QJsonObject &e) { return isEvent(e, nim::kSignalingEventLeave); })
                     .isEmpty());
    }
    // The side that stayed leaves too; the channel is then gone for both.
    if (callerCloses) {
        // The roles are swapped against the block above: with callerCloses true bob has left
        // already and alice leaves now, with false it is bob's turn.
        auto left = std::make_shared<QAtomicInt>(-1);
        {
            const nim::ActingClient acting(kAlice);
            nim::SignalingLeaveParam leave;
            leave.channel_id = channel.toStdString();
            nim::Signaling::Leave(leave, [left](int c) { left->storeRelease(c); });
        }
        TRY_COMPARE(left->loadAcquire(), int(nim::kResSuccess));
    } else {
        QCOMPARE(bob->run({{"cmd", "leave"}, {"channel", channel}}).value("code").toInt(),
                 int(nim::kResSuccess));
    }
    // Both sides have left by now, so the same command that succeeded before must be answered with
    // kResSignalingUnknown.
    QCOMPARE(bob->run({{"cmd", "leave"}, {"channel", channel}}).value("code").toInt(),
             int(nim::kResSignalingUnknown));
}

void TestTwoProcesses::teamChangesReachTheMembers()
{
    // Alice makes a team with bob: bob's process hears of it.
    const nim::TeamEvent made = testsupport::createTeamAs(kAlice, "周末", {"bob"});
    QCOMPARE(made.res_code, int(nim::kResSuccess));
    // The id comes from the answer to the creation, so the later events are matched against it and
    // not against a fixed value.
    const QString tid = QString::fromStdString(made.team_id);
    const QJsonObject invited = bob->waitFor("team");
    QCOMPARE(invited.value("notification").toInt(), nim::Team::kNotifyInvite);
    QCOMPARE(invited.value("tid").toString(), tid);
    QCOMPARE(invited.value("name").toString(), QStringLiteral("周末"));

    // Bob takes a nickname in the team: alice hears the member change, and not bob's own device.
    QCOMPARE(bob->run({{"cmd", "team_nick"}, {"tid", tid}, {"nick", "波波"}}).value("code").toInt(),
             int(nim::kResSuccess));
    // One event in all: alice's list must not contain the creation of her own team, only bob's
    // change.
    TRY_COMPARE(alice->teamEventList().size(), 1);
    const nim::TeamEvent changed = alice->teamEventList().first();
    QCOMPARE(changed.notification_id, nim::Team::kNotifyMemberPropertyChanged);
    QCOMPARE(QString::fromStdString(changed.team_id), tid);
    // The changed member's account and the new value come as properties of the event, so a
    // listener need not ask for the member again.
    QCOMPARE(changed.member_property["accid"].asString(), std::string("bob"));
    QCOMPARE(changed.member_property["nick"].asString(), std::string("波波"));
    QTest::qWait(kSettleMs);
    // The one event is the invitation read above; a second would be bob's own nickname change
    // coming back to him.
    QCOMPARE(bob->events("team").size(), 1);
}

void TestTwoProcesses::theSendersOtherDeviceGetsTheEcho()
{
    // A second peer signed in as alice, with a folder of its own. As a local it is gone when the
    // case returns, before cleanup() drops the service.
    ImPeer laptop;
    QCOMPARE(peerSignIn(laptop, "alice", "alice-laptop"), int(nim::kResSuccess));
    send(outgoing("bob", "e-1", "两台都看得到"));
    QVERIFY(!laptop.waitFor("msg").isEmpty());
    // The event is still in the list after waitFor() has seen it, so it can be read from there.
    const QJsonObject echo = laptop.events("msg").first();
    QCOMPARE(echo.value("from").toString(), QStringLiteral("alice"));
    QCOMPARE(echo.value("to").toString(), QStringLiteral("bob"));
    QCOMPARE(echo.value("id").toString(), QStringLiteral("e-1"));
    QVERIFY(!bob->waitFor("msg").isEmpty());

    // Bob's answer reaches both of alice's devices; the device that sent hears nothing back.
    bob->command({{"cmd", "send"}, {"to", "alice"}, {"id", "b-2"}, {"body", "好的"}});
    TRY_COMPARE(alice->bodies(), QStringList{"好的"});
    // The laptop ends with two messages, the echo of "e-1" and bob's answer, while alice's list
    // here holds the answer alone.
    TRY_COMPARE(laptop.bodies(), (QStringList{"两台都看得到", "好的"}));
    QTest::qWait(kSettleMs);
    // Would be 2 if the message sent from this device were also delivered back to it.
    QCOMPARE(alice->received().size(), 1);
    QCOMPARE(laptop.events("msg").size(), 2);
}

void TestTwoProcesses::fiftyOfflineMessagesArriveOnceInOrder()
{
    // Signed out before the peer is dropped, and the answer is waited for, so the service knows
    // bob is gone before the first message is sent.
    QCOMPARE(bob->run({{"cmd", "logout"}}).value("code").toInt(), int(nim::kResSuccess));
    bob.reset();
    QStringList sent;
    // Bodies and ids share the number: "离线 0" goes with "o-0", and the last pair is "离线 49" with
    // "o-49".
    for (int i = 0; i < 50; ++i) {
        sent << QStringLiteral("离线 %1").arg(i);
        send(outgoing("bob", "o-" + std::to_string(i), sent.last().toStdString()));
    }
    // Bob may come back only after all fifty are acknowledged. Otherwise some could reach him
    // live, and the case would no longer be about stored messages.
    QTRY_COMPARE_WITH_TIMEOUT(alice->ackCount(), 50, 10000);

    bob = std::make_unique<ImPeer>();
    // The same folder as in init(), so this sign-in meets the data that bob's first sign-in left
    // there.
    QCOMPARE(peerSignIn(*bob, "bob", "bob"), int(nim::kResSuccess));
    QTRY_COMPARE_WITH_TIMEOUT(bob->bodies().size(), 50, 10000);
    QTest::qWait(kSettleMs);
    // The wait above looks at the number alone. Comparing the full list after the settling time
    // catches a wrong order, a wrong body and a late duplicate.
    QCOMPARE(bob->bodies(), sent);
}

void TestTwoProcesses::aPictureAndAFileCrossWithTheirFiles()
{
    // Alice sends a picture from a file of hers: bob's process learns where to fetch it, its
    // size, digest and size in pixels, and never alice's path.
    QImage drawn(48, 32, QImage::Format_RGB32);
    drawn.fill(QColor(200, 30, 120));
    const QString picturePath = standIn->dir.path() + "/sent.png";
    QVERIFY(drawn.save(picturePath));
    QFile saved(picturePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Read back from disk because the size and digest bob sees are those of the encoded PNG, not
    // of the pixels in memory.
    const QByteArray pictureBytes = saved.readAll();
    // Width and height are not set here, so the 48 and 32 expected at bob's side have to come from
    // the picture itself.
    nim::IMImage local;
    local.url = picturePath.toStdString();
    local.upload_tag = "nim_default_im";
    nim::IMMessage picture =
        outgoing("bob", "pic-1", "", nim::kSessionTypeP2P, nim::kMessageTypeImage);
    picture.msg_attach = nim::Talk::CreateImageAttach(local);
    // This names the file to upload. It is a path on alice's side only, and the checks below make
    // sure that it does not cross.
    picture.local_res_path = picturePath.toStdString();
    send(picture);

    const QJsonObject got = bob->waitFor("msg");
    QCOMPARE(got.value("id").toString(), QStringLiteral("pic-1"));
    QVERIFY(!got.value("attach").toString().contains(picturePath));
    const QJsonObject attach = attachmentOf(got.value("attach").toString());
    const QString url = attach.value("url").toString();
    // The address must lie under the service's own file address, which shows that the local path
    // was replaced by an uploaded copy.
    QVERIFY2(url.startsWith(standIn->im->filesUrl() + "/"), qPrintable(url));
    QCOMPARE(attach.value("w").toInt(), 48);
    QCOMPARE(attach.value("h").toInt(), 32);
    QCOMPARE(attach.value("size").toInteger(), pictureBytes.size());
    QCOMPARE(attach.value("md5").toString(), md5Of(pictureBytes));
    QCOMPARE(attach.value("name").toString(), QStringLiteral("sent.png"));
    QCOMPARE(attach.value("ext").toString(), QStringLiteral("png"));
    TRY_COMPARE(alice->ackCount(), 1);
    // The receiver and the sender may fetch it; another account and no account may not.
    const testsupport::Fetched fetched = testsupport::fetch(url, "tk-bob");
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, pictureBytes);
    QCOMPARE(testsupport::fetch(url, "tk-alice").status, 200);
    QCOMPARE(testsupport::fetch(url, "tk-carol").status, 403);
    QCOMPARE(testsupport::fetch(url, QString()).status, 401);

    // Bob sends a file from his process: it reaches alice's engine the same way.
    const QString filePath = standIn->dir.path() + "/notes.txt";
    // The line is 10 bytes in UTF-8, three characters of 3 bytes and the line break, so 700 of
    // them make 7000 bytes. The size compared below counts bytes, not characters.
    const QByteArray notes = writeFile(filePath, QByteArray("第一行\n").repeated(700));
    QVERIFY(!notes.isEmpty());
    bob->command({{"cmd", "send"},
                  {"to", "alice"},
                  {"id", "file-1"},
                  {"type", nim::kMessageTypeFile},
                  {"body", "notes.txt"},
                  {"path", filePath}});
    // The code is checked as well as the ack's arrival, since a failed send is answered too.
    QCOMPARE(bob->waitFor("ack").value("code").toInt(), int(nim::kResSuccess));
    TRY_COMPARE(alice->received().size(), 1);
    const nim::IMMessage arrived = alice->received().first();
    QCOMPARE(arrived.msg_type, int(nim::kMessageTypeFile));
    // The arriving message has no local file: alice gets an address to fetch from, not a path.
    QVERIFY(arrived.local_res_path.empty());
    nim::IMFile file;
    QVERIFY(nim::Talk::ParseFileMessageAttach(arrived, file));
    QCOMPARE(file.name, std::string("notes.txt"));
    QCOMPARE(file.size, qint64(notes.size()));
    QCOMPARE(QString::fromStdString(file.md5), md5Of(notes));
    const QString fileUrl = QString::fromStdString(file.url);
    QCOMPARE(testsupport::fetch(fileUrl, "tk-alice").body, notes);
    QCOMPARE(testsupport::fetch(fileUrl, "tk-carol").status, 403);

    // A voice clip keeps its length beside what the upload adds.
    const QString clipPath = standIn->dir.path() + "/clip.aac";
    // The bytes start like an AMR file while the name ends in .aac, so the "aac" expected below
    // can only come from the name.
    const QByteArray clip = writeFile(clipPath, QByteArray("#!AMR\n").repeated(100));
    QVERIFY(!clip.isEmpty());
    nim::IMAudio audio;
    audio.url = clipPath.toStdString();
    audio.duration = 3;
    nim::IMMessage voice =
        outgoing("bob", "clip-1", "", nim::kSessionTypeP2P, nim::kMessageTypeAudio);
    voice.msg_attach = nim::Talk::CreateAudioAttach(audio);
    voice.local_res_path = clipPath.toStdString();
    send(voice);
    // Bob has already reported the picture, so the predicate picks the clip out by its id.
    const QJsonObject heard = bob->waitFor(
        "msg", [](const QJsonObject &e) { return e.value("id").toString() == "clip-1"; });
    const QJsonObject clipAttach = attachmentOf(heard.value("attach").toString());
    QCOMPARE(clipAttach.value("dur").toInt(), 3);
    QCOMPARE(clipAttach.value("ext").toString(), QStringLiteral("aac"));
    QCOMPARE(clipAttach.value("md5").toString(), md5Of(clip));
    QCOMPARE(testsupport::fetch(clipAttach.value("url").toString(), "tk-bob").body, clip);
}

// Two sends fail before anything reaches bob, each with its own code in alice's acks; then the
// service's limit is tried without the client in between.
void TestTwoProcesses::aFileAboveTheCapFailsItsSend()
{
    const QString path = standIn->dir.path() + "/big.bin";
    {
        // The block closes the file before it is sent. resize() gives it a length one byte above
        // the limit without writing that many bytes.
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(nim::MediaUpload::kMaxBytes + 1));
    }
    nim::IMMessage file =
        outgoing("bob", "big-1", "big.bin", nim::kSessionTypeP2P, nim::kMessageTypeFile);
    file.local_res_path = path.toStdString();
    send(file);
    TRY_COMPARE(alice->ackCount(nim::kResFileTooLarge), 1);
    // A file that is gone fails too, as a wrong argument.
    nim::IMMessage gone =
        outgoing("bob", "gone-1", "gone.bin", nim::kSessionTypeP2P, nim::kMessageTypeFile);
    // No file of this name is created, so the send finds nothing to upload.
    gone.local_res_path = (standIn->dir.path() + "/gone.bin").toStdString();
    send(gone);
    TRY_COMPARE(alice->ackCount(nim::kResParameterError), 1);
    // A plain message after the two failures shows that sending still works. It is also the first
    // and only one bob gets, so neither failed send went through.
    send(outgoing("bob", "after-1", "还在"));
    QCOMPARE(bob->waitFor("msg").value("id").toString(), QStringLiteral("after-1"));
    QCOMPARE(bob->events("msg").size(), 1);

    // The server keeps the cap whatever a client checks.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(standIn->im->filesUrl() + "?name=big.bin")};
    request.setRawHeader("Authorization", "Bearer tk-alice");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    // Posts one byte more than the limit directly, so the client's own check is not involved. The
    // manager is the reply's parent; the pointer is declared after it and therefore deletes the
    // reply first.
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QByteArray(nim::MediaUpload::kMaxBytes + 1, 'x')));
    // The reply finishes from the event loop, which does not run between post() and this line, so
    // the signal cannot be missed.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 413);
}

NUVARIN_TEST_MAIN(TestTwoProcesses)
#include "tst_twoprocesses.moc"
