#include "support/Bubbles.h"
#include "support/TestMain.h"

#include "chatview/MessageDisplayWidget.h"
#include "chatview/QuoteBlock.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>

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
    QWidget *rowOf(const QString &id) const { return view->findMessageWidget(id); }
    QWidget *bubbleOf(const QString &id) const;

    MessageDisplayWidget *view = nullptr;
    const QDateTime time = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
};

// The bubble is the widget the message's menu hangs on.
QWidget *TestTextBubble::bubbleOf(const QString &id) const
{
    for (QWidget *widget : rowOf(id)->findChildren<QWidget *>()) {
        if (widget->contextMenuPolicy() == Qt::CustomContextMenu)
            return widget;
    }
    return nullptr;
}

void TestTextBubble::init()
{
    view = new MessageDisplayWidget;
    view->resize(700, 500);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestTextBubble::cleanup()
{
    delete view;
    view = nullptr;
}

void TestTextBubble::bubbleWidths_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("maxWidth");

    QTest::newRow("one letter: the minimum") << "i" << 52 << 52;
    // Wrapped lines hold as many characters as fit in 388 px: the widest line is less than
    // one character short of the limit.
    QTest::newRow("a long word wraps anywhere at the limit") << QString(200, 'w') << 404 << 424;
    QTest::newRow("long Chinese text at the limit") << QString(120, QChar(0x4F60)) << 404 << 424;
    QTest::newRow("a short sentence in between") << "明天上午十点见" << 53 << 423;
}

void TestTextBubble::bubbleWidths()
{
    QFETCH(QString, content);
    QFETCH(int, minWidth);
    QFETCH(int, maxWidth);
    view->append(bubbles::text("t", false, time, content, "小王"));
    QWidget *bubble = bubbleOf("t");
    auto *text = bubble->findChild<QTextEdit *>();
    QVERIFY(text);
    QVERIFY2(bubble->width() >= minWidth && bubble->width() <= maxWidth,
             qPrintable(QString::number(bubble->width())));
    QCOMPARE(text->width(), bubble->width() - 36 + 8);
    QCOMPARE(bubble->parentWidget()->width(), bubble->width());
    QCOMPARE(bubble->height(), text->height() + 20);
    // Wrapped text is shown whole: no line is cut off below the bubble.
    QVERIFY(text->document()->size().height() <= text->height() + 1);
}

void TestTextBubble::loneEmojiHasNoBubbleAndNoQuote_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("code alone") << "[笑]";
    QTest::newRow("code with blanks") << "  [OK] ";
}

void TestTextBubble::loneEmojiHasNoBubbleAndNoQuote()
{
    QFETCH(QString, content);
    const QJsonObject reply{{"msgId", "q1"}, {"from", "小王"}, {"content", "原文"}};
    view->append(bubbles::text("e", true, time, content, "", reply));
    QWidget *bubble = bubbleOf("e");
    QCOMPARE(bubble->size(), QSize(48, 48));
    QCOMPARE(bubble->parentWidget()->width(), 48);
    QCOMPARE(bubble->styleSheet(),
             QStringLiteral("#textBubble { background: transparent; border: none; }"));
    QVERIFY(!rowOf("e")->findChild<QuoteBlock *>());
    QVERIFY(!rowOf("e")->findChild<QTextEdit *>());
    auto *picture = bubble->findChild<QLabel *>();
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(48, 48));
    QCOMPARE(picture->pixmap().size(), QSize(48, 48));
}

void TestTextBubble::emojiInsideTextBecomePictures()
{
    view->append(bubbles::text("t", false, time, "好[棒]<b>啊</b>", "小王"));
    auto *text = rowOf("t")->findChild<QTextEdit *>();
    QCOMPARE(text->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    QVERIFY(text->toPlainText().contains("<b>啊</b>")); // markup in the text stays text
    QVERIFY(text->toHtml().contains("emoji_010.png"));
    view->append(bubbles::text("plain", false, time, "[不存在] <i>", "小王"));
    QCOMPARE(rowOf("plain")->findChild<QTextEdit *>()->toPlainText(),
             QStringLiteral("[不存在] <i>"));
}

void TestTextBubble::quoteWithFallbacksAndItsSize()
{
    const QJsonObject reply{{"msgId", "q1"}, {"content", ""}};
    view->append(bubbles::text("r", false, time, "收到", "小王", reply));
    auto *quote = rowOf("r")->findChild<QuoteBlock *>();
    QVERIFY(quote);
    const auto labels = quote->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(0)->text(), QStringLiteral("原消息"));
    QCOMPARE(labels.at(1)->text(), QStringLiteral("[消息]"));
    QWidget *bubble = bubbleOf("r");
    auto *text = bubble->findChild<QTextEdit *>();
    QCOMPARE(bubble->width(), qMax(text->width() - 8, quote->width()) + 36);
    QCOMPARE(bubble->height(), text->height() + 20 + quote->sizeHint().height() + 6);
    QTRY_VERIFY(quote->geometry().bottom() < text->geometry().top());
}

