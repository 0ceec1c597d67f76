/*
 * Runs table-driven QtTest checks on the functions that read and write wire messages, stored
 * messages, outbox items, team extensions and team cards as JSON. Reader rows send JSON text
 * through checkRead, which compares the returned flag and then, for accepted input, the record
 * flattened by describe into one bar-separated line. Writer rows send a filled record through
 * checkWrite, which compares bytes. The flattened line keeps null and empty strings apart, because
 * several of the formats treat them differently. The round trip, team extension and team card
 * slots do without these two helpers and compare results directly.
 */
#include "lanroom/IntranetCodec.h"
#include "lanroom/IntranetService.h"
#include "support/TestMain.h"

#include <QJsonDocument>

namespace {

// A string as the tables write it: null strings show as "<null>".
QString show(const QString &text)
{
    // Qt's == treats a null QString and an empty one as equal, and both would join to nothing
    // between two bars. The marker makes the difference part of the compared text.
    return text.isNull() ? QStringLiteral("<null>") : text;
}

// Text that is not JSON, or whose top level is an array, gives an empty object here. A reader
// called with it then finds no guid and refuses it.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// QJsonObject keeps its keys sorted, so the expected bytes in the writer tables must list their
// keys alphabetically, whatever order the writer inserted them in.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The order of the fields here is the column order of the expected strings in parseWire_data, so
// the two must change together. QString::number writes a floating-point value with six significant
// digits by default, which is enough for table values such as 12.5.
QString describe(const IntranetWireMsg &msg)
{
    return QStringList{QString::number(msg.v),  show(msg.t),      show(msg.guid),
                       show(msg.from),          show(msg.nick),   show(msg.domain),
                       QString::number(msg.ts), show(msg.avatar), show(msg.kind),
                       show(msg.text),          show(msg.img),    msg.anon ? "anon" : "-"}
        .join('|');
}

// Its field order is the one messageFromJson_data spells out. The flags print a word when set and
// "-" when not, so a position is never blank because of a flag.
QString describe(const IntranetMessage &message)
{
    return QStringList{
        show(message.guid),        show(message.from),          show(message.nick),
        show(message.avatar),      show(message.kind),          show(message.text),
        show(message.imageSource), QString::number(message.ts), message.mine ? "mine" : "-",
        show(message.status),      message.anon ? "anon" : "-", show(message.domain)}
        .join('|');
}

// The nickname is printed whether or not anon is set, so a reader that dropped it for a named
// sender would show up in the comparison.
QString describe(const IntranetOutboxItem &item)
{
    return QStringList{show(item.guid),
                       show(item.kind),
                       show(item.text),
                       show(item.localImagePath),
                       QString::number(item.timestamp),
                       QString::number(item.attempts),
                       item.anon ? "anon" : "-",
                       show(item.anonNick),
                       item.lanOnly ? "lanOnly" : "-"}
        .join('|');
}

// Rows of a reader's table: the JSON text, whether it is taken, and what is read.
void readTable()
{
    // Columns have to exist before the first row is added, and the values streamed into a row must
    // follow this order and these types. A table that uses taken or refused therefore calls
    // readTable first.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("read");
}

void taken(const char *name, const char *json, const char *read)
{
    // The expected text goes through fromUtf8, while the JSON stays as raw bytes until the
    // reader's own wrapper converts or parses it.
    QTest::newRow(name) << QByteArray(json) << true << QString::fromUtf8(read);
}

void refused(const char *name, const char *json)
{
    // QtTest wants a value for each column, so the third one gets a null string. checkRead does
    // not look at it when ok is false.
    QTest::newRow(name) << QByteArray(json) << false << QString();
}

// One row of a reader's table.
template<typename Record>
void checkRead(bool (*read)(const QByteArray &, Record &))
{
    // The parameter is a plain function pointer, to which a lambda without captures converts.
    // Template deduction does not see through that conversion, so callers name the record type, as
    // in checkRead<IntranetMessage>.
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    Record record;
    // The reader must run before describe, as it fills the record. A wrong flag ends the function
    // here, so a record from a failed read is not described.
    QCOMPARE(read(json, record), ok);
    if (ok)
        QTEST(describe(record), "read");
}

// One row of a writer's table.
template<typename Record>
void checkWrite(QByteArray (*write)(const Record &))
{
    // The type and the name "record" must match the addColumn call in the writer's table, since
    // QtTest looks columns up by name and checks their type.
    QFETCH(Record, record);
    QTEST(write(record), "written");
}

} // namespace

