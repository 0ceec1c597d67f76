/*
 * Exercises IntranetService's sending side: where a message goes, which status it gets, when it
 * waits in the outbox, and how a hidden name is kept. Each test builds a Room, sets whether a team
 * is bound and the SDK signed in, sends, and then compares several records of the same message:
 * recentMessages, the calls recorded by the IM layer, the frames a raw client received, and the
 * outbox in memory and on disk. The message guid ties these records together. Calls to the IM
 * layer are looked at after waitForIdle, because they are made asynchronously.
 */
#include "app/NimService.h"
#include "im/Teams.h"
#include "lanroom/IntranetCodec.h"
#include "platform/nim/testing.h"
#include "support/LanRoomFixture.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>

using testsupport::lanSeams;
using testsupport::LinkedPeer;
using testsupport::RawLink;

namespace {

const QString kTeam = QStringLiteral("880001");

// The room of "me" with an avatar, one raw client connected to it, the IM layer signed in.
struct Room
{
    // Holds the bus and clock that the service under test runs on, so a test can move the clock or
    // build further services on the same bus.
    LinkedPeer lp;
    RawLink loose; // connected to me but never announced: me counts no linked peer for it

    // linked: p is announced and holds both links; otherwise only `loose` is connected.
    bool open(bool linked)
    {
        // Same account and nickname as the plain seams, plus an avatar, so that tests can check
        // that the avatar travels with a named message and is absent from an anonymous one.
        IntranetSeams seams = lanSeams(lp.bus, lp.clock, "me", "Me");
        seams.identity = [] {
            UserInfo user;
            user.accid = "me";
            user.nickname = "Me";
            user.avatarUrl = "http://a/me.png";
            return user;
        };
        // The seams go in before either branch starts the service, so it runs with this identity
        // from the beginning.
        lp.me->setSeams(seams);
        if (linked)
            return lp.open();
        lp.me->start();
        if (!loose.connectTo(*lp.me))
            return false;
        QDeadlineTimer deadline(5000);
        // connectTo reports the client's side only. The service has the connection once it holds a
        // read buffer for it, and that takes turns of the event loop, which qWait provides.
        // Sending earlier could miss the link.
        while (lp.me->readBuffers.isEmpty() && !deadline.hasExpired())
            QTest::qWait(5);
        // Exactly one connection is expected; after a timeout the count is 0 and the test stops at
        // its QVERIFY.
        return lp.me->readBuffers.size() == 1;
    }
    IntranetService &me() { return *lp.me; }
    // The link on which a raw client sees me's frames.
    RawLink *watcher(bool linked) { return linked ? lp.toP : &loose; }
};

// Team messages handed to the IM layer. The record accumulates over a test until clearCalls, so
// counts cover each send so far.
QList<nim::CallRecord> mirrors()
{
    return nim::testing::calls("nim_talk_send_msg");
}

// The extension is JSON inside JSON: server_ext is a string holding an object, whose
// serverExtension is again a string holding the object wanted. If either layer is missing or does
// not parse, the result is an empty object and the caller's comparison fails.
QJsonObject extensionOf(const nim::CallRecord &call)
{
    const QJsonObject ext =
        QJsonDocument::fromJson(call.args.value("server_ext").toString().toUtf8()).object();
    return QJsonDocument::fromJson(ext.value("serverExtension").toString().toUtf8()).object();
}

// Reads the outbox from disk, independently of the list in memory. A missing or unreadable file
// yields an empty array, so a size of 0 does not tell an absent file from an empty outbox.
QJsonArray outboxFile(const IntranetService &service)
{
    QFile file(service.cacheDir() + "/outbox.json");
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Returns a null string for an unknown guid, which matches none of the expected statuses.
QString statusOf(const IntranetService &service, const QString &guid)
{
    for (const IntranetMessage &m : service.recentMessages)
        if (m.guid == guid)
            return m.status;
    return QString();
}

// Frames on the link after a short wait when none is expected.
QList<IntranetWireMsg> framesOn(RawLink *link, int expected)
{
    // There is no frame to wait for, so the pause gives one sent by mistake time to arrive and be
    // counted.
    if (expected == 0)
        QTest::qWait(150);
    return link->received(expected);
}

// Encodes a single-colour image of the given size. The tests look only at dimensions and format,
// so the content does not matter.
QByteArray picture(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// Messages written in the room: where they go, their status, the outbox and anonymity.
class TestSending : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void delivery_data();
    void delivery();
    void acknowledgements_data();
    void acknowledgements();
    void flushSendsOnTheLanPath();
    void anonymity();
    void prepareImage_data();
    void prepareImage();
    void sticker();
    void groupCard();
    void groupCardName_data();
    void groupCardName();
    void outboxFileRoundTrip();

private:
    NimService *nim() { return NimService::instance(); }
};

// Qt Test runs this before every test function and every data row, so each row starts signed in,
// whatever the row before did to sdkLoggedIn.
void TestSending::init()
{
    // Saved pictures and an outbox from an earlier row would otherwise be found by the next one;
    // prepareImage, for example, expects no img_ file at all when the bytes are no picture.
    QDir(QDir::homePath() + "/lan-me").removeRecursively();
    QVERIFY(testsupport::signInToSdk(nim()));
    IntranetService::addIntranetTeamId("me", kTeam);
}

// Crosses bound, sdkIn and linked for three kinds, 24 rows in all. With a bound team and the SDK
// signed in, the message is mirrored and stays "sending" until an answer. In the other rows a
// linked peer decides between "sent" and "failed", and a failed message goes to the outbox.
void TestSending::delivery_data()
{
    // The first four columns are the inputs, the last four the expected outcome.
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("sdkIn");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<QString>("outbox"); // "", "lanOnly" or "team"

    const QStringList kinds{"text", "image", "groupCard"};
    for (const QString &kind : kinds) {
        const bool card = kind == "groupCard";
        // Returning the reference lets each call go on with << to fill the row it has just added.
        const auto row = [&kind](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", name, qPrintable(kind));
        };
        row("bound sdk-in linked")
            << true << true << true << kind << "sending" << true << true << "";
        row("bound sdk-in alone") << true << true << false << kind << "sending" << true << true
                                  << "";
        // Signed out, nothing can be mirrored even though a team is bound. Outside the bound,
        // signed-in rows a card is expected to put no frame on the link, hence !card.
        row("bound sdk-out linked")
            << true << false << true << kind << "sent" << false << !card << "";
        // The loose client still receives the frame, but it was never announced and so does not
        // count as a peer: the status is "failed" and the entry waits for the team.
        row("bound sdk-out alone")
            << true << false << false << kind << "failed" << false << !card << "team";
        // Without a bound team the SDK state makes no difference: these two rows expect the same
        // as the two signed-out ones below.
        row("unbound sdk-in linked")
            << false << true << true << kind << "sent" << false << !card << "";
        row("unbound sdk-in alone")
            << false << true << false << kind << "failed" << false << !card << "lanOnly";
        row("unbound sdk-out linked")
            << false << false << true << kind << "sent" << false << !card << "";
        row("unbound sdk-out alone")
            << false << false << false << kind << "failed" << false << !card << "lanOnly";
    }
}

void TestSending::delivery()
{
    QFETCH(bool, bound);
    QFETCH(bool, sdkIn);
    QFETCH(bool, linked);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    QFETCH(bool, mirrored);
    QFETCH(bool, framed);
    QFETCH(QString, outbox);

    Room room;
    QVERIFY(room.open(linked));
    // Without an answer from the IM layer the mirrored message has nothing to move it on from
    // "sending".
    if (mirrored)
        nim::testing::neverAnswer("nim_talk_send_msg");
    // Set after the room is open, so the room starts the same way in every row and only the send
    // meets these states.
    nim()->sdkLoggedIn = sdkIn;
    if (bound)
        room.me().boundTeamId = kTeam;
    const QString image = room.me().cacheDir() + "/img_x.jpg";
    {
        // The inner scope closes the file, which flushes the bytes to disk before sendMessage
        // needs them.
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpeg bytes");
    }
    const QString text = kind == "image" ? QString() : QStringLiteral("hello");
    room.me().sendMessage(kind, text, kind == "image" ? image : QString());

    // The message is in the list as soon as sendMessage returns; no waiting is needed before its
    // first status is read.
    QCOMPARE(room.me().recentMessages.size(), 1);
    const IntranetMessage sent = room.me().recentMessages.first();
    QCOMPARE(sent.status, status);
    QVERIFY(sent.mine);
    QCOMPARE(sent.from, QStringLiteral("me"));
    QCOMPARE(sent.domain, QStringLiteral("LAN-me"));

    // Needed in the rows without a mirror too: a call made by mistake must have time to show up in
    // the record.
    QVERIFY(nim::testing::waitForIdle());
    const QList<nim::CallRecord> sends = mirrors();
    QCOMPARE(sends.size(), mirrored ? 1 : 0);
    if (mirrored) {
        const QVariantMap args = sends.first().args;
        QCOMPARE(args.value("to_accid").toString(), kTeam);
        // The mirror goes out under the message's own guid, which is how a later answer finds its
        // message. The extension repeats it under "g".
        QCOMPARE(args.value("client_msg_id").toString(), sent.guid);
        QCOMPARE(args.value("msg_type").toInt(), kind == "image" ? 1 : 0);
        if (kind != "image")
            QCOMPARE(args.value("msg_body").toString(),
                     kind == "groupCard" ? QStringLiteral("[群名片]") : text);
        QCOMPARE(extensionOf(sends.first()).value("g").toString(), sent.guid);
    }

    const QList<IntranetWireMsg> frames = framesOn(room.watcher(linked), framed ? 1 : 0);
    QCOMPARE(frames.size(), framed ? 1 : 0);
    if (framed) {
        QCOMPARE(frames.first().guid, sent.guid);
        QCOMPARE(frames.first().kind, kind);
        QCOMPARE(frames.first().avatar, QStringLiteral("http://a/me.png"));
        // The file's bytes travel unchanged as base64, so they need not be a real JPEG here.
        QCOMPARE(frames.first().img, kind == "image"
                                         ? QString::fromLatin1(QByteArray("jpeg bytes").toBase64())
                                         : QString());
    }

    const QJsonArray file = outboxFile(room.me());
    // Memory and disk must agree: a queued message is written out at once, without waiting for
    // stop.
    QCOMPARE(room.me().outbox.size(), outbox.isEmpty() ? 0 : 1);
    QCOMPARE(file.size(), outbox.isEmpty() ? 0 : 1);
    if (!outbox.isEmpty()) {
        const QJsonObject entry = file.first().toObject();
        QCOMPARE(entry.value("guid").toString(), sent.guid);
        QCOMPARE(entry.value("lanOnly").toBool(), outbox == "lanOnly");
        // The default of -1 makes a missing key fail; with a plain toInt() an absent counter would
        // pass as 0.
        QCOMPARE(entry.value("attempts").toInt(-1), 0);
        QCOMPARE(entry.value("kind").toString(), kind);
    }
}

// The last two columns concern the first, queued message. Success removes it from the outbox, so
// the final flush mirrors nothing; failure keeps it there, so that flush mirrors it once more.
void TestSending::acknowledgements_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("outboxAfter");
    QTest::addColumn<int>("mirroredAgain");
    QTest::newRow("ok") << int(nim::kResSuccess) << "sent" << 0 << 0;
    QTest::newRow("failed") << 414 << "failed" << 1 << 1;
}

void TestSending::acknowledgements()
{
    QFETCH(int, code);
    QFETCH(QString, status);
    QFETCH(int, outboxAfter);
    QFETCH(int, mirroredAgain);

    // Made while the team was bound but the SDK was out: an entry for the team.
    Room room;
    QVERIFY(room.open(false));
    room.me().boundTeamId = kTeam;
    nim()->sdkLoggedIn = false;
    room.me().sendText("queued");
    QCOMPARE(room.me().outbox.size(), 1);
    // Copied now, because the entry may be gone from the outbox once its answer has come.
    const QString guid = room.me().outbox.first().guid;
    QVERIFY(!room.me().outbox.first().lanOnly);

    nim()->sdkLoggedIn = true;
    // Leaves the first mirror unanswered, which keeps its entry in flight across the second flush.
    nim::testing::neverAnswer("nim_talk_send_msg");
    room.me().flushOutbox();
    QVERIFY(nim::testing::waitForIdle());
    room.me().flushOutbox(); // still in flight: not mirrored again
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(mirrors().size(), 1);
    // A mirrored entry stays queued until its answer comes; handing it to the IM layer is not
    // enough to drop it.
    QCOMPARE(room.me().outbox.size(), 1);

    // The answer the layer did not give is given now for the same client id.
    QSignalSpy changed(&room.me(), &IntranetService::messageStatusChanged);
    nim::testing::setNextResult("nim_talk_send_msg", code);
    room.me().sendText("second"); // the mirror of this one answers with the scripted code
    QVERIFY(nim::testing::waitForIdle());
    const QString second = room.me().recentMessages.last().guid;
    TRY_COMPARE(statusOf(room.me(), second), status);
    // The signal carries the guid as its only argument.
    QVERIFY(changed.contains(QVariantList{second}));

    // The first mirror's answer, by hand as the layer reports it.
    emit nim()->teams()->teamMessageSendResult(kTeam, guid, code == nim::kResSuccess);
    QCOMPARE(statusOf(room.me(), guid), status);
    // One entry after a failure means that the first message is still queued and that "second",
    // whose direct mirror failed too, added no entry of its own.
    QCOMPARE(room.me().outbox.size(), outboxAfter);
    QCOMPARE(outboxFile(room.me()).size(), outboxAfter);

    // Drops the record of both earlier mirrors, so the count below belongs to the last flush
    // alone.
    nim::testing::clearCalls();
    room.me().flushOutbox();
    QVERIFY(nim::testing::waitForIdle());
    // After a failed answer the entry goes again under the same id.
    QCOMPARE(mirrors().size(), mirroredAgain);
    if (!mirrors().isEmpty())
        QCOMPARE(mirrors().first().args.value("client_msg_id").toString(), guid);
}

void TestSending::flushSendsOnTheLanPath()
{
    Room room;
    // The quarter second shows that milliseconds survive: 1700000000250 ms must arrive as
    // 1700000000.25 s.
    room.lp.clock.nowMs = 1700000000250;
    // Alone and unbound: a text, an anonymous text and a card wait in the outbox.
    room.lp.me->setSeams(lanSeams(room.lp.bus, room.lp.clock, "me", "Me"));
    // Started without any client, not even the loose one, so all three messages have nowhere to go
    // and are queued.
    room.me().start();
    room.me().sendText("first");
    room.me().setAnonymous(true);
    room.me().sendText("masked");
    // Kept here because switching anonymity off clears anonNick.
    const QString mask = room.me().anonNick;
    room.me().setAnonymous(false);
    room.me().sendMessage("groupCard", R"({"teamId":"9"})", QString());
    QCOMPARE(room.me().outbox.size(), 3);
    room.me().stop();

    // A peer appears after a restart: the next flush sends all three with their own times.
    room.lp.clock.nowMs += 60000;
    QVERIFY(room.lp.open());
    // Linking a peer sends nothing by itself; the entries outlive the stop and wait for the flush.
    QCOMPARE(room.me().outbox.size(), 3);
    QSignalSpy changed(&room.me(), &IntranetService::messageStatusChanged);
    room.me().flushOutbox();
    const QList<IntranetWireMsg> frames = room.lp.toP->received(3);
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(0).text, QStringLiteral("first"));
    // The clock has moved on by 60 s, so a frame stamped at flush time would say 1700000060.25.
    // The entry's own time is the one sent.
    QCOMPARE(frames.at(0).ts, 1700000000.25);
    QCOMPARE(frames.at(0).nick, QStringLiteral("Me"));
    // Anonymity is off by now and anonNick cleared, so the nickname must come from the queued
    // entry. Taking the current identity would reveal who wrote the message.
    QCOMPARE(frames.at(1).nick, mask);
    QVERIFY(frames.at(1).anon);
    QVERIFY(frames.at(1).avatar.isEmpty());
    // A queued card does go out on the link during a flush, unlike the directly sent cards of the
    // rows in delivery_data that lack a bound, signed-in team.
    QCOMPARE(frames.at(2).kind, QStringLiteral("groupCard"));
    QVERIFY(room.me().outbox.isEmpty());
    QCOMPARE(outboxFile(room.me()).size(), 0);
    // One change per message, each from "failed" to "sent".
    QCOMPARE(changed.size(), 3);
    for (const IntranetWireMsg &frame : frames)
        QCOMPARE(statusOf(room.me(), frame.guid), QStringLiteral("sent"));

