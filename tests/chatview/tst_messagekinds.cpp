/*
 * QtTest cases that pin how a chat message gets its kind and what follows from that kind: its
 * stored name, its bubble, its one-line preview, its menu and what is forwarded. A fixed table
 * holds one valid record per kind and is checked column by column. Odd type names and contents
 * then go through the same path: a kind is decided, a record is built from it, and the record is
 * drawn, listed and forwarded. The later cases call the text and JSON parsers directly with short
 * inputs. Each function ending in _data fills the rows for the test of the same name, which runs
 * once per row. The tests share only the constant table and the helpers, so they do not depend on
 * each other's order.
 */
#include "chatview/BubbleKinds.h"
#include "chatview/BubbleMenu.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/MessageKinds.h"
#include "chatview/TranscriptModel.h"
#include "core/MessageKind.h"
#include "im/ConversationPreview.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <array>

using Bubble = BubbleSpec::Kind;

// QtTest keeps column values by meta type, so the enum is declared as one before it is used as the
// type of the "bubble" column. The macro has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(BubbleSpec::Kind)

namespace {

// Takes the kind as given and does not check it against the content. A test that wants the kind
// worked out from a type name must call messagekind::decide first and pass the result in.
MessageInfo record(MessageKind kind, const QString &content, bool self = false)
{
    MessageInfo m;
    m.msgId = QStringLiteral("m1");
    m.sessionId = QStringLiteral("peer");
    // The sender id and isSelf are set from the same flag, so a record cannot claim to be one's
    // own while carrying the peer's id.
    m.senderId = self ? QStringLiteral("me") : QStringLiteral("peer");
    m.isSelf = self;
    m.kind = kind;
    m.content = content;
    m.time = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    return m;
}

// One row of the kind table as the rest of the program reads it.
struct KindRow
{
    MessageKind kind;
    // Both the type name a record is stored under and the label of the test row. It is null in a
    // row the table does not fill.
    const char *name;
    // This depends on the content as well as the kind: the image row is RemoteImage because its
    // content is an http address.
    Bubble shape;       // the bubble a record of the kind draws with `content`
    bool customPayload; // travels as a custom message's payload
    const char *content;
    const char *preview; // the conversation row's text of that record
};

// Rows must follow the order of the enum's values, since a row's index is compared with its kind.
// The array takes its size from the kind count, so a new kind needs a row here at its own
// position. Texts are UTF-8 and are read with fromUtf8. Previews follow from the contents beside
// them: the chain's single item gives 1条, and the gift's count 3 and totalCoins 30 give ×3 and 30
// 金币.
const std::array<KindRow, kMessageKindCount> kKinds = {{
    {MessageKind::Text, "text", Bubble::Text, false, "你好", "你好"},
    {MessageKind::Image, "image", Bubble::RemoteImage, false, "http://127.0.0.1:1/p.png", "[图片]"},
    {MessageKind::File, "file", Bubble::File, false,
     R"({"name":"报告.pdf","size":3172,"url":"http://127.0.0.1:9/f"})", "[文件] 报告.pdf"},
    {MessageKind::Audio, "audio", Bubble::Voice, false, "http://127.0.0.1:1/v.aac", "[语音]"},
    {MessageKind::Video, "video", Bubble::Text, false, "http://127.0.0.1:1/v.mp4", "[视频]"},
    {MessageKind::Location, "location", Bubble::Text, false, "39.9,116.4,天安门", "📍 天安门"},
    {MessageKind::Gift, "gift", Bubble::Text, true,
     R"({"type":"gift","giftName":"花","count":3,"totalCoins":30})", "🎁 花 ×3（价值 30 金币）"},
    {MessageKind::Chain, "chain", Bubble::Chain, true,
     R"({"type":"chain","title":"午饭","items":["1. a"]})", "[接龙] 午饭（1条）"},
    {MessageKind::Checkin, "checkin", Bubble::Checkin, true,
     R"({"type":"checkin","date":"2026-03-07"})", "[打卡]"},
    {MessageKind::Tip, "tip", Bubble::Tip, false, "张三加入了群聊", "张三加入了群聊"},
    {MessageKind::Recall, "recall", Bubble::Tip, false, "你撤回了一条消息", "你撤回了一条消息"},
    {MessageKind::Call, "call", Bubble::CallRecord, false, "[CALL_RECORD]video|1|65", "[通话]"},
}};

// A row drawn in a transcript: what it shows, and its menu's entries when it has one.
QString drawn(const MessageInfo &message)
{
    // The widget is never shown and no event loop runs here, so what is read below is what append
    // has put into the model by the time it returns.
    MessageDisplayWidget view;
    const BubbleSpec rowSpec = bubbleFor(message, BubbleSender{QStringLiteral("小王"), QString()});
    view.append(rowSpec);
    // Collects the text of each row in the model, however many the one message brought, and then
    // the menu actions.
    QStringList shown;
    for (int i = 0; i < view.model()->rowCount(); ++i)
        shown << view.model()->rowAt(i).shownText;
    // The menu is built from the kind and content that the subject gives for the bubble, not from
    // the message's own content. Only isSelf and the id come straight from the message.
    const bubblemenu::Subject subject = bubblemenu::subjectOf(rowSpec);
    for (const bubblemenu::Entry &entry :
         bubblemenu::entries(subject.kind, message.isSelf, message.msgId, subject.content))
        shown << entry.action;
    // Empty only if nothing was collected or the single part collected was itself empty. The
    // caller relies on this to tell a drawn record from a skipped one.
    return shown.join(QLatin1Char('|'));
}

} // namespace

// The kind table, read through every column, and what a record of any type name and content a
// peer can send decides and draws. The texts of the kinds shown as plain text.
class TestMessageKinds : public QObject
{
    Q_OBJECT

private slots:
    void tableHasEveryKindOnce()
    {
        // A row the table left out is an empty one, of the first kind and without a name.
        for (std::size_t i = 0; i < kKinds.size(); ++i) {
            // Comparing each kind with its index proves order, completeness and uniqueness at
            // once: a kind listed twice would have to equal two different indexes.
            QCOMPARE(int(kKinds[i].kind), int(i));
            QVERIFY(kKinds[i].name);
        }
    }