void TestTextBubble::longQuoteIsOneElidedLine()
{
    const QString longText = QString(300, QChar(0x8BF4)) + "\n第二行\n第三行";
    const QJsonObject reply{{"msgId", "q1"}, {"from", "小王"}, {"content", longText}};
    view->append(bubbles::text("r", true, time, "好", "", reply));
    auto *quote = rowOf("r")->findChild<QuoteBlock *>();
    const QString shown = quote->findChildren<QLabel *>().at(1)->text();
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(!shown.contains('\n'));
    QVERIFY(quote->width() > 360 && quote->width() <= 388);
    QCOMPARE(bubbleOf("r")->width(), quote->width() + 36);
}

void TestTextBubble::quoteClickEmitsTheQuotedId()
{
    const QJsonObject reply{{"msgId", "quoted-9"}, {"from", "小王"}, {"content", "原文"}};
    view->append(bubbles::text("own-1", true, time, "回复内容", "", reply));
    QSignalSpy spy(view, &MessageDisplayWidget::replyQuoteClicked);
    auto *quote = rowOf("own-1")->findChild<QuoteBlock *>();
    QTest::mouseClick(quote, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(quote, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("quoted-9"));
}

void TestTextBubble::replyWithoutIdShowsNoQuote()
{
    view->append(bubbles::text("r1", false, time, "a", "小王",
                               QJsonObject{{"msgId", ""}, {"content", "x"}}));
    view->append(bubbles::text("r2", false, time, "b", "小王", QJsonObject{{"content", "x"}}));
    QVERIFY(!rowOf("r1")->findChild<QuoteBlock *>());
    QVERIFY(!rowOf("r2")->findChild<QuoteBlock *>());
}

void TestTextBubble::sidesNamesAndPlaceholders_data()
{
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("senderLabel");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<int>("allowance");

    QTest::newRow("peer with a name") << false << "小王" << true << "小" << 18;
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
    QWidget *row = rowOf("m");
    QCOMPARE(row->property("isSelf").toBool(), isSelf);
    QLabel *avatar = nullptr;
    QLabel *name = nullptr;
    for (QLabel *label : row->findChildren<QLabel *>()) {
        if (label->property("avatarLabel").toBool())
            avatar = label;
        if (label->property("senderLabel").toBool())
            name = label;
    }
    QVERIFY(avatar);
    QCOMPARE(avatar->text(), placeholder);
    QCOMPARE(avatar->size(), QSize(32, 32));
    QCOMPARE(name != nullptr, senderLabel);
    if (name)
        QCOMPARE(name->text(), sender);
    // The bubble with the name's allowance, or the column when the shown name needs more.
    QVERIFY(row->height() >= bubbleOf("m")->height() + allowance + 6);
    QVERIFY(row->height() >= bubbleOf("m")->parentWidget()->sizeHint().height() + 6);
    if (!senderLabel)
        QCOMPARE(row->height(), bubbleOf("m")->height() + allowance + 6);
    // Own rows hug the right edge, peers' the left.
    auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
    QCOMPARE(layout->itemAt(isSelf ? 2 : 0)->widget(), avatar);
    QVERIFY(layout->itemAt(isSelf ? 0 : 2)->spacerItem());
    QTRY_VERIFY(isSelf ? avatar->x() > row->width() / 2 : avatar->x() < row->width() / 2);

    view->append(bubbles::text("", isSelf, time, "no id", sender));
    QLayout *column = view->findChild<QScrollArea *>()->widget()->layout();
    QWidget *last = column->itemAt(column->count() - 1)->widget();
    QVERIFY(!last->property("msgId").isValid());
    QVERIFY(last->property("isSelf").isValid());
}

void TestTextBubble::updateSenderNameRenamesOnlyPeers()
{
    view->append(bubbles::text("peer", false, time, "a", "旧名字"));
    view->append(bubbles::text("own", true, time, "b", "我"));
    view->append(bubbles::text("nameless", false, time, "c"));
    view->updateSenderName("peer", "新名字");
    view->updateSenderName("own", "新名字");
    view->updateSenderName("nameless", "新名字");
    view->updateSenderName("peer-missing", "新名字");
    const auto namesIn = [this](const QString &id) {
        QStringList names;
        for (QLabel *label : rowOf(id)->findChildren<QLabel *>()) {
            if (label->property("senderLabel").toBool())
                names.append(label->text());
        }
        return names;
    };
    QCOMPARE(namesIn("peer"), QStringList({"新名字"}));
    QCOMPARE(namesIn("own"), QStringList());
    QCOMPARE(namesIn("nameless"), QStringList());
}

NUVARIN_TEST_MAIN(TestTextBubble)
#include "tst_textbubble.moc"
