/*
 * Feeds an IntranetService with peer frames over a RawLink, or with direct appendMessage calls,
 * and checks where each message ends up: in recentMessages, in history and in history.json, with
 * received pictures stored beside that file. Each test starts from an empty cache folder and a
 * started service named "me"; tests that need other settings or a restart drop that service first,
 * because the next one uses the same folder. Time comes from a manual clock and peers from an
 * in-memory bus, so a test moves both by hand. Frames arrive through the event loop and need
 * TRY_COMPARE, while the effects of a direct call are checked at once.
 */
#include "lanroom/IntranetCodec.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using testsupport::frame;
using testsupport::guidsOf;
using testsupport::lanSeams;
using testsupport::lanService;
using testsupport::LinkedPeer;
using testsupport::ManualClock;
using testsupport::RawLink;
using testsupport::wireMsg;

namespace {

// The text repeats the guid, so a test that changes the text of one copy can tell which copy was
// kept.
IntranetMessage message(const QString &guid, double ts, const QString &domain)
{
    IntranetMessage m;
    m.guid = guid;
    m.from = "b";
    m.nick = "B";
    m.kind = "text";
    m.text = guid;
    m.ts = ts;
    m.domain = domain;
    return m;
}

QString historyPath(const IntranetService &service)
{
    return service.cacheDir() + "/history.json";
}

// Replaces the whole file, so a test decides what the service finds there. QVERIFY returns from
// the function it stands in, which is why this helper has to be void.
void writeHistory(const IntranetService &service, const QList<IntranetMessage> &messages)
{
    QJsonArray items;
    for (const IntranetMessage &m : messages)
        items.append(messageToJson(m));
    QFile file(historyPath(service));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

// A missing or broken file reads as an empty list, since the parsed document then has no array,
// and entries that messageFromJson refuses are left out. A comparison with an expected guid list
// therefore also fails when the file was never written.
QList<IntranetMessage> readHistory(const IntranetService &service)
{
    QFile file(historyPath(service));
    file.open(QIODevice::ReadOnly);
    QList<IntranetMessage> messages;
    for (const QJsonValue &item : QJsonDocument::fromJson(file.readAll()).array()) {
        IntranetMessage m;
        if (messageFromJson(item.toObject(), m))
            messages.append(m);
    }
    return messages;
}

// Only the three picture prefixes count, so history.json and other files in the folder stay out.
// The result is sorted by name, so expected lists must put img_ before lan_.
QStringList pictures(const QString &dir)
{
    return QDir(dir).entryList({"lan_*", "img_*", "sticker_*"}, QDir::Files, QDir::Name);
}

// Without a valid time the file keeps the time of writing. The folder bound test passes times of
// its own to settle which picture is the oldest.
void writeFile(const QString &path, qint64 size, const QDateTime &modified = QDateTime())
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'p'));
    file.flush(); // before the time is set, or closing sets it again
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// A peer's messages entering the room, the history file behind the lists, received pictures.
class TestReceiving : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textAndPictureTakenOnceAcrossTwoLinks();
    void frameBecomesMessage_data();
    void frameBecomesMessage();
    void guidAcceptedAgainAfterTheCapOfOthers();
    void recentAndHistoryCaps();
    void repeatedGuidAddsARowWithoutRewrite();
    void pictureNameStaysInsideTheFolder_data();
    void pictureNameStaysInsideTheFolder();
    void historySurvivesRestart();
    void historyFollowsTheDomain();
    void savingKeepsOtherRoomsAndOurCopyWins();
    void savingKeepsTheNewest1000AcrossRooms();
    void loadTakesThe300Newest();
    void unreadableHistoryKeptAside();
    void cleanupKeepsReferencedPictures();
    void cleanupHoldsTheFolderBound();

private:
    // The bus and the clock are declared before the service that works with them, so they are
    // destroyed after it. The service sees later changes to both, which is how a test moves time
    // or adds a peer in the middle of a run.
    MdnsBus m_bus;
    ManualClock m_clock;
    std::unique_ptr<IntranetService> m_service;
    std::unique_ptr<RawLink> m_link;
};

// Runs before each data row as well. The folder has to be emptied before start(), which loads
// history.json: rows of an earlier test would otherwise appear in recentMessages and upset the
// counts.
void TestReceiving::init()
{
    QDir(QDir::homePath() + "/lan-me").removeRecursively();
    m_service = lanService(m_bus, m_clock, "me");
    QVERIFY(m_service->imHooked);
    m_service->start();
    m_link = std::make_unique<RawLink>();
    QVERIFY(m_link->connectTo(*m_service));
}

