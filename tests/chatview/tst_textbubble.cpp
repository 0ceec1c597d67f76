/*
 * Appends messages to a MessageDisplayWidget and examines the resulting rows from several
 * directions: rectangles from messageGeometry(), values from TranscriptModel's roles, and the
 * QTextDocument that holds the shown text. These are looked up by message id, so messages sharing
 * a view get different ids. Tests that grab pixels or click first wait until the row lies within
 * the viewport. init() and cleanup() give each test run its own view, so rows don't carry over.
 */
#include "support/Bubbles.h"
#include "support/TestMain.h"

#include "chatview/BubbleRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptStyle.h"

#include <QJsonObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace bubbles = testsupport::bubbles;

// The text row as built: sizes, the lone emoji, the quote and its click, names and avatars.
class TestTextBubble : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bubbleWidths_data();
    void bubbleWidths();
    void textAreaFitsTheWidestLine_data();
    void textAreaFitsTheWidestLine();
    void loneEmojiHasNoBubbleAndNoQuote_data();
    void loneEmojiHasNoBubbleAndNoQuote();
    void emojiInsideTextBecomePictures();
    void quoteWithFallbacksAndItsSize();
    void longQuoteIsOneElidedLine();
    void quoteClickEmitsTheQuotedId();
    void replyWithoutIdShowsNoQuote();
    void sidesNamesAndPlaceholders_data();
    void sidesNamesAndPlaceholders();
    void updateSenderNameRenamesOnlyPeers();

private:
    TranscriptDelegate::Geometry geometryOf(const QString &id) const
    {
        return view->messageGeometry(id);
    }
    // Goes from the id to its row, then to a model index and the role's value. The id should
    // belong to an appended message.
    QVariant roleOf(const QString &id, int role) const
    {
        return view->model()->data(view->model()->index(view->rowOfMessage(id)), role);
    }

    MessageDisplayWidget *view = nullptr;
    const QDateTime time = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
};

void TestTextBubble::init()
{
    view = new MessageDisplayWidget;
    // Wide enough for the widest bubble the tables allow, 424 px, with space left for the avatar.
    view->resize(700, 500);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestTextBubble::cleanup()
{
    delete view;
    view = nullptr;
}

// The bubble is 36 px wider than its text, so the text limit of 388 gives at most 424. The lower
// bound of 404 leaves 20 px for the character that no longer fitted.
void TestTextBubble::bubbleWidths_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("maxWidth");

    // Equal bounds demand an exact width: 52 - 36 leaves 16 px for the text, however narrow the
    // letter.
    QTest::newRow("one letter: the minimum") << "i" << 52 << 52;
    // Wrapped lines hold as many characters as fit in 388 px: the widest line is less than
    // one character short of the limit.
    QTest::newRow("a long word wraps anywhere at the limit") << QString(200, 'w') << 404 << 424;
    QTest::newRow("long Chinese text at the limit") << QString(120, QChar(0x4F60)) << 404 << 424;
    // One pixel inside both extremes, so neither the minimum nor the limit may have set this
    // width.
    QTest::newRow("a short sentence in between") << "明天上午十点见" << 53 << 423;
}

void TestTextBubble::bubbleWidths()
{
    QFETCH(QString, content);
    QFETCH(int, minWidth);
    QFETCH(int, maxWidth);
    view->append(bubbles::text("t", false, time, content, "小王"));
    const auto g = geometryOf("t");
    const QRect bubble = g.bubble;
    const QRect text = g.text;
    QVERIFY(!text.isEmpty());
    QVERIFY2(bubble.width() >= minWidth && bubble.width() <= maxWidth,
             qPrintable(QString::number(bubble.width())));
    // The text rectangle is 8 px wider than the text itself: a bubble of 52 holds 16 px of text in
    // a rectangle of 24.
    QCOMPARE(text.width(), bubble.width() - 36 + 8);
    QCOMPARE(g.sender.width(), bubble.width());
    // Without a quote, the bubble adds 20 px of height to the text; quoteWithFallbacksAndItsSize()
    // covers the case with one.
    QCOMPARE(bubble.height(), text.height() + 20);
    QVERIFY(bubble.contains(text));
    // Wrapped text is shown whole: no line is cut off below the bubble.
    QVERIFY(view->messageDocument("t")->size().height() <= text.height() + 1);
}

