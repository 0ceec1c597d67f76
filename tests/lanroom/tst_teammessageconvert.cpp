/*
 * Checks how IM team messages and one-to-one relays become room messages, by feeding hand-made
 * input to teamconvert and comparing the fields of the result. The conversion takes what it knows
 * of the room from a RoomView, which room() builds with fixed peers, names and time, so no service
 * or SDK is involved. Team messages go straight to fromTeamMessage(), while relay text first
 * passes readRelay(), whose object is then given to fromRelay(). In both cases an empty guid in
 * the result means that there is no message.
 */
#include "lanroom/TeamMessageConvert.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using teamconvert::RoomView;

namespace {

// In seconds this is 1700000000.5. It differs from the time in raw(), which ends in .123, so a
// test can tell which of the two was used.
const qint64 kNowMs = 1700000000500;

// The room of "me", bound to team 880001 whose master is "master"; "lan" is a LAN peer with a
// nick and an avatar, "quiet" one without a nick. Team member nicks and display names are
// known for a few accounts only.
RoomView room()
{
    RoomView view;
    view.selfAccid = "me";
    view.selfAvatarUrl = "http://a/me.png";
    view.masterAccid = "master";
    view.boundTeamId = "880001";
    IntranetPeer lan;
    lan.accid = "lan";
    lan.nick = "Lan Nick";
    lan.avatarUrl = "http://a/lan.png";
    IntranetPeer quiet;
    quiet.accid = "quiet";
    // Blank but not empty, so a nick of spaces has to be passed over like a missing one.
    quiet.nick = "  ";
    quiet.avatarUrl = "http://a/quiet.png";
    view.peers.insert(lan.accid, lan);
    view.peers.insert(quiet.accid, quiet);
    // The team id is part of the name given for "alice", so a result shows which team was asked
    // about. "quiet" is known in the bound team only.
    view.teamMemberNick = [](const QString &teamId, const QString &accid) {
        if (accid == "quiet" && teamId == "880001")
            return QStringLiteral("Quiet In Team");
        if (accid == "alice")
            return teamId == "880001" ? QStringLiteral("Alice 880001")
                                      : QStringLiteral("Alice ") + teamId;
        // An empty answer means unknown and sends the conversion on to its next source of a name.
        return QString();
    };
    view.displayName = [](const QString &accid) {
        return accid == "bob" ? QStringLiteral("Bob Display") : QString();
    };
    view.nowMs = kNowMs;
    return view;
}

IntranetRawMsg raw(const QString &from, const QString &kind, const QString &body,
                   const QString &ext = QString())
{
    // The defaults make an ordinary message to the bound team with both ids filled in. Tests
    // overwrite the fields they are about.
    IntranetRawMsg msg;
    msg.fromAccid = from;
    msg.clientMsgId = "c-1";
    msg.serverMsgId = "9001";
    msg.time = 1700000000123;
    msg.kind = kind;
    msg.body = body;
    msg.serverExt = ext;
    msg.teamId = "880001";
    return msg;
}

// The card travels as text: a JSON document held in a string. The tests expect this same string
// back as the message text, so nothing may parse and rewrite it on the way.
const QString kCard = QStringLiteral(
    R"({"teamId":"990","teamName":"Lunch","icon":null,"creatorAccid":"bob","creatorNick":"B","joinMode":0})");

QString cardExt(const QString &card)
{
    // Built with QJsonDocument because the card is a string value inside another JSON object, and
    // its quotes have to be escaped.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"g", "g-card"}, {"card", card}}).toJson(QJsonDocument::Compact));
}

} // namespace

// IM team messages and one-to-one relays turned into room messages.
class TestTeamMessageConvert : public QObject
{
    Q_OBJECT

private slots:
    void teamDropped_data();
    void teamDropped();
    void teamGuid_data();
    void teamGuid();
    void teamKind_data();
    void teamKind();
    void teamSender_data();
    void teamSender();
    void teamTimeDomainMine();
    void relayRead_data();
    void relayRead();
    void relayMessage_data();
    void relayMessage();
};

void TestTeamMessageConvert::teamDropped_data()
{
    QTest::addColumn<IntranetRawMsg>("msg");
    QTest::addColumn<QString>("master");
    QTest::addColumn<bool>("dropped");
    // The extension holds a good guid, so the message is dropped for its kind and not for a
    // missing id.
    QTest::newRow("tips") << raw("alice", "tips", "x", R"({"g":"g1"})") << "master" << true;
    QTest::newRow("notification") << raw("alice", "notification", "x") << "master" << true;
    QTest::newRow("from the master")
        << raw("master", "text", "x", R"({"g":"g1"})") << "master" << true;
    // The sender is the same as in the row above, but an empty master account matches nobody, so
    // the message stays.
    QTest::newRow("no master known") << raw("master", "text", "x") << "" << false;
    QTest::newRow("ordinary text") << raw("alice", "text", "x") << "master" << false;
}