    // Nothing left: a flush writes nothing more.
    room.me().flushOutbox();
    QTest::qWait(100);
    // received() returns everything since the link was made, so an unchanged total of three means
    // that the second flush wrote nothing.
    QCOMPARE(room.lp.toP->received().size(), 3);
}

void TestSending::anonymity()
{
    Room room;
    QVERIFY(room.open(true));
    room.me().boundTeamId = kTeam;
    room.me().setAnonymous(true);
    const QString nick = room.me().anonNick;
    // An adjective, an animal and a number from 100 to 999, with nothing before or after.
    static const QRegularExpression form(
        "^(神秘|低调|快乐|呆萌|高冷|淡定|飘忽|隐身|悄悄|匆忙|摸鱼|熬夜|路过的|爱摸鱼的|夜观星象的)"
        "(熊猫|水豚|海豚|柴犬|企鹅|仓鼠|树懒|狐狸|柯基|猫头鹰|海獭|羊驼|鲑鱼|壁虎)[1-9][0-9]{2}$");
    QVERIFY2(form.match(nick).hasMatch(), qPrintable(nick));
    room.me().setAnonymous(true);
    QCOMPARE(room.me().anonNick, nick); // a nickname in force stays

    room.me().sendText("who");
    const IntranetMessage message = room.me().recentMessages.last();
    QVERIFY(message.anon);
    QCOMPARE(message.nick, nick);
    // The identity does have an avatar; it is left out because the picture would give the sender
    // away.
    QVERIFY(message.avatar.isNull());
    const QList<IntranetWireMsg> frames = room.lp.toP->received(1);
    QCOMPARE(frames.size(), 1);
    QVERIFY(frames.first().anon);
    QCOMPARE(frames.first().nick, nick);
    QVERIFY(frames.first().avatar.isEmpty());
    QVERIFY(nim::testing::waitForIdle());
    // value(0) gives an empty record if nothing was mirrored, so the checks below fail instead of
    // reading past the end of the list.
    const QJsonObject ext = extensionOf(mirrors().value(0));
    // In the mirror "anon" holds the nickname itself, while the frame has a flag and a separate
    // nick. No "nick" key may stand beside it.
    QVERIFY(ext.value("anon").isString());
    QCOMPARE(ext.value("anon").toString(), nick);
    QVERIFY(!ext.contains("nick"));

    room.me().setAnonymous(false);
    QVERIFY(room.me().anonNick.isNull());
    // Anonymous sending turned on without a nickname draws one on the first message.
    room.me().anonymous = true;
    room.me().sendText("again");
    QVERIFY(form.match(room.me().anonNick).hasMatch());
    QCOMPARE(room.me().recentMessages.last().nick, room.me().anonNick);
    // Stopping the room ends anonymity.
    room.me().stop();
    QVERIFY(!room.me().anonymous);
    QVERIFY(room.me().anonNick.isEmpty());
}

