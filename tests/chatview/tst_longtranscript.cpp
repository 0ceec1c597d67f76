#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/BubbleSpec.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"

#include <QImage>
#include <QScrollBar>
#include <QTimer>

#include <memory>

namespace bubbles = testsupport::bubbles;

namespace {

constexpr int kRows = 400;

const QDateTime kStart(QDate(2026, 3, 12), QTime(9, 0));

// A long transcript of rows of many heights: texts of one to several lines, named peers, tips and
// the time separators that gaps bring.
QList<BubbleSpec> longHistory(int count, const QDateTime &start, const QString &prefix)
{
    QList<BubbleSpec> rows;
    for (int i = 0; i < count; ++i) {
        const QDateTime time = start.addSecs(qint64(i) * (i % 4 == 0 ? 400 : 30));
        if (i % 37 == 5) {
            rows.append(bubblespec::tip(QStringLiteral("%1 提示 %2").arg(prefix).arg(i), time));
            continue;
        }
        const QString text = QStringLiteral("%1 第%2条 ").arg(prefix).arg(i) +
                             QStringLiteral("很长的一段话 ").repeated((i * 7) % 23);
        const bool self = i % 3 == 0;
        rows.append(bubbles::text(prefix + QString::number(i), self, time, text,
                                  self ? QString() : QStringLiteral("小王")));
    }
    return rows;
}

int measuredRows(const MessageDisplayWidget *view)
{
    int measured = 0;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        measured += view->model()->rowAt(i).height >= 0 ? 1 : 0;
    return measured;
}

// The id of the first message row whose top is at or below the viewport's height `y`.
QString messageFrom(const MessageDisplayWidget *view, int y)
{
    for (const QString &id : testsupport::transcriptRowIds(view)) {
        if (view->messageRect(id).top() >= y)
            return id;
    }
    return {};
}

} // namespace

// A long transcript lays out only what is near the view: what it shows, where rows stay while
// the reader scrolls, and that every row is still reached.
class TestLongTranscript : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessageDisplayWidget> view;

    std::unique_ptr<MessageDisplayWidget> opened(const QList<BubbleSpec> &rows)
    {
        auto shown = std::make_unique<MessageDisplayWidget>();
        shown->resize(640, 600);
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown.get()))
            return nullptr;
        shown->setBulkLoading(true);
        for (const BubbleSpec &row : rows)
            shown->append(row);
        shown->setBulkLoading(false);
        return shown;
    }

    // Waits until the view has gone to the bottom and is there: its rows shown, so the range
    // is the history's and the scroll bar has taken its room from the viewport.
    static bool atBottom(MessageDisplayWidget *shown)
    {
        auto *timer = shown->findChild<QTimer *>(QStringLiteral("scrollToBottomTimer"));
        QScrollBar *bar = shown->verticalScrollBar();
        return QTest::qWaitFor([&] {
            return !timer->isActive() && bar->maximum() > 0 && bar->isVisible() &&
                   bar->value() == bar->maximum();
        });
    }

    // The same rows, every one of them measured: walked from the top to the bottom a page at a
    // time.
    std::unique_ptr<MessageDisplayWidget> measuredEverywhere(const QList<BubbleSpec> &rows)
    {
        auto reference = opened(rows);
        if (!reference || !atBottom(reference.get()))
            return nullptr;
        QScrollBar *bar = reference->verticalScrollBar();
        bar->setValue(0);
        while (bar->value() < bar->maximum())
            bar->setValue(bar->value() + bar->pageStep() / 2);
        if (measuredRows(reference.get()) != reference->model()->rowCount())
            return nullptr;
        return reference;
    }

