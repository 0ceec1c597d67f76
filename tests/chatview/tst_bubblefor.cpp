/*
 * Checks how messages become bubbles, using the test layer of the nim library and real files on
 * disk. The main test builds a message, injects it as a live arrival, reads it back through the
 * history path and requires equal specs from both before it checks the fields. The others check
 * the failed and pending marks, the order in which a received picture's possible files are tried,
 * and that a peer's message finds only files inside the given picture folder. Cases share kept.png
 * under ~/.nim/res, written once at the start, and each case begins with a reset and a new
 * sign-in.
 */
#include "app/NimService.h"
#include "chatview/BubbleSpec.h"
#include "core/MessageKind.h"
#include "core/PictureCopies.h"
#include "im/Messages.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

using Kind = BubbleSpec::Kind;
// How one message travels through the IM layer: everything but its addressing and id.
using Content = std::function<void(nim::IMMessage &)>;

Q_DECLARE_METATYPE(BubbleSpec::Kind)
Q_DECLARE_METATYPE(Content)

// Lets a failed comparison show both rowSpecs.
char *toString(const BubbleSpec &rowSpec)
{
    // arg() fills the lowest marker left, so the calls have to follow the numbers from %1 to %18.
    const QString text =
        QStringLiteral("kind %1 id %2 self %3 name '%4' avatar '%5' text '%6' reply %7 image '%8' "
                       "url '%9' voice '%10' %11s call %12/%13/%14 card '%15' effect '%16' "
                       "failed %17 time %18")
            .arg(int(rowSpec.kind))
            .arg(rowSpec.msgId)
            .arg(rowSpec.isSelf)
            .arg(rowSpec.senderName, rowSpec.avatarUrl, rowSpec.text)
            .arg(rowSpec.reply.value(QLatin1String("msgId")).toString(), rowSpec.imagePath, rowSpec.imageUrl,
                 rowSpec.voiceSource)
            .arg(rowSpec.voiceSeconds)
            .arg(rowSpec.callIsVideo)
            .arg(rowSpec.callStatus)
            .arg(rowSpec.callSeconds)
            .arg(rowSpec.cardJson, rowSpec.effect)
            .arg(rowSpec.failed)
            .arg(rowSpec.time.toMSecsSinceEpoch());
    // QtTest releases the text with delete[], so it has to come from new char[], as qstrdup's
    // does.
    return qstrdup(text.toUtf8().constData());
}

namespace {

constexpr qint64 kBaseMs = 1700000000000LL;
const QString kPeer = QStringLiteral("peer");
const QString kMe = QStringLiteral("me");

NimService *service()
{
    return NimService::instance();
}

Content text(const std::string &body)
{
    return [body](nim::IMMessage &m) { m.msg_body = body; };
}

Content custom(const std::string &payload)
{
    return [payload](nim::IMMessage &m) {
        m.msg_type = nim::kMessageTypeCustom;
        m.msg_body = "[卡片]";
        m.msg_attach = payload;
    };
}

Content image(const std::string &name, const std::string &url)
{
    // CreateImageAttach writes the attachment in the library's own form, so the test doesn't
    // repeat its keys. An empty url makes a picture with nowhere to load it from.
    return [name, url](nim::IMMessage &m) {
        nim::IMImage picture;
        picture.name = name;
        picture.url = url;
        picture.width = 8;
        picture.height = 8;
        m.msg_type = nim::kMessageTypeImage;
        m.msg_attach = nim::Talk::CreateImageAttach(picture);
    };
}

QByteArray pngBytes()
{
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A received picture that an earlier run left in ~/.nim/res.
QString keptPicture(const QString &name)
{
    // Writes under the home folder, since the lookup by name goes there. mkpath also succeeds when
    // the folder exists, and WriteOnly empties an older file, so each run starts from the same
    // bytes.
    const QString folder = QDir::homePath() + QStringLiteral("/.nim/res");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(pngBytes());
    return file.fileName();
}

// The payload a rowSpec of that kind carries, as one text.
QString payloadOf(const BubbleSpec &rowSpec)
{
    // There is no default branch, so a compiler that checks enum switches can point at a kind
    // added later. A voice gives its source and length, ending in " 1s" for one second, and a file
    // its name and size, as in "报告.pdf -1".
    switch (rowSpec.kind) {
    case Kind::Skip:
        return QString();
    case Kind::Text:
    case Kind::Emoji:
    case Kind::Tip:
    case Kind::RecallTip:
        return rowSpec.text;
    case Kind::LocalImage:
        return rowSpec.imagePath;
    case Kind::RemoteImage:
        return rowSpec.imageUrl;
    case Kind::Voice:
        return rowSpec.voiceSource + QStringLiteral(" %1s").arg(rowSpec.voiceSeconds);
    case Kind::CallRecord:
        return QStringLiteral("%1|%2|%3")
            .arg(rowSpec.callIsVideo ? "video" : "audio")
            .arg(rowSpec.callStatus)
            .arg(rowSpec.callSeconds);
    case Kind::Chain:
    case Kind::Checkin:
        return rowSpec.cardJson;
    case Kind::File:
        return rowSpec.text + QStringLiteral(" %1").arg(rowSpec.fileSize);
    }
    return QString();
}

} // namespace

// bubbleFor gives one rowSpec for a message whether it was read back from history or announced
// live; the messages travel through the IM layer the way each path takes them today.
class TestBubbleFor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void historyAndLiveGiveTheSameSpec_data();
    void historyAndLiveGiveTheSameSpec();
    void failureMarksOnlyOwnFailedMessages_data();
    void failureMarksOnlyOwnFailedMessages();
    void receivedPictureCandidatesInOrder();
    void peerPicturesStayInsideTheFolder_data();
    void peerPicturesStayInsideTheFolder();

private:
    // Counts up over the whole run, because QtTest uses one object for all cases. The first case
    // gets id m1 and time kBaseMs + 1000; no two cases share an id or a time.
    int serial = 0;
};