// The samples differ in what can upset a measured width: several scripts, blanks at either end, a
// tab, line breaks, right-to-left text, and lengths around the point where wrapping sets in.
void TestTextBubble::textAreaFitsTheWidestLine_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("latin") << "See you at ten, ok?";
    QTest::newRow("mixed scripts and digits") << "明天上午10点 meeting 见 👍";
    QTest::newRow("leading blanks") << "   缩进";
    QTest::newRow("trailing blanks") << "末尾空格   ";
    QTest::newRow("a tab") << "a\tb";
    QTest::newRow("line breaks") << "第一行\n第二行比第一行长一些";
    QTest::newRow("right to left") << "مرحبا بالعالم";
    QTest::newRow("just under the limit") << QString(29, QChar(0x4F60));
    QTest::newRow("just over the limit") << QString(31, QChar(0x4F60));
    QTest::newRow("a long latin word") << QString(60, 'm');
}

namespace {

// Where the lines of each block start, once laid out.
QList<int> lineStarts(QTextDocument &document)
{
    // Forces the layout for the current text width, so the function can be called again after the
    // width has changed.
    document.size();
    QList<int> starts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Starts are positions in the whole document, so one list describes wraps and paragraphs
        // alike. "第一行\n第二行比第一行长一些" gives 0 and 4 while neither line wraps: three characters and
        // the break come before the second.
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            starts.append(block.position() + block.layout()->lineAt(i).textStart());
    }
    return starts;
}

} // namespace

// The text area is as narrow as it can be while the text breaks where it does at the limit: a
// pixel narrower, it would break elsewhere (or it is the narrowest a bubble gets). Trailing
// blanks hang past a line's end, so a text ending in them may be narrowed without a change.
void TestTextBubble::textAreaFitsTheWidestLine()
{
    QFETCH(QString, content);
    view->append(bubbles::text("t", false, time, content, "小王"));
    // A second document, set up like the shown one but laid out at the full limit, gives the line
    // breaks to compare with.
    QTextDocument reference;
    // A QTextDocument has a margin by default, which would take width from the lines and move the
    // breaks.
    reference.setDocumentMargin(0);
    reference.setDefaultFont(transcriptstyle::messageFont());
    QTextOption option = reference.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    // defaultTextOption() returned a copy, so the changed wrap mode takes effect only when it is
    // set back.
    reference.setDefaultTextOption(option);
    reference.setPlainText(content);
    reference.setTextWidth(bubble::kTextWidthLimit);
    const QList<int> atLimit = lineStarts(reference);

    QTextDocument *shown = view->messageDocument("t");
    QVERIFY(shown);
    const int width = int(shown->textWidth());
    // The width must be a whole number of pixels; a fraction would be lost in the conversion to
    // int and show up here.
    QCOMPARE(shown->textWidth(), qreal(width));
    QVERIFY(width <= bubble::kTextWidthLimit);
    QCOMPARE(lineStarts(*shown), atLimit);
    // Two cases are left out: at the minimum width the text may have room to spare, and trailing
    // blanks can hang over the edge without moving a break.
    if (width > bubble::kMinTextWidth && !content.back().isSpace()) {
        // One pixel less must change a break; otherwise the shown width was larger than needed.
        reference.setTextWidth(width - 1);
        QVERIFY(lineStarts(reference) != atLimit);
    }
    QCOMPARE(geometryOf("t").text.width(), width + bubble::kTextAreaExtra);
}

void TestTextBubble::loneEmojiHasNoBubbleAndNoQuote_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("code alone") << "[笑]";
    // Blanks around the code don't make it ordinary text; it still counts as a lone emoji.
    QTest::newRow("code with blanks") << "  [OK] ";
}

void TestTextBubble::loneEmojiHasNoBubbleAndNoQuote()
{
    QFETCH(QString, content);
    // A complete reply that would normally give a quote, so its absence below is due to the lone
    // emoji.
    const QJsonObject reply{{"msgId", "q1"}, {"from", "小王"}, {"content", "原文"}};
    view->append(bubbles::text("e", true, time, content, "", reply));
    const auto g = geometryOf("e");
    QCOMPARE(g.bubble.size(), QSize(48, 48));
    QVERIFY(g.quote.isEmpty());
    QVERIFY(g.text.isEmpty());
    // The model's role is empty too, so the quote is dropped from the data and not just from the
    // layout.
    QVERIFY(roleOf("e", TranscriptModel::QuoteNameRole).toString().isEmpty());
    QVERIFY(!view->messageDocument("e"));
    // The picture fills the square on the transcript's background, without a bubble.
    TRY_VERIFY(view->messageRect("e").bottom() < view->viewport()->height());
    const QImage shot = view->viewport()->grab().toImage();
    // The square's corner shows the transcript's background, so neither a bubble nor the picture
    // covers it, while the centre must differ, which proves that something was drawn.
    QCOMPARE(shot.pixelColor(g.bubble.topLeft()), QColor("#0d0f14"));
    QVERIFY(shot.pixelColor(g.bubble.center()) != QColor("#0d0f14"));
}

