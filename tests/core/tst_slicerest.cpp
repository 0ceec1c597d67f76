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
        QTRY_COMPARE(runs, 1);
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

    // An entry in the same turn as a slice shares its budget; in a later turn of the same frame
    // it waits for the tick; in the next frame it goes on at once.
    void anEntryWaitsOnlyInALaterTurnOfTheFrame()
    {
        FakeFrameClock frames;
        int runs = 0;
        SliceRest rest(this, [&runs] { ++runs; });
        bool sameTurn = true;
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            frames.advanceMs(4);
            sameTurn = rest.waitsForFrame();
        });
        QVERIFY(!sameTurn);
        QVERIFY(!rest.isActive());
        bool laterTurn = false;
        inATurnOfItsOwn(this, [&] { laterTurn = rest.waitsForFrame(); });
        QVERIFY(laterTurn);
        turnSeveralTimes();
        QCOMPARE(runs, 0);
        frames.advanceMs(TurnSlice::kFrameMs);
        QTRY_COMPARE(runs, 1);
        bool nextFrame = true;
        inATurnOfItsOwn(this, [&] { nextFrame = rest.waitsForFrame(); });
        QVERIFY(!nextFrame);
    }

    // Rests that wait for the same tick run in one turn, in the order they began to wait, and
    // share that turn's budget: the first takes it, the next ones a step each.
    void restsOfOneTickShareOneTurn()
    {
        FakeTurnClock cpu;
        FakeFrameClock frames;
        QStringList order;
        int firstSteps = 0;
        int secondSteps = 0;
        const auto steps = [&cpu] {
            const TurnSlice slice;
            int taken = 0;
            do {
                cpu.advanceMs(0.5);
                ++taken;
            } while (slice.timeLeft());
            return taken;
        };
        SliceRest first(this, [&] {
            order << QStringLiteral("first");
            firstSteps = steps();
        });
        SliceRest second(this, [&] {
            order << QStringLiteral("second");
            secondSteps = steps();
        });
        inATurnOfItsOwn(this, [&] {
            const TurnSlice slice;
            frames.advanceMs(2);
            first.start();
        });
        inATurnOfItsOwn(this, [&] { QVERIFY(second.waitsForFrame()); });
        frames.advanceMs(TurnSlice::kFrameMs);
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(firstSteps, int(2 * TurnSlice::kTurnMs));
        QCOMPARE(secondSteps, 1);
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
