#include "core/ConnectOnce.h"
#include "core/GuiThread.h"
#include "core/SliceRest.h"
#include "core/TurnBudget.h"
#include "support/FakeFrameClock.h"
#include "support/FakeTurnClock.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>
#include <numeric>
#include <thread>

namespace {

class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList seen;
    Qt::HANDLE threadSeen = nullptr;

signals:
    void answered(int code);
};

// Runs fn on a plain thread, the way an engine callback arrives.
void onOtherThread(const std::function<void()> &fn)
{
    std::thread worker(fn);
    worker.join();
}

} // namespace

class TestGuiThread : public QObject
{
    Q_OBJECT

private slots:
    // A drain a test left waiting for a frame's tick on its driven clock runs now: the next test
    // starts with no drain waiting, whenever the tick's timer would have come.
    void cleanup() { SliceRest::runTick(); }

    void handlerRunsOnGuiThreadWithCopiedArguments()
    {
        Receiver receiver;
        auto callback =
            guiCallback<QString, int>(&receiver, [](Receiver *r, const QString &text, int n) {
                r->seen.append(text + QString::number(n));
                r->threadSeen = QThread::currentThreadId();
            });
        onOtherThread([callback] {
            QString text = QStringLiteral("answer");
            callback(text, 7);
            text = QStringLiteral("changed after the call");
        });
        TRY_COMPARE(receiver.seen, QStringList{QStringLiteral("answer7")});
        QCOMPARE(receiver.threadSeen, QThread::currentThreadId());
    }

    void handlerForDestroyedReceiverDoesNotRun()
    {
        auto receiver = std::make_unique<Receiver>();
        auto ran = std::make_shared<int>(0);
        auto callback = guiCallback<int>(receiver.get(), [ran](Receiver *r, int code) {
            ++*ran;
            r->seen.append(QString::number(code)); // would touch freed memory
        });
        onOtherThread([callback] { callback(1); }); // queued: the hop has not run yet
        receiver.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(*ran, 0);

        // A callback made for a receiver that is already gone does nothing either.
        onOtherThread([callback] { callback(2); });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(*ran, 0);
    }

    // A burst of callbacks handed over at once runs in slices, the event loop turning between
    // them; every callback runs once, in the order it was made. Each callback takes 1 ms of the
    // driven clock, so a slice is the turn's budget in callbacks, on any machine. The burst is
    // twenty turns' budgets: its slices come a real frame apart.
    void aBurstRunsInSlicesInOrder()
    {
        constexpr int kBurst = 20 * TurnSlice::kTurnMs;
        constexpr double kHopMs = 1;
        testsupport::FakeTurnClock clock;
        Receiver receiver;
        QList<int> order;
        auto callback = guiCallback<int>(&receiver, [&order, &clock](Receiver *, int i) {
            clock.advanceMs(kHopMs);
            order.append(i);
        });
        onOtherThread([callback] {
            for (int i = 0; i < kBurst; ++i)
                callback(i);
        });
        testsupport::TurnCpuMeter meter(clock.reader());
        TRY_COMPARE(order.size(), kBurst);
        QList<int> expected(kBurst);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(order, expected);
        // One budget a turn (and the one hop a later slice of the same turn always takes),
        // never the burst's 120 ms.
        const qint64 mostInATurn = meter.longestMs();
        QVERIFY2(mostInATurn >= TurnSlice::kTurnMs && mostInATurn <= TurnSlice::kTurnMs + 1,
                 qPrintable(QString::number(mostInATurn)));
    }

    // A burst's slices are a frame apart: however often the loop turns in between (to paint,
    // to take input), the next slice waits for the frame's tick on the frame's clock, then takes
    // the turn's budget again. Each callback takes 1 ms of both driven clocks.
    void aBurstTakesOneSliceAFrame()
    {
        constexpr qsizetype kPerFrame = TurnSlice::kTurnMs;
        constexpr int kBurst = 5 * kPerFrame;
        testsupport::FakeTurnClock clock;
        testsupport::FakeFrameClock frames;
        Receiver receiver;
        QList<int> order;
        auto callback = guiCallback<int>(&receiver, [&](Receiver *, int i) {
            clock.advanceMs(1);
            frames.advanceMs(1);
            order.append(i);
        });
        onOtherThread([callback] {
            for (int i = 0; i < kBurst; ++i)
                callback(i);
        });
        for (qsizetype frame = 1; frame * kPerFrame <= kBurst; ++frame) {
            TRY_COMPARE(order.size(), frame * kPerFrame);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QTest::qWait(40);
            QCOMPARE(order.size(), frame * kPerFrame);
            frames.advanceMs(TurnSlice::kFrameMs - TurnSlice::kTurnMs);
        }
        QList<int> expected(kBurst);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(order, expected);
    }