private slots:
    void init()
    {
        view = opened(longHistory(kRows, kStart, QStringLiteral("m")));
        QVERIFY(view);
        QVERIFY(atBottom(view.get()));
    }
    void cleanup() { view.reset(); }

    void opensAtTheBottomAsIfEveryRowWereMeasured()
    {
        const QImage lazy = testsupport::saveScreenshot(view->viewport(), "longtranscript_bottom");
        // The open measures about what is in view, not the whole history.
        QVERIFY2(measuredRows(view.get()) < kRows / 4,
                 qPrintable(QString::number(measuredRows(view.get()))));
        auto reference = measuredEverywhere(longHistory(kRows, kStart, QStringLiteral("m")));
        QVERIFY(reference);
        QVERIFY(atBottom(reference.get()));
        const QImage full = reference->viewport()->grab().toImage();
        QVERIFY(!lazy.isNull());
        QCOMPARE(lazy, full);
        const QString last = testsupport::transcriptRowIds(view.get()).constLast();
        QCOMPARE(view->messageRect(last), reference->messageRect(last));
    }

    void scrollingBackKeepsRowsInPlaceAndReachesTheFirst()
    {
        QScrollBar *bar = view->verticalScrollBar();
        const int step = bar->pageStep() / 2;
        int steps = 0;
        while (bar->value() > 0) {
            const QString watched = messageFrom(view.get(), 0);
            QVERIFY(!watched.isEmpty());
            const int top = view->messageRect(watched).top();
            const int moved = std::min(step, bar->value());
            bar->setValue(bar->value() - step);
            // The scroll moves the row by what was asked, whatever the guesses above put right.
            QCOMPARE(view->messageRect(watched).top(), top + moved);
            QVERIFY(++steps < kRows);
        }
        auto reference = measuredEverywhere(longHistory(kRows, kStart, QStringLiteral("m")));
        QVERIFY(reference);
        reference->verticalScrollBar()->setValue(0);
        const QString first = testsupport::transcriptRowIds(view.get()).constFirst();
        QCOMPARE(first, QStringLiteral("m0"));
        QCOMPARE(view->messageRect(first), reference->messageRect(first));
        const QImage lazy = testsupport::saveScreenshot(view->viewport(), "longtranscript_top");
        QCOMPARE(lazy, reference->viewport()->grab().toImage());
    }

    void olderPageKeepsTheRowsInView_data()
    {
        QTest::addColumn<int>("halves"); // the scroll position in halves of the range
        QTest::newRow("at the top, where paging starts") << 0;
        QTest::newRow("in the middle") << 1;
    }
    void olderPageKeepsTheRowsInView()
    {
        QFETCH(int, halves);
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() * halves / 2);
        const QString watched = messageFrom(view.get(), view->viewport()->height() / 2);
        QVERIFY(!watched.isEmpty());
        const QRect before = view->messageRect(watched);
        view->beginPrependHistory();
        for (const BubbleSpec &row : longHistory(20, kStart.addDays(-1), QStringLiteral("old")))
            view->append(row);
        view->endPrependHistory();
        QCOMPARE(testsupport::transcriptRowIds(view.get()).constFirst(), QStringLiteral("old0"));
        QCOMPARE(view->messageRect(watched), before);
    }

    // Older pages go in above rows that stay where they are in memory: none of the rows shown
    // is moved (or copied) to make room, whatever the transcript's length, and a row measured
    // before keeps its height.
    void olderPagesMoveNoShownRow()
    {
        const TranscriptModel *model = view->model();
        const int shown = model->rowCount();
        QList<const TranscriptRow *> places;
        QList<int> heights;
        for (int i = 0; i < shown; ++i) {
            places.append(&model->rowAt(i));
            heights.append(model->rowAt(i).height);
        }
        constexpr int kPages = 3;
        for (int page = 0; page < kPages; ++page) {
            view->beginPrependHistory();
            const QList<BubbleSpec> rows =
                longHistory(20, kStart.addDays(-1 - page), QStringLiteral("old%1-").arg(page));
            // In two slices, as the chat page puts a page in.
            for (int i = 0; i < rows.size(); ++i) {
                if (i == rows.size() / 2) {
                    view->endPrependHistory();
                    QVERIFY(view->continuePrependHistory());
                }
                view->append(rows.at(i));
            }
            view->endPrependHistory();
        }
        const int added = model->rowCount() - shown;
        QVERIFY(added >= kPages * 20);
        for (int i = 0; i < shown; ++i) {
            QVERIFY2(&model->rowAt(added + i) == places.at(i), qPrintable(QString::number(i)));
            if (heights.at(i) >= 0)
                QCOMPARE(model->rowAt(added + i).height, heights.at(i));
        }
        QCOMPARE(testsupport::transcriptRowIds(view.get()).constFirst(), QStringLiteral("old2-0"));
    }

    void farMessageIsBroughtIntoView()
    {
        view->scrollToMessage(QStringLiteral("m1"));
        const QRect rect = view->messageRect(QStringLiteral("m1"));
        QVERIFY2(rect.top() >= 0 && rect.bottom() < view->viewport()->height(),
                 qPrintable(QStringLiteral("%1..%2").arg(rect.top()).arg(rect.bottom())));
    }

    void liveRowAfterALongOpenIsShownAtTheBottom()
    {
        const QString text = QStringLiteral("新来的一段很长的话 ").repeated(30);
        view->append(bubbles::text(QStringLiteral("live"), false, kStart.addDays(1), text,
                                   QStringLiteral("小王")));
        QVERIFY(atBottom(view.get()));
        const QRect rect = view->messageRect(QStringLiteral("live"));
        QVERIFY(rect.height() > 100);
        QVERIFY(rect.bottom() < view->viewport()->height());
        QVERIFY(rect.top() >= 0);
    }
};

NUVARIN_TEST_MAIN(TestLongTranscript)
#include "tst_longtranscript.moc"