    void everyKindsColumns_data()
    {
        // The row travels as an index into the table, so KindRow itself need not be a meta type.
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < kKinds.size(); ++i)
            QTest::newRow(kKinds[i].name) << int(i);
    }
    // Checks the name in both directions, then the custom payload rule, then the bubble and the
    // texts of the sample record. A failure is reported under the kind's name, which labels the
    // row.
    void everyKindsColumns()
    {
        QFETCH(int, row);
        const KindRow &k = kKinds.at(std::size_t(row));
        const QString name = QString::fromUtf8(k.name);
        QCOMPARE(messagekind::name(k.kind), name);
        QCOMPARE(messagekind::fromName(name), k.kind);
        QCOMPARE(messagekind::isCustomPayload(k.kind), k.customPayload);
        // A custom message carrying the kind's payload is that kind only where the column says
        // so; any other reads as the text it carries.
        const QString payload = QStringLiteral(R"({"type":"%1"})").arg(name);
        // For example, {"type":"gift"} gives Gift, while {"type":"image"} gives Text, because
        // images do not travel as custom payloads.
        QCOMPARE(messagekind::ofCustomPayload(payload),
                 k.customPayload ? k.kind : MessageKind::Text);
        // Text counts as a preview kind here although it is not a custom payload, since it is what
        // any other custom message is read as.
        QCOMPARE(isCustomPreviewKind(k.kind), k.customPayload || k.kind == MessageKind::Text);

        const QString content = QString::fromUtf8(k.content);
        const MessageInfo message = record(k.kind, content);
        // shapeOf is given the kind alone and cannot see that the content is an address. It
        // therefore answers LocalImage for images, where bubbleFor, given the whole record,
        // answers RemoteImage.
        QCOMPARE(bubblekinds::shapeOf(k.kind),
                 k.shape == Bubble::RemoteImage ? Bubble::LocalImage : k.shape);
        QCOMPARE(bubbleFor(message, BubbleSender()).kind, k.shape);
        QCOMPARE(messagePreview(message), QString::fromUtf8(k.preview));
        // The conversation list and textOf must give the same words for a record, so both are held
        // to the one preview column.
        QCOMPARE(messagekind::textOf(k.kind, content), QString::fromUtf8(k.preview));
        // Stored under its name and read back, the record is the same kind.
        QCOMPARE(messagekind::decide(name, content), k.kind);
    }