void TestBubbleFor::initTestCase()
{
    // Has to exist before the first case: the row "picture kept on disk" expects it, and the last
    // two tests copy their pictures from it.
    keptPicture(QStringLiteral("kept.png"));
}

void TestBubbleFor::init()
{
    // QtTest calls init before each test function and each data row. The service is cleaned up
    // first, then the library's test layer is reset, and the sign-in comes last, so that it is
    // made against the new state.
    service()->cleanup();
    nim::testing::reset();
    QVERIFY(testsupport::signInToSdk(service()));
}

void TestBubbleFor::historyAndLiveGiveTheSameSpec_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("own");

    const QString kept = QDir::homePath() + QStringLiteral("/.nim/res/kept.png");
    // The chain and check-in strings are both the input and the expected payload, so cardJson has
    // to carry the JSON unchanged.
    const QString chain =
        QStringLiteral("{\"type\":\"chain\",\"title\":\"午饭\",\"items\":[\"a\"]}");
    const QString checkin = QStringLiteral("{\"type\":\"checkin\",\"date\":\"2024-05-01\"}");
    const QString gift = QStringLiteral("{\"type\":\"gift\",\"giftName\":\"花\",\"count\":3,"
                                        "\"totalCoins\":30}");
    auto audio = [](nim::IMMessage &m) {
        nim::IMAudio clip;
        clip.url = "http://127.0.0.1:9/v.aac";
        clip.duration = 0;
        m.msg_type = nim::kMessageTypeAudio;
        m.msg_attach = nim::Talk::CreateAudioAttach(clip);
    };
    auto location = [](nim::IMMessage &m) {
        m.msg_type = nim::kMessageTypeLocation;
        m.msg_attach = "{\"title\":\"公园\",\"lat\":39.9,\"lng\":116.4}";
    };
    auto file = [](nim::IMMessage &m) {
        m.msg_type = nim::kMessageTypeFile;
        // The body and the attachment's name differ, so the expected "报告.pdf" shows that the name
        // wins. The attachment has no size, which gives a fileSize of -1.
        m.msg_body = "报告";
        m.msg_attach = "{\"name\":\"报告.pdf\",\"url\":\"http://127.0.0.1:9/f\"}";
    };
    auto tip = [](nim::IMMessage &m) {
        m.msg_type = nim::kMessageTypeTips;
        m.msg_body = "对方撤回了一条消息";
    };
    auto reply = [](nim::IMMessage &m) {
        m.msg_body = "收到";
        // The quote sits in server_ext and not in the body; indexing a missing key creates it. The
        // payload column sees only the text, so the test checks the quote's id apart, by the row's
        // name.
        m.server_ext["reply"]["msgId"] = "q1";
        m.server_ext["reply"]["from"] = "小李";
        m.server_ext["reply"]["content"] = "开会";
    };
    auto effect = [](nim::IMMessage &m) {
        m.msg_body = "惊喜";
        m.server_ext["effect"] = "slam";
    };

    // Own and peer's messages may give different bubbles for the same content: a file name can
    // find a picture in ~/.nim/res for the own side, but not for a peer.
    enum Sides { Both, OwnOnly, PeerOnly };
    struct Row
    {
        const char *name;
        Content content;
        Kind kind;
        QString payload;
        Sides sides = Both;
    };
    // The rows include near misses: "[CALL_RECORD]video" has no status and stays plain text, and
    // the picture placeholder is skipped despite the spaces around it. gone.png is not found on
    // disk, so the bubble uses its URL, or a fixed text when the URL is empty as well.
    const QList<Row> rows = {
        {"text", text("你好"), Kind::Text, "你好"},
        {"text with a reply", reply, Kind::Text, "收到"},
        {"text with an effect", effect, Kind::Text, "惊喜"},
        {"lone emoji", text("[棒]"), Kind::Emoji, "[棒]"},
        {"image placeholder text", text(" [图片] "), Kind::Skip, ""},
        {"call record", text("[CALL_RECORD]video|1|65"), Kind::CallRecord, "video|1|65"},
        {"call record without status", text("[CALL_RECORD]video"), Kind::Text,
         "[CALL_RECORD]video"},
        {"picture kept on disk", image("kept.png", "http://127.0.0.1:9/kept.png"), Kind::LocalImage,
         kept, OwnOnly},
        // A peer's file name is never looked up outside the account's picture folder.
        {"picture the peer names on disk", image("kept.png", "http://127.0.0.1:9/kept.png"),
         Kind::RemoteImage, "http://127.0.0.1:9/kept.png", PeerOnly},
        {"picture by URL", image("gone.png", "http://127.0.0.1:9/gone.png"), Kind::RemoteImage,
         "http://127.0.0.1:9/gone.png"},
        {"picture without file or URL", image("gone.png", ""), Kind::Text,
         bubblespec::pictureFallbackText()},
        {"voice", audio, Kind::Voice,
         QString::fromStdString(nim::Talk::CreateAudioAttach([] {
             // voiceSource holds the whole attachment text and not the bare URL, so the expected
             // value is built by the same library call. The duration left unset has to give the
             // same text as the 0 in audio above; the bubble still shows 1 second.
             nim::IMAudio clip;
             clip.url = "http://127.0.0.1:9/v.aac";
             return clip;
         }())) +
             " 1s"},
        {"location", location, Kind::Text, "\U0001F4CD 公园"},
        {"file", file, Kind::File, "报告.pdf -1"},
        {"gift", custom(gift.toStdString()), Kind::Text, "\U0001F381 花 ×3（价值 30 金币）"},
        {"chain", custom(chain.toStdString()), Kind::Chain, chain},
        {"check-in", custom(checkin.toStdString()), Kind::Checkin, checkin},
        {"tip", tip, Kind::Tip, "对方撤回了一条消息"},
    };
    for (const Row &row : rows) {
        // A Both row runs twice, as "text, peer's" and "text, own"; "picture kept on disk" runs
        // only as own.
        for (bool own : {false, true}) {
            if ((own && row.sides == PeerOnly) || (!own && row.sides == OwnOnly))
                continue;
            QTest::addRow("%s, %s", row.name, own ? "own" : "peer's")
                << row.content << row.kind << row.payload << own;
        }
    }
}

