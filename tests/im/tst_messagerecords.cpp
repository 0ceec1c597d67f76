/*
 * Checks how IM messages from the SDK are turned into the application's own records: their kind
 * and content, the effect, reply and mentions found in the server extension, and the raw intranet
 * form. Test messages start as JSON, go through nim::Talk::MessageFromJson and only then reach the
 * conversion under test, so parsing is exercised as well. Tests come in pairs: a _data slot
 * declares columns and rows, and the slot of the same name runs once per row, fetching values by
 * column name. The only state shared between tests is one temporary file, opened before the rows
 * that need its path are built. The last pair checks a digit test on plain strings.
 */
#include "core/MessageKind.h"
#include "im/MessageConvert.h"
#include "platform/nim/Talk.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

namespace {

// Builds an IM message from its JSON form; "server_ext" given as a JSON text when not empty.
nim::IMMessage message(int type, const QString &body, const QString &attach = QString(),
                       const QString &localPath = QString(), const QByteArray &ext = QByteArray())
{
    // The server id is 2^53 + 1, the first positive integer a double cannot hold. If it passed
    // through a double anywhere it would come out as 9007199254740992, and the comparison in
    // intranetRawMsg would fail.
    QJsonObject json{{"msg_type", type},        {"msg_body", body},
                     {"msg_attach", attach},    {"local_res_path", localPath},
                     {"client_msg_id", "c1"},   {"from_id", "alice"},
                     {"time", 1700000000000LL}, {"server_msg_id", 9007199254740993LL}};
    // Empty bytes leave the key out altogether, which differs from an extension of "{}". Otherwise
    // the text is stored as a JSON object, not as a string; text that is not an object would end
    // up as an empty object.
    if (!ext.isEmpty())
        json.insert("server_ext", QJsonDocument::fromJson(ext).object());
    nim::IMMessage msg;
    nim::Talk::MessageFromJson(QJsonDocument(json).toJson().toStdString(), msg);
    return msg;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs each test with its _data slot
// by name, so renaming one means renaming the other. The temporary file is a member because
// QTemporaryFile deletes its file when destroyed, and it must outlast the rows that use its path.
class TestMessageRecords : public QObject
{
    Q_OBJECT

    QTemporaryFile existing;

private slots:
    // Qt Test calls this slot by its reserved name, once, before the first test and its data.
    void initTestCase();
    void kindAndContent_data();
    void kindAndContent();
    void serverExtension_data();
    void serverExtension();
    void serverExtensionText_data();
    void serverExtensionText();
    void intranetRawMsg_data();
    void intranetRawMsg();
    void decimalDigits_data();
    void decimalDigits();
};

void TestMessageRecords::initTestCase()
{
    // The file gets its name and exists on disk only after open(). If this fails, Qt Test runs
    // none of the tests, so no row is built on an empty path.
    QVERIFY(existing.open());
}

void TestMessageRecords::kindAndContent_data()
{
    // The first four columns are the input of message(); kind, content and duration are what is
    // expected of the result.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("attach");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("duration");

    const QString img = R"({"url":"http://x/a.png","w":0,"h":0})";
    const QString aud = R"({"dur":3200,"url":"http://x/a.aac"})";
    // Gives a path that is not empty but leads to no file, to tell "file missing" apart from "no
    // path".
    const QString gone = existing.fileName() + ".deleted";
    QTest::newRow("text") << 0 << "hi"
                          << ""
                          << ""
                          << "text"
                          << "hi" << 0;
    // An image shows its local file only while that file exists. With the file gone, or with no
    // path, the content is the attachment JSON instead, as the next two rows show.
    QTest::newRow("image with local file")
        << 1 << "[图片]" << img << existing.fileName() << "image" << existing.fileName() << 0;
    QTest::newRow("image whose file is gone")
        << 1 << "[图片]" << img << gone << "image" << img << 0;
    QTest::newRow("image without path") << 1 << "" << img << ""
                                        << "image" << img << 0;
    // The duration is the attachment's "dur" as it stands, 3200 in and 3200 out, with no change of
    // unit. The missing local file leaves the content as the attachment.
    QTest::newRow("audio dur copied unchanged") << 2 << "" << aud << gone << "audio" << aud << 3200;
    // What is neither an attachment nor an address is no clip: a path there is the sender's.
    QTest::newRow("audio unreadable attachment") << 2 << ""
                                                 << "oops"
                                                 << ""
                                                 << "audio"
                                                 << "" << 0;
    // Here a video becomes plain text made of its body, while the intranet form keeps the kind
    // "video".
    QTest::newRow("video") << 3 << "v body"
                           << "{}"
                           << ""
                           << "text"
                           << "v body" << 0;
    // Content is latitude, longitude and title joined by commas, with six decimals for each
    // coordinate: 30.25 becomes 30.250000.
    QTest::newRow("location") << 4 << "loc"
                              << R"({"title":"西湖","lat":30.25,"lng":120.1})"
                              << ""
                              << "location"
                              << "30.250000,120.100000,西湖" << 0;
    // "[1]" is valid JSON but not an object, so there are no coordinates to read and the body is
    // used.
    QTest::newRow("location unreadable") << 4 << "loc"
                                         << "[1]"
                                         << ""
                                         << "location"
                                         << "loc" << 0;
    QTest::newRow("notification") << 5 << "n"
                                  << ""
                                  << ""
                                  << "text"
                                  << "n" << 0;
    // The attachment's name wins over the body. Without an address to download from, only the name
    // is kept, not the JSON.
    QTest::newRow("file name from attachment") << 6 << "body.pdf"
                                               << R"({"name":"a.pdf"})"
                                               << ""
                                               << "file"
                                               << "a.pdf" << 0;
    QTest::newRow("file that can be downloaded keeps its attachment")
        << 6 << "body.pdf"
        << R"({"name":"a.pdf","size":9,"url":"http://127.0.0.1:9/f/1"})"
        << ""
        << "file"
        << R"({"name":"a.pdf","size":9,"url":"http://127.0.0.1:9/f/1"})" << 0;
    // A local path in "url" does not count as a download address, so this file is reduced to its
    // name like one without a url.
    QTest::newRow("file whose address is a path") << 6 << "body.pdf"
                                                  << R"({"name":"a.pdf","url":"/home/x/a.pdf"})"
                                                  << ""
                                                  << "file"
                                                  << "a.pdf" << 0;
    // An empty name is treated like a missing one, and the body stands in.
    QTest::newRow("file without name") << 6 << "body.pdf"
                                       << R"({"name":""})"
                                       << ""
                                       << "file"
                                       << "body.pdf" << 0;
    QTest::newRow("tip") << 10 << "grey"
                         << ""
                         << ""
                         << "tip"
                         << "grey" << 0;
    QTest::newRow("unknown type") << 7 << "x"
                                  << ""
                                  << ""
                                  << "text"
                                  << "x" << 0;

    // The keys are deliberately not in alphabetical order: QJsonObject sorts its keys, so parsing
    // and writing this text again would change it. The rows therefore also prove that the content
    // is the original attachment text.
    const QString gift = R"({"type":"gift","giftName":"花","count":2})";
    const QString chain = R"({"type":"chain","title":"t","items":["1. a"]})";
    const QString checkin = R"({"type":"checkin","date":"2026-01-02","note":""})";
    QTest::newRow("custom gift") << 100 << "b" << gift << ""
                                 << "gift" << gift << 0;
    QTest::newRow("custom chain") << 100 << "[接龙]" << chain << ""
                                  << "chain" << chain << 0;
    QTest::newRow("custom checkin") << 100 << "[打卡]" << checkin << ""
                                    << "checkin" << checkin << 0;
    QTest::newRow("custom kind is case-sensitive") << 100 << "body"
                                                   << R"({"type":"Gift"})"
                                                   << ""
                                                   << "text"
                                                   << "body" << 0;
    // The game value matches in capitals as well as in lower case, unlike the custom "type" above.
    // The content is a fixed label, and the body "b" is dropped.
    QTest::newRow("game dice in capitals") << 100 << "b"
                                           << R"({"type":"game","v":"DICE"})"
                                           << ""
                                           << "text"
                                           << "[骰子]" << 0;
    QTest::newRow("game rock-paper-scissors") << 100 << "b"
                                              << R"({"type":"game","v":"rps"})"
                                              << ""
                                              << "text"
                                              << "[猜拳]" << 0;
    // A peer's custom payload makes only the kinds that travel so: no tip, recall notice, call or
    // picture out of one.
    for (const char *forged : {"tip", "recall", "call", "image", "location", "text"}) {
        // The payload carries a url too, so a kind that needs an address would have one. The
        // result must still be the body as text.
        QTest::newRow(qPrintable(QStringLiteral("custom %1 reads as its text").arg(forged)))
            << 100 << "body"
            << QStringLiteral("{\"type\":\"%1\",\"url\":\"http://x/a\"}").arg(forged) << ""
            << "text"
            << "body" << 0;
    }
    // A "type" that holds an array must not match, even though the array contains a valid kind
    // name.
    QTest::newRow("custom type not text") << 100 << "body"
                                          << R"({"type":["chain"]})"
                                          << ""
                                          << "text"
                                          << "body" << 0;
    // The call prefix counts in a text or a tip, but not in a file's name, which any sender can
    // choose.
    QTest::newRow("file named like a call record") << 6 << "[CALL_RECORD]audio|4|0"
                                                   << ""
                                                   << ""
                                                   << "file"
                                                   << "[CALL_RECORD]audio|4|0" << 0;
    QTest::newRow("custom not json") << 100 << "body"
                                     << "not json"
                                     << ""
                                     << "text"
                                     << "body" << 0;
    // The whole record, prefix included, stays as the content; only the kind changes. The prefix
    // must match in case, as the next row shows.
    QTest::newRow("call record") << 0 << "[CALL_RECORD]video|1|65"
                                 << ""
                                 << ""
                                 << "call"
                                 << "[CALL_RECORD]video|1|65" << 0;
    QTest::newRow("call record lower case") << 0 << "[call_record]video|1|65"
                                            << ""
                                            << ""
                                            << "text"
                                            << "[call_record]video|1|65" << 0;
    QTest::newRow("call record in tip") << 10 << "[CALL_RECORD]audio|4|0"
                                        << ""
                                        << ""
                                        << "call"
                                        << "[CALL_RECORD]audio|4|0" << 0;
}

void TestMessageRecords::kindAndContent()
{
    QFETCH(int, type);
    QFETCH(QString, body);
    QFETCH(QString, attach);
    QFETCH(QString, path);
    MessageInfo info;
    fillMessageInfoFromSDK(message(type, body, attach, path), info);
    QFETCH(QString, kind);
    // The expected name is turned into a kind value first, so the comparison is between kinds, not
    // strings. QTEST below fetches its expected column by itself, which is why content and
    // duration have no QFETCH.
    QCOMPARE(info.kind, messagekind::fromName(kind));
    QTEST(info.content, "content");
    QTEST(info.duration, "duration");
}

void TestMessageRecords::serverExtension_data()
{
    QTest::addColumn<QByteArray>("ext");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QStringList>("reply"); // id, from, content
    QTest::addColumn<QStringList>("mentioned");
    QTest::addColumn<bool>("mentionAll");

    // A message without a reply leaves id, sender and content empty.
    const QStringList noReply{"", "", ""};
    QTest::newRow("no extension") << QByteArray() << "" << noReply << QStringList() << false;
    // The flat mention list keeps its empty entry, whereas the nested list further down drops it.
    QTest::newRow("flat keys") << QByteArray(R"({"effect":"slam","reply":{"msgId":"m1",
        "from":"bob","content":"q"},"mention":["a",""],"mentionAll":true})")
                               << "slam" << QStringList{"m1", "bob", "q"} << QStringList{"a", ""}
                               << true;
    // "id" is accepted in place of "msgId", and the missing content stays empty.
    QTest::newRow("flat reply with id only")
        << QByteArray(R"({"reply":{"id":"m2","from":"bob"}})") << "" << QStringList{"m2", "bob", ""}
        << QStringList() << false;
    QTest::newRow("flat mention skips non-strings")
        << QByteArray(R"({"mention":["a",3,"b"]})") << "" << noReply << QStringList{"a", "b"}
        << false;
    // Nested means that "serverExtension" holds a string which is itself JSON, hence the escaped
    // quotes.
    QTest::newRow("nested mention drops empty entries")
        << QByteArray(R"({"serverExtension":"{\"mention\":[\"a\",\"\"]}"})") << "" << noReply
        << QStringList{"a"} << false;
    QTest::newRow("flat effect wins over nested")
        << QByteArray(R"({"effect":"loud","serverExtension":"{\"effect\":\"shake\"}"})") << "loud"
        << noReply << QStringList() << false;
    // A flat false does not block a nested true, so the flag does not follow the rule used for the
    // effect, where the flat value wins.
    QTest::newRow("flat mentionAll false, nested true")
        << QByteArray(R"({"mentionAll":false,"serverExtension":"{\"mentionAll\":true}"})") << ""
        << noReply << QStringList() << true;
    // Two layers of text have to be parsed here: the nested extension is a string, and the reply
    // inside it is a string again.
    QTest::newRow("nested reply as JSON string")
        << QByteArray(R"({"serverExtension":"{\"reply\":\"{\\\"msgId\\\":\\\"m3\\\",)"
                      R"(\\\"from\\\":\\\"carol\\\",\\\"content\\\":\\\"c\\\"}\"}"})")
        << "" << QStringList{"m3", "carol", "c"} << QStringList() << false;
    // The flat reply has no id, so the nested one replaces it as a whole. The content ends up
    // empty rather than keeping "y", which avoids mixing two replies.
    QTest::newRow("nested reply replaces flat from and content when id was empty")
        << QByteArray(R"({"reply":{"from":"x","content":"y"},)"
                      R"("serverExtension":"{\"reply\":{\"id\":\"m4\",\"from\":\"dan\"}}"})")
        << "" << QStringList{"m4", "dan", ""} << QStringList() << false;
    // The reverse case: once the flat reply has an id, nothing is filled in from the nested one,
    // so the sender stays empty instead of becoming "e".
    QTest::newRow("nested reply ignored when flat gave an id")
        << QByteArray(R"({"reply":{"msgId":"m5"},)"
                      R"("serverExtension":"{\"reply\":{\"msgId\":\"m6\",\"from\":\"e\"}}"})")
        << "" << QStringList{"m5", "", ""} << QStringList() << false;
    QTest::newRow("nested text not an object")
        << QByteArray(R"({"serverExtension":"[1,2]"})") << "" << noReply << QStringList() << false;
}

