#include "core/SliceRest.h"
#include "core/TurnBudget.h"
#include "support/FakeFrameClock.h"
#include "support/FakeTurnClock.h"
#include "support/TestMain.h"

#include <QMetaObject>
#include <QTimer>

using testsupport::FakeFrameClock;
using testsupport::FakeTurnClock;

namespace {

// Turns of the event loop that do not wait for events: a tick not yet come does not come in them
// by the machine's clock, since the frames are read on the driven one.
void turnSeveralTimes()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QTest::qWait(40);
}

// Runs fn in a turn of its own.
void inATurnOfItsOwn(QObject *context, const std::function<void()> &fn)
{
    QMetaObject::invokeMethod(context, fn, Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

} // namespace

// Sliced work shares a frame: the rest of a slice, or an entry in a later turn of the same frame,
// waits for the frame's tick, and what waits for one tick runs in one turn. The frames are read
// on a driven clock, so each verdict is what the code decides.
class TestSliceRest : public QObject
{
    Q_OBJECT

private slots:
    // A rest asked in a slice waits for the frame's tick on the frame's clock, then runs once.
    void aRestWaitsForTheTick_data()
    {
        QTest::addColumn<double>("sliceMs");
        QTest::newRow("a short slice") << 1.0;
        QTest::newRow("half a frame") << 8.0;
        QTest::newRow("all but a millisecond") << 15.0;
    }
    void aRestWaitsForTheTick()
    {
        QFETCH(double, sliceMs);
        FakeFrameClock frames;
        int runs = 0;
        SliceRest rest(this, [&runs] { ++runs; });
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            frames.advanceMs(sliceMs);
            rest.start();
        });
        QVERIFY(rest.isActive());
        turnSeveralTimes();
        QCOMPARE(runs, 0);
        frames.advanceMs(TurnSlice::kFrameMs - sliceMs - 0.5);
        turnSeveralTimes();
        QCOMPARE(runs, 0);
        frames.advanceMs(0.5);
        TRY_COMPARE(runs, 1);
        QVERIFY(!rest.isActive());
        turnSeveralTimes();
        QCOMPARE(runs, 1);
    }

    // With no slice in this frame, or its frame over, a rest runs on the next turn.
    void aRestWithNoSliceInTheFrameRunsOnTheNextTurn()
    {
        FakeFrameClock frames;
        int runs = 0;
        SliceRest rest(this, [&runs] { ++runs; });
        rest.start();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);

        inATurnOfItsOwn(this, [&] { const TurnSlice slice; });
        frames.advanceMs(TurnSlice::kFrameMs);
        rest.start();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 2);
    }

    // An entry (new work in a turn of its own) waits for the tick only when earlier turns of the
    // frame spent its budget: in the same turn as a slice, with budget left, or in the next
    // frame it goes on at once.
    void anEntryWaitsOnlyForASpentFrame_data()
    {
        QTest::addColumn<double>("sliceCpuMs");
        QTest::addColumn<bool>("laterTurnWaits");
        QTest::newRow("budget left") << double(TurnSlice::kTurnMs - 1) << false;
        QTest::newRow("budget spent") << double(TurnSlice::kTurnMs) << true;
    }
    void anEntryWaitsOnlyForASpentFrame()
    {
        QFETCH(double, sliceCpuMs);
        QFETCH(bool, laterTurnWaits);
        FakeTurnClock cpu;
        FakeFrameClock frames;
        int runs = 0;
        SliceRest rest(this, [&runs] { ++runs; });
        bool sameTurn = true;
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            cpu.advanceMs(sliceCpuMs);
            frames.advanceMs(4);
            sameTurn = rest.waitsForFrame();
        });
        QVERIFY(!sameTurn);
        QVERIFY(!rest.isActive());
        bool laterTurn = !laterTurnWaits;
        inATurnOfItsOwn(this, [&] { laterTurn = rest.waitsForFrame(); });
        QCOMPARE(laterTurn, laterTurnWaits);
        QCOMPARE(rest.isActive(), laterTurnWaits);
        if (!laterTurnWaits)
            return;
        turnSeveralTimes();
        QCOMPARE(runs, 0);
        frames.advanceMs(TurnSlice::kFrameMs);
        TRY_COMPARE(runs, 1);
        bool nextFrame = true;
        inATurnOfItsOwn(this, [&] { nextFrame = rest.waitsForFrame(); });
        QVERIFY(!nextFrame);
    }

    // Work that follows the slices (a list's merge) waits for the tick once the frame's budget is
    // spent, else it runs on the next turn.
    void aFollowUpWaitsOnlyForASpentFrame()
    {
        FakeTurnClock cpu;
        FakeFrameClock frames;
        QTimer merge;
        merge.setSingleShot(true);
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            cpu.advanceMs(1);
            SliceRest::startOnFrame(&merge);
            QCOMPARE(merge.interval(), 0);
            cpu.advanceMs(TurnSlice::kTurnMs);
            frames.advanceMs(3);
            SliceRest::startOnFrame(&merge);
            QCOMPARE(merge.interval(), int(TurnSlice::kFrameMs - 3));
        });
    }

    // Rests that wait for the same tick run in one turn and share its budget: the first takes
    // it, the others a step each, and the one that took it waits again behind the others. So
    // however many pieces of work wait together frame after frame, each takes the whole budget
    // once every so many frames and a step in the others.
    void restsOfOneTickTakeTheBudgetInTurns_data()
    {
        QTest::addColumn<int>("rests");
        for (const int n : {1, 2, 3, 5})
            QTest::addRow("%d waiting", n) << n;
    }
    void restsOfOneTickTakeTheBudgetInTurns()
    {
        QFETCH(int, rests);
        FakeTurnClock cpu;
        FakeFrameClock frames;
        // Steps each rest took, tick by tick.
        QList<QList<int>> steps(rests);
        int runsThisTick = 0;
        const auto slice = [&cpu] {
            const TurnSlice slice;
            int taken = 0;
            do {
                cpu.advanceMs(0.5);
                ++taken;
            } while (slice.timeLeft());
            return taken;
        };
        std::vector<std::unique_ptr<SliceRest>> waiting(rests);
        for (int i = 0; i < rests; ++i) {
            waiting[i] = std::make_unique<SliceRest>(this, [&, i] {
                ++runsThisTick;
                steps[i] << slice();
                waiting[i]->start();
            });
        }
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            cpu.advanceMs(TurnSlice::kTurnMs);
            frames.advanceMs(2);
            for (const auto &rest : waiting)
                rest->start();
        });
        const int ticks = 2 * rests;
        for (int tick = 0; tick < ticks; ++tick) {
            runsThisTick = 0;
            frames.advanceMs(TurnSlice::kFrameMs);
            TRY_COMPARE(runsThisTick, rests);
            turnSeveralTimes();
            QCOMPARE(runsThisTick, rests);
        }
        const int budget = int(2 * TurnSlice::kTurnMs);
        for (int i = 0; i < rests; ++i) {
            QCOMPARE(steps[i].size(), ticks);
            // Tick by tick, rest i took the budget when its turn came round, a step otherwise.
            for (int tick = 0; tick < ticks; ++tick)
                QCOMPARE(steps[i][tick], tick % rests == i ? budget : 1);
        }
        for (const auto &rest : waiting)
            rest->stop();
    }

    // A rest stopped, or gone, before its tick does not run.
    void aStoppedOrGoneRestDoesNotRun()
    {
        FakeFrameClock frames;
        int runs = 0;
        SliceRest stopped(this, [&runs] { ++runs; });
        auto gone = std::make_unique<SliceRest>(this, [&runs] { ++runs; });
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            stopped.start();
            gone->start();
        });
        stopped.stop();
        QVERIFY(!stopped.isActive());
        gone.reset();
        frames.advanceMs(TurnSlice::kFrameMs);
        turnSeveralTimes();
        QCOMPARE(runs, 0);
    }
};

NUVARIN_TEST_MAIN(TestSliceRest)
#include "tst_slicerest.moc"