// The peer's end closes before the service it is connected to. Tests that build their own service
// repeat this order by hand.
void TestReceiving::cleanup()
{
    m_link.reset();
    m_service.reset();
}

// Both links to the same peer carry the same two messages, four frames in all. The guid makes them
// one message each, so two rows and two change signals must come out, whichever link is read
// first.
void TestReceiving::textAndPictureTakenOnceAcrossTwoLinks()
{
    LinkedPeer links;
    QVERIFY(links.open());
    QSignalSpy changed(links.me.get(), &IntranetService::messagesChanged);
    // The length is given because the bytes contain a zero: without it the array would end before
    // \x00 and the comparison with the stored file would no longer cover binary data.
    const QByteArray jpeg("\xff\xd8\xff\xe0 picture bytes \x00\x01", 21);
    IntranetWireMsg picture = wireMsg("p", "pic-1", QString());
    picture.kind = "image";
    picture.img = QString::fromLatin1(jpeg.toBase64());
    for (RawLink *end : {links.toP, &links.fromP}) {
        end->sendMsg(wireMsg("p", "text-1", "hello"));
        end->sendMsg(picture);
    }
    TRY_COMPARE(links.me->recentMessages.size(), 2);
    // The list already has its two rows when the second copies may still be on their way, so they
    // get time to do harm before the counts are checked.
    QTest::qWait(50);
    QCOMPARE(guidsOf(links.me->recentMessages), QStringList({"text-1", "pic-1"}));
    QCOMPARE(changed.size(), 2);

    const IntranetMessage image = links.me->recentMessages.last();
    const QString path = links.me->cacheDir() + "/lan_pic-1.jpg";
    QCOMPARE(image.kind, QString("image"));
    QCOMPARE(image.imageSource, path);
    QVERIFY(image.text.isNull());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), jpeg);
    QCOMPARE(guidsOf(readHistory(*links.me)), QStringList({"text-1", "pic-1"}));
}

void TestReceiving::frameBecomesMessage_data()
{
    // Each row gives a raw frame and the message expected from it. Raw JSON is used instead of
    // wireMsg so that a field can be absent, empty or of the wrong type.
    QTest::addColumn<QByteArray>("json");
    // nick|avatar|kind|text|imageSource|ts|mine|status|anon|domain; "now" is the arrival time
    QTest::addColumn<QString>("message");

    const auto row = [](const char *name, const char *json, const char *message) {
        QTest::newRow(name) << QByteArray(json) << QString::fromUtf8(message);
    };
    row("named sender",
        R"({"t":"msg","guid":"g","from":"b","nick":"Bee","avatar":"u","domain":"LAN-a",)"
        R"("ts":12.5,"kind":"text","text":"hi"})",
        "Bee|u|text|hi|<null>|12.5|-|sent|-|LAN-a");
    row("anonymous without nick",
        R"({"t":"msg","guid":"g","from":"b","avatar":"u","ts":1,"text":"hi","anon":true})",
        "匿名|<null>|text|hi|<null>|1|-|sent|anon|<null>");
    row("anonymous with an empty nick",
        R"({"t":"msg","guid":"g","from":"b","nick":"","avatar":"u","ts":1,"anon":true})",
        "匿名|<null>|text|<null>|<null>|1|-|sent|anon|<null>");
    // The nick given is kept, yet the avatar is still dropped: anonymity removes the picture of
    // the sender in each anonymous row, while the substitute nick appears only where none or an
    // empty one was sent.
    row("anonymous with nick",
        R"({"t":"msg","guid":"g","from":"b","nick":"Fox","avatar":"u","ts":1,"anon":true})",
        "Fox|<null>|text|<null>|<null>|1|-|sent|anon|<null>");
    // Only a JSON true makes a message anonymous, so here the avatar stays and no substitute nick
    // is filled in.
    row("anon as a string is not anonymous",
        R"({"t":"msg","guid":"g","from":"b","avatar":"u","ts":1,"anon":"true"})",
        "<null>|u|text|<null>|<null>|1|-|sent|-|<null>");
    // An empty text stays an empty string, seen as nothing between two bars, whereas a missing
    // text is null and shown as <null>.
    row("no kind", R"({"t":"msg","guid":"g","from":"b","ts":1,"text":""})",
        "<null>|<null>|text||<null>|1|-|sent|-|<null>");
    row("blank kind", R"({"t":"msg","guid":"g","from":"b","ts":1,"kind":"  "})",
        "<null>|<null>|text|<null>|<null>|1|-|sent|-|<null>");
    row("other kind kept",
        R"({"t":"msg","guid":"g","from":"b","ts":1,"kind":"groupCard","text":"{}"})",
        "<null>|<null>|groupCard|{}|<null>|1|-|sent|-|<null>");
    row("ts 0 is the arrival time", R"({"t":"msg","guid":"g","from":"b","ts":0})",
        "<null>|<null>|text|<null>|<null>|now|-|sent|-|<null>");
    row("no ts is the arrival time", R"({"t":"msg","guid":"g","from":"b"})",
        "<null>|<null>|text|<null>|<null>|now|-|sent|-|<null>");
    row("negative ts is the arrival time", R"({"t":"msg","guid":"g","from":"b","ts":-4})",
        "<null>|<null>|text|<null>|<null>|now|-|sent|-|<null>");
    row("img that decodes to nothing", R"({"t":"msg","guid":"g","from":"b","ts":1,"img":"===="})",
        "<null>|<null>|text|<null>|<null>|1|-|sent|-|<null>");
}