void TestBubbleFor::historyAndLiveGiveTheSameSpec()
{
    QFETCH(Content, content);
    QFETCH(Kind, kind);
    QFETCH(QString, payload);
    QFETCH(bool, own);

    nim::IMMessage message;
    message.client_msg_id = QStringLiteral("m%1").arg(++serial).toStdString();
    // Swapping sender and receiver is all that makes a message own; isSelf is worked out on the
    // way and checked below. content runs after the addressing and fills in the rest.
    message.from_id = (own ? kMe : kPeer).toStdString();
    message.to_accid = (own ? kPeer : kMe).toStdString();
    message.time = kBaseMs + serial * 1000;
    content(message);
    const QString msgId = QString::fromStdString(message.client_msg_id);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(message.time);

    // Live: the message service announces the record as it holds it, with the IM layer's time.
    QSignalSpy announced(service()->messages(), &Messages::received);
    nim::testing::injectReceivedMessage(message);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(announced.size(), 1);
    const MessageInfo live = announced.takeFirst().at(0).value<MessageInfo>();
    QCOMPARE(live.time, time);
    QCOMPARE(live.status, QString(msgstatus::kReceived));

    // History: the IM layer's log answers the page, which reads the merged cache.
    service()->fetchHistoryMessagesFromSDK(kPeer, 50, false);
    QVERIFY(nim::testing::waitForIdle());
    // If the message is not in the cache, stored keeps its empty msgId and the comparison after
    // the loop fails, before any bubble is made.
    MessageInfo stored;
    for (const MessageInfo &m : service()->getLocalMessages(kPeer, 50)) {
        if (m.msgId == msgId)
            stored = m;
    }
    QCOMPARE(stored.msgId, msgId);
    QCOMPARE(stored.status, QString(msgstatus::kReceived));

    const BubbleSender sender{QStringLiteral("小王"), QStringLiteral("http://127.0.0.1:9/a.png")};
    const BubbleSpec fromHistory = bubbleFor(stored, sender);
    const BubbleSpec fromLive = bubbleFor(live, sender);
    QCOMPARE(fromHistory, fromLive);

    // The two specs are known to be equal here, so the checks from this point look at fromLive
    // alone.
    QCOMPARE(fromLive.kind, kind);
    QCOMPARE(payloadOf(fromLive), payload);
    QCOMPARE(fromLive.msgId, msgId);
    QCOMPARE(fromLive.isSelf, own);
    QCOMPARE(fromLive.time, time);
    // The sender is passed for own messages too: the name has to be dropped, but the avatar stays.
    QCOMPARE(fromLive.senderName, own ? QString() : sender.name);
    QCOMPARE(fromLive.avatarUrl, sender.avatarUrl);
    QVERIFY(!fromLive.failed);
    // Ties the last checks to the row names: "text with a reply" and "text with an effect" expect
    // a value, and the others expect none. Renaming those rows without changing this breaks the
    // test.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QCOMPARE(fromLive.reply.value("msgId").toString(),
             tag.startsWith("text with a reply") ? QStringLiteral("q1") : QString());
    QCOMPARE(fromLive.effect,
             tag.startsWith("text with an effect") ? QStringLiteral("slam") : QString());
}