    // Where the posted calls are run without the loop turning (a wait for the IM layer to be
    // idle) and the turn's budget is already spent, the drain still runs the callbacks queued
    // behind the first, in order, not one per pass.
    void aDrainWithTheTurnSpentStillRunsTheQuickOnes()
    {
        constexpr int kHops = 20;
        testsupport::FakeTurnClock clock;
        testsupport::FakeFrameClock frames;
        Receiver receiver;
        QList<int> order;
        auto callback =
            guiCallback<int>(&receiver, [&order](Receiver *, int i) { order.append(i); });
        QCoreApplication::processEvents();
        clock.advanceMs(TurnSlice::kTurnMs + 2);
        QVERIFY(!TurnSlice().timeLeft());
        onOtherThread([callback] {
            for (int i = 0; i < kHops; ++i)
                callback(i);
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QList<int> expected(kHops);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(order, expected);
    }

    // A callback that opens a modal dialog runs a loop of its own: the callbacks behind it (the
    // answer the dialog waits for) must still reach it.
    void aHopInALoopOfItsOwnLetsTheNextOnesRun()
    {
        Receiver receiver;
        QStringList steps;
        bool answered = false;
        auto answer = guiCallback<int>(&receiver, [&](Receiver *, int) {
            steps << QStringLiteral("answer");
            answered = true;
        });
        auto open = guiCallback<int>(&receiver, [&](Receiver *, int) {
            steps << QStringLiteral("opened");
            // The answer comes from the engine's thread while the dialog is open.
            onOtherThread([answer] { answer(2); });
            QEventLoop loop;
            QTimer hangLimit;
            hangLimit.setSingleShot(true);
            QObject::connect(&hangLimit, &QTimer::timeout, &loop, &QEventLoop::quit);
            hangLimit.start(kTryLimitMs);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (answered)
                    loop.quit();
            });
            poll.start(1);
            loop.exec();
            steps << (answered ? QStringLiteral("closed answered") : QStringLiteral("hung"));
        });
        onOtherThread([open] { open(1); });
        // The dialog's own loop runs inside this wait, which cannot end before that loop does.
        TRY_COMPARE(steps.size(), 3);
        QCOMPARE(steps, (QStringList{QStringLiteral("opened"), QStringLiteral("answer"),
                                     QStringLiteral("closed answered")}));
    }

    void onGuiThreadHandlerRunsAtOnce()
    {
        Receiver receiver;
        guiCallback<int>(&receiver,
                         [](Receiver *r, int code) { r->seen.append(QString::number(code)); })(3);
        QCOMPARE(receiver.seen, QStringList{QStringLiteral("3")});
    }

    void connectOnceTakesOnlyTheNextAnswer()
    {
        Receiver service;
        QObject firstPage;
        QObject secondPage;
        QList<int> first;
        QList<int> second;
        connectOnce(&service, &Receiver::answered, &firstPage,
                    [&](int code) { first.append(code); });
        emit service.answered(1);
        connectOnce(&service, &Receiver::answered, &secondPage,
                    [&](int code) { second.append(code); });
        emit service.answered(2);
        emit service.answered(3);
        QCOMPARE(first, QList<int>{1});
        QCOMPARE(second, QList<int>{2});
    }

    void connectOnceDropsAnswerForDestroyedContext()
    {
        Receiver service;
        int ran = 0;
        {
            QObject page;
            connectOnce(&service, &Receiver::answered, &page, [&](int) { ++ran; });
        }
        emit service.answered(1);
        QCOMPARE(ran, 0);
    }
};

NUVARIN_TEST_MAIN(TestGuiThread)
#include "tst_guithread.moc"