void TestMessageRecords::serverExtension()
{
    QFETCH(QByteArray, ext);
    MessageInfo info;
    // The body also looks like an extension with the effect "slam". Rows expecting an empty effect
    // would fail if the effect were read from the body.
    fillMessageInfoFromSDK(message(0, R"({"effect":"slam"})", "", "", ext), info);
    QTEST(info.effect, "effect");
    QTEST(QStringList({info.replyId, info.replyFrom, info.replyContent}), "reply");
    QTEST(info.mentioned, "mentioned");
    QTEST(info.isMentionAll, "mentionAll");
}

void TestMessageRecords::serverExtensionText_data()
{
    QTest::addColumn<QByteArray>("ext");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QByteArray() << "";
    // An empty extension gives empty text, not "{}", the same as having none.
    QTest::newRow("empty object") << QByteArray("{}") << "";
    QTest::newRow("nested string")
        << QByteArray(R"({"serverExtension":"{\"intranet\":1}"})") << R"({"intranet":1})";
    // When "serverExtension" is an object instead of a string, the whole extension is written out
    // as compact JSON. "effect" comes first in the result because QJsonObject orders its keys.
    QTest::newRow("nested object: whole extension, UTF-8 kept")
        << QByteArray(R"({"serverExtension":{"a":1},"effect":"慢"})")
        << R"({"effect":"慢","serverExtension":{"a":1}})";
}