void TestBubbleFor::failureMarksOnlyOwnFailedMessages_data()
{
    // failed and pending hold for own messages only: the peer's rows carry the same statuses and
    // expect false for both. "sending" gives pending, "failed" gives failed, and "sent" neither.
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("pending");
    QTest::newRow("own failed text") << true << "failed"
                                     << "text" << true << false;
    QTest::newRow("own failed picture") << true << "failed"
                                        << "image" << true << false;
    QTest::newRow("own failed voice") << true << "failed"
                                      << "audio" << true << false;
    QTest::newRow("own sending") << true << "sending"
                                 << "text" << false << true;
    QTest::newRow("own sending picture") << true << "sending"
                                         << "image" << false << true;
    QTest::newRow("own sent") << true << "sent"
                              << "text" << false << false;
    QTest::newRow("peer's with a failed status") << false << "failed"
                                                 << "text" << false << false;
    QTest::newRow("peer's with a sending status") << false << "sending"
                                                  << "text" << false << false;
    QTest::newRow("received") << false << "received"
                              << "text" << false << false;
}

void TestBubbleFor::failureMarksOnlyOwnFailedMessages()
{
    QFETCH(bool, own);
    QFETCH(QString, status);
    QFETCH(QString, kind);
    MessageInfo message;
    message.msgId = QStringLiteral("x");
    message.isSelf = own;
    message.status = status;
    message.content =
        kind == "image" ? QStringLiteral("http://127.0.0.1:9/p.png") : QStringLiteral("内容");
    message.kind = messagekind::decide(kind, message.content);
    const BubbleSpec rowSpec = bubbleFor(message, BubbleSender());
    QTEST(rowSpec.failed, "failed");
    QTEST(rowSpec.pending, "pending");
}