void TestTeamMessageConvert::teamDropped()
{
    QFETCH(IntranetRawMsg, msg);
    QFETCH(QString, master);
    QFETCH(bool, dropped);
    RoomView view = room();
    view.masterAccid = master;
    // A dropped message is not reported in any other way: the result simply has no guid, and
    // callers have to test for that.
    QCOMPARE(teamconvert::fromTeamMessage(msg, view).guid.isEmpty(), dropped);
}

void TestTeamMessageConvert::teamGuid_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("clientMsgId");
    QTest::addColumn<QString>("serverMsgId");
    QTest::addColumn<QString>("guid"); // empty: no message
    // The rows go down the order of sources: "g" of the extension, then the client id, then the
    // server id. Each is trimmed, and a blank one gives way to the next.
    QTest::newRow("g trimmed") << R"({"g":"  room-g  "})"
                               << "c-1"
                               << "9001"
                               << "room-g";
    QTest::newRow("blank g: client id") << R"({"g":"  "})"
                                        << " c-1 "
                                        << "9001"
                                        << "c-1";
    // A number is not turned into text: the guid becomes "c-1", not "5".
    QTest::newRow("g not a string: client id") << R"({"g":5})"
                                               << "c-1"
                                               << "9001"
                                               << "c-1";
    QTest::newRow("no extension: client id") << ""
                                             << "c-1"
                                             << "9001"
                                             << "c-1";
    // This is valid JSON, but an array has no "g", so it counts as no extension.
    QTest::newRow("extension not an object") << "[1,2]"
                                             << "c-1"
                                             << "9001"
                                             << "c-1";
    QTest::newRow("blank client id: server id") << ""
                                                << "  "
                                                << " 9001 "
                                                << "9001";
    // With no id left the guid is empty, which drops the message even though it has a sender and a
    // text.
    QTest::newRow("all blank") << R"({"g":""})"
                               << ""
                               << " " << QString();
}

void TestTeamMessageConvert::teamGuid()
{
    QFETCH(QString, ext);
    QFETCH(QString, clientMsgId);
    QFETCH(QString, serverMsgId);
    QFETCH(QString, guid);
    IntranetRawMsg msg = raw("alice", "text", "hello", ext);
    msg.clientMsgId = clientMsgId;
    msg.serverMsgId = serverMsgId;
    QCOMPARE(teamconvert::fromTeamMessage(msg, room()).guid, guid);
}

void TestTeamMessageConvert::teamKind_data()
{
    QTest::addColumn<IntranetRawMsg>("msg");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // null: no text
    QTest::addColumn<QString>("imageSource");

    QTest::newRow("text") << raw("alice", "text", "hello") << "text"
                          << "hello" << QString();
    // A card in the extension decides the kind, although the message came as text. The card
    // replaces the body, which is lost here.
    QTest::newRow("card with the card body")
        << raw("alice", "text", "[群名片]", cardExt(kCard)) << "groupCard" << kCard << QString();
    QTest::newRow("card on a custom message")
        << raw("alice", "custom", "", cardExt(kCard)) << "groupCard" << kCard << QString();
    // A blank card is no card: the message stays a text and keeps its body.
    QTest::newRow("blank card") << raw("alice", "text", "[群名片]", cardExt("  ")) << "text"
                                << "[群名片]" << QString();
    // Without a card the kind is still groupCard, but there is nothing to put in the text, so it
    // is null and the body is not used instead.
    QTest::newRow("intranet 1 and kind groupCard")
        << raw("alice", "text", "[群名片]", R"({"intranet":1,"kind":"groupCard"})") << "groupCard"
        << QString() << QString();
    QTest::newRow("intranet 2 and kind groupCard")
        << raw("alice", "text", "[群名片]", R"({"intranet":2,"kind":"groupCard"})") << "text"
        << "[群名片]" << QString();
    // Only the number 1 marks the extension as the room's own; a JSON true does not count as 1.
    QTest::newRow("intranet true and kind groupCard")
        << raw("alice", "text", "b", R"({"intranet":true,"kind":"groupCard"})") << "text"
        << "b" << QString();
    // The extension carries a card as well, yet the image kind wins: the result has the picture's
    // URL and no text.
    IntranetRawMsg image = raw("alice", "image", "", cardExt(kCard));
    image.imageUrl = "http://files/p.png";
    QTest::newRow("image stays an image") << image << "image" << QString() << "http://files/p.png";
    // These kinds have no form of their own in the room, so they are shown as text with the body
    // they came with. "custom" is among them because no card is attached here.
    for (const char *kind : {"audio", "file", "custom", "video", "location"})
        QTest::addRow("%s becomes text", kind) << raw("alice", kind, "[语音]") << "text"
                                               << "[语音]" << QString();
}

