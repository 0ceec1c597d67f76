/*
 * Checks that drawing a message through the view's method for its kind gives the same rows as
 * turning it into a BubbleSpec and appending that. Each data row pairs a message with a callable
 * that makes the direct call; the test draws the message into two fresh views, flattens each model
 * row into one line of text and compares the two lists. The local picture case reads a file that
 * is written once before the cases run. A separate test covers the showTime argument, which
 * decides whether a time separator goes in front of a row.
 */
#include "chatview/BubbleSpec.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/MessageKinds.h"
#include "chatview/PictureFrames.h"
#include "chatview/TranscriptModel.h"
#include "support/TestMain.h"

#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

// Draws the message through the view's method for its kind, with the arguments a page passes.
using ByKind =
    std::function<void(MessageDisplayWidget &, const MessageInfo &, const BubbleSender &)>;
// QtTest keeps column values in a QVariant, so the callable's type is declared as a metatype for
// addColumn and QFETCH. The macro has to stand outside any namespace, which is why ByKind is not
// in the unnamed one below.
Q_DECLARE_METATYPE(ByKind)

namespace {

const QDateTime kTime = QDateTime(QDate(2026, 12, 1), QTime(9, 30));

// Sets senderId and isSelf from the same flag so that they agree. sessionId is the peer for own
// messages too, since it names the conversation and not the author.
MessageInfo message(MessageKind kind, const QString &content, bool self = false)
{
    MessageInfo m;
    m.msgId = QStringLiteral("m1");
    m.sessionId = QStringLiteral("peer");
    m.senderId = self ? QStringLiteral("me") : QStringLiteral("peer");
    m.isSelf = self;
    m.content = content;
    m.kind = kind;
    m.time = kTime;
    return m;
}

QJsonObject replyOf(const MessageInfo &m)
{
    if (m.replyId.isEmpty())
        return QJsonObject();
    return {{"msgId", m.replyId}, {"from", m.replyFrom}, {"content", m.replyContent}};
}

ByKind text()
{
    // The call passes no kind, so the lone emoji case shows that the method tells an emoji from
    // plain text by the content. "not read" comes from no field of the message: if it reached
    // anything shown() lists, the comparison would fail.
    return [](MessageDisplayWidget &view, const MessageInfo &m, const BubbleSender &s) {
        view.appendMessage(m.content, m.isSelf, m.time, true, s.name, s.avatarUrl, m.msgId,
                           QStringLiteral("not read"), replyOf(m));
    };
}

// The row's own picture, or its file's once framed.
QPixmap paintedPicture(const TranscriptRow &row)
{
    QPixmap picture = row.picture;
    if (picture.isNull() && row.message.kind == BubbleSpec::Kind::LocalImage) {
        // The framed picture may come later, so the wait asks again until it is there; the
        // condition also stores it in picture. If it is still null after kTryLimitMs, shown()
        // writes "no picture".
        PictureFrames *frames = PictureFrames::instance();
        const BubbleSpec &m = row.message;
        (void)QTest::qWaitFor(
            [&] { return !(picture = frames->picture(m.imagePath, m.isSelf)).isNull(); },
            kTryLimitMs);
    }
    return picture;
}

// What a row shows, as text, to compare rows by.
QString shown(const TranscriptRow &row)
{
    const BubbleSpec &m = row.message;
    // Of a separator or tip only its text and time count.
    if (row.type != TranscriptRow::Type::Message)
        return QStringList{QString::number(int(row.type)), QString::number(int(m.kind)),
                           QString::number(m.time.toMSecsSinceEpoch()), row.shownText}
            .join(QLatin1String(" | "));
    const QImage picture = paintedPicture(row).toImage();
    // Size and a hash stand for the pixels to keep the line short. The hash runs over the raw
    // buffer, so the same colours in another pixel format count as a different picture.
    const QString pictureText =
        picture.isNull() ? QStringLiteral("no picture")
                         : QStringLiteral("%1x%2 %3")
                               .arg(picture.width())
                               .arg(picture.height())
                               .arg(qHashBits(picture.constBits(), picture.sizeInBytes()));
    // Only what is listed here is compared, so a new field of the row or its spec has to be added,
    // or a difference in it goes unseen.
    return QStringList{
        QString::number(int(row.type)),
        QString::number(int(m.kind)),
        m.msgId,
        m.isSelf ? "self" : "peer",
        QString::number(m.time.toMSecsSinceEpoch()),
        m.senderName,
        m.avatarUrl,
        m.text,
        QString::fromUtf8(QJsonDocument(m.reply).toJson(QJsonDocument::Compact)),
        m.imagePath,
        m.imageUrl,
        m.voiceSource,
        QString::number(m.voiceSeconds),
        QStringLiteral("%1/%2/%3").arg(m.callIsVideo).arg(m.callStatus).arg(m.callSeconds),
        m.cardJson,
        row.placeholder ? "placeholder" : "-",
        row.avatarText,
        row.shownSender,
        row.shownText,
        row.quoteName,
        row.quoteText,
        row.quoteId,
        row.cardLines.join('/'),
        row.cardAction,
        pictureText}
        .join(QLatin1String(" | "));
}

QStringList rowsOf(const MessageDisplayWidget &view)
{
    QStringList rows;
    for (int i = 0; i < view.model()->rowCount(); ++i)
        rows.append(shown(view.model()->rowAt(i)));
    return rows;
}

} // namespace

