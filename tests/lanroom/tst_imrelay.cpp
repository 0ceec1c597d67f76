/*
 * Sends messages into NimService through the nim::testing hooks and checks what reaches the
 * IntranetService room. They arrive live with deliver(), or as a server log that
 * queryIntranetTeamMessages() fetches; some tests add a RawLink for the LAN side. Both services
 * are singletons, so init() clears what an earlier test left, signs in, makes a team and binds the
 * room to it. Work in the IM layer is finished only after waitForIdle(), and results are then read
 * from recentMessages, history and the signal spies.
 */
#include "app/NimService.h"
#include "core/Paths.h"
#include "lanroom/IntranetCodec.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/LanRoomFixture.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>

using testsupport::guidsOf;
using testsupport::RawLink;

namespace {

NimService *imService()
{
    return NimService::instance();
}

// The room the IM service hands its team and relay messages to.
IntranetService *room()
{
    return IntranetService::instance();
}

// Counts on through all tests and is never reset, so message ids stay unique for the whole run,
// and so do the team ids that groupCardRegistration builds from it.
int serial = 0;
// Milliseconds, as in the IM layer; the room's ts is in seconds, which is why the checks divide by
// 1000.0.
const qint64 kBaseTime = 1700000000000;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Messages get later times in the order they are built. With serial at 0, the first is "im-1" at
// kBaseTime + 1. A test that needs another time or type overwrites the field afterwards.
nim::IMMessage imMessage(const QString &from, const QString &to, int toType, int msgType,
                         const QString &body, const QString &extension)
{
    nim::IMMessage m;
    m.from_id = from.toStdString();
    m.to_accid = to.toStdString();
    m.to_type = toType;
    m.msg_type = msgType;
    m.msg_body = body.toStdString();
    m.client_msg_id = "im-" + std::to_string(++serial);
    m.time = kBaseTime + serial;
    // The extension travels as a JSON string inside server_ext, not as a nested object. An empty
    // string leaves server_ext untouched, which stands for a message without extension.
    if (!extension.isEmpty()) {
        m.server_ext = Json::Value(Json::objectValue);
        m.server_ext["serverExtension"] = extension.toStdString();
    }
    return m;
}

// Returns once the layer is idle, so callers can check the room straight away. A failed QVERIFY
// leaves only this helper: the test is marked as failed but its body runs on.
void deliver(const nim::IMMessage &m)
{
    nim::testing::injectReceivedMessage(m);
    QVERIFY(nim::testing::waitForIdle());
}

// Returns the serialised text, since that exact string is what the room is expected to show as the
// text of a group card.
QString cardOf(const QString &teamId, const QString &creator)
{
    IntranetTeamCard card;
    card.teamId = teamId;
    card.teamName = "Lunch";
    card.creatorAccid = creator;
    card.creatorNick = creator;
    return teamCardToJson(card);
}

int countOf(const QList<IntranetMessage> &messages, const QString &guid)
{
    return int(std::count_if(messages.cbegin(), messages.cend(),
                             [&guid](const IntranetMessage &m) { return m.guid == guid; }));
}

// Takes the list by value, so sorting leaves the caller's list as it was. It is for comparisons
// where order is checked separately or does not matter.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Returns the first match, or nullptr. The pointer refers into the given list, so it must not be
// used after the list changes, nor be taken from a temporary one.
const IntranetMessage *find(const QList<IntranetMessage> &messages, const QString &guid)
{
    for (const IntranetMessage &m : messages) {
        if (m.guid == guid)
            return &m;
    }
    return nullptr;
}

} // namespace

// The way back from the IM layer into the room: the bound team's messages, one-to-one relays,
// the team's history and the group cards they carry.
class TestImRelay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void teamMessage_data();
    void teamMessage();
    void mirroredMessageShownOnce_data();
    void mirroredMessageShownOnce();
    void relay_data();
    void relay();
    void groupCardRegistration_data();
    void groupCardRegistration();
    void historyTakeover();
    void historyKeepsTheNewest();
    void staleHistoryDropped_data();
    void staleHistoryDropped();

