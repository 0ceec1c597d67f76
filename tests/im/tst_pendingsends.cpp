// Own messages left "sending" when the program ended go again after the next IM sign-in, against
// the stand-in's IM service: each reaches the peer once and its mark clears; one that cannot go,
// or that the IM service refuses, gets the failure mark.
#include "app/NimService.h"
#include "core/MessageKind.h"
#include "core/Paths.h"
#include "core/PictureCopies.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ImStandIn.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr int kAlice = 0;
constexpr int kBob = 1;

NimService *service()
{
    return NimService::instance();
}

Messages *messages()
{
    return service()->messages();
}

MessageStore &store()
{
    return MessageStore::instance();
}

// "id status" of alice's stored messages to `peer`, oldest first; the store is opened for the
// read when the program has it closed.
QStringList storedMarks(const QString &peer)
{
    const bool wasOpen = store().isOpen();
    if (!wasOpen && !store().open(QStringLiteral("alice")))
        return {QStringLiteral("store did not open")};
    QStringList marks;
    for (const MessageInfo &m : store().loadPage(peer, 0, 50))
        marks << m.msgId + ' ' + m.status;
    if (!wasOpen)
        store().close();
    return marks;
}

// An own record as an earlier run of the program left it in the store.
MessageInfo leftSending(const QString &id, const QString &peer, const QString &kind,
                        const QString &content, qint64 time)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = peer;
    m.receiverId = peer;
    m.senderId = QStringLiteral("alice");
    m.isSelf = true;
    m.content = content;
    m.kind = messagekind::decide(kind, content);
    m.time = QDateTime::fromMSecsSinceEpoch(time);
    m.status = msgstatus::kSending;
    return m;
}

void leaveInStore(const QList<MessageInfo> &records)
{
    QVERIFY(store().open(QStringLiteral("alice")));
    store().enqueueAll(records);
    store().close();
}

// The client ids of the one-to-one history the IM service keeps between alice and `peer`, as
// client `client` reads it.
QStringList serverHistory(int client, const std::string &peer)
{
    auto ids = std::make_shared<QStringList>();
    auto done = std::make_shared<QAtomicInt>(0);
    {
        const nim::ActingClient acting(client);
        nim::MsgLog::QueryMsgOnlineAsync(
            peer, nim::kSessionTypeP2P, 100, 0, 0, 0, false, false,
            [ids, done](int, const std::string &, int, const nim::QueryMsglogResult &r) {
                for (const nim::IMMessage &m : r.msglogs_)
                    ids->append(QString::fromStdString(m.client_msg_id));
                done->storeRelease(1);
            });
    }
    if (!QTest::qWaitFor([&] { return done->loadAcquire() == 1; }, 10000))
        return {QStringLiteral("no answer")};
    ids->sort();
    return *ids;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString drawPicture(const QString &path)
{
    QImage drawn(40, 24, QImage::Format_RGB32);
    drawn.fill(QColor(30, 140, 200));
    return drawn.save(path) ? path : QString();
}

} // namespace

class TestPendingSends : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messagesLeftSendingArriveOnceAfterARestart();
    void aMessageTheServiceHasIsNotDoubled();
    void whatCannotGoIsMarkedFailed_data();
    void whatCannotGoIsMarkedFailed();
    void aCardOrPictureLeftSendingGoesAgain_data();
    void aCardOrPictureLeftSendingGoesAgain();
    void aTextAfterAPictureArrivesAfterIt();

private:
    // The program's IM sign-in as alice against the stand-in; true once signed in.
    bool signInAlice();
    // The program ends: the service cleans up and the IM engine keeps only what is on disk.
    void quit();

    std::unique_ptr<testsupport::ImStandIn> standIn;
    testsupport::Heard bob;
};

bool TestPendingSends::signInAlice()
{
    qputenv("NUVARIN_IM_SERVER", standIn->url().toUtf8());
    service()->appKey = testsupport::kTestAppKey;
    service()->currentUser.accid = QStringLiteral("alice");
    service()->currentUser.token = QStringLiteral("tk-alice");
    service()->doSDKLogin();
    return QTest::qWaitFor([] { return service()->sdkLoggedIn; }, 10000);
}

void TestPendingSends::quit()
{
    service()->cleanup();
    nim::testing::restart();
}