// The longer side is limited to 1280 and the other scaled with it; smaller pictures keep their
// size.
void TestSending::prepareImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("saved"); // invalid: no picture
    // 2560 to 1280 halves both sides: 1440 becomes 720.
    QTest::newRow("landscape") << picture(2560, 1440) << QSize(1280, 720);
    // Here the height is the longer side: 1280 / 4000 = 0.32, and 1000 * 0.32 = 320.
    QTest::newRow("portrait") << picture(1000, 4000) << QSize(320, 1280);
    // The size stays, but the BMP is still written as a JPEG.
    QTest::newRow("small kept") << picture(800, 600, "BMP") << QSize(800, 600);
    // 2 * 0.32 = 0.64 must come out as 1; a height of 0 would leave no picture to save.
    QTest::newRow("thin line") << picture(4000, 2) << QSize(1280, 1);
    // A default QSize is invalid, which the test takes as the sign that no file is expected.
    QTest::newRow("no picture") << QByteArray("not an image") << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
}

// The service is not started: preparing a picture needs its cache directory but no running room.
void TestSending::prepareImage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, saved);
    MdnsBus bus;
    testsupport::ManualClock clock;
    auto service = testsupport::lanService(bus, clock, "me");
    const QString path = service->prepareImage(bytes);
    if (!saved.isValid()) {
        QVERIFY(path.isNull());
        // Refused bytes must leave no file behind either, not just return a null path.
        QVERIFY(QDir(service->cacheDir()).entryList({"img_*"}, QDir::Files).isEmpty());
        return;
    }
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(service->cacheDir()).absoluteFilePath());
    QVERIFY(QFileInfo(path).fileName().startsWith("img_"));
    QVERIFY(path.endsWith(".jpg"));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), saved);
}

