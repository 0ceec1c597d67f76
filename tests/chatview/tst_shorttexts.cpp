/*
 * Appends short messages to a MessageDisplayWidget and reads the laid-out text back to check that
 * nothing wraps needlessly. bubbles::text() makes the message, append() adds it, and
 * messageDocument() finds its QTextDocument by id; calling size() forces the layout before lines
 * are counted. The font mapping is set up once, before the first widget exists, because glyph
 * widths decide where lines break.
 */
#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptStyle.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace bubbles = testsupport::bubbles;

// Short texts in the transcript, in the program's own fonts: a text whose last glyph reaches past
// its advance (A, V, W, f) stays on one line on both sides, as any text does that fits.
class TestShortTexts : public QObject
{
    Q_OBJECT

    MessageDisplayWidget *view = nullptr;
    // Fixed, so the rows don't depend on the day the test runs.
    const QDateTime time = QDateTime(QDate(2026, 3, 12), QTime(9, 0));

private slots:
    // Runs once, ahead of the first init().
    void initTestCase() { startup::mapWindowsFonts(); }
    void init()
    {
        view = new MessageDisplayWidget;
        view->resize(700, 900);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    void cleanup()
    {
        delete view;
        view = nullptr;
    }

    void oneLineWhileItFits_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("self");
        const QStringList texts{"Plan A",
                                "Hello A",
                                "ok VW",
                                "撤回测试 A",
                                "短 A",
                                "Now V",
                                "Go W",
                                "of",
                                "Hello World",
                                "好的号",
                                "好 😀",
                                "A",
                                "第一行 A\nPlan A",
                                "[笑] Plan A",
                                "好[笑]ok VW"};
        // 15 texts on two sides make 30 rows, with the side in the row's name.
        for (const bool self : {false, true}) {
            for (const QString &text : texts)
                QTest::addRow("%s, %s", qPrintable(text), self ? "own" : "peer") << text << self;
        }
    }
    void oneLineWhileItFits()
    {
        QFETCH(QString, content);
        QFETCH(bool, self);
        view->append(bubbles::text("t", self, time, content, self ? "" : "小王"));
        const QTextDocument *shown = view->messageDocument("t");
        QVERIFY(shown);
        // A line break in the message starts a new block: one break gives two paragraphs, and each
        // must stay on one line.
        const int paragraphs = int(content.count(QLatin1Char('\n'))) + 1;
        QCOMPARE(shown->blockCount(), paragraphs);
        // The layout is computed on demand; without this call the blocks could still report no
        // lines.
        shown->size(); // laid out
        for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
            QCOMPARE(block.layout()->lineCount(), 1);
        // The bubble holds exactly those lines, no room for another.
        const int line = QFontMetrics(transcriptstyle::messageFont()).lineSpacing();
        // One paragraph must stay under two line heights, two under three. The slack allows for
        // rounding but not for an extra line.
        QVERIFY(view->messageGeometry("t").text.height() < (paragraphs + 1) * line);
    }

    // Both sides together, as the user sees them.
    void screenshot()
    {
        // Counts up the ids, "0" to "11" for six texts on two sides, so the loop below can find
        // the rows again.
        int n = 0;
        for (const char *text : {"Plan A", "ok VW", "撤回测试 A", "短 A", "of", "好 😀"}) {
            for (const bool self : {false, true}) {
                const QString id = QString::number(n++);
                view->append(
                    bubbles::text(id, self, time, QString::fromUtf8(text), self ? "" : "小王"));
            }
        }
        QCoreApplication::processEvents();
        QVERIFY(
            !testsupport::saveScreenshot(view, QStringLiteral("transcript_short_texts")).isNull());
        for (int i = 0; i < n; ++i) {
            const QTextDocument *shown = view->messageDocument(QString::number(i));
            QVERIFY(shown);
            shown->size(); // laid out
            // The first block is enough here, as none of these six texts has a line break.
            QCOMPARE(shown->firstBlock().layout()->lineCount(), 1);
        }
    }
};

NUVARIN_TEST_MAIN(TestShortTexts)
#include "tst_shorttexts.moc"
