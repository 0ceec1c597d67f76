#include "core/FontWarmUp.h"
#include "support/TestMain.h"

#include <QFontDatabase>
#include <QSemaphore>

#include <atomic>
#include <thread>

namespace {

// A read that holds until the test lets it end, and says where it ran.
struct HeldRead
{
    QSemaphore started;
    QSemaphore gate;
    std::atomic<int> runs{0};
    std::thread::id ranOn;

    std::function<void()> read()
    {
        return [this] {
            started.release();
            gate.acquire();
            ranOn = std::this_thread::get_id();
            ++runs;
        };
    }
};

} // namespace

class TestFontWarmUp : public QObject
{
    Q_OBJECT

private slots:
    // The read runs once, beside the caller, and finish() returns only once it is done.
    void readsBesideTheStartAndFinishWaitsForIt()
    {
        HeldRead held;
        FontWarmUp warmUp(held.read());
        QVERIFY(warmUp.started());
        QVERIFY(held.started.tryAcquire(1, kTryLimitMs));
        // The caller goes on while the read is held.
        QCOMPARE(held.runs.load(), 0);
        held.gate.release();
        warmUp.finish();
        QCOMPARE(held.runs.load(), 1);
        QVERIFY(held.ranOn != std::this_thread::get_id());
        warmUp.finish();
        QCOMPARE(held.runs.load(), 1);
    }

    // Left without finish() (an early return of the start), the warm-up still waits for its read
    // rather than ending the program with a thread running.
    void goingAwayWaitsForTheRead()
    {
        HeldRead held;
        {
            FontWarmUp warmUp(held.read());
            QVERIFY(held.started.tryAcquire(1, kTryLimitMs));
            held.gate.release();
        }
        QCOMPARE(held.runs.load(), 1);

        FontWarmUp nothing{std::function<void()>()};
        QVERIFY(!nothing.started());
        nothing.finish();
    }

    // Here the toolkit takes its fonts from fontconfig: the warm-up reads its configuration, and
    // the toolkit's own read afterwards finds the fonts.
    void systemReadLeavesTheFontsToTheToolkit()
    {
        QVERIFY(FontWarmUp::systemRead());
        FontWarmUp warmUp;
        QVERIFY(warmUp.started());
        warmUp.finish();
        QVERIFY(!QFontDatabase::families().isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestFontWarmUp)
#include "tst_fontwarmup.moc"