void TestReceiving::frameBecomesMessage()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    // The clock counts milliseconds and messages carry seconds, so this arrival time becomes ts
    // 1700000123.456. It must be set before the frame is sent, as a frame with a missing, zero or
    // negative ts takes the time from here.
    m_clock.nowMs = 1700000123456;
    m_link->send(frame(json));
    TRY_COMPARE(m_service->recentMessages.size(), 1);
    const IntranetMessage &m = m_service->recentMessages.first();
    // QString compares a null and an empty string as equal, so null is spelled out to keep the two
    // apart.
    const auto show = [](const QString &text) { return text.isNull() ? QString("<null>") : text; };
    const QString ts = m.ts == 1700000123.456 ? QString("now") : QString::number(m.ts);
    // All ten fields go into one string, so a failure prints the whole message and not just the
    // first field that differs.
    QCOMPARE(QStringList({show(m.nick), show(m.avatar), show(m.kind), show(m.text),
                          show(m.imageSource), ts, m.mine ? "mine" : "-", show(m.status),
                          m.anon ? "anon" : "-", show(m.domain)})
                 .join('|'),
             message);
    QCOMPARE(m.guid, QString("g"));
    QCOMPARE(m.from, QString("b"));
    QVERIFY(pictures(m_service->cacheDir()).isEmpty());
}

// The guids known are bounded (by a cap of the seams here, so that each message's rewrite of the
// history file stays cheap): a guid is taken again once the cap of others came after it, not
// before.
void TestReceiving::guidAcceptedAgainAfterTheCapOfOthers()
{
    constexpr int kCap = 16;
    m_link.reset();
    m_service.reset();
    IntranetSeams seams = lanSeams(m_bus, m_clock, "me");
    seams.seenGuidCap = kCap;
    m_service = std::make_unique<IntranetService>(testsupport::programIm(), seams);
    m_service->start();
    m_link = std::make_unique<RawLink>();
    QVERIFY(m_link->connectTo(*m_service));

    // The sequence is X, o0 to o14, then X again. With a cap of 16 these sixteen different guids
    // just fit, so the second X is still known and must be dropped.
    QByteArray frames = frame(wireMsg("b", "X"));
    for (int i = 0; i < kCap - 1; ++i)
        frames += frame(wireMsg("b", QString("o%1").arg(i)));
    frames += frame(wireMsg("b", "X"));
    m_link->send(frames);
    // Until the first frame is read the list is empty, and last() on it is undefined.
    const auto lastGuid = [this] {
        return m_service->recentMessages.isEmpty() ? QString()
                                                   : m_service->recentMessages.last().guid;
    };
    const QString lastOther = QString("o%1").arg(kCap - 2);
    TRY_COMPARE(lastGuid(), lastOther);
    // Had the repeated X been accepted, it would become the last row; the wait gives it time to
    // show up.
    QTest::qWait(20);
    QCOMPARE(m_service->recentMessages.last().guid, lastOther); // X was still known
    QCOMPARE(m_service->recentMessages.size(), kCap);

    // o15 is the seventeenth guid and pushes X out, so the X behind it counts as new and in turn
    // pushes out o0.
    m_link->send(frame(wireMsg("b", QString("o%1").arg(kCap - 1))) + frame(wireMsg("b", "X")));
    TRY_COMPARE(lastGuid(), QString("X"));
    // The guids are held in two containers, one for lookup and one for age. Both must stay at the
    // cap, or one of them would keep guids the other has dropped.
    QCOMPARE(m_service->seenGuids.size(), kCap);
    QCOMPARE(m_service->seenGuidOrder.size(), kCap);
    QCOMPARE(m_service->seenGuidOrder.last(), QString("X"));
}