private:
    // A team text from another member, carrying the room's extension.
    nim::IMMessage teamText(const QString &from, const QString &body, const QJsonObject &ext = {})
    {
        // An empty object becomes an empty string and not "{}", so the message then carries no
        // server_ext at all.
        return imMessage(from, m_team, nim::kSessionTypeTeam, nim::kMessageTypeText, body,
                         ext.isEmpty() ? QString() : compact(ext));
    }
    // What the room reads is the content in the extension; the body is the same filler for every
    // relay.
    nim::IMMessage relayFrom(const QString &from, const QString &content)
    {
        return imMessage(from, "me", nim::kSessionTypeP2P, nim::kMessageTypeText, "relay", content);
    }

    // Bus and clock are shared by all tests of the class and handed to the room anew by init().
    MdnsBus m_bus;
    testsupport::ManualClock m_clock;
    QString m_team;
};

// The order counts: the room is stopped and emptied before it gets its seams and starts, and it is
// bound to the team only once the team and its members exist.
void TestImRelay::init()
{
    room()->stop();
    QVERIFY(testsupport::signInAfresh(imService()));
    // The registry on disk outlives a test. Left in place, teams registered earlier could still be
    // known when isIntranetTeam() is checked.
    QFile::remove(paths::intranetRegistryFile());
    QDir(QDir::homePath() + "/lan-me").removeRecursively();
    // The lists belong to the singleton and are cleared here by hand, because later checks count
    // their entries exactly.
    room()->recentMessages.clear();
    room()->history.clear();
    QVERIFY(room()->setSeams(testsupport::lanSeams(m_bus, m_clock, "me", "Me")));
    room()->start();
    QVERIFY(room()->running);

    // The room's team, made in the IM layer, with the member nicks the layer reports.
    m_team.clear();
    // The answer comes through a callback, so the id is there only after waitForIdle(). A refusal
    // leaves m_team empty, as it was just cleared, and the check below stops the setup.
    imService()->createTeamForIntranet("Room", [this](bool ok, const QString &tid) {
        if (ok)
            m_team = tid;
    });
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(!m_team.isEmpty());
    Json::Value alice(Json::objectValue);
    alice["accid"] = "alice";
    alice["nick"] = "Alice In Team";
    Json::Value me(Json::objectValue);
    me["accid"] = "me";
    // "me" is listed without a nick and other senders are not listed at all, so only alice has a
    // team nick to show.
    nim::testing::putTeamMembers(m_team.toStdString(), {me, alice});
    imService()->fetchTeamMembers(m_team);
    QVERIFY(nim::testing::waitForIdle());
    // Checked here because later tests expect this nick on alice's messages; a fetch that brought
    // nothing would otherwise surface there as a confusing failure.
    QCOMPARE(imService()->getTeamMemberNick(m_team, "alice"), QStringLiteral("Alice In Team"));

    // Registering the team and binding the room to it are separate steps. The group card test asks
    // the registry, while staleHistoryDropped compares an answer with the bound id.
    IntranetService::addIntranetTeamId("me", m_team);
    room()->boundTeamId = m_team;
    // Gives the "master" rows a sender that counts as the room's master, whose team messages are
    // dropped.
    room()->masterAccid = "master";
}

void TestImRelay::cleanup()
{
    // Qt Test calls this after a failed test too, so the room does not keep running into the next
    // one.
    room()->stop();
}

