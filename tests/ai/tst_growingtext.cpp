// A streamed answer's text grows a piece at a time: each piece lays out only the text's last few
// lines, whatever the answer's length, and the lines come out as the whole text laid out at once
// would have them. The view built on it is selected with the mouse as a label is.
#include "ai/AiTextView.h"
#include "ai/GrowingTextLayout.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QClipboard>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int kLineWidth = 268;
constexpr int kPiece = 8;
constexpr int kAnswer = 20000;

QString answerOf(const QString &unit)
{
    QString text;
    while (text.size() < kAnswer)
        text += unit;
    return text.left(kAnswer);
}

QFont answerFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    return font;
}

} // namespace

class TestGrowingText : public QObject
{
    Q_OBJECT

private slots:
    void piecesLayOutTheEndOnly_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("one long paragraph") << QStringLiteral("长");
        QTest::newRow("words") << QStringLiteral("streaming answers wrap between words ");
        QTest::newRow("paragraphs") << QStringLiteral(
            "第一段的文字，说了一些话。Some words too.\n\n第二段：更多的内容！\n");
        QTest::newRow("a word longer than a line") << QStringLiteral("x");
        QTest::newRow("punctuation that starts no line") << QStringLiteral("好的，。");
    }
    void piecesLayOutTheEndOnly()
    {
        QFETCH(QString, unit);
        const QString answer = answerOf(unit);
        GrowingTextLayout growing;
        growing.setFont(answerFont());
        growing.setLineWidth(kLineWidth);
        // What a piece lays out again is the open end, below openTop(); what it changes, and the
        // view paints again, lies below the line append() returns. Both stay within the lines
        // kept open, whatever the answer's length.
        qreal longestOpen = 0;
        qreal longestChange = 0;
        for (int at = 0; at < answer.size(); at += kPiece) {
            const qreal oldHeight = growing.height();
            const qreal changed = growing.append(answer.mid(at, kPiece));
            QVERIFY(changed <= oldHeight);
            longestOpen = std::max(longestOpen, growing.height() - growing.openTop());
            longestChange = std::max(longestChange, growing.height() - changed);
        }
        QCOMPARE(growing.text(), answer);
        const qreal lineHeight = growing.height() / growing.lineCount();
        const qreal mostOpen = (GrowingTextLayout::kCloseAt + 1) * lineHeight;
        QVERIFY2(longestOpen <= mostOpen, qPrintable(QString::number(longestOpen)));
        QVERIFY2(longestChange <= mostOpen, qPrintable(QString::number(longestChange)));

        GrowingTextLayout whole;
        whole.setFont(answerFont());
        whole.setLineWidth(kLineWidth);
        whole.setText(answer);
        QCOMPARE(growing.lineCount(), whole.lineCount());
        QCOMPARE(growing.height(), whole.height());
        QCOMPARE(growing.naturalWidth(), whole.naturalWidth());
        // And as one layout of each paragraph has them.
        int lines = 0;
        for (const QString &paragraph : answer.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, answerFont());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(kLineWidth);
            layout.endLayout();
            lines += layout.lineCount();
        }
        QCOMPARE(growing.lineCount(), lines);
    }

    // A piece changes the lines from the one it was added to (or the one whose break it moved)
    // down: those above are drawn as they were.
    void aPieceChangesFromItsLineDown()
    {
        GrowingTextLayout growing;
        growing.setFont(answerFont());
        growing.setLineWidth(kLineWidth);
        growing.append(QStringLiteral("第一行\n第二行"));
        const qreal lineHeight = growing.height() / growing.lineCount();
        // More text on the last line: that line down.
        QCOMPARE(qRound(growing.append(QStringLiteral("长"))), qRound(lineHeight));
        // A new paragraph: the last line is as it was, the change starts below it.
        const qreal newLine = growing.append(QStringLiteral("\n"));
        QCOMPARE(qRound(newLine), qRound(2 * lineHeight));
        // Text that wraps the open line: the change starts at the line it grew.
        const qreal before = growing.height();
        QCOMPARE(growing.append(answerOf(QStringLiteral("字")).left(60)), newLine);
        QVERIFY(growing.height() > before + lineHeight);
    }

    // Positions found by point agree with where the lines are.
    void positionsByPoint()
    {
        GrowingTextLayout growing;
        growing.setFont(answerFont());
        growing.setLineWidth(kLineWidth);
        const QString answer = answerOf(QStringLiteral("一二三四五六七八九十"));
        for (int at = 0; at < 2000; at += kPiece)
            growing.append(answer.mid(at, kPiece));
        QCOMPARE(growing.positionAt(QPointF(0, -5)), 0);
        QCOMPARE(growing.positionAt(QPointF(0, growing.height() + 5)), 2000);
        const qreal lineHeight = growing.height() / growing.lineCount();
        const int second = growing.positionAt(QPointF(0, lineHeight * 1.5));
        const int third = growing.positionAt(QPointF(0, lineHeight * 2.5));
        QVERIFY(second > 0);
        QCOMPARE(third, 2 * second);
        QCOMPARE(growing.positionAt(QPointF(0, lineHeight * 40.5)), 40 * second);
    }

    // A drag selects, the menu's words copy; the view grows by its lines' height.
    void viewSelectsAndGrows()
    {
        AiTextView::Looks looks;
        looks.background = QColor("#F0F0F0");
        looks.text = QColor("#333333");
        looks.padding = QMargins(16, 12, 16, 12);
        looks.maxWidth = 300;
        looks.slack = 2;
        AiTextView view(looks, QStringLiteral("好"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QSize small = view.sizeHint();
        QVERIFY(small.width() < 100);
        for (int i = 0; i < 100; ++i)
            view.append(QStringLiteral("一段很长的回答"));
        // Wrapped text takes the whole width.
        QVERIFY(view.textLayout().wraps());
        QCOMPARE(view.sizeHint().width(), 300);
        QCOMPARE(view.sizeHint().height(),
                 qCeil(view.textLayout().height()) + looks.padding.top() + looks.padding.bottom());
        view.resize(view.sizeHint());
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(&view, QPoint(view.width() - 2, view.height() - 2));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() - 2, view.height() - 2));
        QCOMPARE(view.selectedText(), view.text());
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(view.selectedText(), QString());
    }
};

NUVARIN_TEST_MAIN(TestGrowingText)
#include "tst_growingtext.moc"
