/*
 * Checks the table of bracketed emoji codes and the functions that find those codes in message
 * text and turn them into HTML image tags. The table is tested first for its order and for a
 * picture file behind each code, since the later expected values name particular files. The lookup
 * and markup tests then run over data rows and compare whole results, so a change in escaping or
 * in tag layout shows up as a string difference. The last test renders a text with a picture in it
 * and measures the drawn pixels.
 */
#include "support/TestMain.h"

#include "chatview/EmojiTable.h"

#include "chatview/BubbleRules.h"
#include "chatview/TranscriptStyle.h"

#include <QFileInfo>
#include <QPainter>
#include <QSet>
#include <QTextDocument>

class TestEmoji : public QObject
{
    Q_OBJECT

private slots:
    void tableHoldsTheHundredCodesInPanelOrder();
    void everyPictureShipsWithTheProgram();
    // Qt Test runs a slot once per row of the slot with the same name plus _data, so the two must
    // be renamed together, and the column names must match the QFETCH variables.
    void lookups_data();
    void lookups();
    void html_data();
    void html();
    void tagTurnsBackslashesIntoSlashes();
    void inlinePictureSitsOnTheTextsLine();
};

namespace {

// Builds the expected markup independently of emojiImageTag(). The size is fixed at 20, so html()
// has to pass 20 as well.
QString tag(const QString &fileName)
{
    return QStringLiteral("<img src=\"file:///") + emojiDirectory() + fileName +
           QStringLiteral("\" width=\"20\" height=\"20\" style=\"vertical-align: middle\"/>");
}

} // namespace

void TestEmoji::tableHoldsTheHundredCodesInPanelOrder()
{
    const auto &table = emojiTable();
    QCOMPARE(table.size(), 100);
    // Indexes count from 0 and file numbers from 1: index 65 goes with emoji_066.png.
    QCOMPARE(table.first(), qMakePair(QStringLiteral("[笑]"), QStringLiteral("emoji_001.png")));
    QCOMPARE(table.at(3), qMakePair(QStringLiteral("[666]"), QStringLiteral("emoji_004.png")));
    QCOMPARE(table.at(65), qMakePair(QStringLiteral("[OK]"), QStringLiteral("emoji_066.png")));
    QCOMPARE(table.at(68), qMakePair(QStringLiteral("[打call]"), QStringLiteral("emoji_069.png")));
    QCOMPARE(table.last(), qMakePair(QStringLiteral("[加载中]"), QStringLiteral("emoji_100.png")));
    QSet<QString> codes;
    for (const auto &entry : table) {
        QVERIFY2(entry.first.startsWith('[') && entry.first.endsWith(']'), qPrintable(entry.first));
        // Takes off the two brackets: "[打call]" has 7 characters, which leaves 5, the longest
        // allowed.
        const int inner = entry.first.size() - 2;
        QVERIFY2(inner >= 1 && inner <= 5, qPrintable(entry.first));
        codes.insert(entry.first);
    }
    // The set drops duplicates, so 100 entries here mean that no code occurs twice.
    QCOMPARE(codes.size(), 100);
}

void TestEmoji::everyPictureShipsWithTheProgram()
{
    // The closing slash matters because file names are appended to the directory without a
    // separator.
    QVERIFY(emojiDirectory().endsWith("/resources/emoji/"));
    for (const auto &entry : emojiTable()) {
        const QString path = emojiPathForCode(entry.first);
        QCOMPARE(path, emojiDirectory() + entry.second);
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    }
}

void TestEmoji::lookups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("contains");
    // True when the text is a single known code, with nothing but whitespace around it.
    QTest::addColumn<bool>("lone");

    QTest::newRow("code alone") << "[笑]" << true << true;
    QTest::newRow("code with blanks around") << " [笑] " << true << true;
    QTest::newRow("code with a newline after") << "[笑]\n" << true << true;
    QTest::newRow("two adjacent codes") << "[笑][哭]" << true << false;
    QTest::newRow("code inside text") << "好[棒]啊" << true << false;
    QTest::newRow("unknown word") << "[不存在]" << false << false;
    QTest::newRow("other case") << "[ok]" << false << false;
    QTest::newRow("exact case") << "[OK]" << true << true;
    QTest::newRow("unknown then known") << "[不存在][哭]" << true << false;
    // The first bracket opens no known code, yet the search must still find "[笑]" starting at the
    // second one.
    QTest::newRow("doubled bracket") << "[[笑]" << true << false;
    QTest::newRow("nine characters never match") << "[一二三四五六七八九]" << false << false;
    QTest::newRow("no bracket") << "笑" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blanks only") << "   " << false << false;
}

void TestEmoji::lookups()
{
    QFETCH(QString, text);
    QFETCH(bool, contains);
    QFETCH(bool, lone);
    QCOMPARE(containsEmojiCode(text), contains);
    QCOMPARE(isEmojiCode(text), lone);
}

