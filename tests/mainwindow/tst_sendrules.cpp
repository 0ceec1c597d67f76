/*
 * Checks the content guard and the sending helpers against fixed expected values, without a window
 * or a network. Qt Test runs a slot once for each row that its partner with the "_data" suffix
 * adds, and QFETCH reads that row's columns by name. The slots share no state, so they can run
 * alone or in any order. The last table follows a send further than the others: the message kind
 * is decided first, then the echo and the preview are taken from the same record.
 */
#include "chatview/MessageKinds.h"
#include "core/MessageKind.h"
#include "im/ConversationPreview.h"
#include "mainwindow/ContentGuard.h"
#include "mainwindow/SendRules.h"
#include "support/TestMain.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

// Both warnings are compared character for character, punctuation included, so a change of wording
// in the guard's table has to be made here too.
const QString kGambling =
    QStringLiteral("温馨提示，谨防网络诈骗！请勿交流刷单、博彩、高收益投资等内容，避免财产受损。");
const QString kFraud = QStringLiteral("请确保个人信息及资金安全，谨防诈骗！");

} // namespace

// Lets QTest carry these enums as column values. The macro has to stand at global scope, before
// addColumn or QFETCH first uses the type.
Q_DECLARE_METATYPE(MsgType)
Q_DECLARE_METATYPE(BubbleSpec::Kind)

// The content guard's table and the pure rules of sending: clip seconds, size texts, picture
// files, names of pasted pictures, effect toasts and mentions.
class TestSendRules : public QObject
{
    Q_OBJECT

private slots:
    void guardRulesAsBuilt()
    {
        // Has to stay a reference: a copy would have its own address and fail the address
        // comparison at the end.
        const QList<ContentGuardRule> &rules = contentGuardRules();
        QCOMPARE(rules.size(), 2);
        QCOMPARE(QString::fromUtf8(rules[0].label), QStringLiteral("赌博、非法金融、诈骗诱导"));
        QCOMPARE(QString::fromUtf8(rules[1].label), QStringLiteral("防诈骗"));
        // Adding or removing a keyword changes these counts. The first and last entries are pinned
        // as well, so an addition at either end also needs a change below.
        QCOMPARE(rules[0].keywords.size(), 20);
        QCOMPARE(rules[1].keywords.size(), 129);
        QCOMPARE(rules[0].keywords.first(), QStringLiteral("刷单"));
        QCOMPARE(rules[0].keywords.last(), QStringLiteral("原始股"));
        QCOMPARE(rules[1].keywords.first(), QStringLiteral("家长手机"));
        QCOMPARE(rules[1].keywords.last(), QStringLiteral("银行"));
        QCOMPARE(rules[0].warning, kGambling);
        QCOMPARE(rules[1].warning, kFraud);
        // Built once: the same list on every call.
        QCOMPARE(&contentGuardRules(), &rules);
    }