void TestReceiving::recentAndHistoryCaps()
{
    // Both lists full, the file holding what the history holds.
    for (int i = 0; i < IntranetService::kHistoryCap - 1; ++i)
        m_service->history.append(message(QString("m%1").arg(i), i, "LAN-me"));
    // The history now holds m0 to m998 and the recent list gets m700 to m998, each one short of
    // its cap. The 700 is kHistoryCap minus kRecentCap and has to follow if either changes.
    // Filling the lists directly avoids a rewrite of the file for each message.
    for (int i = 0; i < IntranetService::kRecentCap - 1; ++i)
        m_service->recentMessages.append(m_service->history.at(700 + i));
    QSignalSpy changed(m_service.get(), &IntranetService::messagesChanged);
    m_service->appendMessage(message("m999", 999, "LAN-me"));
    QCOMPARE(readHistory(*m_service).size(), IntranetService::kHistoryCap);
    QCOMPARE(m_service->recentMessages.size(), IntranetService::kRecentCap);

    // One more pushes the oldest out of each.
    m_service->appendMessage(message("m1000", 1000, "LAN-me"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(m_service->recentMessages.size(), IntranetService::kRecentCap);
    QCOMPARE(m_service->recentMessages.first().guid, QString("m701"));
    QCOMPARE(m_service->recentMessages.last().guid, QString("m1000"));
    QCOMPARE(m_service->history.size(), IntranetService::kHistoryCap);
    QCOMPARE(m_service->history.first().guid, QString("m1"));
    const QList<IntranetMessage> stored = readHistory(*m_service);
    QCOMPARE(stored.size(), IntranetService::kHistoryCap);
    QCOMPARE(stored.first().guid, QString("m1"));
    QCOMPARE(stored.last().guid, QString("m1000"));
}

// A guid seen before is treated differently by the two lists: recentMessages shows the second copy
// as a row of its own, while history keeps the first copy and the file is left alone. The marker
// row would vanish if appendMessage saved again.
void TestReceiving::repeatedGuidAddsARowWithoutRewrite()
{
    m_service->appendMessage(message("X", 1, "LAN-me"));
    // A stand-in for the file shows whether it is written again.
    writeHistory(*m_service, {message("marker", 2, "LAN-me")});
    QSignalSpy changed(m_service.get(), &IntranetService::messagesChanged);
    IntranetMessage again = message("X", 3, "LAN-me");
    again.text = "second";
    m_service->appendMessage(again);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(guidsOf(m_service->recentMessages), QStringList({"X", "X"}));
    QCOMPARE(m_service->recentMessages.last().text, QString("second"));
    QCOMPARE(m_service->history.size(), 1);
    QCOMPARE(m_service->history.first().text, QString("X"));
    QCOMPARE(guidsOf(readHistory(*m_service)), QStringList{"marker"});
}

// The rows mark where a guid stops serving as a file name: 64 characters pass and 65 do not, and
// separators, dots, blanks and characters outside ASCII are refused. A refused name does not cost
// the message or its picture.
void TestReceiving::pictureNameStaysInsideTheFolder_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<bool>("nameKept");
    QTest::newRow("plain") << "abc-DEF-123" << true;
    QTest::newRow("64 characters") << QString(64, 'a') << true;
    QTest::newRow("parent folder") << "../x" << false;
    QTest::newRow("two levels up") << "../../x" << false;
    QTest::newRow("sub folder") << "a/b" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("absolute") << "/tmp/x" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("space") << "a b" << false;
    // In a regular expression a closing $ also matches just before a final newline, so a check
    // built on it would keep this name.
    QTest::newRow("newline at the end") << "abc\n" << false;
    QTest::newRow("65 characters") << QString(65, 'a') << false;
    QTest::newRow("not ASCII") << "图片" << false;
}

void TestReceiving::pictureNameStaysInsideTheFolder()
{
    QFETCH(QString, guid);
    QFETCH(bool, nameKept);
    const QString dir = m_service->cacheDir();
    // Taken before the frame goes out and compared at the end, so a file that landed one level up
    // is noticed whatever its name.
    const QStringList outsideBefore =
        QDir(dir + "/..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    IntranetWireMsg msg = wireMsg("b", guid, QString());
    msg.kind = "image";
    msg.img = QString::fromLatin1(QByteArray("jpeg-bytes").toBase64());
    m_link->sendMsg(msg);
    TRY_COMPARE(m_service->recentMessages.size(), 1);

    const QStringList stored = pictures(dir);
    QCOMPARE(stored.size(), 1);
    const QString name = stored.first();
    if (nameKept) {
        QCOMPARE(name, "lan_" + guid + ".jpg");
    } else {
        // A refused guid is replaced by a fresh UUID in lower-case hex. The anchored pattern must
        // match the whole name, so no part of the guid can remain before or after it. The message
        // itself still carries the guid as sent.
        static const QRegularExpression fresh(QRegularExpression::anchoredPattern(
            "lan_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.jpg"));
        QVERIFY2(fresh.match(name).hasMatch(), qPrintable(name));
    }
    QCOMPARE(m_service->recentMessages.first().imageSource, dir + "/" + name);
    QCOMPARE(m_service->recentMessages.first().guid, guid);
    QCOMPARE(QDir(dir + "/..").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
    QVERIFY(!QFile::exists(dir + "/../x") && !QFile::exists("/tmp/x.jpg"));
}

void TestReceiving::historySurvivesRestart()
{
    m_link->sendMsg(wireMsg("b", "kept", "hi", "LAN-me"));
    TRY_COMPARE(m_service->recentMessages.size(), 1);
    m_link.reset();
    m_service.reset();

    auto again = lanService(m_bus, m_clock, "me");
    // The spy has to exist before start(), because the stored rows are loaded, and the one signal
    // for them sent, during that call.
    QSignalSpy changed(again.get(), &IntranetService::messagesChanged);
    again->start();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(guidsOf(again->recentMessages), QStringList{"kept"});
    QCOMPARE(again->recentMessages.first().text, QString("hi"));
    // A message of this run leaves the earlier one in the file.
    again->appendMessage(message("new", 2, "LAN-me"));
    QCOMPARE(guidsOf(readHistory(*again)), QStringList({"kept", "new"}));
}

void TestReceiving::historyFollowsTheDomain()
{
    // A bus of its own keeps the service made by init() out of this room; as a peer it could take
    // part in deciding the domain.
    MdnsBus bus;
    auto b = lanService(bus, m_clock, "b");
    b->start();
    QCOMPARE(b->domain, QString("LAN-b"));
    b->appendMessage(message("in-b", 1, "LAN-b"));
    b->appendMessage(message("no-domain", 2, QString()));

    // a joins: the room becomes a's, with a's history.
    bus.inject(testsupport::peerAnswer("a", testsupport::refusedPort(), {"accid=a"}), "127.0.0.1");
    QCOMPARE(b->domain, QString("LAN-a"));
    // The row without a domain shows in whichever room is current. in-b is only hidden: it stays
    // in the file under LAN-b.
    QCOMPARE(guidsOf(b->recentMessages), QStringList{"no-domain"});
    b->appendMessage(message("in-a", 3, "LAN-a"));

    // a leaves: back to b's own room, and nothing was lost.
    m_clock.nowMs += IntranetService::kPeerTimeoutMs + 1;
    b->onTick();
    QCOMPARE(b->domain, QString("LAN-b"));
    QCOMPARE(guidsOf(b->recentMessages), QStringList({"in-b", "no-domain"}));
    QCOMPARE(guidsOf(readHistory(*b)), QStringList({"in-b", "no-domain", "in-a"}));
}

// Saving merges the service's rows into what the file already holds. Rows of other domains must
// survive, and for a guid present on both sides the service's copy replaces the stored one, so G
// changes from sending to failed and still stands between x2 and x3.
void TestReceiving::savingKeepsOtherRoomsAndOurCopyWins()
{
    IntranetMessage sending = message("G", 4, "LAN-me");
    sending.status = "sending";
    writeHistory(*m_service, {message("x1", 1, "LAN-x"), message("x2", 2, "TEAM-9"), sending,
                              message("x3", 5, "LAN-x")});
    IntranetMessage failed = sending;
    failed.status = "failed";
    m_service->appendMessage(failed);
    m_service->appendMessage(message("N", 6, "LAN-me"));

    const QList<IntranetMessage> stored = readHistory(*m_service);
    QCOMPARE(guidsOf(stored), QStringList({"x1", "x2", "G", "x3", "N"}));
    QCOMPARE(stored.at(2).status, QString("failed"));
    QCOMPARE(stored.at(1).domain, QString("TEAM-9"));
}

void TestReceiving::savingKeepsTheNewest1000AcrossRooms()
{
    QList<IntranetMessage> others;
    for (int i = 0; i < 995; ++i)
        others.append(message(QString("x%1").arg(i), i, "LAN-x"));
    writeHistory(*m_service, others);
    // The 995 stored rows and these ten make 1005, five over the cap. The cap counts all rooms
    // together, and the foreign rows with times 0 to 994 are the oldest, so x0 to x4 are dropped
    // and x5 becomes the first.
    for (int i = 0; i < 10; ++i)
        m_service->appendMessage(message(QString("n%1").arg(i), 2000 + i, "LAN-me"));
    const QList<IntranetMessage> stored = readHistory(*m_service);
    QCOMPARE(stored.size(), IntranetService::kHistoryCap);
    QCOMPARE(stored.first().guid, QString("x5"));
    QCOMPARE(stored.last().guid, QString("n9"));
}

void TestReceiving::loadTakesThe300Newest()
{
    QList<IntranetMessage> stored;
    // 37 and 500 share no factor, so each time from 0 to 499 occurs exactly once, but shuffled:
    // row 1 gets 37 and row 14 gets 518 % 500 = 18. Taking the last 300 rows of the file would
    // thus give the wrong ones.
    for (int i = 0; i < 500; ++i) // times out of order
        stored.append(message(QString("m%1").arg(i), (i * 37) % 500, "LAN-me"));
    for (int i = 0; i < 50; ++i)
        stored.append(message(QString("x%1").arg(i), 1000 + i, "LAN-x"));
    m_service->stop();
    m_service->appendMessage(message("loose", 499.5, QString()));
    m_service->appendMessage(message("elsewhere", 499.7, "LAN-zz"));
    // Written after the two appends, which save the file themselves, so that it holds just these
    // 550 rows and "loose" is known in memory only.
    writeHistory(*m_service, stored);
    // With no domain set, start() has to settle it anew and load that room's rows, merging them
    // with those already in memory.
    m_service->domain.clear();

    QSignalSpy changed(m_service.get(), &IntranetService::messagesChanged);
    m_service->start();
    QCOMPARE(changed.size(), 1);
    const QList<IntranetMessage> &recent = m_service->recentMessages;
    QCOMPARE(recent.size(), IntranetService::kRecentCap);
    QVERIFY(std::is_sorted(
        recent.cbegin(), recent.cend(),
        [](const IntranetMessage &a, const IntranetMessage &b) { return a.ts < b.ts; }));
    // "loose" at 499.5 takes one of the 300 places, which leaves 299 for the times 499 down to
    // 201. "elsewhere" is newer still but belongs to another room, and so do the LAN-x rows from
    // 1000 up.
    QCOMPARE(recent.first().ts, 201.0);
    QCOMPARE(recent.last().guid, QString("loose"));
    for (const IntranetMessage &m : recent)
        QVERIFY(m.domain == "LAN-me" || m.guid == "loose");
    // Loading changes no file.
    QCOMPARE(readHistory(*m_service).size(), 550);
}

void TestReceiving::unreadableHistoryKeptAside()
{
    QFile file(historyPath(*m_service));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    QSignalSpy changed(m_service.get(), &IntranetService::messagesChanged);
    // Nothing could be read, so the lists do not change and no signal is sent.
    m_service->loadHistory("LAN-me");
    QCOMPARE(changed.size(), 0);

    // This append saves a new file holding m alone. The old bytes must not be lost by that, so
    // they have to turn up unchanged in exactly one file set aside.
    m_service->appendMessage(message("m", 1, "LAN-me"));
    QCOMPARE(guidsOf(readHistory(*m_service)), QStringList{"m"});
    const QStringList aside =
        QDir(m_service->cacheDir()).entryList({"history.json.unreadable-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(m_service->cacheDir() + "/" + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{not json"));
}

// A picture stays if a row in the file, a row in memory or an outbox entry names it; one file is
// set up for each of the three. The other pictures go, while files without a picture prefix are
// not touched. The stored rows are of another room, so references count across domains.
void TestReceiving::cleanupKeepsReferencedPictures()
{
    const QString dir = m_service->cacheDir();
    for (const char *name : {"lan_file.jpg", "lan_memory.jpg", "img_outbox.jpg", "lan_gone.jpg",
                             "img_gone.png", "sticker_gone.gif", "notes.txt", "registry.ini"})
        writeFile(dir + "/" + name, 10);
    IntranetMessage inFile = message("f", 1, "LAN-x");
    inFile.imageSource = dir + "/lan_file.jpg";
    writeHistory(*m_service, {inFile, message("t", 2, "LAN-x")});
    IntranetMessage inMemory = message("m", 3, QString());
    // The path takes a detour through the parent folder and back. It names the same file, but
    // comparing the strings as they stand would miss that and delete a picture still in use.
    inMemory.imageSource = dir + "/../" + QFileInfo(dir).fileName() + "/lan_memory.jpg";
    m_service->recentMessages.append(inMemory);
    IntranetOutboxItem waiting;
    waiting.guid = "o";
    waiting.localImagePath = dir + "/img_outbox.jpg";
    m_service->outbox.append(waiting);

    m_service->cleanupPictures();
    QCOMPARE(pictures(dir), QStringList({"img_outbox.jpg", "lan_file.jpg", "lan_memory.jpg"}));
    QVERIFY(QFile::exists(dir + "/notes.txt") && QFile::exists(dir + "/registry.ini"));
}

// Being named by a stored row does not protect a picture once the folder is over its bound;
// waiting in the outbox does.
void TestReceiving::cleanupHoldsTheFolderBound()
{
    m_link.reset();
    m_service.reset();
    IntranetSeams seams = lanSeams(m_bus, m_clock, "me");
    seams.pictureCacheBytes = 2500;
    auto service = std::make_unique<IntranetService>(testsupport::programIm(), seams);
    const QString dir = service->cacheDir();
    // Times in the past, ten seconds apart, make the age order certain: img_waiting is the oldest,
    // then p1 to p4, and a picture received later in the test is newer than all of them.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    writeFile(dir + "/img_waiting.jpg", 1000, start);
    QList<IntranetMessage> stored;
    for (int i = 1; i <= 4; ++i) {
        const QString name = QString("lan_p%1.jpg").arg(i);
        writeFile(dir + "/" + name, 1000, start.addSecs(i * 10));
        IntranetMessage m = message(QString("p%1").arg(i), i, "LAN-me");
        m.imageSource = dir + "/" + name;
        stored.append(m);
    }
    writeHistory(*service, stored);
    IntranetOutboxItem waiting;
    waiting.guid = "w";
    waiting.localImagePath = dir + "/img_waiting.jpg";
    service->appendOutbox(waiting); // stored, so the start below loads it again

    // Over the bound the oldest pictures go first; the one still to be sent stays.
    service->cleanupPictures();
    QCOMPARE(pictures(dir), QStringList({"img_waiting.jpg", "lan_p4.jpg"}));

    // A received picture runs the cleanup too.
    service->start();
    RawLink link;
    QVERIFY(link.connectTo(*service));
    IntranetWireMsg msg = wireMsg("b", "p5", QString());
    msg.kind = "image";
    msg.img = QString::fromLatin1(QByteArray(1000, 'j').toBase64());
    link.sendMsg(msg);
    // p5 brings the folder to 3000 bytes, so p4, now the oldest that may go, is removed. The count
    // of five rows shows that messages outlive their pictures: p1 to p4 are still listed.
    TRY_COMPARE(service->recentMessages.size(), 5);
    QCOMPARE(pictures(dir), QStringList({"img_waiting.jpg", "lan_p5.jpg"}));
}

NUVARIN_TEST_MAIN(TestReceiving)
#include "tst_receiving.moc"