// A sticker is stored and sent byte for byte, without the JPEG conversion of prepareImage. These
// bytes cannot be decoded beyond their GIF signature, so any attempt to re-encode them would show.
void TestSending::sticker()
{
    Room room;
    QVERIFY(room.open(true));
    const QByteArray bytes("GIF89a sticker bytes");
    room.me().sendSticker(bytes);
    const IntranetMessage message = room.me().recentMessages.last();
    QCOMPARE(message.kind, QStringLiteral("image"));
    QVERIFY(QFileInfo(message.imageSource).fileName().startsWith("sticker_"));
    QVERIFY(message.imageSource.endsWith(".img"));
    QFile file(message.imageSource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    const QList<IntranetWireMsg> frames = room.lp.toP->received(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(QByteArray::fromBase64(frames.first().img.toLatin1()), bytes);
}

void TestSending::groupCard()
{
    Room room;
    QVERIFY(room.open(true));
    room.me().boundTeamId = kTeam;
    nim::testing::neverAnswer("nim_talk_send_msg");
    // isTeamJoined is static, so its answer is not tied to one service. The card tests therefore
    // use team ids of their own, and this line makes sure the mark checked below comes from this
    // send.
    QVERIFY(!IntranetService::isTeamJoined("990"));
    room.me().sendGroupCard("990", "Lunch", QString());
    const IntranetMessage message = room.me().recentMessages.last();
    QCOMPARE(message.kind, QStringLiteral("groupCard"));
    // Compared as a whole string, so key order counts as well. The null icon argument becomes a
    // JSON null, not an empty string.
    QCOMPARE(message.text,
             QStringLiteral(R"({"teamId":"990","teamName":"Lunch","icon":null,)"
                            R"("creatorAccid":"me","creatorNick":"Me","joinMode":0})"));
    QVERIFY(IntranetService::isTeamJoined("990"));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(mirrors().size(), 1);
    QCOMPARE(mirrors().first().args.value("msg_body").toString(), QStringLiteral("[群名片]"));
    // The body is only a placeholder text; the card itself travels in the extension.
    QCOMPARE(extensionOf(mirrors().first()).value("card").toString(), message.text);
    const QList<IntranetWireMsg> frames = room.lp.toP->received(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().text, message.text);

    // Without an account nothing is sent or marked.
    IntranetService idle(testsupport::programIm(), lanSeams(room.lp.bus, room.lp.clock, "x"));
    idle.sendGroupCard("991", "N", QString());
    QVERIFY(idle.recentMessages.isEmpty());
    QVERIFY(!IntranetService::isTeamJoined("991"));
}

void TestSending::groupCardName_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::newRow("named") << false;
    QTest::newRow("anonymous") << true;
}

// The card names its creator as the message that carries it does: a hidden name stays hidden.
void TestSending::groupCardName()
{
    QFETCH(bool, anonymous);
    Room room;
    QVERIFY(room.open(true));
    room.me().boundTeamId = kTeam;
    nim::testing::neverAnswer("nim_talk_send_msg");
    room.me().setAnonymous(anonymous);
    room.me().sendGroupCard("992", "Lunch", QString());
    const IntranetMessage message = room.me().recentMessages.last();
    IntranetTeamCard card;
    QVERIFY(parseTeamCard(message.text, card));
    QCOMPARE(card.creatorNick, message.nick);
    // Named, the card must say "Me"; anonymous, it must not.
    QCOMPARE(card.creatorNick == QStringLiteral("Me"), !anonymous);
    // Searches the whole JSON, so the real name is caught under any key. The search is
    // case-sensitive, so the account "me" in creatorAccid does not match.
    QCOMPARE(message.text.contains(QStringLiteral("\"Me\"")), !anonymous);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(extensionOf(mirrors().first()).value("card").toString(), message.text);
    const QList<IntranetWireMsg> frames = room.lp.toP->received(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().text, message.text);
}

void TestSending::outboxFileRoundTrip()
{
    MdnsBus bus;
    testsupport::ManualClock clock;
    auto service = testsupport::lanService(bus, clock, "me");
    const QString path = service->cacheDir() + "/outbox.json";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Five elements, three kept: the number 7 and the entry with an empty guid are dropped,
        // while the second "a" stays although its guid is a duplicate.
        file.write(
            R"([{"guid":"a","kind":"text","text":"x"},7,{"guid":""},{"guid":"b","kind":"image"},{"guid":"a","kind":"text","text":"y"}])");
    }
    service->loadOutbox();
    QCOMPARE(service->outbox.size(), 3);
    // Removing an entry removes every entry with its guid and keeps the others' order.
    service->removeFromOutbox(service->outbox.first());
    // Both "a" entries are gone after a single call, which leaves "b".
    QCOMPARE(service->outbox.size(), 1);
    QCOMPARE(service->outbox.first().guid, QStringLiteral("b"));

    // Not an array: an empty outbox.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"guid":"a"})");
    }
    // Loading replaces what was in memory: "b" was still queued before this call and is gone after
    // it.
    service->loadOutbox();
    QVERIFY(service->outbox.isEmpty());
}

NUVARIN_TEST_MAIN(TestSending)
#include "tst_sending.moc"