    // Whatever type name a stored row or a peer's signal carries, and whatever content: one kind
    // is decided, and the record draws, lists and offers its menu without a crash.
    void anyTypeNameDecidesOneKind_data()
    {
        // Values in the rows below must be streamed in this column order, as QtTest checks each
        // one against its column's type. Plain string literals are turned into QString.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<Bubble>("bubble");
        // The prefix and two fields make this a valid call record. It overrides the type names
        // text, tip and an unknown one, while file and image keep their own kind.
        const QString call = QStringLiteral("[CALL_RECORD]audio|4");
        QTest::newRow("call record as text")
            << "text" << call << MessageKind::Call << Bubble::CallRecord;
        QTest::newRow("call record as tip")
            << "tip" << call << MessageKind::Call << Bubble::CallRecord;
        QTest::newRow("call record of an unknown type")
            << "sticker" << call << MessageKind::Call << Bubble::CallRecord;
        QTest::newRow("file named like a call record")
            << "file" << call << MessageKind::File << Bubble::File;
        QTest::newRow("picture named like a call record")
            << "image" << call << MessageKind::Image << Bubble::Text;
        // One field after the prefix is not enough for a call record, so the content stays
        // ordinary text.
        QTest::newRow("call record without status is text")
            << "text"
            << "[CALL_RECORD]video" << MessageKind::Text << Bubble::Text;
        // Kind and bubble are decided separately: the type name alone makes this a Call, but
        // without a readable record it is drawn as text.
        QTest::newRow("call kind without its record") << "call"
                                                      << "x" << MessageKind::Call << Bubble::Text;
        // A placeholder affects the bubble only. The kind stays Text, the blanks around the words
        // are ignored, and the bubble is Skip.
        QTest::newRow("placeholder with blanks")
            << "text"
            << "  [图片]  " << MessageKind::Text << Bubble::Skip;
        QTest::newRow("placeholder of an image")
            << "image"
            << "图片消息" << MessageKind::Image << Bubble::Skip;
        // The placeholder check goes before the kind's own shape: a chain that would otherwise get
        // a Chain bubble is skipped too.
        QTest::newRow("placeholder of a chain") << "chain"
                                                << "[图片]" << MessageKind::Chain << Bubble::Skip;
        // Only a text that is a placeholder as a whole is skipped; one that merely mentions it is
        // drawn in full.
        QTest::newRow("placeholder inside text")
            << "text"
            << "看 [图片] 了吗" << MessageKind::Text << Bubble::Text;
        // A local path in an image message is expected to give a text bubble and not a picture,
        // whichever side sent it, since the test runs each row for both.
        QTest::newRow("peer's image naming a file here")
            << "image"
            << "/etc/passwd" << MessageKind::Image << Bubble::Text;
        QTest::newRow("image json")
            << "image"
            << "{\"url\":\"http://x/y\"}" << MessageKind::Image << Bubble::RemoteImage;
        QTest::newRow("text naming a picture") << "text"
                                               << "photo.PNG" << MessageKind::Text << Bubble::Text;
        // Any placeholder in brackets has this same form, so it has to be recognised before the
        // emoji rule: [图片] is skipped while [笑] becomes an emoji.
        QTest::newRow("lone emoji") << "text"
                                    << "[笑]" << MessageKind::Text << Bubble::Emoji;
        // Without a type name the kind is not guessed from the content, even from JSON with a
        // field that image contents use.
        QTest::newRow("empty type, json")
            << ""
            << "{\"md5\":\"ab\"}" << MessageKind::Text << Bubble::Text;
        QTest::newRow("type is case-sensitive")
            << "Image"
            << "/tmp/a.png" << MessageKind::Text << Bubble::Text;
        QTest::newRow("unknown type") << "sticker"
                                      << "x" << MessageKind::Text << Bubble::Text;
        // Type names are matched exactly. Blanks are not trimmed from them, unlike from
        // placeholder contents.
        QTest::newRow("type with blanks") << " chain "
                                          << "{}" << MessageKind::Text << Bubble::Text;
        // Built from a QString and a QChar because a plain literal would end at the NUL and arrive
        // as the valid name "chain".
        QTest::newRow("type with a NUL")
            << QStringLiteral("chain") + QChar(0) << "{}" << MessageKind::Text << Bubble::Text;
        QTest::newRow("very long type")
            << QString(100000, QChar(u'x')) << "x" << MessageKind::Text << Bubble::Text;
        QTest::newRow("file without anything") << "file"
                                               << "" << MessageKind::File << Bubble::File;
        // Fields of the wrong JSON type must not change the kind or the bubble; the row still
        // draws as a file.
        QTest::newRow("file json of the wrong shapes")
            << "file"
            << R"({"name":5,"size":"huge","url":[1]})" << MessageKind::File << Bubble::File;
        QTest::newRow("voice of nothing") << "audio"
                                          << "" << MessageKind::Audio << Bubble::Voice;
        QTest::newRow("location of one field") << "location"
                                               << "x" << MessageKind::Location << Bubble::Text;
        QTest::newRow("gift not json") << "gift"
                                       << "玫瑰" << MessageKind::Gift << Bubble::Text;
        QTest::newRow("gift of the wrong shapes")
            << "gift"
            << R"({"giftName":[],"count":"9","totalCoins":{}})" << MessageKind::Gift
            << Bubble::Text;
        QTest::newRow("chain of the wrong shapes")
            << "chain"
            << R"({"title":123,"items":"x"})" << MessageKind::Chain << Bubble::Chain;
        // Valid JSON, but a list and not an object. The type name has already settled the kind, so
        // it remains a chain.
        QTest::newRow("chain of a list") << "chain"
                                         << "[1,2]" << MessageKind::Chain << Bubble::Chain;
        QTest::newRow("check-in not json") << "checkin"
                                           << "{{" << MessageKind::Checkin << Bubble::Checkin;
        QTest::newRow("tip of nothing") << "tip"
                                        << "" << MessageKind::Tip << Bubble::Tip;
        QTest::newRow("recall") << "recall"
                                << "对方撤回了一条消息" << MessageKind::Recall << Bubble::Tip;
    }
    void anyTypeNameDecidesOneKind()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(MessageKind, kind);
        QFETCH(Bubble, bubble);
        // Each row runs for a received and for an own message, because the side sets the sender
        // and is passed to the menu. Neither the kind nor the bubble may depend on it.
        for (bool self : {false, true}) {
            // The kind comes from decide and not from the expected column, so the checks below
            // work on what the program itself would store.
            MessageInfo message = record(messagekind::decide(type, content), content, self);
            QCOMPARE(message.kind, kind);
            QCOMPARE(bubbleFor(message, BubbleSender()).kind, bubble);
            // Listed, quoted and forwarded by its kind; drawn with its menu.
            QCOMPARE(messagePreview(message), messagekind::textOf(kind, content));
            // Of all the kinds, only text, files and images may give content to forward. The
            // others must come back with it empty.
            const messagekind::Forward forward = messagekind::forwardOf(kind, content);
            QVERIFY(forward.content.isEmpty() || kind == MessageKind::Text ||
                    kind == MessageKind::File || kind == MessageKind::Image);
            // Every record has to show a text or a menu entry, except one whose bubble is Skip,
            // which may leave nothing.
            QVERIFY(!drawn(message).isEmpty() || bubble == Bubble::Skip);
        }
    }

    // A custom message's payload names its kind only for the kinds that travel so; a peer
    // cannot make a tip, a recall notice or a call out of one.
    void customPayloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<MessageKind>("kind");
        QTest::newRow("chain") << R"({"type":"chain","title":"t","items":[]})"
                               << MessageKind::Chain;
        QTest::newRow("check-in") << R"({"type":"checkin","date":"2026-03-07"})"
                                  << MessageKind::Checkin;
        QTest::newRow("gift") << R"({"type":"gift"})" << MessageKind::Gift;
        QTest::newRow("recall") << R"({"type":"recall"})" << MessageKind::Text;
        QTest::newRow("tip") << R"({"type":"tip"})" << MessageKind::Text;
        QTest::newRow("call") << R"({"type":"call"})" << MessageKind::Text;
        QTest::newRow("image") << R"({"type":"image","url":"http://x/y"})" << MessageKind::Text;
        QTest::newRow("game") << R"({"type":"game"})" << MessageKind::Text;
        // The type in a payload is case-sensitive, like a stored type name.
        QTest::newRow("upper case") << R"({"type":"CHAIN"})" << MessageKind::Text;
        QTest::newRow("type not text") << R"({"type":7})" << MessageKind::Text;
        // The payload must be a JSON object at its top level. An object inside a list is not
        // looked at, although its type is valid.
        QTest::newRow("list") << R"([{"type":"chain"}])" << MessageKind::Text;
        QTest::newRow("not json") << "chain" << MessageKind::Text;
        QTest::newRow("empty") << "" << MessageKind::Text;
    }
    void customPayloads()
    {
        QFETCH(QString, payload);
        // QTEST compares the result with the named column directly, so the expected value needs no
        // QFETCH.
        QTEST(messagekind::ofCustomPayload(payload), "kind");
    }

    void callRecords_data()
    {
        // The text after the prefix is split at the bars into medium, status and an optional
        // duration. For example, video|1|65 is a video call with status 1 and duration 65.
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("duration");
        QTest::newRow("voice, no duration") << "[CALL_RECORD]audio|4" << true << false << 4 << 0;
        QTest::newRow("video with duration")
            << "[CALL_RECORD]video|1|65" << true << true << 1 << 65;
        // Two empty fields still make a record: an empty medium is not video, and an empty status
        // reads as 0.
        QTest::newRow("empty fields") << "[CALL_RECORD]|" << true << false << 0 << 0;
        QTest::newRow("not numbers") << "[CALL_RECORD]video|x|y" << true << true << 0 << 0;
        // 99999999999 does not fit in an int, whose largest value is 2147483647. The duration
        // becomes 0 and is neither cut off nor wrapped, and the record is still accepted.
        QTest::newRow("beyond 32 bits")
            << "[CALL_RECORD]video|1|99999999999" << true << true << 1 << 0;
        QTest::newRow("one field") << "[CALL_RECORD]video" << false << false << 0 << 0;
        QTest::newRow("lower case prefix") << "[call_record]video|1" << false << false << 0 << 0;
        QTest::newRow("prefix not at start") << " [CALL_RECORD]video|1" << false << false << 0 << 0;
    }
    void callRecords()
    {
        QFETCH(QString, content);
        QFETCH(bool, ok);
        bool isVideo = false;
        int status = 0;
        int duration = 0;
        QCOMPARE(messagekinds::parseCallRecordText(content, isVideo, status, duration), ok);
        // Rows that are not call records stop here, so the video, status and duration given in
        // them are only fillers for the columns.
        if (!ok)
            return;
        QTEST(isVideo, "video");
        QTEST(status, "status");
        QTEST(duration, "duration");
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("bracketed") << "[图片]" << true;
        QTest::newRow("words") << "图片消息" << true;
        // The picture sign may come with or without the variation selector U+FE0F, which cannot be
        // seen in the text, so both forms are listed as escapes.
        QTest::newRow("emoji with selector") << "\U0001F5BC\uFE0F [图片]" << true;
        QTest::newRow("emoji without selector") << "\U0001F5BC [图片]" << true;
        QTest::newRow("emoji words with selector") << "\U0001F5BC\uFE0F 图片消息" << true;
        QTest::newRow("emoji words") << "\U0001F5BC 图片消息" << true;
        QTest::newRow("trimmed") << "\n 图片消息 \t" << true;
        // Blanks at the ends are trimmed, but between the emoji and the words exactly one is
        // accepted.
        QTest::newRow("two blanks after emoji") << "\U0001F5BC  [图片]" << false;
        QTest::newRow("contained") << "[图片][图片]" << false;
        QTest::newRow("empty") << "" << false;
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QTEST(messagekinds::isImagePlaceholderText(text), "placeholder");
    }

    void mediaUrls_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("url");
        QTest::newRow("http") << "http://h/a.png"
                              << "http://h/a.png";
        QTest::newRow("https") << "https://h/a.png"
                               << "https://h/a.png";
        // The scheme is matched in lower case only, so this gives no address. An empty result
        // means that the content has no usable one.
        QTest::newRow("upper case scheme") << "HTTP://h/a.png"
                                           << "";
        QTest::newRow("json url") << "{\"url\":\"https://h/b\"}"
                                  << "https://h/b";
        // An address inside JSON has to pass the same http or https test as a bare one.
        QTest::newRow("json url not http") << "{\"url\":\"ftp://h/b\"}"
                                           << "";
        QTest::newRow("json without url") << "{\"md5\":\"ab\"}"
                                          << "";
        QTest::newRow("invalid json") << "{url"
                                      << "";
        QTest::newRow("path") << "/tmp/a.png"
                              << "";
    }
    void mediaUrls()
    {
        QFETCH(QString, content);
        QTEST(messagekinds::extractMediaUrl(content), "url");
    }

    void plainTexts_data()
    {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("location without name") << MessageKind::Location << "39.9,116.4"
                                               << "📍 位置信息";
        // The name is everything after the second comma, so commas within it are kept. With
        // nothing after that comma, or no second comma, the default words are shown.
        QTest::newRow("location with commas in name") << MessageKind::Location << "39.9,116.4,A,B"
                                                      << "📍 A,B";
        QTest::newRow("location with empty name") << MessageKind::Location << "39.9,116.4,"
                                                  << "📍 位置信息";
        QTest::newRow("location one field") << MessageKind::Location << "x"
                                            << "📍 位置信息";
        QTest::newRow("gift") << MessageKind::Gift
                              << "{\"giftName\":\"花\",\"count\":3,\"totalCoins\":30}"
                              << "🎁 花 ×3（价值 30 金币）";
        // Shows each default at once: the icon, the name 礼物, a count of 1 and a price of 0.
        QTest::newRow("gift empty object") << MessageKind::Gift << "{}"
                                           << "🎁 礼物 ×1（价值 0 金币）";
        QTest::newRow("gift not json") << MessageKind::Gift << "玫瑰"
                                       << "🎁 礼物 ×1（价值 0 金币）";
        // An empty name is a valid text and is kept, which leaves two blanks between the icon and
        // the count. The count "2" is a string and not a number, so it falls back to 1.
        QTest::newRow("gift empty name, own icon")
            << MessageKind::Gift << "{\"giftIcon\":\"🌹\",\"giftName\":\"\",\"count\":\"2\"}"
            << "🌹  ×1（价值 0 金币）";
        QTest::newRow("gift name not text") << MessageKind::Gift << "{\"giftName\":5}"
                                            << "🎁 礼物 ×1（价值 0 金币）";
        // The size is the file card's (tst_messagekind); the line outside it names the file.
        QTest::newRow("file by its name") << MessageKind::File << "报告.pdf"
                                          << "[文件] 报告.pdf";
        QTest::newRow("file that can be downloaded")
            << MessageKind::File
            << R"({"name":"报告.pdf","size":3172,"url":"http://127.0.0.1:9/f"})"
            << "[文件] 报告.pdf";
        // With no name to show, the raw content takes its place after the label.
        QTest::newRow("file without a name") << MessageKind::File << R"({"size":9})"
                                             << R"([文件] {"size":9})";
    }
    void plainTexts()
    {
        QFETCH(MessageKind, kind);
        QFETCH(QString, content);
        QString shown;
        if (kind == MessageKind::Gift)
            shown = messagekinds::formatGiftText(content);
        else if (kind == MessageKind::File)
            shown = messagekind::textOf(MessageKind::File, content);
        else
            shown = messagekinds::formatLocationText(content);
        // Gifts and locations go to their own formatters, files through textOf. A row of another
        // kind would fall into the location branch, so a new kind needs its own branch above.
        QTEST(shown, "shown");
    }

    void imageNames_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("path") << "/a/b/photo.PNG"
                              << "photo.PNG";
        QTest::newRow("bare name") << "photo.png"
                                   << "photo.png";
        // In JSON the file field wins over name, and name over md5. Only the last part of a path
        // is kept, and an md5 gets .jpg added.
        QTest::newRow("json file first") << "{\"file\":\"/x/f.png\",\"name\":\"n.png\"}"
                                         << "f.png";
        QTest::newRow("json name") << "{\"name\":\"n.png\",\"md5\":\"ab\"}"
                                   << "n.png";
        QTest::newRow("json md5") << "{\"md5\":\"ab\"}"
                                  << "ab.jpg";
        // Content that does not parse as JSON is treated as a path, so the part after the last
        // slash is used.
        QTest::newRow("invalid json stays") << "{oops/x.png"
                                            << "x.png";
        QTest::newRow("no traversal") << "../../etc/passwd"
                                      << "passwd";
        // The part after the slash is empty here, so the whole text is returned and the result is
        // not an empty name.
        QTest::newRow("trailing slash keeps the name") << "dir/"
                                                       << "dir/";
    }
    void imageNames()
    {
        QFETCH(QString, content);
        QTEST(messagekinds::pictureFileName(content), "name");
    }

    void imageCandidatesInOrder_data()
    {
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("kept");
        // Copies kept under the message id, one per extension, in the order they are to be tried.
        // They need both an id and a folder; if either is empty there are none, and the list
        // starts with the named paths.
        const QStringList kept{"/p/m-1.png", "/p/m-1.jpg", "/p/m-1.gif", "/p/m-1.webp",
                               "/p/m-1.bmp"};
        QTest::newRow("kept copies first") << "m-1"
                                           << "/p" << kept;
        QTest::newRow("no folder") << "m-1"
                                   << "" << QStringList();
        QTest::newRow("no id") << ""
                               << "/p" << QStringList();
    }
    void imageCandidatesInOrder()
    {
        QFETCH(QString, msgId);
        QFETCH(QString, folder);
        QFETCH(QStringList, kept);
        const QStringList paths = messagekinds::pictureCandidates(
            QStringLiteral("{\"md5\":\"ab\"}"), msgId, folder, QStringLiteral("/t"),
            QStringLiteral("/h"), QStringLiteral("/app"));
        // The content itself comes first as a possible path, followed by the file name derived
        // from it in each folder. Here the md5 "ab" gives ab.jpg under /t, two folders below /h,
        // and /app.
        const QStringList named{QStringLiteral("{\"md5\":\"ab\"}"), QStringLiteral("/t/ab.jpg"),
                                QStringLiteral("/h/.nim/ab.jpg"),
                                QStringLiteral("/h/.nim/res/ab.jpg"),
                                QStringLiteral("/app/ab.jpg")};
        // Comparing whole lists checks the order as well as the members, so a path added or moved
        // shows up here.
        QCOMPARE(paths, kept + named);
    }

    void voiceIsAtLeastOneSecond()
    {
        // Zero and negative lengths are raised to 1, while a length such as 7 passes through
        // unchanged.
        QCOMPARE(messagekinds::voiceDuration(0), 1);
        QCOMPARE(messagekinds::voiceDuration(-3), 1);
        QCOMPARE(messagekinds::voiceDuration(7), 7);
    }
};

// The test class is declared in a source file and not in a header, so the code moc generates for
// it is included at the end, after the class is complete.
NUVARIN_TEST_MAIN(TestMessageKinds)
#include "tst_messagekinds.moc"