void TestImRelay::teamMessage_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QJsonObject>("ext");
    QTest::addColumn<QString>("kind"); // empty: nothing enters the room
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("text");

    const int text = nim::kMessageTypeText;
    QTest::newRow("text") << "alice" << text << "hello" << QJsonObject() << "text"
                          << "Alice In Team"
                          << "hello";
    // The "g" guid does not help: the message type alone keeps a tip out of the room.
    QTest::newRow("tips") << "alice" << int(nim::kMessageTypeTips) << "joined"
                          << QJsonObject{{"g", "t"}} << ""
                          << ""
                          << "";
    QTest::newRow("notification") << "alice" << int(nim::kMessageTypeNotification) << "n"
                                  << QJsonObject() << ""
                                  << ""
                                  << "";
    QTest::newRow("from the master") << "master" << text << "hi" << QJsonObject() << ""
                                     << ""
                                     << "";
    // Live messages from this account are dropped, whereas historyTakeover shows that the same
    // kind of message is accepted from the team's history.
    QTest::newRow("own message") << "me" << text << "mine" << QJsonObject() << ""
                                 << ""
                                 << "";
    // A string under "anon" replaces the sender's team nick as it stands.
    QTest::newRow("anon nickname")
        << "alice" << text << "who" << QJsonObject{{"anon", "呆萌柴犬421"}} << "text"
        << "呆萌柴犬421"
        << "who";
    // The number 1 gives a fixed anonymous name, while the boolean true in the next row is not
    // taken for 1 and leaves the team nick in place.
    QTest::newRow("anon 1") << "alice" << text << "who" << QJsonObject{{"anon", 1}} << "text"
                            << "匿名"
                            << "who";
    QTest::newRow("anon true") << "alice" << text << "who" << QJsonObject{{"anon", true}} << "text"
                               << "Alice In Team"
                               << "who";
    // The visible body is only a placeholder; the room takes the card's JSON from the extension as
    // its text.
    QTest::newRow("card with the card body")
        << "alice" << text << "[群名片]" << QJsonObject{{"card", cardOf("990", "bob")}}
        << "groupCard"
        << "Alice In Team" << cardOf("990", "bob");
    // The image type wins over the card in the extension: the kind stays "image" and the card text
    // is not used.
    QTest::newRow("image with a card") << "alice" << int(nim::kMessageTypeImage) << ""
                                       << QJsonObject{{"card", cardOf("990", "bob")}} << "image"
                                       << "Alice In Team" << QString();
    // Audio, file and custom messages have no kind of their own in the room. They come in as
    // "text" with the body unchanged.
    QTest::newRow("audio") << "alice" << int(nim::kMessageTypeAudio) << "[语音]" << QJsonObject()
                           << "text"
                           << "Alice In Team"
                           << "[语音]";
    QTest::newRow("file") << "alice" << int(nim::kMessageTypeFile) << "a.pdf" << QJsonObject()
                          << "text"
                          << "Alice In Team"
                          << "a.pdf";
    QTest::newRow("custom") << "alice" << int(nim::kMessageTypeCustom) << "{}" << QJsonObject()
                            << "text"
                            << "Alice In Team"
                            << "{}";
    // zed is not among the team members, so the name falls back to the display name, which here
    // equals the accid.
    QTest::newRow("unknown sender: display name")
        << "zed" << text << "hi" << QJsonObject() << "text"
        << "zed"
        << "hi";
}

void TestImRelay::teamMessage()
{
    QFETCH(QString, from);
    QFETCH(int, msgType);
    QFETCH(QString, body);
    QFETCH(QJsonObject, ext);
    QFETCH(QString, kind);

    // Both spies are attached before delivery; one shows that the chat hears nothing, the other
    // that the room reports exactly one change or none.
    QSignalSpy chat(imService(), &NimService::messageReceived);
    QSignalSpy changed(room(), &IntranetService::messagesChanged);
    nim::IMMessage m = teamText(from, body, ext);
    // teamText() always builds a text message, so the type from the row is set afterwards.
    m.msg_type = msgType;
    const bool image = msgType == nim::kMessageTypeImage;
    // The picture's address comes from the attachment's JSON, not from the body, and ends up in
    // imageSource.
    if (image)
        m.msg_attach = R"({"url":"http://files/p.png"})";
    deliver(m);

    // Messages of a room team never enter the ordinary chat.
    QCOMPARE(chat.size(), 0);
    QVERIFY(!imService()->messageCache.contains(m_team));
    if (kind.isEmpty()) {
        QVERIFY(room()->recentMessages.isEmpty());
        QCOMPARE(changed.size(), 0);
        return;
    }
    QCOMPARE(changed.size(), 1);
    QCOMPARE(room()->recentMessages.size(), 1);
    const IntranetMessage message = room()->recentMessages.first();
    // Without a "g" in the extension, the message's client id serves as its guid.
    QCOMPARE(message.guid, QString::fromStdString(m.client_msg_id));
    QCOMPARE(message.kind, kind);
    QTEST(message.nick, "nick");
    QTEST(message.text, "text");
    QCOMPARE(message.from, from);
    QCOMPARE(message.imageSource, image ? QStringLiteral("http://files/p.png") : QString());
    QCOMPARE(message.domain, "TEAM-" + m_team);
    // From milliseconds to seconds with the fraction kept: 1700000000001 becomes 1700000000.001.
    QCOMPARE(message.ts, double(m.time) / 1000.0);
    QVERIFY(!message.mine);
    QCOMPARE(message.status, QStringLiteral("sent"));
    QCOMPARE(room()->history.size(), 1);
}