void TestTeamMessageConvert::teamKind()
{
    QFETCH(IntranetRawMsg, msg);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, imageSource);
    const IntranetMessage message = teamconvert::fromTeamMessage(msg, room());
    QCOMPARE(message.kind, kind);
    QCOMPARE(message.text, text);
    // QCOMPARE takes a null and an empty string as equal, so whether there is a text at all needs
    // a check of its own. The same goes for the image source below.
    QCOMPARE(message.text.isNull(), text.isNull());
    QCOMPARE(message.imageSource, imageSource);
    QCOMPARE(message.imageSource.isNull(), imageSource.isNull());
}

void TestTeamMessageConvert::teamSender_data()
{
    // The name is looked for in a fixed order: an anonymous name, the extension's nick, the LAN
    // peer, the team member, the display name and at last the account. The rows knock out one
    // source after another.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("teamId");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("avatar"); // null: none
    QTest::addColumn<bool>("anon");

    // The anonymous name is trimmed and hides both the real nick in the extension and the avatar
    // of the LAN peer.
    QTest::newRow("anon nickname") << "lan"
                                   << "880001"
                                   << R"({"anon":" 呆萌柴犬421 ","nick":"Real"})"
                                   << "呆萌柴犬421" << QString() << true;
    // The number 1 carries no name, so the fixed word for anonymous is shown.
    QTest::newRow("anon 1") << "lan"
                            << "880001"
                            << R"({"anon":1})"
                            << "匿名" << QString() << true;
    // JSON has a single number type, so 1.0 is the same as 1.
    QTest::newRow("anon 1.0") << "alice"
                              << "880001"
                              << R"({"anon":1.0})"
                              << "匿名" << QString() << true;
    QTest::newRow("anon true is not anonymous") << "lan"
                                                << "880001"
                                                << R"({"anon":true})"
                                                << "Lan Nick"
                                                << "http://a/lan.png" << false;
    QTest::newRow("anon 2 is not anonymous") << "alice"
                                             << "880001"
                                             << R"({"anon":2})"
                                             << "Alice 880001" << QString() << false;
    // A string marks the sender as anonymous only if something is left after trimming.
    QTest::newRow("anon blank string") << "alice"
                                       << "880001"
                                       << R"({"anon":"  "})"
                                       << "Alice 880001" << QString() << false;
    // The nick and the avatar are looked up apart: the name comes from the extension, the picture
    // still from the LAN peer.
    QTest::newRow("extension nick first") << "lan"
                                          << "880001"
                                          << R"({"nick":" Told "})"
                                          << "Told"
                                          << "http://a/lan.png" << false;
    QTest::newRow("LAN peer nick") << "lan"
                                   << "880001"
                                   << ""
                                   << "Lan Nick"
                                   << "http://a/lan.png" << false;
    // The peer's blank nick is passed over in favour of the team's, but the peer's avatar is used
    // all the same.
    QTest::newRow("blank peer nick: team member nick") << "quiet"
                                                       << "880001"
                                                       << ""
                                                       << "Quiet In Team"
                                                       << "http://a/quiet.png" << false;
    // The message came through team 770002 while the room is bound to 880001, and the member is
    // looked up in the team of the message.
    QTest::newRow("team member nick of the raw team") << "alice"
                                                      << "770002"
                                                      << ""
                                                      << "Alice 770002" << QString() << false;
    // A message that names no team is taken as one of the bound team.
    QTest::newRow("no raw team: the bound one") << "alice"
                                                << ""
                                                << ""
                                                << "Alice 880001" << QString() << false;
    QTest::newRow("display name") << "bob"
                                  << "880001"
                                  << ""
                                  << "Bob Display" << QString() << false;
    QTest::newRow("nothing known: the account") << "zed"
                                                << "880001"
                                                << ""
                                                << "zed" << QString() << false;
    // The team gives the user's own messages back, in its history too: they keep the picture.
    QTest::newRow("own message: own avatar") << "me"
                                             << "880001"
                                             << R"({"nick":"Me"})"
                                             << "Me"
                                             << "http://a/me.png" << false;
    // Being anonymous goes before being one's own: the user's picture would give the sender away.
    QTest::newRow("own anonymous message: none") << "me"
                                                 << "880001"
                                                 << R"({"anon":1})"
                                                 << "匿名" << QString() << true;
}