    void guardWarning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        QTest::newRow("empty") << QString() << QString();
        // "银行" is the last keyword of the second rule, so the hit comes from the very end of the
        // table.
        QTest::newRow("bank") << "今天去银行" << kFraud;
        QTest::newRow("brushing and rebates") << "刷单返利找我" << kGambling;
        QTest::newRow("sure win") << "稳赚不赔" << kGambling;
        // The guard ignores letter case, as this row and the next two show with Latin letters.
        QTest::newRow("usdt in lower case") << "usdt 兑换" << kFraud;
        QTest::newRow("VIP in mixed case") << "开个vip账户吧" << kFraud;
        QTest::newRow("T+1 lower case") << "t+1 到账" << kFraud;
        // "银行" alone gives the fraud warning, as in the "bank" row. Here the first rule hits too,
        // and the order of the rules decides, not the position in the text.
        QTest::newRow("both rules: the first wins") << "这个稳赚，去银行" << kGambling;
        QTest::newRow("keyword inside a word") << "将军" << kFraud;
        // Full-width letters are different code points from ASCII ones. Case is folded but width
        // is not, so no warning is expected although "usdt" gives one.
        QTest::newRow("full-width letters differ") << "ＵＳＤＴ" << QString();
        QTest::newRow("hello") << "你好" << QString();
        QTest::newRow("blanks only") << "   " << QString();
    }

    void guardWarning()
    {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        QCOMPARE(contentGuardWarning(text), warning);
    }

    // Rounds to the nearest second with halves going up, and never below 1. 1499 gives 1 and 1500
    // gives 2; 2500 gives 3, which rules out rounding halves to the even number.
    void voiceSeconds_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("seconds");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("1499") << 1499 << 1;
        QTest::newRow("1500") << 1500 << 2;
        QTest::newRow("2499") << 2499 << 2;
        QTest::newRow("2500") << 2500 << 3;
        QTest::newRow("60000") << 60000 << 60;
    }

    void voiceSeconds()
    {
        QFETCH(int, ms);
        QFETCH(int, seconds);
        QCOMPARE(sendrules::voiceSeconds(ms), seconds);
    }

    void fileSizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The cast is needed because QTest checks each value's type against its column, and a
        // plain int would not match qint64.
        QTest::newRow("500 B") << qint64(500) << "500 B";
        // 1048575 / 1048576 is just under 1, yet the text must already be "1 MB" and not a count
        // of kilobytes.
        QTest::newRow("a byte short of a MiB") << qint64(1048575) << "1 MB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1 MB";
        // 3.9 * 1048576 is 4089446.4; the cast drops the fraction, which is too little to change
        // the one decimal shown.
        QTest::newRow("3.9 MiB") << qint64(3.9 * 1048576) << "3.9 MB";
        // Starting with qint64(5) keeps the product in 64 bits; 5368709120 would overflow an int.
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1048576 << "5 GB";
    }

    void fileSizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The echo text must embed the same size string, so both functions are held to one
        // expected value.
        QCOMPARE(messagekinds::fileSizeText(bytes), text);
        QCOMPARE(sendrules::fileEchoText(QStringLiteral("a.zip"), bytes),
                 QStringLiteral("[文件] a.zip (%1)").arg(text));
    }

    // The name alone decides: none of these paths is created here. What counts is the suffix after
    // the last dot of the file name, in any letter case.
    void imageFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::newRow("upper-case JPG") << "/tmp/photo.JPG" << true;
        QTest::newRow("jpeg") << "/tmp/a.jpeg" << true;
        QTest::newRow("webp") << "a.webp" << true;
        QTest::newRow("gif bmp png") << "x.y.Png" << true;
        QTest::newRow("picture suffix inside") << "/tmp/archive.webp.zip" << false;
        QTest::newRow("no suffix") << "/tmp/png" << false;
        QTest::newRow("tiff") << "scan.tiff" << false;
        // The dot belongs to the folder, so "readme" has no suffix.
        QTest::newRow("dot folder") << "/tmp/pics.png/readme" << false;
    }

    void imageFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, image);
        QCOMPARE(sendrules::isImageFile(path), image);
    }

    // Index 0 adds nothing to the name, and from 1 on the index is appended. That keeps names
    // apart when several pictures share one stamp.
    void pastedImageNames()
    {
        QCOMPARE(sendrules::pastedImageName(1700000000123, 0),
                 QStringLiteral("im_img_1700000000123.png"));
        QCOMPARE(sendrules::pastedImageName(1700000000123, 1),
                 QStringLiteral("im_img_1700000000123_1.png"));
        QCOMPARE(sendrules::pastedImageName(1700000000123, 12),
                 QStringLiteral("im_img_1700000000123_12.png"));
    }

    void effectRowsAndToasts()
    {
        QStringList keys, texts;
        for (const sendrules::EffectRow &row : sendrules::effectRows()) {
            keys << row.key;
            texts << row.menuText;
        }
        // The order is pinned along with the keys, and the empty key stands for no effect.
        QCOMPARE(keys, (QStringList{"", "slam", "loud", "gentle", "shake", "invisibleInk"}));
        QCOMPARE(texts, (QStringList{"无特效", "💥 砰", "📢 响亮", "🍃 温柔", "📳 震动",
                                     "🕵️ 隐形墨水"}));
        QCOMPARE(sendrules::effectChosenToast(QString()), QStringLiteral("已取消特效"));
        // The toast shows the menu text without its emoji and the blank after it: "🕵️ 隐形墨水"
        // becomes "隐形墨水".
        QCOMPARE(sendrules::effectChosenToast(QStringLiteral("invisibleInk")),
                 QStringLiteral("已选择特效「隐形墨水」，将随下一条消息发送"));
        QCOMPARE(sendrules::effectChosenToast(QStringLiteral("slam")),
                 QStringLiteral("已选择特效「砰」，将随下一条消息发送"));
    }

    void mentions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allPicked");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<bool>("mentionAll");
        QTest::newRow("one member") << "@张 hi" << false << QStringList{"a1"} << false;
        // The accounts follow the map's key order, 张, 张三, 王, and not the order in the text, where
        // 王 comes first.
        QTest::newRow("name order, no duplicates")
            << "@王 @张 @张三" << false << QStringList{"a1", "a1b", "a2"} << false;
        QTest::newRow("pick deleted from the text") << "hi" << false << QStringList() << false;
        QTest::newRow("everyone picked") << "@所有人 开会" << true << QStringList() << true;
        // Mentioning everyone takes both the pick and the words still in the text. This row lacks
        // the pick, and the "everyone picked, deleted" row lacks the words.
        QTest::newRow("everyone typed, not picked")
            << "@所有人 开会" << false << QStringList() << false;
        QTest::newRow("everyone picked, deleted") << "开会" << true << QStringList() << false;
        QTest::newRow("no @ before the name") << "张 hi" << false << QStringList() << false;
    }

    void mentions()
    {
        QFETCH(QString, text);
        QFETCH(bool, allPicked);
        QFETCH(QStringList, accounts);
        QFETCH(bool, mentionAll);
        // "张三" and "王" share an account with another name; empty entries never count.
        const QMap<QString, QString> picked{{QStringLiteral("张"), QStringLiteral("a1")},
                                            {QStringLiteral("张三"), QStringLiteral("a1b")},
                                            {QStringLiteral("王"), QStringLiteral("a2")},
                                            {QStringLiteral("李"), QString()},
                                            {QString(), QStringLiteral("a9")}};
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really writes the flag, for true and for false.
        bool all = !mentionAll;
        QCOMPARE(sendrules::mentionedAccounts(text, picked, allPicked, all), accounts);
        QCOMPARE(all, mentionAll);
    }

    // What each send makes: the record's kind, the echo the user sees at once and the
    // conversation row's text. `sent` is the file picked: "picture", "broken" (no picture in it),
    // "clip", "file" or none.
    void echoOfEachSend_data()
    {
        QTest::addColumn<MsgType>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<BubbleSpec::Kind>("echo");
        QTest::addColumn<QString>("preview");
        QTest::newRow("text") << MsgType::Text << "你好"
                              << "" << MessageKind::Text << BubbleSpec::Kind::Text << "你好";
        // Only the echo changes for a lone emoji; the record stays a text message.
        QTest::newRow("one emoji") << MsgType::Text << "[笑]"
                                   << "" << MessageKind::Text << BubbleSpec::Kind::Emoji << "[笑]";
        // The content can override the send type: this prefix turns a plain text send into a call
        // record.
        QTest::newRow("typed call record")
            << MsgType::Text << "[CALL_RECORD]audio|1|5"
            << "" << MessageKind::Call << BubbleSpec::Kind::CallRecord << "[通话]";
        QTest::newRow("picture") << MsgType::Image << "p.png"
                                 << "picture" << MessageKind::Image << BubbleSpec::Kind::LocalImage
                                 << "[图片]";
        // Kind and preview follow the send type, but the echo needs a readable picture and falls
        // back to text without one.
        QTest::newRow("file that is no picture")
            << MsgType::Image << "b.png"
            << "broken" << MessageKind::Image << BubbleSpec::Kind::Text << "[图片]";
        QTest::newRow("voice clip")
            << MsgType::Audio << "c.aac"
            << "clip" << MessageKind::Audio << BubbleSpec::Kind::Voice << "[语音]";
        QTest::newRow("file") << MsgType::File << R"({"name":"f.zip","size":3})"
                              << "file" << MessageKind::File << BubbleSpec::Kind::File
                              << "[文件] f.zip";
        // An unknown send type is handled as a file, and the preview needs only the name, not the
        // size.
        QTest::newRow("type out of range")
            << MsgType(9) << R"({"name":"f.zip"})"
            << "file" << MessageKind::File << BubbleSpec::Kind::File << "[文件] f.zip";
    }
    void echoOfEachSend()
    {
        QFETCH(MsgType, type);
        QFETCH(QString, content);
        QFETCH(QString, sent);
        QFETCH(MessageKind, kind);
        QFETCH(BubbleSpec::Kind, echo);
        // Removes its folder when it goes out of scope, so it has to live until echoFor has had
        // the file.
        QTemporaryDir dir;
        QString file;
        if (!sent.isEmpty()) {
            file = dir.filePath(sent);
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            // The name "picture" has no suffix from which QImage could tell the format, so "PNG"
            // is passed. The other names get an empty file, which exists but holds no image.
            if (sent == QLatin1String("picture"))
                QVERIFY(picture.save(file, "PNG"));
            else
                QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        }
        MessageInfo record;
        record.msgId = QStringLiteral("m1");
        record.isSelf = true;
        record.content = content;
        // Uses the content as well as the type, and must come before echoFor and messagePreview,
        // which receive the finished record.
        record.kind = messagekind::decide(messagekind::fromSendType(type), content);
        QCOMPARE(record.kind, kind);
        QCOMPARE(sendrules::echoFor(record, QString(), type, file).kind, echo);
        // QTEST compares with the "preview" column directly, so that column has no QFETCH.
        QTEST(messagePreview(record), "preview");
    }

    // Two names lead to account x, and "@阿二" also contains "@阿", yet x may appear only once. y
    // comes first because 波 (U+6CE2) sorts before 阿 (U+963F) in the map.
    void duplicateAccountsKeepFirst()
    {
        const QMap<QString, QString> picked{{QStringLiteral("阿"), QStringLiteral("x")},
                                            {QStringLiteral("阿二"), QStringLiteral("x")},
                                            {QStringLiteral("波"), QStringLiteral("y")}};
        bool all = true;
        QCOMPARE(sendrules::mentionedAccounts(QStringLiteral("@波 @阿二"), picked, false, all),
                 (QStringList{"y", "x"}));
        QVERIFY(!all);
    }
};

// The moc include after this is needed because a Q_OBJECT class is defined in a .cpp file, and it
// must follow the class.
NUVARIN_TEST_MAIN(TestSendRules)
#include "tst_sendrules.moc"