void TestBubbleFor::receivedPictureCandidatesInOrder()
{
    // The content itself wins over a kept copy of the same name.
    QTemporaryDir dir;
    const QString direct = dir.filePath(QStringLiteral("kept.png"));
    QFile::copy(QDir::homePath() + QStringLiteral("/.nim/res/kept.png"), direct);
    QCOMPARE(bubblespec::receivedPicture(direct, QString(), QString()), direct);
    // A name alone is looked for in the temporary folder before ~/.nim/res.
    const QString name = QStringLiteral("tmp_%1.png").arg(QCoreApplication::applicationPid());
    // The process id in the name keeps runs at the same time apart in the shared temporary folder;
    // QFile::copy would not overwrite another run's file.
    const QString inTemp = QDir::tempPath() + QLatin1Char('/') + name;
    QFile::copy(direct, inTemp);
    const QString named = QStringLiteral("{\"name\":\"%1\"}").arg(name);
    QCOMPARE(bubblespec::receivedPicture(named, QString(), QString()), inTemp);
    // The copy kept under the message's id comes before any name or path the message carries;
    // another message's copy is not this one's.
    QTemporaryDir folder;
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // keepFile stores the picture under the message id, so m-9 finds the copy whatever its content
    // names, while m-8 falls back to the temporary folder.
    const QString copy = picturecopies::keepFile(folder.path(), QStringLiteral("m-9"), direct);
    QVERIFY(!copy.isEmpty());
    QCOMPARE(bubblespec::receivedPicture(named, QStringLiteral("m-9"), folder.path()), copy);
    QCOMPARE(bubblespec::receivedPicture(broken.fileName(), QStringLiteral("m-9"), folder.path()),
             copy);
    QCOMPARE(bubblespec::receivedPicture(named, QStringLiteral("m-8"), folder.path()), inTemp);
    // The file lies outside the two QTemporaryDir folders, so their clean-up does not remove it.
    QFile::remove(inTemp);
    // A file that is no picture is passed over.
    QCOMPARE(bubblespec::receivedPicture(broken.fileName(), QString(), QString()), QString());
}

void TestBubbleFor::peerPicturesStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<QString>("found"); // relative to the picture folder; empty for none

    QTest::newRow("kept copy") << "ignored.png"
                               << "m-1"
                               << "m-1.png";
    QTest::newRow("a name inside") << "inside.png"
                                   << "m-2"
                                   << "inside.png";
    // Only the last part of the path counts: inside.png is looked up in the picture folder.
    QTest::newRow("a path's name inside") << "/somewhere/else/inside.png"
                                          << "m-2"
                                          << "inside.png";
    QTest::newRow("absolute path outside") << "@outside"
                                           << "m-3"
                                           << "";
    QTest::newRow("climbing out") << "../outside.png"
                                  << "m-3"
                                  << "";
    QTest::newRow("json name climbing out") << "{\"name\":\"../outside.png\"}"
                                            << "m-3"
                                            << "";
    QTest::newRow("parent folder") << ".."
                                   << "m-3"
                                   << "";
    // The link itself lies in the folder but its target does not, so a matching name alone is not
    // enough.
    QTest::newRow("link to a file outside") << "link.png"
                                            << "m-3"
                                            << "";
    // Opening a fifo for reading waits until someone opens it for writing, so a lookup that opened
    // this one the usual way would hang the test.
    QTest::newRow("fifo") << "fifo.png"
                          << "m-3"
                          << "";
}

void TestBubbleFor::peerPicturesStayInsideTheFolder()
{
    QFETCH(QString, content);
    QFETCH(QString, msgId);
    QFETCH(QString, found);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("pictures")));
    const QString folder = root.filePath(QStringLiteral("pictures"));
    // A real picture right beside the folder, so "../outside.png" names an existing file: an empty
    // result comes from the folder rule and not from a missing file.
    const QString outside = root.filePath(QStringLiteral("outside.png"));
    QVERIFY(QFile::copy(QDir::homePath() + QStringLiteral("/.nim/res/kept.png"), outside));
    QVERIFY(QFile::copy(outside, folder + QStringLiteral("/inside.png")));
    QVERIFY(!picturecopies::keepFile(folder, QStringLiteral("m-1"), outside).isEmpty());
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/link.png")));
    QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.png")).constData(), 0600), 0);
    content.replace(QStringLiteral("@outside"), outside);

    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link. canonicalFilePath gives an empty string for a missing file.
    const QString expected =
        found.isEmpty() ? QString() : QFileInfo(folder + QLatin1Char('/') + found).canonicalFilePath();
    QCOMPARE(bubblespec::peerPicture(content, msgId, folder), expected);
    // The own side still opens the path a message it sent carries.
    if (content == outside)
        QCOMPARE(bubblespec::receivedPicture(content, msgId, folder), outside);
}

NUVARIN_TEST_MAIN(TestBubbleFor)
#include "tst_bubblefor.moc"