void TestImRelay::mirroredMessageShownOnce_data()
{
    QTest::addColumn<bool>("lanFirst");
    // Both orders are needed because each side has to recognise a guid that the other one brought
    // in first.
    QTest::newRow("LAN link first") << true;
    QTest::newRow("IM team first") << false;
}

void TestImRelay::mirroredMessageShownOnce()
{
    QFETCH(bool, lanFirst);
    RawLink link;
    QVERIFY(link.connectTo(*room()));
    const QString guid = "8f0c2a5e-mirrored";
    const auto overLan = [&] {
        // The wire message names the team's domain, so it belongs to the same room as the IM copy.
        link.sendMsg(testsupport::wireMsg("p", guid, "hello both ways", "TEAM-" + m_team));
    };
    // The member's own mirror of the same message, its room guid under "g".
    const auto overIm = [&] { deliver(teamText("p", "hello both ways", {{"g", guid}})); };

    if (lanFirst) {
        overLan();
        // The LAN frame comes in through the event loop, so the check polls. deliver() has already
        // waited, so the IM side can be compared at once.
        TRY_COMPARE(countOf(room()->recentMessages, guid), 1);
        overIm();
    } else {
        overIm();
        QCOMPARE(countOf(room()->recentMessages, guid), 1);
        overLan();
        // A second message behind it shows when the link's frames have been read.
        link.sendMsg(testsupport::wireMsg("p", "after", "next", "TEAM-" + m_team));
        TRY_COMPARE(countOf(room()->recentMessages, "after"), 1);
    }
    // Checked in both lists: a duplicate kept out of the visible messages could still slip into
    // the history.
    QCOMPARE(countOf(room()->recentMessages, guid), 1);
    QCOMPARE(countOf(room()->history, guid), 1);
}

void TestImRelay::relay_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("chat");    // left to the ordinary chat
    QTest::addColumn<QString>("kind"); // empty: nothing enters the room

    // Only the number 1 under "intranet" marks a relay. The rows with 2, true or an array go to
    // the ordinary chat as usual.
    QTest::newRow("text") << R"({"intranet":1,"guid":"r1","text":"hey","domain":"LAN-carol"})"
                          << false << "text";
    QTest::newRow("intranet 2") << R"({"intranet":2,"guid":"r2","text":"hey"})" << true << "";
    QTest::newRow("intranet true") << R"({"intranet":true,"guid":"r3"})" << true << "";
    QTest::newRow("not an object") << R"(["intranet",1])" << true << "";
    // A relay without a usable guid is still recognised as one: it is withheld from the chat and
    // also adds nothing to the room.
    QTest::newRow("blank guid") << R"({"intranet":1,"guid":"  ","text":"hey"})" << false << "";
    QTest::newRow("no guid") << R"({"intranet":1,"text":"hey"})" << false << "";
    // An image relay keeps its kind but brings neither picture nor text, so its "x" is discarded.
    QTest::newRow("image has no picture")
        << R"({"intranet":1,"guid":"r4","kind":"image","text":"x"})" << false << "image";
}