void TestTextBubble::emojiInsideTextBecomePictures()
{
    view->append(bubbles::text("t", false, time, "好[棒]<b>啊</b>", "小王"));
    QTextDocument *text = view->messageDocument("t");
    // In plain text, an embedded picture appears as one object replacement character, so a count
    // of 1 means that just the code was replaced.
    QCOMPARE(text->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    QVERIFY(text->toPlainText().contains("<b>啊</b>")); // markup in the text stays text
    QVERIFY(text->toHtml().contains("emoji_010.png"));
    // A bracketed word that isn't a known code stays as typed, and so does the tag after it.
    view->append(bubbles::text("plain", false, time, "[不存在] <i>", "小王"));
    QCOMPARE(view->messageDocument("plain")->toPlainText(), QStringLiteral("[不存在] <i>"));
}

void TestTextBubble::quoteWithFallbacksAndItsSize()
{
    // "from" is missing and "content" is empty, so both fallbacks are needed; the id alone is
    // enough for a quote to appear.
    const QJsonObject reply{{"msgId", "q1"}, {"content", ""}};
    view->append(bubbles::text("r", false, time, "收到", "小王", reply));
    const auto g = geometryOf("r");
    QVERIFY(!g.quote.isEmpty());
    QCOMPARE(roleOf("r", TranscriptModel::QuoteNameRole).toString(), QStringLiteral("原消息"));
    QCOMPARE(roleOf("r", TranscriptModel::QuoteTextRole).toString(), QStringLiteral("[消息]"));
    // The wider of text and quote sets the bubble's width. The text rectangle's extra 8 px are
    // taken off first, as they don't count towards it.
    QCOMPARE(g.bubble.width(), qMax(g.text.width() - 8, g.quote.width()) + 36);
    // The quote adds its own height and a gap of 6 px to the usual 20.
    QCOMPARE(g.bubble.height(), g.text.height() + 20 + g.quote.height() + 6);
    QVERIFY(g.quote.bottom() < g.text.top());
    QCOMPARE(g.quote.topLeft(), g.bubble.topLeft() + QPoint(16, 10));
}

void TestTextBubble::longQuoteIsOneElidedLine()
{
    // Too long for one line and with line breaks as well, so it has to be both shortened and
    // flattened.
    const QString longText = QString(300, QChar(0x8BF4)) + "\n第二行\n第三行";
    const QJsonObject reply{{"msgId", "q1"}, {"from", "小王"}, {"content", longText}};
    view->append(bubbles::text("r", true, time, "好", "", reply));
    const QString shown = roleOf("r", TranscriptModel::QuoteTextRole).toString();
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(!shown.contains('\n'));
    const auto g = geometryOf("r");
    // The elided text nearly fills the limit of 388; a quote of 360 or less would have been cut
    // too early.
    QVERIFY(g.quote.width() > 360 && g.quote.width() <= 388);
    // The reply is a single character, so the quote sets the bubble's width, between 397 and 424.
    QCOMPARE(g.bubble.width(), g.quote.width() + 36);
}

void TestTextBubble::quoteClickEmitsTheQuotedId()
{
    const QJsonObject reply{{"msgId", "quoted-9"}, {"from", "小王"}, {"content", "原文"}};
    view->append(bubbles::text("own-1", true, time, "回复内容", "", reply));
    // Connected before the first click, so a signal wrongly sent for the right button would be
    // counted.
    QSignalSpy spy(view, &MessageDisplayWidget::replyQuoteClicked);
    TRY_VERIFY(view->messageRect("own-1").bottom() < view->viewport()->height());
    // A point a little inside the quote's corner, in viewport coordinates, which is where the
    // clicks below are sent.
    const QPoint quote = geometryOf("own-1").quote.topLeft() + QPoint(5, 5);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, quote);
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, quote);
    QCOMPARE(spy.count(), 1);
    // The signal carries the id of the quoted message, not that of the row clicked, "own-1".
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("quoted-9"));
}

void TestTextBubble::replyWithoutIdShowsNoQuote()
{
    // An empty id and a missing one are treated alike: the content isn't enough for a quote.
    view->append(bubbles::text("r1", false, time, "a", "小王",
                               QJsonObject{{"msgId", ""}, {"content", "x"}}));
    view->append(bubbles::text("r2", false, time, "b", "小王", QJsonObject{{"content", "x"}}));
    QVERIFY(geometryOf("r1").quote.isEmpty());
    QVERIFY(geometryOf("r2").quote.isEmpty());
    QVERIFY(roleOf("r1", TranscriptModel::QuoteNameRole).toString().isEmpty());
}

