#include "core/TurnBudget.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/ThreadCpu.h"
#include "support/TurnCpuMeter.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

using testsupport::kSlowdown;
using testsupport::TurnCpuMeter;

namespace {

// Spends that much of the calling thread's CPU time.
void burnCpu(double ms)
{
    const double until = testsupport::threadCpuMs() + ms;
    while (testsupport::threadCpuMs() < until) {
    }
}

// Runs steps of stepMs of CPU within a slice of the turn's budget, one at least; how many ran.
int stepsOfOneSlice(double stepMs)
{
    const TurnSlice slice;
    int steps = 0;
    do {
        burnCpu(stepMs);
        ++steps;
    } while (slice.timeLeft());
    return steps;
}

} // namespace

// The turn budget that sliced work on the GUI thread shares, and the meter the tests measure
// turns with.
class TestTurnBudget : public QObject
{
    Q_OBJECT

private slots:
    // Several pieces of work that run in one pass of the event loop are one turn; work done
    // between passes of the loop belongs to the turn it follows, one per pass.
    void meterMeasuresEachTurnWhole()
    {
        TurnCpuMeter meter;
        QCoreApplication::processEvents();
        for (int i = 0; i < 5; ++i) {
            burnCpu(8);
            QCoreApplication::processEvents();
        }
        const qint64 apart = meter.longestMs();
        // A meter that adds up turns reports two of them or more.
        QVERIFY2(apart >= 8 && apart < 16, qPrintable(QString::number(apart)));

        TurnCpuMeter together;
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            QMetaObject::invokeMethod(
                this, [] { burnCpu(8); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        // A meter that splits a turn at each event it runs reports one of them.
        QVERIFY2(together.longestMs() >= 24, qPrintable(QString::number(together.longestMs())));
    }

    // A loop of its own (a modal dialog's) turns the same dispatcher: its turns are measured
    // one by one, not as one with the call that opened it.
    void meterSplitsATurnAtANestedLoopsTurns()
    {
        TurnCpuMeter meter;
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(
            this,
            [] {
                burnCpu(6);
                QEventLoop loop;
                int ticks = 0;
                QTimer tick;
                QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                    burnCpu(6);
                    if (++ticks == 4)
                        loop.quit();
                });
                tick.start(0);
                loop.exec();
                burnCpu(6);
            },
            Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QVERIFY2(meter.longestMs() >= 6 && meter.longestMs() < 18,
                 qPrintable(QString::number(meter.longestMs())));
        QVERIFY(meter.totalMs() >= 36);
    }

    // Slices in one turn share its budget: the first uses it, the next ones get a step each;
    // a slice in the next turn has the whole budget again.
    void slicesOfATurnShareItsBudget()
    {
        QCoreApplication::processEvents();
        int first = 0;
        int second = 0;
        int third = 0;
        QMetaObject::invokeMethod(
            this, [&] { first = stepsOfOneSlice(0.5); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [&] { second = stepsOfOneSlice(0.5); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [&] { third = stepsOfOneSlice(0.5); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QVERIFY2(first > 1, qPrintable(QString::number(first)));
        QCOMPARE(second, 1);
        QCOMPARE(third, 1);

        int next = 0;
        QMetaObject::invokeMethod(
            this, [&] { next = stepsOfOneSlice(0.5); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QVERIFY2(next > 1, qPrintable(QString::number(next)));
    }

    // What the turn spent before a slice (a paint, a list's merge) is not left to the slice: in
    // 1 ms steps it gets what the budget has left, and one step when nothing is left.
    void workBeforeASliceCountsAgainstTheTurn_data()
    {
        constexpr int kBudget = int(TurnSlice::kTurnMs);
        QTest::addColumn<double>("beforeMs");
        QTest::addColumn<int>("mostSteps");
        QTest::newRow("nothing before") << 0.0 << kBudget + 1;
        QTest::newRow("half the budget before") << kBudget / 2.0 << kBudget - kBudget / 2 + 1;
        QTest::newRow("the whole budget before") << double(kBudget) << 1;
    }
    void workBeforeASliceCountsAgainstTheTurn()
    {
        QFETCH(double, beforeMs);
        QFETCH(int, mostSteps);
        QCoreApplication::processEvents();
        int steps = 0;
        QMetaObject::invokeMethod(
            this, [beforeMs] { burnCpu(beforeMs); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [&] { steps = stepsOfOneSlice(1); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QVERIFY2(steps >= 1 && steps <= mostSteps, qPrintable(QString::number(steps)));
        QVERIFY2(steps >= mostSteps - 3, qPrintable(QString::number(steps)));
    }

    // The budget bounds the turn, not each slice: many slices in a turn stay within about one
    // budget (and a step each), however many there are.
    void manySlicesInATurnStayWithinTheBudget()
    {
        QCoreApplication::processEvents();
        constexpr int kSlices = 40;
        int steps = 0;
        for (int i = 0; i < kSlices; ++i)
            QMetaObject::invokeMethod(
                this, [&] { steps += stepsOfOneSlice(0.5); }, Qt::QueuedConnection);
        TurnCpuMeter meter;
        QCoreApplication::processEvents();
        // Apart, the slices would take 40 budgets; shared, one budget and a step for each other.
        QVERIFY2(meter.longestMs() < (2 * TurnSlice::kTurnMs + kSlices * 0.5 + 5) * kSlowdown,
                 qPrintable(QString::number(meter.longestMs())));
        QVERIFY(steps >= kSlices);
    }
};

NUVARIN_TEST_MAIN(TestTurnBudget)
#include "tst_turnbudget.moc"
