#include "support/Bubbles.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include "chatview/MessageDisplayWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace bubbles = testsupport::bubbles;

// How long a long transcript takes to fill and to take a page of older history in.
class TestViewBench : public QObject
{
    Q_OBJECT

private slots:
    void appendFifteenHundredMixedRows();
    void prependAPageIntoALongTranscript();
    void liveAppendsOneByOne();
    void openAChatHoldingHugeMessages();
};

namespace {

constexpr int kRows = testsupport::kBenchShare.of(1500, 150);
constexpr int kPage = 50;
// A peer's text of 1 MB and a chain card of 20,000 items; under the sanitizers their share, still
// past what a bubble lays out and draws in full.
constexpr int kHugeChars = testsupport::kBenchShare.of(1 << 20);
constexpr int kChainItems = testsupport::kBenchShare.of(20000);

// Every fourth row has emoji, every seventh a quote, every tenth is a lone emoji.
void appendMixed(MessageDisplayWidget &view, const QString &prefix, int index, const QDateTime &at)
{
    const QString id = prefix + QString::number(index);
    const bool isSelf = index % 3 == 0;
    QString content = QStringLiteral("第%1条消息，说点什么吧 message %1").arg(index);
    if (index % 4 == 0)
        content += QStringLiteral(" [笑][棒]");
    if (index % 10 == 0)
        content = QStringLiteral("[爱心]");
    QJsonObject reply;
    if (index % 7 == 0)
        reply = {{"msgId", prefix + QString::number(index - 1)},
                 {"from", "小王"},
                 {"content", "上一条"}};
    view.append(bubbles::text(id, isSelf, at, content, isSelf ? "" : "小王", reply));
}

void settle()
{
    QCoreApplication::processEvents();
}

} // namespace

void TestViewBench::appendFifteenHundredMixedRows()
{
    const QDateTime start(QDate(2026, 3, 12), QTime(8, 0));
    MessageDisplayWidget view;
    view.resize(720, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QBENCHMARK_ONCE
    {
        view.setBulkLoading(true);
        for (int i = 0; i < kRows; ++i)
            appendMixed(view, "m", i, start.addSecs(i * 30));
        view.setBulkLoading(false);
        settle();
    }
    QVERIFY(view.hasMessage(QStringLiteral("m%1").arg(kRows - 1)));
}

void TestViewBench::prependAPageIntoALongTranscript()
{
    const QDateTime start(QDate(2026, 3, 12), QTime(8, 0));
    MessageDisplayWidget view;
    view.resize(720, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setBulkLoading(true);
    for (int i = 0; i < kRows; ++i)
        appendMixed(view, "m", i, start.addSecs(i * 30));
    view.setBulkLoading(false);
    settle();
    QBENCHMARK_ONCE
    {
        view.beginPrependHistory();
        for (int i = 0; i < kPage; ++i)
            appendMixed(view, "old", i, start.addDays(-1).addSecs(i * 30));
        view.endPrependHistory();
        settle();
    }
    QVERIFY(view.hasMessage("old49"));
}

// Each row on its own turn of the event loop, painted before the next comes: the view's share of
// live messages.
void TestViewBench::liveAppendsOneByOne()
{
    const QDateTime start(QDate(2026, 3, 12), QTime(8, 0));
    MessageDisplayWidget view;
    view.resize(720, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QBENCHMARK_ONCE
    {
        for (int i = 0; i < kRows; ++i) {
            appendMixed(view, "m", i, start.addSecs(i * 30));
            settle();
        }
    }
    QVERIFY(view.hasMessage(QStringLiteral("m%1").arg(kRows - 1)));
}

// A peer's huge text and long chain card, drawn within their limits.
void TestViewBench::openAChatHoldingHugeMessages()
{
    const QDateTime start(QDate(2026, 3, 12), QTime(8, 0));
    const QString huge = QString(kHugeChars, QLatin1Char('x'));
    QJsonArray items;
    for (int i = 0; i < kChainItems; ++i)
        items.append(QStringLiteral("%1. 报名").arg(i + 1));
    const QString chain =
        QJsonDocument(QJsonObject{{"title", "接龙"}, {"items", items}}).toJson(QJsonDocument::Compact);
    QBENCHMARK
    {
        MessageDisplayWidget view;
        view.resize(720, 600);
        view.show();
        view.setBulkLoading(true);
        view.append(bubbles::text("big", false, start, huge, "小王"));
        view.append(bubbles::chain("card", false, start.addSecs(10), chain, "小王"));
        view.setBulkLoading(false);
        settle();
        view.grab();
    }
}

NUVARIN_TEST_MAIN(TestViewBench)
#include "tst_viewbench.moc"