void TestPendingSends::init()
{
    service()->cleanup();
    nim::testing::reset();
    nim::testing::setReconnectDelayUnit(50);
    // The last sign-out's writer ends before its folder goes: left running, it would find its
    // file gone and write its last rows into a new one, which this case then reads.
    MessageStore::instance().quit();
    QDir(MessageStore::folder()).removeRecursively();
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
}

void TestPendingSends::cleanup()
{
    service()->cleanup();
    nim::testing::reset();
    standIn.reset();
    qputenv("NUVARIN_IM_SERVER", QByteArray());
}

// Two texts and a picture sent while the IM service is away wait for it, the picture as the
// texts do; the program ends before the service is back. At the next start they go under their
// ids: bob gets each once, and their marks clear.
void TestPendingSends::messagesLeftSendingArriveOnceAfterARestart()
{
    QVERIFY(signInAlice());
    QSignalSpy marks(messages(), &Messages::sendStatusChanged);
    QSignalSpy connection(service(), &NimService::connectionStatusChanged);
    const QString picture = drawPicture(QDir::temp().filePath("pending.png"));
    QVERIFY(!picture.isEmpty());
    standIn.reset();
    TRY_VERIFY(connection.contains(QVariantList{false}));

    const QString first = messages()->send("bob", "第一条", MsgType::Text).msgId;
    const QString second = messages()->send("bob", "第二条", MsgType::Text).msgId;
    const MessageInfo shot = messages()->send("bob", "[图片]", MsgType::Image, picture);
    QCOMPARE(shot.status, msgstatus::kSending);
    // The link tries the service twice more: by then a picture that does not wait has failed.
    const int tries = int(nim::testing::reconnectWaits().size());
    TRY_VERIFY(nim::testing::reconnectWaits().size() >= tries + 2);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(marks.count(), 0);
    TRY_VERIFY(!picturecopies::find(paths::accountImageDir("alice"), shot.msgId).isEmpty());
    quit();
    QCOMPARE(sorted(storedMarks("bob")),
             sorted({first + " sending", second + " sending", shot.msgId + " sending"}));

    // The service comes back on a port of its own; the next start signs in at its address.
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    marks.clear();
    QVERIFY(signInAlice());
    TRY_COMPARE(marks.count(), 3);
    for (const QVariantList &mark : std::as_const(marks))
        QCOMPARE(mark.at(2).toString(), msgstatus::kSent);
    QCOMPARE(sorted(storedMarks("bob")),
             sorted({first + " sent", second + " sent", shot.msgId + " sent"}));

    // Bob signs in afterwards: the three wait for him once each, the picture with its file.
    QCOMPARE(testsupport::signInRemotely(kBob, standIn->url(), "bob", "tk-bob",
                                         standIn->dir.path() + "/bob", &bob),
             nim::kResSuccess);
    TRY_COMPARE(bob.received().size(), 3);
    QStringList ids;
    for (const nim::IMMessage &m : bob.received())
        ids << QString::fromStdString(m.client_msg_id);
    QCOMPARE(sorted(ids), sorted({first, second, shot.msgId}));
    const nim::IMMessage arrivedPicture = bob.received().at(int(ids.indexOf(shot.msgId)));
    QVERIFY(bob.bodies().contains("第一条"));
    QVERIFY(bob.bodies().contains("第二条"));
    QCOMPARE(arrivedPicture.msg_type, int(nim::kMessageTypeImage));
    const QJsonObject attached =
        QJsonDocument::fromJson(QByteArray::fromStdString(arrivedPicture.msg_attach)).object();
    QVERIFY(attached.value("url").toString().startsWith(standIn->im->filesUrl()));
    QCOMPARE(attached.value("w").toInt(), 40);
    // Pushes keep their order: a copy sent twice would come before a later message.
    marks.clear();
    messages()->send("bob", "最后一条", MsgType::Text);
    TRY_COMPARE(bob.received().size(), 4);
    QCOMPARE(bob.bodies().last(), QStringLiteral("最后一条"));
    // Bob may have it before Alice hears the answer; until then it is rightly left sending.
    TRY_COMPARE(marks.count(), 1);
    QCOMPARE(marks.at(0).at(2).toString(), QString(msgstatus::kSent));

    // A restart with nothing left sending sends nothing again.
    quit();
    QVERIFY(signInAlice());
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_talk_send_msg").size(), 0);
}