void TestImRelay::relay()
{
    QFETCH(QString, content);
    QFETCH(bool, chat);
    QFETCH(QString, kind);
    QSignalSpy received(imService(), &NimService::messageReceived);
    QSignalSpy changed(room(), &IntranetService::messagesChanged);
    deliver(relayFrom("carol", content));
    QCOMPARE(received.size(), chat ? 1 : 0);
    if (kind.isEmpty()) {
        QVERIFY(room()->recentMessages.isEmpty());
        QCOMPARE(changed.size(), 0);
        return;
    }
    QCOMPARE(room()->recentMessages.size(), 1);
    const IntranetMessage message = room()->recentMessages.first();
    QCOMPARE(message.kind, kind);
    QCOMPARE(message.from, QStringLiteral("carol"));
    // The relay gives no nick, so the sender's accid is shown instead.
    QCOMPARE(message.nick, QStringLiteral("carol"));
    // isNull() is stricter than a comparison with an empty string, which a null QString would pass
    // as well.
    QVERIFY(message.imageSource.isNull());
    if (kind == "image")
        QVERIFY(message.text.isNull());

    // The same guid again is swallowed and adds nothing.
    deliver(relayFrom("carol", content));
    // The spy counts from the start of the test, so this covers both deliveries. Rows left to the
    // chat have an empty kind and returned earlier.
    QCOMPARE(received.size(), 0);
    QCOMPARE(room()->recentMessages.size(), 1);
}

void TestImRelay::groupCardRegistration_data()
{
    // "team" and "relay" are live deliveries; "history" goes through the server log and a query.
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<bool>("registered");
    QTest::newRow("team, card of another") << "team"
                                           << "alice"
                                           << "bob" << false;
    QTest::newRow("team, another's card naming this account") << "team"
                                                              << "alice"
                                                              << "me" << false;
    QTest::newRow("relay, card of another") << "relay"
                                            << "carol"
                                            << "bob" << false;
    QTest::newRow("relay, another's card naming this account") << "relay"
                                                               << "carol"
                                                               << "me" << false;
    QTest::newRow("history, card of another") << "history"
                                              << "bob"
                                              << "bob" << false;
    QTest::newRow("history, another's card naming this account") << "history"
                                                                 << "alice"
                                                                 << "me" << false;
    // The one row that registers. It has to come through the history, because live team messages
    // from this account never enter the room.
    QTest::newRow("history, card this account created") << "history"
                                                        << "me"
                                                        << "me" << true;
}

void TestImRelay::groupCardRegistration()
{
    QFETCH(QString, road);
    QFETCH(QString, sender);
    QFETCH(QString, creator);
    QFETCH(bool, registered);
    // Digits are joined, not added: with serial at 12 the id is "77012". Each row builds a message
    // afterwards, which raises serial, so the next row gets a team not yet registered.
    const QString cardTeam = "770" + QString::number(serial);
    const QString card = cardOf(cardTeam, creator);
    if (road == "team") {
        deliver(teamText(sender, "[群名片]", {{"g", "card-1"}, {"card", card}}));
    } else if (road == "relay") {
        deliver(relayFrom(
            sender,
            compact({{"intranet", 1}, {"guid", "card-1"}, {"kind", "groupCard"}, {"card", card}})));
    } else {
        // The log is filled before the query, and the query's result is in the room only after
        // waitForIdle().
        nim::testing::putServerMessages(
            {teamText(sender, "[群名片]", {{"g", "card-1"}, {"card", card}})});
        imService()->queryIntranetTeamMessages(m_team, 50);
        QVERIFY(nim::testing::waitForIdle());
    }
    const IntranetMessage *shown = find(room()->recentMessages, "card-1");
    // find() may return nullptr, so this must come before the pointer is used.
    QVERIFY(shown);
    QCOMPARE(shown->kind, QStringLiteral("groupCard"));
    QCOMPARE(shown->text, card);
    // A card registers its team only when this account created and sent it.
    QCOMPARE(IntranetService::isIntranetTeam(cardTeam), registered);
    QCOMPARE(IntranetService::isTeamJoined(cardTeam), registered);
    // The room's own team has to stay registered whatever the card did.
    QVERIFY(IntranetService::isIntranetTeam(m_team));
}