void TestEmoji::html_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    QTest::newRow("lone code") << "[笑]" << tag("emoji_001.png");
    QTest::newRow("blanks around a code") << " [笑] "
                                          << "&nbsp;" + tag("emoji_001.png") + "&nbsp;";
    QTest::newRow("adjacent codes") << "[笑][哭]" << tag("emoji_001.png") + tag("emoji_008.png");
    QTest::newRow("unknown code stays escaped text") << "[不存在]"
                                                     << "[不存在]";
    QTest::newRow("unknown code before a known one") << "[不存在]<[哭]"
                                                     << "[不存在]&lt;" + tag("emoji_008.png");
    QTest::newRow("doubled opening bracket") << "[[笑]"
                                             << "[" + tag("emoji_001.png");
    QTest::newRow("other case is text") << "[ok][OK]"
                                        << "[ok]" + tag("emoji_066.png");
    // Escaping has to come first, or the "<" of an inserted <br/> would be escaped too. Blanks
    // must be replaced only in the text, since the image tag needs its own blanks between
    // attributes.
    QTest::newRow("escaping before newlines and blanks")
        << "a < b & \"c\"\n  d[笑]"
        << "a&nbsp;&lt;&nbsp;b&nbsp;&amp;&nbsp;&quot;c&quot;<br/>&nbsp;&nbsp;d" +
               tag("emoji_001.png");
    QTest::newRow("text after the last code is converted too")
        << "[笑] <b>\nx" << tag("emoji_001.png") + "&nbsp;&lt;b&gt;<br/>x";
    QTest::newRow("tabs and carriage returns stay") << "a\tb\r\nc"
                                                    << "a\tb\r<br/>c";
    QTest::newRow("empty") << ""
                           << "";
}

void TestEmoji::html()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(emojiTextToHtml(text, 20), html);
}

void TestEmoji::tagTurnsBackslashesIntoSlashes()
{
    // The blank in "Program Files" stays as it is; only the backslashes change.
    QCOMPARE(emojiImageTag("C:\\Program Files\\Ardelix\\resources\\emoji\\emoji_001.png", 20),
             QStringLiteral("<img src=\"file:///C:/Program Files/Ardelix/resources/emoji/"
                            "emoji_001.png\" width=\"20\" height=\"20\" "
                            "style=\"vertical-align: middle\"/>"));
}

// A coded emoji between Chinese characters, drawn as the transcript draws a text: the picture's
// middle row is within a few pixels of the glyphs' middle row (it stood 5 px above them).
void TestEmoji::inlinePictureSitsOnTheTextsLine()
{
    const QString text = QStringLiteral("好的[吃瓜]哈哈");
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(transcriptstyle::messageFont());
    const QStringList paths = emojiPathsIn(text);
    QCOMPARE(paths.size(), 1);
    const QImage picture = QImage(paths.first())
                               .scaled(bubble::kInlineEmojiSize, bubble::kInlineEmojiSize,
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(!picture.isNull());
    // The document looks pictures up by URL, so the scaled one is registered under its file URL
    // before the HTML is laid out.
    document.addResource(QTextDocument::ImageResource,
                         QUrl(QStringLiteral("file:///") + paths.first()), picture);
    document.setHtml(emojiTextToHtml(text, bubble::kInlineEmojiSize));
    // Leaves room for a single line; a wrapped text would spread the glyph rows over two lines and
    // spoil the measurement.
    document.setTextWidth(400);
    QImage shot(400, 60, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&shot);
        document.drawContents(&painter);
    }
    // The glyphs are drawn in the document's black; the picture in colours.
    int glyphTop = shot.height(), glyphBottom = -1, pictureTop = shot.height(), pictureBottom = -1;
    // Each top starts below the image and each bottom at -1, so the first matching pixel sets
    // both, and a bottom still at -1 means nothing was found.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Skips the background and the faint edges of the drawing.
            if (c.alpha() < 128)
                continue;
            const bool coloured = qAbs(c.red() - c.green()) > 40 || qAbs(c.green() - c.blue()) > 40;
            if (coloured) {
                pictureTop = qMin(pictureTop, y);
                pictureBottom = qMax(pictureBottom, y);
            } else if (c.lightness() < 100) {
                glyphTop = qMin(glyphTop, y);
                glyphBottom = qMax(glyphBottom, y);
            }
        }
    }
    QVERIFY(glyphBottom >= 0 && pictureBottom >= 0);
    // Comparing sums avoids halving: glyph rows 10-25 and picture rows 5-20 give 25 - 35 = -10, a
    // picture 5 px too high, beyond the limit of 6 (3 px).
    const int offset = (pictureTop + pictureBottom) - (glyphTop + glyphBottom); // twice the rows
    QVERIFY2(qAbs(offset) <= 2 * 3, qPrintable(QStringLiteral("glyphs %1-%2, picture %3-%4")
                                                   .arg(glyphTop)
                                                   .arg(glyphBottom)
                                                   .arg(pictureTop)
                                                   .arg(pictureBottom)));
}

NUVARIN_TEST_MAIN(TestEmoji)
#include "tst_emoji.moc"