// The program ended after the service had a text and a voice clip but before their answers came:
// sent again, the service drops the ids it has, so each is in its history once.
void TestPendingSends::aMessageTheServiceHasIsNotDoubled()
{
    QVERIFY(signInAlice());
    QDir().mkpath(paths::audioDir());
    const QString clipPath = QDir(paths::audioDir()).filePath("clip_1.m4a");
    {
        QFile clip(clipPath);
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(2048, 'a'));
    }
    QSignalSpy marks(messages(), &Messages::sendStatusChanged);
    const QString text = messages()->send("bob", "到了吗", MsgType::Text).msgId;
    const QString voice = messages()->send("bob", "duration:3", MsgType::Audio, clipPath).msgId;
    TRY_COMPARE(marks.count(), 2);
    quit();
    MessageInfo textLeft = leftSending(text, "bob", "text", "到了吗", 1000);
    MessageInfo voiceLeft = leftSending(voice, "bob", "audio", "clip_1.m4a", 2000);
    voiceLeft.duration = 3;
    leaveInStore({textLeft, voiceLeft});

    marks.clear();
    QVERIFY(signInAlice());
    TRY_COMPARE(marks.count(), 2);
    QCOMPARE(nim::testing::calls("nim_talk_send_msg").size(), 2);
    // The service's copies of what it answered come again at the sign-in with the times it
    // keeps, so the rows are in the service's order.
    const QStringList stored = sorted(storedMarks("bob"));
    QVERIFY2(stored == sorted({text + " sent", voice + " sent"}), qPrintable(stored.join(", ")));
    QCOMPARE(serverHistory(kAlice, "bob"), sorted({text, voice}));
}

void TestPendingSends::whatCannotGoIsMarkedFailed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("sendCalls");
    QTest::addColumn<qint64>("pickedBytes"); // the picked file's size; -1: no file was picked
    // Digits name a team: the service refuses one that does not exist.
    QTest::newRow("refused by the IM service") << QStringLiteral("text") << QStringLiteral("999")
                                               << QStringLiteral("给不存在的群") << 1 << qint64(-1);
    QTest::newRow("a file record without its path")
        << QStringLiteral("file") << QStringLiteral("bob") << QStringLiteral("notes.txt") << 0
        << qint64(-1);
    QTest::newRow("a picture whose copy is gone")
        << QStringLiteral("image") << QStringLiteral("bob") << QStringLiteral("cat.png") << 0
        << qint64(-1);
    QTest::newRow("a clip whose recording is gone")
        << QStringLiteral("audio") << QStringLiteral("bob") << QStringLiteral("gone.m4a") << 0
        << qint64(-1);
    QTest::newRow("a clip named outside the recordings")
        << QStringLiteral("audio") << QStringLiteral("bob") << QStringLiteral("../secret.m4a") << 0
        << qint64(-1);
    QTest::newRow("a tip") << QStringLiteral("tip") << QStringLiteral("bob")
                           << QStringLiteral("对方已开启好友验证") << 0 << qint64(-1);
    // The IM server's file store takes 20 MB at the most: it is not read, nor handed on.
    QTest::newRow("a picked file over the size limit")
        << QStringLiteral("file") << QStringLiteral("bob") << QStringLiteral("big.zip") << 0
        << qint64(20 * 1024 * 1024 + 1);
}

void TestPendingSends::whatCannotGoIsMarkedFailed()
{
    QFETCH(QString, kind);
    QFETCH(QString, peer);
    QFETCH(QString, content);
    QFETCH(int, sendCalls);
    QFETCH(qint64, pickedBytes);
    QDir().mkpath(paths::appDataDir());
    QFile outside(QDir(paths::appDataDir()).filePath("secret.m4a"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("private");
    outside.close();
    MessageInfo left = leftSending("left-1", peer, kind, content, 1000);
    QTemporaryDir picked;
    if (pickedBytes >= 0) {
        // Sparse: only its size counts.
        QFile file(picked.filePath(content));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(pickedBytes));
        left.localPath = file.fileName();
    }
    leaveInStore({left});

    QSignalSpy marks(messages(), &Messages::sendStatusChanged);
    QVERIFY(signInAlice());
    TRY_COMPARE(marks.count(), 1);
    QCOMPARE(marks.at(0), (QVariantList{peer, "left-1", QString(msgstatus::kFailed)}));
    QCOMPARE(storedMarks(peer), QStringList{"left-1 failed"});
    QCOMPARE(nim::testing::calls("nim_talk_send_msg").size(), sendCalls);
}

void TestPendingSends::aCardOrPictureLeftSendingGoesAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("type"); // the IM message type bob gets
    QTest::newRow("a check-in") << QStringLiteral("checkin")
                                << QStringLiteral(R"({"type":"checkin","date":"2026-12-12"})")
                                << int(nim::kMessageTypeCustom);
    QTest::newRow("a call record")
        << QStringLiteral("text") << QStringLiteral("[CALL_RECORD]audio|1|5")
        << int(nim::kMessageTypeText);
    // Ended before its copy was kept: the picture the user picked is still there.
    QTest::newRow("a picture without its copy")
        << QStringLiteral("image") << QStringLiteral("picked.png") << int(nim::kMessageTypeImage);
}