// Each row kind's own method gives the row that bubbleFor and append give for the same message.
class TestAppendByKind : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Set in initTestCase, which QtTest runs before sameRow_data puts the path into a message. The
    // file goes away with dir, so dir has to live as long as the cases.
    QString picturePath;

private slots:
    void initTestCase()
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(0x20, 0x90, 0xd0));
        picturePath = dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(picture.save(picturePath));
    }

    void sameRow_data()
    {
        QTest::addColumn<MessageInfo>("message");
        QTest::addColumn<ByKind>("byKind");

        MessageInfo replying = message(MessageKind::Text, "好的");
        replying.replyId = QStringLiteral("q1");
        replying.replyFrom = QStringLiteral("小王");
        replying.replyContent = QStringLiteral("明天见");
        QTest::newRow("text with a quote") << replying << text();
        QTest::newRow("own text") << message(MessageKind::Text, "我来了", true) << text();
        QTest::newRow("lone emoji") << message(MessageKind::Text, "[笑]") << text();

        // appendTipMessage takes only the text, the time and the flag, so the message gives up the
        // ids that this call could not pass on.
        MessageInfo tip = message(MessageKind::Tip, "对方已开启好友验证");
        tip.msgId.clear();
        tip.senderId.clear();
        QTest::newRow("tip") << tip
                             << ByKind([](MessageDisplayWidget &view, const MessageInfo &m,
                                          const BubbleSender &) {
                                    view.appendTipMessage(m.content, m.time, true);
                                });

        // The two card methods take the same arguments, with the card's JSON going in unparsed as
        // content. chain is captured by value because the returned callable runs long after this
        // function has ended.
        const auto card = [](bool chain) {
            return ByKind(
                [chain](MessageDisplayWidget &view, const MessageInfo &m, const BubbleSender &s) {
                    if (chain)
                        view.appendChainMessage(m.content, m.isSelf, m.time, true, s.name,
                                                s.avatarUrl, m.msgId);
                    else
                        view.appendCheckinMessage(m.content, m.isSelf, m.time, true, s.name,
                                                  s.avatarUrl, m.msgId);
                });
        };
        QTest::newRow("chain") << message(MessageKind::Chain,
                                          R"({"title":"周五聚餐","items":["A","B"]})")
                               << card(true);
        QTest::newRow("check-in") << message(MessageKind::Checkin,
                                             R"({"date":"2025-03-07","note":"早起"})")
                                  << card(false);

        QTest::newRow("own local picture")
            << message(MessageKind::Image, picturePath, true)
            << ByKind([](MessageDisplayWidget &view, const MessageInfo &m, const BubbleSender &s) {
                   // For this kind the content is the file's path, so it goes in twice: loaded as
                   // a pixmap and as the path itself.
                   view.appendImage(QPixmap(m.content), m.content, m.isSelf, m.time, true, s.name,
                                    s.avatarUrl, m.msgId);
               });
        QTest::newRow("remote picture")
            << message(MessageKind::Image, "http://127.0.0.1:1/p.png")
            << ByKind([](MessageDisplayWidget &view, const MessageInfo &m, const BubbleSender &s) {
                   view.appendRemoteImage(messagekinds::extractMediaUrl(m.content), m.isSelf,
                                          m.time, true, s.name, s.avatarUrl, m.msgId);
               });

        const ByKind voice = [](MessageDisplayWidget &view, const MessageInfo &m,
                                const BubbleSender &s) {
            view.appendVoiceMessage(m.content, messagekinds::voiceDuration(m.duration), m.isSelf,
                                    m.time, true, s.name, s.avatarUrl, m.msgId);
        };
        // Each << stores a copy of clip, so its duration can change between the two cases. 4200 is
        // a length in milliseconds; with 0 both ways have to settle on the same length.
        MessageInfo clip = message(MessageKind::Audio, "http://127.0.0.1:1/v.aac");
        clip.duration = 4200;
        QTest::newRow("voice, milliseconds") << clip << voice;
        clip.duration = 0;
        QTest::newRow("voice without length") << clip << voice;

        QTest::newRow("call record")
            << message(MessageKind::Call, "[CALL_RECORD]video|1|65", true)
            << ByKind([](MessageDisplayWidget &view, const MessageInfo &m, const BubbleSender &s) {
                   bool isVideo = false;
                   int status = 0;
                   int duration = 0;
                   // "[CALL_RECORD]video|1|65" parses to isVideo true, status 1 and duration 65. A
                   // failed QVERIFY leaves only this lambda; nothing is appended then, and
                   // sameRow's comparison still runs.
                   QVERIFY(messagekinds::parseCallRecordText(m.content, isVideo, status, duration));
                   view.appendCallRecord(isVideo, status, duration, m.isSelf, m.time, true, s.name,
                                         s.avatarUrl, m.msgId);
               });
    }

    void sameRow()
    {
        QFETCH(MessageInfo, message);
        QFETCH(ByKind, byKind);
        const BubbleSender sender{QStringLiteral("小王"),
                                  QStringLiteral("http://127.0.0.1:1/a.png")};

        MessageDisplayWidget throughAppend;
        const BubbleSpec rowSpec = bubbleFor(message, sender, dir.path());
        // A message that gives a Skip spec has no row to compare, so such a message does not
        // belong in the data.
        QVERIFY(rowSpec.kind != BubbleSpec::Kind::Skip);
        throughAppend.append(rowSpec);

        MessageDisplayWidget byName;
        byKind(byName, message, sender);

        // The count is checked first because two empty views would also compare equal.
        const QStringList expected = rowsOf(throughAppend);
        // A time separator, then the row.
        QCOMPARE(expected.size(), 2);
        QCOMPARE(rowsOf(byName), expected);
    }

    // Without showTime the row comes without a separator, however long after the one before.
    void showTimeLeavesOutTheSeparator()
    {
        MessageDisplayWidget view;
        // The rows are an hour apart: 9:30, 10:30, 11:30 and 12:30. The middle two turn the flag
        // off and add only themselves; the last turns it on again and gets its separator, which
        // makes six rows out of four calls.
        view.appendMessage("一", false, kTime, true, "小王", QString(), "a", QString(), {});
        view.appendMessage("二", false, kTime.addSecs(3600), false, "小王", QString(), "b",
                           QString(), {});
        view.appendTipMessage("三", kTime.addSecs(7200), false);
        view.appendMessage("四", false, kTime.addSecs(10800), true, "小王", QString(), "c",
                           QString(), {});
        QStringList types;
        for (int i = 0; i < view.model()->rowCount(); ++i)
            types.append(QString::number(int(view.model()->rowAt(i).type)));
        const QString separator = QString::number(int(TranscriptRow::Type::Separator));
        const QString row = QString::number(int(TranscriptRow::Type::Message));
        const QString tip = QString::number(int(TranscriptRow::Type::Tip));
        QCOMPARE(types, (QStringList{separator, row, row, tip, separator, row}));
    }
};

NUVARIN_TEST_MAIN(TestAppendByKind)
#include "tst_appendbykind.moc"