void TestTeamMessageConvert::teamSender()
{
    QFETCH(QString, from);
    QFETCH(QString, teamId);
    QFETCH(QString, ext);
    QFETCH(QString, nick);
    QFETCH(QString, avatar);
    QFETCH(bool, anon);
    IntranetRawMsg msg = raw(from, "text", "hello", ext);
    msg.teamId = teamId;
    const IntranetMessage message = teamconvert::fromTeamMessage(msg, room());
    QCOMPARE(message.nick, nick);
    QCOMPARE(message.avatar, avatar);
    QCOMPARE(message.avatar.isNull(), avatar.isNull());
    QCOMPARE(message.anon, anon);
    // Only the shown name and picture are hidden. The account stays in the message, for anonymous
    // senders too.
    QCOMPARE(message.from, from);
}

void TestTeamMessageConvert::teamTimeDomainMine()
{
    IntranetRawMsg msg = raw("me", "text", "mine");
    IntranetMessage message = teamconvert::fromTeamMessage(msg, room());
    // The SDK time is in milliseconds and the room's in seconds: 1700000000123 / 1000 =
    // 1700000000.123. QCOMPARE allows doubles a relative difference of about 1e-12, here less than
    // 2 ms.
    QCOMPARE(message.ts, 1700000000.123);
    QVERIFY(message.mine);
    QCOMPARE(message.status, QStringLiteral("sent"));
    QCOMPARE(message.domain, QStringLiteral("TEAM-880001"));

    msg.fromAccid = "alice";
    // A time of 0 means that none was given, so the view's clock is used: 1700000000500 / 1000 =
    // 1700000000.5.
    msg.time = 0;
    // With no team in the message the domain is built from the bound team, hence the same
    // "TEAM-880001" as above.
    msg.teamId.clear();
    message = teamconvert::fromTeamMessage(msg, room());
    QCOMPARE(message.ts, 1700000000.5);
    QVERIFY(!message.mine);
    QCOMPARE(message.domain, QStringLiteral("TEAM-880001"));

    msg.teamId = "770002";
    QCOMPARE(teamconvert::fromTeamMessage(msg, room()).domain, QStringLiteral("TEAM-770002"));
}

void TestTeamMessageConvert::relayRead_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("relay");
    QTest::newRow("intranet 1") << R"({"intranet":1,"guid":"r"})" << true;
    // There is no guid here and the text is accepted all the same: readRelay() looks at the mark
    // alone, and a missing guid is left to fromRelay().
    QTest::newRow("intranet 1.0") << R"({"intranet":1.0})" << true;
    QTest::newRow("intranet 2") << R"({"intranet":2,"guid":"r"})" << false;
    QTest::newRow("intranet true") << R"({"intranet":true,"guid":"r"})" << false;
    // The mark has to be a number; the string "1" does not pass.
    QTest::newRow("intranet \"1\"") << R"({"intranet":"1","guid":"r"})" << false;
    QTest::newRow("no intranet") << R"({"guid":"r"})" << false;
    // The mark sits inside an array element, but the outermost value has to be the object.
    QTest::newRow("an array") << R"([{"intranet":1}])" << false;
    QTest::newRow("not JSON") << R"(intranet 1)" << false;
}

void TestTeamMessageConvert::relayRead()
{
    QFETCH(QString, content);
    QFETCH(bool, relay);
    QJsonObject object;
    QCOMPARE(teamconvert::readRelay(content, object), relay);
    // The object is filled only for a relay. After a refusal it is empty, so a caller cannot pick
    // up fields of foreign content.
    QCOMPARE(object.isEmpty(), !relay);
}

