#include "chatview/MessageKinds.h"
#include "core/MessageKind.h"
#include "support/TestMain.h"

using Bubble = messagekinds::Kind;

Q_DECLARE_METATYPE(messagekinds::Kind)

// How a stored message's kind and content choose its bubble, and the texts of the kinds shown
// as plain text.
class TestMessageKinds : public QObject
{
    Q_OBJECT

private slots:
    void dispatch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Bubble>("bubble");
        const QString call = QStringLiteral("[CALL_RECORD]audio|4");
        QTest::newRow("call record as text") << "text" << call << Bubble::CallRecord;
        QTest::newRow("call record of any kind") << "image" << call << Bubble::CallRecord;
        QTest::newRow("call record without status is text") << "text"
                                                            << "[CALL_RECORD]video" << Bubble::Text;
        QTest::newRow("placeholder with blanks") << "text"
                                                 << "  [图片]  " << Bubble::Skip;
        QTest::newRow("placeholder of an image") << "image"
                                                 << "图片消息" << Bubble::Skip;
        QTest::newRow("placeholder inside text") << "text"
                                                 << "看 [图片] 了吗" << Bubble::Text;
        QTest::newRow("image path") << "image"
                                    << "/tmp/a.png" << Bubble::Image;
        QTest::newRow("image json") << "image"
                                    << "{\"url\":\"http://x/y\"}" << Bubble::Image;
        QTest::newRow("text naming a picture") << "text"
                                               << "see cat.png" << Bubble::Text;
        QTest::newRow("text that is a file name") << "text"
                                                  << "photo.PNG" << Bubble::Text;
        QTest::newRow("text im_img_") << "text"
                                      << "im_img_1.png" << Bubble::Text;
        QTest::newRow("empty kind json") << ""
                                         << "{\"md5\":\"ab\"}" << Bubble::Text;
        QTest::newRow("file") << "file"
                              << "a.pdf" << Bubble::File;
        QTest::newRow("location") << "location"
                                  << "1,2,A" << Bubble::LocationText;
        QTest::newRow("gift") << "gift"
                              << "{}" << Bubble::GiftText;
        QTest::newRow("chain") << "chain"
                               << "{}" << Bubble::Chain;
        QTest::newRow("checkin") << "checkin"
                                 << "{}" << Bubble::Checkin;
        QTest::newRow("audio") << "audio"
                               << "http://v/1.aac" << Bubble::Voice;
        QTest::newRow("tip") << "tip"
                             << "你撤回了一条消息" << Bubble::Tip;
        QTest::newRow("text") << "text"
                              << "你好" << Bubble::Text;
        QTest::newRow("kind is case-sensitive") << "Image"
                                                << "/tmp/a.png" << Bubble::Text;
        QTest::newRow("unknown kind") << "sticker"
                                      << "x" << Bubble::Text;
        QTest::newRow("live call kind, stored") << "call"
                                                << "x" << Bubble::Text;
    }
    void dispatch()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(Bubble, bubble);
        QCOMPARE(messagekinds::kindOf(kind, content), bubble);
    }

    void callRecords_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("duration");
        QTest::newRow("voice, no duration") << "[CALL_RECORD]audio|4" << true << false << 4 << 0;
        QTest::newRow("video with duration")
            << "[CALL_RECORD]video|1|65" << true << true << 1 << 65;
        QTest::newRow("empty fields") << "[CALL_RECORD]|" << true << false << 0 << 0;
        QTest::newRow("not numbers") << "[CALL_RECORD]video|x|y" << true << true << 0 << 0;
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
        QTest::newRow("emoji with selector") << "\U0001F5BC\uFE0F [图片]" << true;
        QTest::newRow("emoji without selector") << "\U0001F5BC [图片]" << true;
        QTest::newRow("emoji words with selector") << "\U0001F5BC\uFE0F 图片消息" << true;
        QTest::newRow("emoji words") << "\U0001F5BC 图片消息" << true;
        QTest::newRow("trimmed") << "\n 图片消息 \t" << true;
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
        QTest::newRow("upper case scheme") << "HTTP://h/a.png"
                                           << "";
        QTest::newRow("json url") << "{\"url\":\"https://h/b\"}"
                                  << "https://h/b";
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
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("location without name") << "location"
                                               << "39.9,116.4"
                                               << "📍 位置信息";
        QTest::newRow("location with commas in name") << "location"
                                                      << "39.9,116.4,A,B"
                                                      << "📍 A,B";
        QTest::newRow("location with empty name") << "location"
                                                  << "39.9,116.4,"
                                                  << "📍 位置信息";
        QTest::newRow("location one field") << "location"
                                            << "x"
                                            << "📍 位置信息";
        QTest::newRow("gift") << "gift"
                              << "{\"giftName\":\"花\",\"count\":3,\"totalCoins\":30}"
                              << "🎁 花 ×3（价值 30 金币）";
        QTest::newRow("gift empty object") << "gift"
                                           << "{}"
                                           << "🎁 礼物 ×1（价值 0 金币）";
        QTest::newRow("gift not json") << "gift"
                                       << "玫瑰"
                                       << "🎁 礼物 ×1（价值 0 金币）";
        QTest::newRow("gift empty name, own icon")
            << "gift"
            << "{\"giftIcon\":\"🌹\",\"giftName\":\"\",\"count\":\"2\"}"
            << "🌹  ×1（价值 0 金币）";
        QTest::newRow("gift name not text") << "gift"
                                            << "{\"giftName\":5}"
                                            << "🎁 礼物 ×1（价值 0 金币）";
        // The size is the file card's (tst_messagekind); the line outside it names the file.
        QTest::newRow("file by its name") << "file"
                                          << "报告.pdf"
                                          << "[文件] 报告.pdf";
        QTest::newRow("file that can be downloaded")
            << "file"
            << R"({"name":"报告.pdf","size":3172,"url":"http://127.0.0.1:9/f"})"
            << "[文件] 报告.pdf";
        QTest::newRow("file without a name") << "file"
                                             << R"({"size":9})"
                                             << R"([文件] {"size":9})";
    }
    void plainTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QString shown;
        if (kind == QLatin1String("gift"))
            shown = messagekinds::formatGiftText(content);
        else if (kind == QLatin1String("file"))
            shown = messagekind::textOf(MessageKind::File, content);
        else
            shown = messagekinds::formatLocationText(content);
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
        QTest::newRow("json file first") << "{\"file\":\"/x/f.png\",\"name\":\"n.png\"}"
                                         << "f.png";
        QTest::newRow("json name") << "{\"name\":\"n.png\",\"md5\":\"ab\"}"
                                   << "n.png";
        QTest::newRow("json md5") << "{\"md5\":\"ab\"}"
                                  << "ab.jpg";
        QTest::newRow("invalid json stays") << "{oops/x.png"
                                            << "x.png";
        QTest::newRow("no traversal") << "../../etc/passwd"
                                      << "passwd";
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
        const QStringList named{QStringLiteral("{\"md5\":\"ab\"}"), QStringLiteral("/t/ab.jpg"),
                                QStringLiteral("/h/.nim/ab.jpg"),
                                QStringLiteral("/h/.nim/res/ab.jpg"),
                                QStringLiteral("/app/ab.jpg")};
        QCOMPARE(paths, kept + named);
    }

    void voiceIsAtLeastOneSecond()
    {
        QCOMPARE(messagekinds::voiceDuration(0), 1);
        QCOMPARE(messagekinds::voiceDuration(-3), 1);
        QCOMPARE(messagekinds::voiceDuration(7), 7);
    }
};

NUVARIN_TEST_MAIN(TestMessageKinds)
#include "tst_messagekinds.moc"
