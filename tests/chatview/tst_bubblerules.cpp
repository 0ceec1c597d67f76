/*
 * Checks the arithmetic and fallback texts behind a chat bubble: widths, heights, the quote block,
 * the avatar letter and the row height. Each test calls functions of the bubble namespace with
 * plain values from its table, so no widget is created and the rows do not depend on each other.
 * The sizes build on one another, since text and quote widths feed the bubble size and the bubble
 * height feeds the row height. A changed margin can therefore break several tables at once.
 */
#include "support/TestMain.h"

#include "chatview/BubbleRules.h"

#include <QJsonObject>

class TestBubbleRules : public QObject
{
    Q_OBJECT

private slots:
    void textWidths_data();
    void textWidths();
    void bubbleSizes_data();
    void bubbleSizes();
    void loneEmojiFitsItsSquare_data();
    void loneEmojiFitsItsSquare();
    void quoteFallbacks_data();
    void quoteFallbacks();
    void quoteWidths_data();
    void quoteWidths();
    void avatarPlaceholders_data();
    void avatarPlaceholders();
    void rowHeights_data();
    void rowHeights();
};

// The ideal width is rounded up and then held between 16 and 388. Rounding down would leave the
// text a fraction short of room: 100.1 needs 101. At the top the limit wins, so 388.4 gives 388
// and not 389.
void TestBubbleRules::textWidths_data()
{
    QTest::addColumn<qreal>("ideal");
    QTest::addColumn<int>("width");

    QTest::newRow("one narrow letter") << 4.2 << 16;
    QTest::newRow("empty document") << 0.0 << 16;
    QTest::newRow("rounded up") << 100.1 << 101;
    QTest::newRow("whole number kept") << 120.0 << 120;
    QTest::newRow("at the limit") << 388.0 << 388;
    QTest::newRow("over the limit") << 388.4 << 388;
}

void TestBubbleRules::textWidths()
{
    QFETCH(qreal, ideal);
    QFETCH(int, width);
    QCOMPARE(bubble::textWidth(ideal), width);
}

// The width is the wider of text and quote plus 36: 16 gives 52, and a text of 40 under a quote of
// 120 gives 156. The height is the text plus 20, and a quote adds its own height and 6 more: 17 +
// 20 + 38 + 6 = 81.
void TestBubbleRules::bubbleSizes_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<bool>("hasQuote");
    QTest::addColumn<int>("quoteWidth");
    QTest::addColumn<int>("quoteHeight");
    QTest::addColumn<QSize>("size");

    QTest::newRow("smallest text") << 16 << 17 << false << 0 << 0 << QSize(52, 37);
    QTest::newRow("widest text") << 388 << 170 << false << 0 << 0 << QSize(424, 190);
    QTest::newRow("quote wider than the text") << 40 << 17 << true << 120 << 38 << QSize(156, 81);
    QTest::newRow("text wider than the quote") << 300 << 34 << true << 120 << 38 << QSize(336, 98);
}

void TestBubbleRules::bubbleSizes()
{
    QFETCH(int, textWidth);
    QFETCH(int, textHeight);
    QFETCH(bool, hasQuote);
    QFETCH(int, quoteWidth);
    QFETCH(int, quoteHeight);
    QFETCH(QSize, size);
    QCOMPARE(QSize(bubble::bubbleWidth(textWidth, quoteWidth),
                   bubble::bubbleHeight(textHeight, hasQuote, quoteHeight)),
             size);
}

// The picture is scaled, up or down, until its longer side is 48, and the other side follows: 100
// by 50 becomes 48 by 24.
void TestBubbleRules::loneEmojiFitsItsSquare_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");

    QTest::newRow("square picture shrinks") << QSize(64, 64) << QSize(48, 48);
    QTest::newRow("small picture grows") << QSize(20, 20) << QSize(48, 48);
    QTest::newRow("wide picture keeps its shape") << QSize(100, 50) << QSize(48, 24);
    QTest::newRow("tall picture keeps its shape") << QSize(30, 60) << QSize(24, 48);
}

void TestBubbleRules::loneEmojiFitsItsSquare()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QCOMPARE(bubble::loneEmojiPictureSize(picture), shown);
}

