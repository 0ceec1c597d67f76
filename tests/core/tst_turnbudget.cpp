#include "core/TurnBudget.h"
#include "support/FakeFrameClock.h"
#include "support/FakeTurnClock.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

using testsupport::FakeFrameClock;
using testsupport::FakeTurnClock;
using testsupport::TurnCpuMeter;

namespace {

// Runs steps of stepMs on the driven clock within a slice of the turn's budget, one at least;
// how many ran.
int stepsOfOneSlice(FakeTurnClock &clock, double stepMs)
{
    const TurnSlice slice;
    int steps = 0;
    do {
        clock.advanceMs(stepMs);
        ++steps;
    } while (slice.timeLeft());
    return steps;
}

} // namespace

// The turn budget that sliced work on the GUI thread shares, and the meter the tests measure
// turns with. The clock both read is driven here, so each verdict is what the code decides.
class TestTurnBudget : public QObject
{
    Q_OBJECT

private slots:
    // Several pieces of work that run in one pass of the event loop are one turn; work done
    // between passes of the loop belongs to the turn it follows, one per pass.
    void meterMeasuresEachTurnWhole()
    {
        FakeTurnClock clock;
        TurnCpuMeter meter(clock.reader());
        QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i) {
            clock.advanceMs(8);
            QCoreApplication::processEvents();
        }
        // A meter that adds up turns reports two of them or more.
        QCOMPARE(meter.longestMs(), 8);
        QCOMPARE(meter.totalMs(), 40);

        TurnCpuMeter together(clock.reader());
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(
                this, [&clock] { clock.advanceMs(8); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        // A meter that splits a turn at each event it runs reports one of them.
        QCOMPARE(together.longestMs(), 24);
    }

    // A loop of its own (a modal dialog's) turns the same dispatcher: its turns are measured
    // one by one, not as one with the call that opened it.
    void meterSplitsATurnAtANestedLoopsTurns()
    {
        FakeTurnClock clock;
        TurnCpuMeter meter(clock.reader());
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(
            this,
            [&clock] {
                clock.advanceMs(6);
                QEventLoop loop;
                int ticks = 0;
                QTimer tick;
                QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                    clock.advanceMs(6);
                    if (++ticks == 4)
                        loop.quit();
                });
                tick.start(0);
                loop.exec();
                clock.advanceMs(6);
            },
            Qt::QueuedConnection);
        QCoreApplication::processEvents();
        // Each piece is a turn of its own, or one with its neighbour: never the whole call.
        const qint64 mostInATurn = meter.longestMs();
        QVERIFY2(mostInATurn >= 6 && mostInATurn <= 12, qPrintable(QString::number(mostInATurn)));
        QCOMPARE(meter.totalMs(), 36);
    }

    // Slices in one turn share its budget: the first uses it, the next ones get a step each; a
    // slice in a later turn of the same frame gets a step, one in the next frame the whole budget
    // again.
    void slicesOfATurnShareItsBudget()
    {
        FakeTurnClock clock;
        FakeFrameClock frames;
        QCoreApplication::processEvents();
        int first = 0;
        int second = 0;
        int third = 0;
        QMetaObject::invokeMethod(
            this, [&] { first = stepsOfOneSlice(clock, 0.5); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [&] { second = stepsOfOneSlice(clock, 0.5); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [&] { third = stepsOfOneSlice(clock, 0.5); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(first, int(2 * TurnSlice::kTurnMs));
        QCOMPARE(second, 1);
        QCOMPARE(third, 1);

        int later = 0;
        QMetaObject::invokeMethod(
            this, [&] { later = stepsOfOneSlice(clock, 0.5); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(later, 1);

        frames.advanceMs(TurnSlice::kFrameMs);
        int next = 0;
        QMetaObject::invokeMethod(
            this, [&] { next = stepsOfOneSlice(clock, 0.5); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(next, int(2 * TurnSlice::kTurnMs));
    }

    // What the turn spent before a slice (a paint, a list's merge) is not left to the slice: in
    // 1 ms steps it gets what the budget has left, and one step when nothing is left.
    void workBeforeASliceCountsAgainstTheTurn_data()
    {
        constexpr int kBudget = int(TurnSlice::kTurnMs);
        QTest::addColumn<double>("beforeMs");
        QTest::addColumn<int>("steps");
        QTest::newRow("nothing before") << 0.0 << kBudget;
        QTest::newRow("half the budget before") << kBudget / 2.0 << kBudget - kBudget / 2;
        QTest::newRow("all but a step before") << kBudget - 1.0 << 1;
        QTest::newRow("the whole budget before") << double(kBudget) << 1;
        QTest::newRow("twice the budget before") << 2.0 * kBudget << 1;
    }
    void workBeforeASliceCountsAgainstTheTurn()
    {
        QFETCH(double, beforeMs);
        QFETCH(int, steps);
        FakeTurnClock clock;
        QCoreApplication::processEvents();
        int taken = 0;
        QMetaObject::invokeMethod(
            this, [&clock, beforeMs] { clock.advanceMs(beforeMs); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [&] { taken = stepsOfOneSlice(clock, 1); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(taken, steps);
    }

    // A slice's own least time holds even when the turn's budget is spent, and no longer.
    void aSlicesOwnLeastTimeOutlastsASpentTurn()
    {
        FakeTurnClock clock;
        QCoreApplication::processEvents();
        int taken = 0;
        QMetaObject::invokeMethod(
            this,
            [&] {
                clock.advanceMs(2 * TurnSlice::kTurnMs);
                const TurnSlice slice(2);
                do {
                    clock.advanceMs(0.5);
                    ++taken;
                } while (slice.timeLeft());
            },
            Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QCOMPARE(taken, 4);
    }

    // The budget bounds the turn, not each slice: many slices in a turn stay within one
    // budget and a step each, however many there are.
    void manySlicesInATurnStayWithinTheBudget()
    {
        FakeTurnClock clock;
        QCoreApplication::processEvents();
        constexpr int kSlices = 40;
        constexpr double kStepMs = 0.5;
        int steps = 0;
        for (int i = 0; i < kSlices; ++i)
            QMetaObject::invokeMethod(
                this, [&] { steps += stepsOfOneSlice(clock, kStepMs); }, Qt::QueuedConnection);
        TurnCpuMeter meter(clock.reader());
        QCoreApplication::processEvents();
        // Apart, the slices would take 40 budgets; shared, one budget and a step for each other.
        QCOMPARE(steps, int(TurnSlice::kTurnMs / kStepMs) + kSlices - 1);
        QCOMPARE(meter.longestMs(), qint64(steps * kStepMs));
    }
};

NUVARIN_TEST_MAIN(TestTurnBudget)
#include "tst_turnbudget.moc"