void TestMessageRecords::serverExtensionText()
{
    QFETCH(QByteArray, ext);
    // The leading :: is required: inside the class, the slot of the same name hides the free
    // function.
    QTEST(::serverExtensionText(message(0, "b", "", "", ext)), "expected");
}

void TestMessageRecords::intranetRawMsg_data()
{
    // The kinds expected here are names of their own, not those of kindAndContent: "tips" instead
    // of "tip", and "notification" and "video" instead of "text".
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("attach");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("imageUrl");
    QTest::newRow("text") << 0 << ""
                          << "/p"
                          << "text"
                          << "";
    // The url is taken with its surrounding spaces. Spaces matter only when nothing else is there:
    // the blank url in the next row gives way to the local path.
    QTest::newRow("image url kept untrimmed") << 1 << R"({"url":" http://u "})"
                                              << "/p"
                                              << "image"
                                              << " http://u ";
    QTest::newRow("image blank url falls back") << 1 << R"({"url":"  "})"
                                                << "/p"
                                                << "image"
                                                << "/p";
    // The path "/p" is given but must not show up in imageUrl, since only images fill that field.
    QTest::newRow("audio") << 2 << ""
                           << "/p"
                           << "audio"
                           << "";
    QTest::newRow("video") << 3 << ""
                           << ""
                           << "video"
                           << "";
    QTest::newRow("location") << 4 << ""
                              << ""
                              << "location"
                              << "";
    QTest::newRow("notification") << 5 << ""
                                  << ""
                                  << "notification"
                                  << "";
    QTest::newRow("file") << 6 << ""
                          << ""
                          << "file"
                          << "";
    QTest::newRow("tips") << 10 << ""
                          << ""
                          << "tips"
                          << "";
    QTest::newRow("custom 100") << 100 << ""
                                << ""
                                << "custom"
                                << "";
    // Types without a name of their own, even negative ones, come out as "custom".
    QTest::newRow("custom 8") << 8 << ""
                              << ""
                              << "custom"
                              << "";
    QTest::newRow("custom negative") << -1 << ""
                                     << ""
                                     << "custom"
                                     << "";
}