// The three JSON shapes of a room message and the IM team extension.
class TestIntranetCodec : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs private slots in the order declared. A slot ending in _data fills the table for
    // the slot with the same name, which then runs once per row, so the two names must stay
    // paired. recordsSurviveTheirRoundTrip has no such partner and runs once.
    void parseWire_data();
    void parseWire();
    void buildWire_data();
    void buildWire();
    void messageFromJson_data();
    void messageFromJson();
    void messageToJson_data();
    void messageToJson();
    void outboxFromJson_data();
    void outboxFromJson();
    void outboxToJson_data();
    void outboxToJson();
    void recordsSurviveTheirRoundTrip();
    void teamExtension_data();
    void teamExtension();
    void teamCardToJson_data();
    void teamCardToJson();
    void parseTeamCard_data();
    void parseTeamCard();
};

void TestIntranetCodec::parseWire_data()
{
    readTable(); // read: v|t|guid|from|nick|domain|ts|avatar|kind|text|img|anon
    taken("every key",
          R"({"v":1,"t":"msg","guid":"g","from":"a","nick":"A","domain":"LAN-a","ts":12.5,)"
          R"("avatar":"u","kind":"image","text":"t","img":"AAAA","anon":true})",
          "1|msg|g|a|A|LAN-a|12.5|u|image|t|AAAA|anon");
    // Required are t, guid and from. A missing v reads as 1 and a missing ts as 0, while missing
    // strings become null rather than empty.
    taken("only the required keys", R"({"t":"ping","guid":"g","from":"a"})",
          "1|ping|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    taken("v 2", R"({"v":2,"t":"msg","guid":"g","from":"a"})",
          "2|msg|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    // A v of the wrong JSON type falls back to 1, the same result as a missing v. The string is
    // not converted to a number.
    taken("v as the string 2", R"({"v":"2","t":"msg","guid":"g","from":"a"})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    // Only a JSON boolean sets anon; the string "true" and the number 1 both read as false.
    taken("anon as the string true", R"({"t":"msg","guid":"g","from":"a","anon":"true"})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    taken("anon as 1", R"({"t":"msg","guid":"g","from":"a","anon":1})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    taken("blank kind and avatar have no value",
          R"({"t":"msg","guid":"g","from":"a","kind":"  ","avatar":" "})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    taken("avatar null and kind a number",
          R"({"t":"msg","guid":"g","from":"a","kind":7,"avatar":null})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|<null>|<null>|-");
    // Trace of the tail "<null>|||-": kind is null, text and img are empty and leave nothing
    // between their bars, and anon is off. Unlike kind and avatar, these two keep an empty or
    // blank value.
    taken("empty text and img are empty, not absent",
          R"({"t":"msg","guid":"g","from":"a","text":"","img":""})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|||-");
    taken("blank text kept as it is", R"({"t":"msg","guid":"g","from":"a","text":"  "})",
          "1|msg|g|a|<null>|<null>|0|<null>|<null>|  |<null>|-");
    // Blankness is judged on trimmed content, but the value is stored as it came: " msg " passes
    // as t and keeps both spaces, while a from of three spaces is refused below.
    taken("values kept untrimmed", R"({"t":" msg ","guid":" g","from":"a ","nick":" n "})",
          "1| msg | g|a | n |<null>|0|<null>|<null>|<null>|<null>|-");
    refused("an array", R"([{"t":"msg","guid":"g","from":"a"}])");
    refused("not JSON", R"({"t":"msg",)");
    refused("blank from", R"({"t":"msg","guid":"g","from":"   "})");
    refused("from a number", R"({"t":"msg","guid":"g","from":5})");
    refused("no guid", R"({"t":"msg","from":"a"})");
    refused("empty t", R"({"t":"","guid":"g","from":"a"})");
}

void TestIntranetCodec::parseWire()
{
    checkRead<IntranetWireMsg>([](const QByteArray &json, IntranetWireMsg &msg) {
        return parseWireJson(QString::fromUtf8(json), msg);
    });
}

void TestIntranetCodec::buildWire_data()
{
    QTest::addColumn<IntranetWireMsg>("record");
    QTest::addColumn<QByteArray>("written");

    // With strings unset, domain and nick are still written, as "", and ts and v as numbers. The
    // keys avatar, kind, text, img and anon do not appear.
    IntranetWireMsg bare;
    bare.t = "ping";
    bare.guid = "g";
    bare.from = "a";
    QTest::newRow("strings without value")
        << bare
        << QByteArray(R"({"domain":"","from":"a","guid":"g","nick":"","t":"ping","ts":0,"v":1})");

    // The optional keys follow two rules: avatar is dropped when it is blank, the others when they
    // are empty. The "every key" row shows the other side, where a kind and text of one space are
    // written.
    IntranetWireMsg skipped = bare;
    skipped.avatar = "   ";
    skipped.kind = "";
    skipped.text = "";
    skipped.img = "";
    QTest::newRow("blank avatar, empty kind, text and img left out")
        << skipped
        << QByteArray(R"({"domain":"","from":"a","guid":"g","nick":"","t":"ping","ts":0,"v":1})");

    IntranetWireMsg full;
    full.t = "msg";
    full.guid = "g";
    full.from = "a";
    full.nick = "A";
    full.avatar = "u";
    full.domain = "LAN-a";
    full.ts = 1.5;
    full.kind = " ";
    full.text = " ";
    full.img = "AAAA";
    full.anon = true;
    QTest::newRow("every key")
        << full
        << QByteArray(R"({"anon":true,"avatar":"u","domain":"LAN-a","from":"a","guid":"g",)"
                      R"("img":"AAAA","kind":" ","nick":"A","t":"msg","text":" ","ts":1.5,"v":1})");

    // The builder does not apply the reader's check of required keys: t goes out as one space, and
    // the null guid and from go out as "".
    IntranetWireMsg blankIds;
    blankIds.t = " ";
    QTest::newRow("blank required keys written as they are")
        << blankIds
        << QByteArray(R"({"domain":"","from":"","guid":"","nick":"","t":" ","ts":0,"v":1})");
}

void TestIntranetCodec::buildWire()
{
    checkWrite<IntranetWireMsg>([](const IntranetWireMsg &msg) {
        // Parsing and writing the text again sorts its keys, so the builder's own key order does
        // not matter. Because the compactness test looks for a colon followed by a space anywhere,
        // a row whose values contain that pair would be reported as "not compact".
        const QString text = buildWireJson(msg);
        // Compact text, compared by its keys and values.
        return text.contains('\n') || text.contains(": ")
                   ? QByteArray("not compact")
                   : compact(QJsonDocument::fromJson(text.toUtf8()).object());
    });
}

void TestIntranetCodec::messageFromJson_data()
{
    readTable(); // read: guid|from|nick|avatar|kind|text|imageSource|ts|mine|status|anon|domain
    taken(
        "every key",
        R"({"guid":"g","from":"a","nick":"A","avatar":"u","kind":"image","text":"t",)"
        R"("imageSource":"/p.jpg","ts":3.25,"mine":true,"status":"failed","anon":true,"domain":"LAN-a"})",
        "g|a|A|u|image|t|/p.jpg|3.25|mine|failed|anon|LAN-a");
    // A guid is the one thing a stored message must have. A missing kind becomes "text" and a
    // missing status "sent"; the remaining strings become null.
    taken("only a guid", R"({"guid":"g"})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    taken("empty status reads sent, null kind reads text",
          R"({"guid":"g","status":"","kind":null})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    taken("blank kind reads text", R"({"guid":"g","kind":"  "})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    taken("null strings have no value",
          R"({"guid":"g","avatar":null,"text":null,"imageSource":null})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    // Here a blank text becomes null, whereas parseWireJson keeps it. Code shared between the two
    // readers would have to preserve that difference.
    taken("blank and empty strings have no value",
          R"({"guid":"g","avatar":"","text":"   ","imageSource":" "})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    taken("a number is not a string", R"({"guid":"g","avatar":5,"text":true})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    taken("anon and mine as strings read false", R"({"guid":"g","anon":"true","mine":"true"})",
          "g|<null>|<null>|<null>|text|<null>|<null>|0|-|sent|-|<null>");
    taken("text kept untrimmed", R"({"guid":"g","text":" hi "})",
          "g|<null>|<null>|<null>|text| hi |<null>|0|-|sent|-|<null>");
    refused("no guid", R"({"from":"a"})");
    refused("blank guid", R"({"guid":"  "})");
    refused("guid a number", R"({"guid":7})");
}

void TestIntranetCodec::messageFromJson()
{
    checkRead<IntranetMessage>([](const QByteArray &json, IntranetMessage &message) {
        // Inside the class the bare name finds the test slot first, so the leading :: is needed to
        // reach the function under test. The same holds for messageToJson, teamCardToJson and
        // parseTeamCard.
        return ::messageFromJson(object(json), message);
    });
}

void TestIntranetCodec::messageToJson_data()
{
    QTest::addColumn<IntranetMessage>("record");
    QTest::addColumn<QByteArray>("written");

    // Null strings split into two groups: avatar, imageSource and text are written as JSON null,
    // but domain, from, kind and nick as "". The anon key is written when true, while mine is
    // always present.
    IntranetMessage bare;
    bare.guid = "g";
    QTest::newRow("a default message")
        << bare
        << QByteArray(R"({"avatar":null,"domain":"","from":"","guid":"g","imageSource":null,)"
                      R"("kind":"","mine":false,"nick":"","status":"sent","text":null,"ts":0})");

    // The writer keeps "" distinct from null, but messageFromJson reads both as null, so an empty
    // avatar does not come back from storage as empty.
    IntranetMessage empty = bare;
    empty.avatar = "";
    empty.text = "";
    empty.imageSource = "";
    QTest::newRow("empty strings stay strings")
        << empty
        << QByteArray(R"({"avatar":"","domain":"","from":"","guid":"g","imageSource":"",)"
                      R"("kind":"","mine":false,"nick":"","status":"sent","text":"","ts":0})");

    IntranetMessage full = bare;
    full.from = "a";
    full.nick = "A";
    full.avatar = "u";
    full.kind = "image";
    full.imageSource = "/p.jpg";
    full.ts = 2.5;
    full.mine = true;
    full.status = "sending";
    full.anon = true;
    full.domain = "LAN-a";
    QTest::newRow("every field")
        << full
        << QByteArray(R"({"anon":true,"avatar":"u","domain":"LAN-a","from":"a","guid":"g",)"
                      R"("imageSource":"/p.jpg","kind":"image","mine":true,"nick":"A",)"
                      R"("status":"sending","text":null,"ts":2.5})");
}

void TestIntranetCodec::messageToJson()
{
    checkWrite<IntranetMessage>(
        [](const IntranetMessage &message) { return compact(::messageToJson(message)); });
}

void TestIntranetCodec::outboxFromJson_data()
{
    readTable(); // read: guid|kind|text|localImagePath|timestamp|attempts|anon|anonNick|lanOnly
    taken("every key",
          R"({"guid":"g","kind":"image","text":"t","localImagePath":"/i.jpg","timestamp":9.5,)"
          R"("attempts":3,"anon":true,"anonNick":"  Fox  ","lanOnly":true})",
          "g|image|t|/i.jpg|9.5|3|anon|  Fox  |lanOnly");
    // As with stored messages, guid alone is enough and kind falls back to "text". Attempts and
    // timestamp start at 0.
    taken("only a guid", R"({"guid":"g"})", "g|text|<null>|<null>|0|0|-|<null>|-");
    taken("blank kind reads text, blank strings have no value",
          R"({"guid":"g","kind":" ","text":"  ","localImagePath":""})",
          "g|text|<null>|<null>|0|0|-|<null>|-");
    taken("null strings have no value", R"({"guid":"g","text":null,"localImagePath":null})",
          "g|text|<null>|<null>|0|0|-|<null>|-");
    taken("flags as strings read false", R"({"guid":"g","anon":"true","lanOnly":"true"})",
          "g|text|<null>|<null>|0|0|-|<null>|-");
    refused("blank guid", R"({"guid":" ","text":"t"})");
    refused("no guid", R"({"text":"t"})");
}

void TestIntranetCodec::outboxFromJson()
{
    // The outbox functions have names of their own, different from the slots, so no leading :: is
    // needed here.
    checkRead<IntranetOutboxItem>([](const QByteArray &json, IntranetOutboxItem &item) {
        return outboxItemFromJson(object(json), item);
    });
}

void TestIntranetCodec::outboxToJson_data()
{
    QTest::addColumn<IntranetOutboxItem>("record");
    QTest::addColumn<QByteArray>("written");

    // Neither anon, anonNick nor lanOnly is written for an item that does not use them, whereas
    // the null text and localImagePath stay visible as JSON null.
    IntranetOutboxItem bare;
    bare.guid = "g";
    bare.kind = "text";
    QTest::newRow("a fresh item")
        << bare
        << QByteArray(R"({"attempts":0,"guid":"g","kind":"text","localImagePath":null,)"
                      R"("text":null,"timestamp":0})");

    // A nickname of three spaces is dropped, yet anon stays true, so a reader can meet an
    // anonymous item without a nickname. The text set to "" is written as "", not null.
    IntranetOutboxItem blankNick = bare;
    blankNick.anon = true;
    blankNick.anonNick = "   ";
    blankNick.text = "";
    QTest::newRow("blank anonymous nickname left out")
        << blankNick
        << QByteArray(R"({"anon":true,"attempts":0,"guid":"g","kind":"text",)"
                      R"("localImagePath":null,"text":"","timestamp":0})");

    IntranetOutboxItem full = bare;
    full.kind = "image";
    full.localImagePath = "/i.jpg";
    full.timestamp = 4.5;
    full.attempts = 2;
    full.anon = true;
    // Trimming serves to decide whether the nickname is blank, not to change it: the surrounding
    // spaces reach the JSON and outboxFromJson reads them back.
    full.anonNick = "  Fox  ";
    full.lanOnly = true;
    QTest::newRow("anonymous nickname kept with its spaces")
        << full
        << QByteArray(R"({"anon":true,"anonNick":"  Fox  ","attempts":2,"guid":"g","kind":"image",)"
                      R"("lanOnly":true,"localImagePath":"/i.jpg","text":null,"timestamp":4.5})");
}

void TestIntranetCodec::outboxToJson()
{
    checkWrite<IntranetOutboxItem>(
        [](const IntranetOutboxItem &item) { return compact(outboxItemToJson(item)); });
}

// Strings left unset, such as wire.img, message.avatar and item.text, must come back null, because
// describe prints null and empty differently. Setting one of the message's nullable strings to ""
// would make this fail, since it is read back as null.
void TestIntranetCodec::recordsSurviveTheirRoundTrip()
{
    IntranetWireMsg wire;
    wire.t = "msg";
    wire.guid = "6f1c2d3e-0000-4000-8000-000000000001";
    wire.from = "a";
    wire.nick = "名字 ";
    wire.avatar = "https://x/a.png";
    wire.domain = "LAN-a";
    wire.ts = 1700000000.125;
    wire.kind = "text";
    // The line break, the quotes, the trailing space and the non-ASCII letters all have to survive
    // JSON escaping and parsing unchanged.
    wire.text = "第一行\n\"second\" ";
    wire.anon = true;
    IntranetWireMsg wireBack;
    QVERIFY(parseWireJson(buildWireJson(wire), wireBack));
    QCOMPARE(describe(wireBack), describe(wire));

    IntranetMessage message;
    message.guid = wire.guid;
    message.from = "a";
    message.nick = "名字";
    message.kind = "groupCard";
    // A group card carries JSON as plain text inside a JSON string, so its quotes are escaped once
    // more on the way out and restored on the way in.
    message.text = R"({"tid":"1"})";
    message.ts = 1700000000.125;
    message.status = "failed";
    message.domain = "TEAM-1";
    IntranetMessage messageBack;
    QVERIFY(::messageFromJson(::messageToJson(message), messageBack));
    QCOMPARE(describe(messageBack), describe(message));

    IntranetOutboxItem item;
    item.guid = wire.guid;
    item.kind = "image";
    item.localImagePath = "/c/img_1.jpg";
    item.timestamp = 5.5;
    item.attempts = 4;
    // The item is not anonymous, yet its nickname must return with its leading space: the nickname
    // is stored independently of the anon flag.
    item.anonNick = " Fox";
    IntranetOutboxItem itemBack;
    QVERIFY(outboxItemFromJson(outboxItemToJson(item), itemBack));
    QCOMPARE(describe(itemBack), describe(item));
}

void TestIntranetCodec::teamExtension_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anon");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QByteArray>("extension");

    // The message text does not enter the extension for kind "text". A named sender adds "nick"
    // unless it is blank; an anonymous one puts the same argument under "anon" instead.
    QTest::newRow("text") << "text"
                          << "hi" << false << "Bee" << QByteArray(R"({"g":"G","nick":"Bee"})");
    QTest::newRow("text, blank nick") << "text"
                                      << "hi" << false << "  " << QByteArray(R"({"g":"G"})");
    QTest::newRow("text, anonymous")
        << "text"
        << "hi" << true << "Fox" << QByteArray(R"({"anon":"Fox","g":"G"})");
    QTest::newRow("image") << "image" << QString() << false << "Bee"
                           << QByteArray(R"({"g":"G","nick":"Bee"})");
    QTest::newRow("image, anonymous")
        << "image" << QString() << true << "Fox" << QByteArray(R"({"anon":"Fox","g":"G"})");
    // For a group card the text travels under "card". A named sender's nick is left out, although
    // the anonymous name is still written in the next row.
    QTest::newRow("group card") << "groupCard"
                                << R"({"tid":"1"})" << false << "Bee"
                                << QByteArray(R"({"card":"{\"tid\":\"1\"}","g":"G"})");
    QTest::newRow("group card, anonymous")
        << "groupCard"
        << "c" << true << "Fox" << QByteArray(R"({"anon":"Fox","card":"c","g":"G"})");
    // Null and empty text differ here: QString() leaves "card" out, while "" in the next row
    // writes it as an empty string.
    QTest::newRow("group card without text")
        << "groupCard" << QString() << false << "Bee" << QByteArray(R"({"g":"G"})");
    QTest::newRow("group card with empty text")
        << "groupCard"
        << "" << false << "Bee" << QByteArray(R"({"card":"","g":"G"})");
    // A kind other than the three above yields the group key alone, even with text and an
    // anonymous nickname supplied.
    QTest::newRow("file") << "file"
                          << "f" << true << "Fox" << QByteArray(R"({"g":"G"})");
}

void TestIntranetCodec::teamExtension()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, anon);
    QFETCH(QString, nick);
    // The returned text is compared byte for byte without being parsed again, so here compact form
    // and alphabetical key order are both part of what is checked.
    QTEST(IntranetService::buildTeamExtension("G", kind, text, anon, nick).toUtf8(), "extension");
}

void TestIntranetCodec::teamCardToJson_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("json");
    // These keys are not in alphabetical order, which a QJsonObject would impose. The slot
    // compares the whole string, so writing the card through such an object would break these
    // rows.
    const QString head = R"({"teamId":"88","teamName":"Room \"A\" 群","icon":)";
    const QString tail = R"(,"creatorAccid":"me","creatorNick":"Me","joinMode":0})";
    QTest::newRow("icon never set") << QString() << head + "null" + tail;
    // The raw literal holds just two quote characters, so this row expects "icon":"" where the row
    // above expects "icon":null.
    QTest::newRow("empty icon") << QString("") << head + R"("")" + tail;
    QTest::newRow("icon path") << QString("/p/i.png") << head + R"("/p/i.png")" + tail;
}

void TestIntranetCodec::teamCardToJson()
{
    QFETCH(QString, icon);
    QFETCH(QString, json);
    IntranetTeamCard card;
    card.teamId = "88";
    card.teamName = "Room \"A\" 群";
    card.icon = icon;
    card.creatorAccid = "me";
    card.creatorNick = "Me";
    QCOMPARE(::teamCardToJson(card), json);
    IntranetTeamCard back;
    QVERIFY(::parseTeamCard(json, back));
    QCOMPARE(back.teamName, card.teamName);
    // A null icon is written as JSON null and must parse back to a string without content.
    // QCOMPARE does not tell null from empty, so either form is accepted.
    QCOMPARE(back.icon, icon.isNull() ? QString("") : icon);
}

void TestIntranetCodec::parseTeamCard_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("fields"); // teamId|teamName|icon|creatorAccid|creatorNick|joinMode
    QTest::newRow("whole")
        << R"({"teamId":"7","teamName":"N","icon":"i","creatorAccid":"c","creatorNick":"k","joinMode":2})"
        << true << "7|N|i|c|k|2";
    // The fields are joined without show, so absent strings leave nothing between the bars: " 7
    // |||||0" is the id with its spaces, four strings without content and joinMode 0.
    QTest::newRow("only the id, untrimmed") << R"({"teamId":" 7 "})" << true << " 7 |||||0";
    QTest::newRow("null icon") << R"({"teamId":"7","icon":null})" << true << "7|||||0";
    QTest::newRow("no id") << R"({"teamName":"N"})" << false << "";
    QTest::newRow("blank id") << R"({"teamId":"  "})" << false << "";
    QTest::newRow("number id") << R"({"teamId":7})" << false << "";
    QTest::newRow("not JSON") << "[群名片]" << false << "";
    QTest::newRow("array") << R"([{"teamId":"7"}])" << false << "";
}

void TestIntranetCodec::parseTeamCard()
{
    QFETCH(QString, json);
    QFETCH(bool, ok);
    QFETCH(QString, fields);
    IntranetTeamCard card;
    // A marker value shows whether a refused card leaves the caller's teamId alone. parseTeamCard
    // must therefore accept the id before it assigns it.
    card.teamId = "untouched";
    QCOMPARE(::parseTeamCard(json, card), ok);
    if (!ok) {
        QCOMPARE(card.teamId, QString("untouched"));
        return;
    }
    QCOMPARE(QStringList({card.teamId, card.teamName, card.icon, card.creatorAccid,
                          card.creatorNick, QString::number(card.joinMode)})
                 .join('|'),
             fields);
}

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, under the
// source file's base name. Renaming the source means renaming that include too.
NUVARIN_TEST_MAIN(TestIntranetCodec)
#include "tst_intranetcodec.moc"