void TestImRelay::historyTakeover()
{
    // A LAN message seen before the history comes: the copy the room holds stays.
    RawLink link;
    QVERIFY(link.connectTo(*room()));
    link.sendMsg(testsupport::wireMsg("p", "seen-on-lan", "early", "TEAM-" + m_team));
    TRY_COMPARE(countOf(room()->recentMessages, "seen-on-lan"), 1);
    IntranetMessage before; // what the lists held before the history came, the team has not
    before.guid = "before";
    // Put at the front of both lists, as they are kept oldest first; it must survive although the
    // fetched history does not contain it.
    room()->recentMessages.prepend(before);
    room()->history.prepend(before);

    std::vector<nim::IMMessage> logged{
        teamText("me", "my own words"),
        teamText("alice", "first", {{"g", "g-a"}}),
        teamText("alice", "again", {{"g", "g-a"}}),
        teamText("p", "early", {{"g", "seen-on-lan"}}),
        teamText("master", "system"),
        imMessage("alice", m_team, nim::kSessionTypeTeam, nim::kMessageTypeTips, "tip", ""),
        imMessage("alice", "990001", nim::kSessionTypeTeam, nim::kMessageTypeText, "elsewhere", ""),
    };
    nim::testing::putServerMessages(logged);
    QSignalSpy changed(room(), &IntranetService::messagesChanged);
    // Qt Test fails the test if this exact line is not logged, so the counts are checked too.
    // Seven messages are in the log, but the one for team 990001 is not part of this team's
    // answer, hence raw=6.
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable("[intranet] history fetched team=" + m_team + " raw=6 mapped=3"));
    imService()->queryIntranetTeamMessages(m_team, 50);
    QVERIFY(nim::testing::waitForIdle());

    // The whole batch is announced by one signal, not by one per message.
    QCOMPARE(changed.size(), 1);
    // This message has no "g", so its client id is the guid to look for.
    const QString own = QString::fromStdString(logged.at(0).client_msg_id);
    // Oldest first, each guid once; of two items with the same "g" only one is kept.
    const QStringList all = sorted({"before", "seen-on-lan", own, "g-a"});
    QCOMPARE(sorted(guidsOf(room()->recentMessages)), all);
    for (int i = 1; i < room()->recentMessages.size(); ++i)
        QVERIFY(room()->recentMessages.at(i - 1).ts <= room()->recentMessages.at(i).ts);
    // "P" shows that the LAN copy was kept: the IM copy comes from a sender without a team nick
    // and would be named by its accid, "p".
    QCOMPARE(find(room()->recentMessages, "seen-on-lan")->nick, QStringLiteral("P"));
    QCOMPARE(sorted(guidsOf(room()->history)), all);
    const IntranetMessage *mine = find(room()->recentMessages, own);
    // Own messages from the history are marked as this account's; find() cannot give nullptr here,
    // as the guid list was compared above.
    QVERIFY(mine->mine);
    QCOMPARE(mine->text, QStringLiteral("my own words"));
    QCOMPARE(find(room()->recentMessages, "g-a")->nick, QStringLiteral("Alice In Team"));
    QVERIFY(!find(room()->recentMessages, "g-a")->mine);
    // Guids learnt from history are not entered in seenGuids, so the repeated query below has to
    // be recognised as known by other means.
    QVERIFY(!room()->seenGuids.contains("g-a"));

    // The file keeps what the team added; the same history again adds nothing.
    QFile file(room()->cacheDir() + "/history.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList filed;
    for (const QJsonValue &item : QJsonDocument::fromJson(file.readAll()).array())
        filed.append(item.toObject().value("guid").toString());
    QVERIFY(filed.contains("g-a") && filed.contains(own));
    imService()->queryIntranetTeamMessages(m_team, 50);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(sorted(guidsOf(room()->recentMessages)), all);
    // Still four: "before", the LAN message, the own one and "g-a".
    QCOMPARE(room()->history.size(), 4);
}