// What an earlier run left sending goes again, whatever its kind: bob gets it once, as what it
// was, and its mark clears; a picture's copy is kept from the file it went from.
void TestPendingSends::aCardOrPictureLeftSendingGoesAgain()
{
    testsupport::Heard heard;
    QFETCH(QString, kind);
    QFETCH(QString, content);
    QFETCH(int, type);
    MessageInfo left = leftSending("left-1", "bob", kind, content, 1000);
    QTemporaryDir picked;
    if (kind == QLatin1String("image")) {
        left.localPath = drawPicture(picked.filePath(content));
        QVERIFY(!left.localPath.isEmpty());
    }
    leaveInStore({left});

    QSignalSpy marks(messages(), &Messages::sendStatusChanged);
    QVERIFY(signInAlice());
    TRY_COMPARE(marks.count(), 1);
    QCOMPARE(marks.at(0), (QVariantList{"bob", "left-1", QString(msgstatus::kSent)}));
    QCOMPARE(storedMarks("bob"), QStringList{"left-1 sent"});
    QCOMPARE(testsupport::signInRemotely(kBob, standIn->url(), "bob", "tk-bob",
                                         standIn->dir.path() + "/bob", &heard),
             nim::kResSuccess);
    TRY_COMPARE(heard.received().size(), 1);
    const nim::IMMessage arrived = heard.received().at(0);
    QCOMPARE(QString::fromStdString(arrived.client_msg_id), QStringLiteral("left-1"));
    QCOMPARE(arrived.msg_type, type);
    if (type == nim::kMessageTypeCustom)
        QCOMPARE(QString::fromStdString(arrived.msg_attach), content);
    if (type == nim::kMessageTypeText)
        QCOMPARE(QString::fromStdString(arrived.msg_body), content);
    if (type == nim::kMessageTypeImage)
        TRY_VERIFY(!picturecopies::find(paths::accountImageDir("alice"), "left-1").isEmpty());
}

// A text sent right after a picture waits for the picture's message to leave: bob reads them in
// the order they were sent, every time, though the picture's upload takes longer.
void TestPendingSends::aTextAfterAPictureArrivesAfterIt()
{
    testsupport::Heard heard;
    QVERIFY(signInAlice());
    QCOMPARE(testsupport::signInRemotely(kBob, standIn->url(), "bob", "tk-bob",
                                         standIn->dir.path() + "/bob", &heard),
             nim::kResSuccess);
    const QString picture = drawPicture(QDir::temp().filePath("order.png"));
    QVERIFY(!picture.isEmpty());
    constexpr int kRuns = 20;
    int inOrder = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString shot = messages()->send("bob", "[图片]", MsgType::Image, picture).msgId;
        const QString text = messages()->send("bob", "看这张", MsgType::Text).msgId;
        // A text alone leaves at once.
        const QString alone = messages()->send("carol", "另一个聊天", MsgType::Text).msgId;
        QCOMPARE(nim::testing::calls("nim_talk_send_msg").last().args.value("client_msg_id"),
                 QVariant(alone));
        TRY_COMPARE(heard.received().size(), 2 * (run + 1));
        const QList<nim::IMMessage> pair = heard.received().mid(2 * run);
        inOrder += QString::fromStdString(pair.at(0).client_msg_id) == shot &&
                           QString::fromStdString(pair.at(1).client_msg_id) == text
                       ? 1
                       : 0;
    }
    QCOMPARE(inOrder, kRuns);
}

NUVARIN_TEST_MAIN(TestPendingSends)
#include "tst_pendingsends.moc"