void TestTeamMessageConvert::relayMessage_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("guid"); // empty: no message
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // null: no text
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("avatar"); // null: none
    QTest::addColumn<bool>("anon");
    QTest::addColumn<QString>("domain");

    // Unlike a team message, a relay brings its own domain, which is taken over as it is. Its guid
    // is trimmed.
    QTest::newRow("text from a LAN peer")
        << "lan"
        << R"({"intranet":1,"guid":" r1 ","text":"hey","domain":"LAN-lan"})"
        << "r1"
        << "text"
        << "hey"
        << "Lan Nick"
        << "http://a/lan.png" << false << "LAN-lan";
    // A relay has no other id to fall back on, so a blank guid means no message. The test returns
    // before it reads the remaining columns, which are only filled to complete the row.
    QTest::newRow("blank guid") << "lan"
                                << R"({"intranet":1,"guid":"  ","text":"hey"})"
                                << ""
                                << "" << QString() << "" << QString() << false << "";
    // "carol" is known to no lookup of the room, so the account serves as the name. Text and
    // domain are absent from the relay and stay null.
    QTest::newRow("blank kind: text")
        << "carol"
        << R"({"intranet":1,"guid":"r","kind":" "})"
        << "r"
        << "text" << QString() << "carol" << QString() << false << QString();
    // Trimming only decides whether the kind is blank. A kind with content is passed on with its
    // leading space.
    QTest::newRow("kind kept untrimmed")
        << "carol"
        << R"({"intranet":1,"guid":"r","kind":" sticker","text":"s"})"
        << "r"
        << " sticker"
        << "s"
        << "carol" << QString() << false << QString();
    QTest::newRow("anon 1") << "lan"
                            << R"({"intranet":1,"guid":"r","anon":1,"text":"t"})"
                            << "r"
                            << "text"
                            << "t"
                            << "匿名" << QString() << true << QString();
    QTest::newRow("anon true is not anonymous")
        << "lan"
        << R"({"intranet":1,"guid":"r","anon":true,"text":"t"})"
        << "r"
        << "text"
        << "t"
        << "Lan Nick"
        << "http://a/lan.png" << false << QString();
    // The team is not asked for a relay: "quiet" appears under the account here, whereas a team
    // message from the same sender gets "Quiet In Team".
    QTest::newRow("peer without nick: account") << "quiet"
                                                << R"({"intranet":1,"guid":"r","text":"t"})"
                                                << "r"
                                                << "text"
                                                << "t"
                                                << "quiet"
                                                << "http://a/quiet.png" << false << QString();
    // Both "card" and "text" are present, so the row shows that the card becomes the text and "x"
    // is ignored.
    const QJsonObject card{
        {"intranet", 1}, {"guid", "r"}, {"kind", "groupCard"}, {"card", kCard}, {"text", "x"}};
    QTest::newRow("group card") << "carol"
                                << QString::fromUtf8(
                                       QJsonDocument(card).toJson(QJsonDocument::Compact))
                                << "r"
                                << "groupCard" << kCard << "carol" << QString() << false
                                << QString();
    // A relay brings no picture for the image kind, and its text is not shown in place of one:
    // both text and image source are null.
    QTest::newRow("image has no picture")
        << "carol"
        << R"({"intranet":1,"guid":"r","kind":"image","text":"x"})"
        << "r"
        << "image" << QString() << "carol" << QString() << false << QString();
}

void TestTeamMessageConvert::relayMessage()
{
    QFETCH(QString, from);
    QFETCH(QString, content);
    QFETCH(QString, guid);
    QJsonObject relay;
    // Every row carries the mark 1, so this must succeed; fromRelay() works on the object filled
    // here and not on the raw text.
    QVERIFY(teamconvert::readRelay(content, relay));
    const IntranetMessage message = teamconvert::fromRelay(from, relay, room());
    QCOMPARE(message.guid, guid);
    if (guid.isEmpty())
        return;
    QTEST(message.kind, "kind");
    QFETCH(QString, text);
    QCOMPARE(message.text, text);
    QCOMPARE(message.text.isNull(), text.isNull());
    QTEST(message.nick, "nick");
    QFETCH(QString, avatar);
    QCOMPARE(message.avatar, avatar);
    QCOMPARE(message.avatar.isNull(), avatar.isNull());
    QTEST(message.anon, "anon");
    QTEST(message.domain, "domain");
    QCOMPARE(message.from, from);
    // The checks from here on hold for every row that gives a message: no relay has a picture, and
    // none of the rows is sent by "me".
    QVERIFY(message.imageSource.isNull());
    QVERIFY(!message.mine);
    QCOMPARE(message.status, QStringLiteral("sent"));
    // Neither the arguments nor the relays in these rows carry a time, so the message gets the
    // view's current time in seconds.
    QCOMPARE(message.ts, 1700000000.5);
}

NUVARIN_TEST_MAIN(TestTeamMessageConvert)
#include "tst_teammessageconvert.moc"