void TestBubbleRules::quoteFallbacks_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("full reply") << QJsonObject{{"msgId", "m1"},
                                               {"from", "小王"},
                                               {"content", "明天见"}}
                                << true << "m1"
                                << "小王"
                                << "明天见";
    // The content key is absent here, which must read the same as an empty text.
    QTest::newRow("empty content") << QJsonObject{{"msgId", "m1"}, {"from", "小王"}} << true << "m1"
                                   << "小王"
                                   << "[消息]";
    QTest::newRow("no sender") << QJsonObject{{"msgId", "m1"}, {"content", "hi"}} << true << "m1"
                               << "原消息"
                               << "hi";
    // Each line break character becomes one space, so "\r\n" leaves two and "\n" one. The quote
    // has to fit on a single line.
    QTest::newRow("many lines on one line")
        << QJsonObject{{"msgId", "m1"}, {"content", "one\ntwo\r\nthree"}} << true << "m1"
        << "原消息"
        << "one two  three";
    // The id alone decides whether a quote is shown. Name and text are still filled in, so they
    // are compared for hidden quotes as well.
    QTest::newRow("empty id: no quote")
        << QJsonObject{{"msgId", ""}, {"from", "小王"}, {"content", "x"}} << false << ""
        << "小王"
        << "x";
    QTest::newRow("missing id: no quote") << QJsonObject{{"content", "x"}} << false << ""
                                          << "原消息"
                                          << "x";
    // Values of the wrong JSON type count as missing: 42, 7 and true are not turned into text, and
    // the fallbacks step in.
    QTest::newRow("id that is no string: no quote")
        << QJsonObject{{"msgId", 42}, {"from", 7}, {"content", true}} << false << ""
        << "原消息"
        << "[消息]";
    QTest::newRow("empty reply") << QJsonObject() << false << ""
                                 << "原消息"
                                 << "[消息]";
}

void TestBubbleRules::quoteFallbacks()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, shown);
    QFETCH(QString, msgId);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const bubble::Quote quote = bubble::quoteOf(reply);
    QCOMPARE(quote.shown, shown);
    QCOMPARE(quote.msgId, msgId);
    QCOMPARE(quote.name, name);
    QCOMPARE(quote.text, text);
}

// The wider of text and name plus 16, capped at 388, the same limit as for text. 372 + 16 meets it
// exactly, while a name of 500 would give 516 and is cut back.
void TestBubbleRules::quoteWidths_data()
{
    QTest::addColumn<int>("textAdvance");
    QTest::addColumn<int>("nameAdvance");
    QTest::addColumn<int>("width");

    QTest::newRow("text wider") << 120 << 30 << 136;
    QTest::newRow("name wider") << 20 << 50 << 66;
    QTest::newRow("elided text at its limit") << 372 << 30 << 388;
    QTest::newRow("long name capped") << 100 << 500 << 388;
}

void TestBubbleRules::quoteWidths()
{
    QFETCH(int, textAdvance);
    QFETCH(int, nameAdvance);
    QFETCH(int, width);
    QCOMPARE(bubble::quoteWidth(textAdvance, nameAdvance), width);
}

// An own message shows "我" whatever the sender says. A peer gets the first character of the name,
// unchanged in case, and "?" when there is no name to take it from.
void TestBubbleRules::avatarPlaceholders_data()
{
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("placeholder");

    QTest::newRow("own message") << true << "小王"
                                 << "我";
    QTest::newRow("own message without a name") << true << ""
                                                << "我";
    QTest::newRow("peer") << false << "小王"
                          << "小";
    QTest::newRow("peer with a Latin name") << false << "alice"
                                            << "a";
    QTest::newRow("peer without a name") << false << ""
                                         << "?";
}

void TestBubbleRules::avatarPlaceholders()
{
    QFETCH(bool, isSelf);
    QFETCH(QString, sender);
    QFETCH(QString, placeholder);
    QCOMPARE(bubble::avatarPlaceholder(isSelf, sender), placeholder);
}

// The row takes the largest of three values: 38, the bubble height plus 6, and the preferred
// height. For a bubble of 20 that is the largest of 38, 26 and 30.
void TestBubbleRules::rowHeights_data()
{
    QTest::addColumn<int>("bubbleHeight");
    QTest::addColumn<bool>("hasSender");
    QTest::addColumn<int>("preferred");
    QTest::addColumn<int>("height");

    QTest::newRow("short bubble: the avatar decides") << 20 << false << 30 << 38;
    QTest::newRow("bubble decides") << 37 << false << 43 << 43;
    // A sender line adds 18 to the 43 of the row above, giving 61.
    QTest::newRow("sender allowance") << 37 << true << 43 << 61;
    QTest::newRow("layout taller than the bubble") << 37 << false << 80 << 80;
}

void TestBubbleRules::rowHeights()
{
    QFETCH(int, bubbleHeight);
    QFETCH(bool, hasSender);
    QFETCH(int, preferred);
    QFETCH(int, height);
    QCOMPARE(bubble::textRowHeight(bubbleHeight, hasSender, preferred), height);
}

NUVARIN_TEST_MAIN(TestBubbleRules)
#include "tst_bubblerules.moc"