void TestTextBubble::sidesNamesAndPlaceholders_data()
{
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("senderLabel");
    QTest::addColumn<QString>("placeholder");
    // Extra row height in pixels. It depends on whether the message has a sender name, not on
    // whether the label is shown: own messages hide the label and keep the 18 px.
    QTest::addColumn<int>("allowance");

    QTest::newRow("peer with a name") << false << "小王" << true << "小" << 18;
    // Without a name there is no first character for the avatar, so a peer gets "?", while an own
    // message gets "我".
    QTest::newRow("peer without a name") << false << "" << false << "?" << 0;
    QTest::newRow("own with a name: no label, still the allowance")
        << true << "我自己" << false << "我" << 18;
    QTest::newRow("own without a name") << true << "" << false << "我" << 0;
}

void TestTextBubble::sidesNamesAndPlaceholders()
{
    QFETCH(bool, isSelf);
    QFETCH(QString, sender);
    QFETCH(bool, senderLabel);
    QFETCH(QString, placeholder);
    QFETCH(int, allowance);
    view->append(bubbles::text("m", isSelf, time, "你好", sender));
    QCOMPARE(roleOf("m", TranscriptModel::IsSelfRole).toBool(), isSelf);
    QCOMPARE(roleOf("m", TranscriptModel::AvatarTextRole).toString(), placeholder);
    const auto g = geometryOf("m");
    QCOMPARE(g.avatar.size(), QSize(32, 32));
    QCOMPARE(!g.sender.isEmpty(), senderLabel);
    // When no label is shown the role is empty as well, even if the message carried a name, as in
    // the own row with "我自己".
    QCOMPARE(roleOf("m", TranscriptModel::SenderRole).toString(), senderLabel ? sender : "");
    // The bubble with the name's allowance, or the column when the shown name needs more.
    const QRect row = view->messageRect("m");
    // The row holds at least the bubble, the allowance and 6 px; an own message with a name needs
    // its bubble's height plus 24.
    QVERIFY(row.height() >= g.bubble.height() + allowance + 6);
    QVERIFY(row.height() >= g.bubble.bottom() - (senderLabel ? g.sender.top() : g.bubble.top()) + 6);
    // With no label there is nothing else that could stretch the row, so its height must match
    // exactly.
    if (!senderLabel)
        QCOMPARE(row.height(), g.bubble.height() + allowance + 6);
    // Own rows hug the right edge, peers' the left, the avatar outside the bubble.
    QVERIFY(isSelf ? g.avatar.x() > row.width() / 2 : g.avatar.x() < row.width() / 2);
    QVERIFY(isSelf ? g.avatar.left() > g.bubble.right() : g.avatar.right() < g.bubble.left());

    // A message without an id is still added. It can't be looked up by id, so it is read from the
    // model's last row.
    view->append(bubbles::text("", isSelf, time, "no id", sender));
    const TranscriptModel *model = view->model();
    const TranscriptRow &last = model->rowAt(model->rowCount() - 1);
    QCOMPARE(last.type, TranscriptRow::Type::Message);
    QVERIFY(last.message.msgId.isEmpty());
    QCOMPARE(last.message.isSelf, isSelf);
}

void TestTextBubble::updateSenderNameRenamesOnlyPeers()
{
    view->append(bubbles::text("peer", false, time, "a", "旧名字"));
    view->append(bubbles::text("own", true, time, "b", "我"));
    view->append(bubbles::text("nameless", false, time, "c"));
    // The first call is the one that should change a name. The others aim at an own message, a
    // peer without a name and an id that isn't in the transcript, and must leave the rows as they
    // were.
    view->updateSenderName("peer", "新名字");
    view->updateSenderName("own", "新名字");
    view->updateSenderName("nameless", "新名字");
    view->updateSenderName("peer-missing", "新名字");
    const auto nameOf = [this](const QString &id) {
        return roleOf(id, TranscriptModel::SenderRole).toString();
    };
    QCOMPARE(nameOf("peer"), QStringLiteral("新名字"));
    // Own messages expose no name through this role, so it stays empty before and after the call.
    QCOMPARE(nameOf("own"), QString());
    // A peer that came without a name doesn't gain a label through a rename.
    QCOMPARE(nameOf("nameless"), QString());
}

NUVARIN_TEST_MAIN(TestTextBubble)
#include "tst_textbubble.moc"