void TestMessageRecords::intranetRawMsg()
{
    QFETCH(int, type);
    QFETCH(QString, attach);
    QFETCH(QString, path);
    const nim::IMMessage msg =
        message(type, "body", attach, path, R"({"serverExtension":"{\"intranet\":1}"})");
    // The team id is passed in by the caller, as the message JSON built here has none.
    const IntranetRawMsg raw = IntranetRawMsg::fromImMessage(msg, "12345");
    QTEST(raw.kind, "kind");
    QTEST(raw.imageUrl, "imageUrl");
    QCOMPARE(raw.fromAccid, QString("alice"));
    QCOMPARE(raw.clientMsgId, QString("c1"));
    // The id is compared as text, digit for digit, so a loss of precision on the way would show.
    QCOMPARE(raw.serverMsgId, QString("9007199254740993"));
    QCOMPARE(raw.time, 1700000000000LL);
    QCOMPARE(raw.body, QString("body"));
    QCOMPARE(raw.serverExt, QString(R"({"intranet":1})"));
    QCOMPARE(raw.teamId, QString("12345"));
}

void TestMessageRecords::decimalDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digits");
    QTest::newRow("ascii") << "123456" << true;
    // An empty string passes, as it holds no character that is not a digit. Callers that need a
    // number must check for emptiness themselves.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("letter") << "12a4" << false;
    QTest::newRow("arabic-indic") << QString::fromUtf8("١٢٣") << true;
    QTest::newRow("fullwidth") << QString::fromUtf8("１２３") << true;
    // Each of these digits takes two UTF-16 units in a QString. A check going QChar by QChar would
    // see surrogates, not digits, and reject them.
    QTest::newRow("mathematical bold (outside the BMP)") << QString::fromUtf8("𝟏𝟐") << true;
    // Unicode classes the superscript two as "other number", not as a decimal digit.
    QTest::newRow("superscript is not decimal") << QString::fromUtf8("12²") << false;
    QTest::newRow("list mark") << "1." << false;
    QTest::newRow("space") << "12 3" << false;
}

void TestMessageRecords::decimalDigits()
{
    QFETCH(QString, text);
    QTEST(isDecimalDigits(text), "digits");
}

NUVARIN_TEST_MAIN(TestMessageRecords)
#include "tst_messagerecords.moc"