void TestImRelay::historyKeepsTheNewest()
{
    // The time set in the loop replaces the one from serial. As 7919 and 400 share no factor, i *
    // 7919 % 400 takes every value from 0 to 399 once: i = 1 gives 319, i = 2 gives 238.
    std::vector<nim::IMMessage> logged;
    for (int i = 0; i < 400; ++i) {
        nim::IMMessage m = teamText("alice", QString::number(i), {{"g", "h" + QString::number(i)}});
        // Times out of order, so the batch is sorted and not taken as it comes.
        m.time = kBaseTime + (i * 7919) % 400;
        logged.push_back(m);
    }
    nim::testing::putServerMessages(logged);
    imService()->queryIntranetTeamMessages(m_team, 400);
    QVERIFY(nim::testing::waitForIdle());

    // Asking for 400 does not lift the limit: both lists keep 300 entries.
    QCOMPARE(room()->recentMessages.size(), 300);
    QCOMPARE(room()->history.size(), 300);
    // The 100 oldest are dropped, so offsets 100 to 399 remain. Had the first 300 arrivals been
    // kept instead, these two ends would differ.
    QCOMPARE(room()->recentMessages.first().ts, double(kBaseTime + 100) / 1000.0);
    QCOMPARE(room()->recentMessages.last().ts, double(kBaseTime + 399) / 1000.0);
    // Strictly rising, unlike in historyTakeover, because no two times in this batch are equal.
    for (int i = 1; i < room()->recentMessages.size(); ++i)
        QVERIFY(room()->recentMessages.at(i - 1).ts < room()->recentMessages.at(i).ts);
}

void TestImRelay::staleHistoryDropped_data()
{
    QTest::addColumn<QString>("when");
    // An answer is used only if its team is the one bound when it arrives; each row breaks that
    // match in its own way.
    QTest::newRow("another team") << "other";
    QTest::newRow("unbound before the answer") << "unbound";
    QTest::newRow("no team id") << "empty";
}

void TestImRelay::staleHistoryDropped()
{
    QFETCH(QString, when);
    IntranetMessage kept;
    kept.guid = "kept";
    // Both lists get an entry, so the test notices if a dropped answer clears them as well as if
    // it adds to them.
    room()->recentMessages = {kept};
    room()->history = {kept};
    // Both teams have a message on the server, so an unchanged room is not simply the result of an
    // empty log.
    nim::testing::putServerMessages(
        {imMessage("alice", "990001", nim::kSessionTypeTeam, nim::kMessageTypeText, "x", ""),
         teamText("alice", "y")});
    QSignalSpy changed(room(), &IntranetService::messagesChanged);

    // The ids expected in the log line: 990001 against the room's team, the room's team against
    // nothing, and nothing against the room's team.
    const QString asked = when == "other" ? "990001" : when == "unbound" ? m_team : QString();
    const QString bound = when == "unbound" ? QString() : m_team;
    // Set up before the query, since an expected message must be registered before it is logged.
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable("[intranet] history DROP stale team=" + asked + " bound=" + bound));
    imService()->queryIntranetTeamMessages(asked, 50);
    // The layer's answer reaches the room only at the next turn of the event loop: the room
    // lets go of its team before that.
    if (when == "unbound")
        room()->stop();
    QVERIFY(nim::testing::waitForIdle());
    // Neither the dropped answer nor the stop() in the unbound row may announce a change.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(guidsOf(room()->recentMessages), QStringList{"kept"});
    QCOMPARE(guidsOf(room()->history), QStringList{"kept"});
}

NUVARIN_TEST_MAIN(TestImRelay)
#include "tst_imrelay.moc"
