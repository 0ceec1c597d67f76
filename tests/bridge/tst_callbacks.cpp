#include "support/TestMain.h"

#include "bridge/tovilink.h"
#include "platform/nertc/ScriptedAudioDevice.h"
#include "platform/nertc/Types.h"
#include "platform/nertc/testing.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <thread>

namespace engine = nertc::testing;

namespace {

// What the callbacks saw: one text per call and the thread it ran on.
struct Seen
{
    QMutex mutex;
    QStringList texts;
    QList<std::thread::id> threads;
};
Seen seen;

void note(const QString &text)
{
    QMutexLocker lock(&seen.mutex);
    seen.texts << text;
    seen.threads << std::this_thread::get_id();
}

QStringList seenTexts()
{
    QMutexLocker lock(&seen.mutex);
    return seen.texts;
}

void onJoin(uint64_t channelId, uint64_t uid, int result)
{
    note(QStringLiteral("join(%1,%2,%3)").arg(channelId).arg(uid).arg(result));
}
void onLeave(int result)
{
    note(QStringLiteral("leave(%1)").arg(result));
}
void onRemoteJoined(uint64_t uid)
{
    note(QStringLiteral("remoteJoined(%1)").arg(uid));
}
void onRemoteLeft(uint64_t uid)
{
    note(QStringLiteral("remoteLeft(%1)").arg(uid));
}
void onError(int code, const char *message)
{
    const QString text = message ? '"' + QString::fromUtf8(message) + '"' : QStringLiteral("null");
    note(QStringLiteral("error(%1,%2)").arg(code).arg(text));
}
void onState(int state, int reason)
{
    note(QStringLiteral("state(%1,%2)").arg(state).arg(reason));
}

void registerAll()
{
    tovilink_set_callbacks(onJoin, onLeave, onRemoteJoined, onRemoteLeft, onError, onState);
}

void fireAll()
{
    engine::fireJoinChannel(1, 2, 0, 3);
    engine::fireLeaveChannel(0);
    engine::fireUserJoined(4, "name");
    engine::fireUserLeft(5, 1);
    engine::fireError(6, "message");
    engine::fireConnectionStateChange(7, 8);
}

// Set once tovilink_destroy has returned; a callback after that is a fault.
std::atomic<bool> destroyReturned{false};
std::atomic<int> lateCalls{0};
std::atomic<int> slowCalls{0};

// Counts as late when it starts or is still running after the destroy returned.
void slowError(int, const char *)
{
    if (destroyReturned)
        ++lateCalls;
    ++slowCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (destroyReturned)
        ++lateCalls;
}
void watchedJoin(uint64_t, uint64_t, int)
{
    if (destroyReturned)
        ++lateCalls;
}

} // namespace

class CallbacksTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        engine::reset();
        engine::setAutomaticEvents(false);
        {
            QMutexLocker lock(&seen.mutex);
            seen.texts.clear();
            seen.threads.clear();
        }
        registerAll();
        // A scripted device: what is asked here is the callbacks, and the machine's sound stack
        // (devices probed on the engine's thread at each join) takes whatever time a busy machine
        // gives it.
        engine::setAudioDeviceFactory(
            [] { return std::make_shared<nertc::ScriptedAudioDevice>(); });
        QCOMPARE(tovilink_init("0123456789abcdef0123456789abcdef", "/tmp"), 0);
    }
    void cleanup() { tovilink_destroy(); }

    // Each engine event reaches its callback with the arguments in order, remote events with the
    // uid alone, an error without text as "", always on the engine's thread.
    void eventsReachTheirCallbacks_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("expected");
        QTest::newRow("join") << "join"
                              << "join(11,22,33)";
        QTest::newRow("join, largest ids") << "join max"
                                           << "join(18446744073709551615,"
                                              "18446744073709551614,-5)";
        QTest::newRow("leave") << "leave"
                               << "leave(4)";
        QTest::newRow("remote joined") << "remote joined"
                                       << "remoteJoined(5)";
        QTest::newRow("remote left") << "remote left"
                                     << "remoteLeft(6)";
        QTest::newRow("error") << "error"
                               << "error(7,\"boom\")";
        QTest::newRow("error, null message") << "error null"
                                             << "error(8,\"\")";
        QTest::newRow("connection state") << "state"
                                          << "state(3,9)";
    }
    void eventsReachTheirCallbacks()
    {
        QFETCH(QString, event);
        QFETCH(QString, expected);
        const QHash<QString, std::function<bool()>> fire = {
            {"join", [] { return engine::fireJoinChannel(11, 22, 33, 44); }},
            {"join max",
             [] {
                 return engine::fireJoinChannel(18446744073709551615ull, 18446744073709551614ull,
                                                -5, 0);
             }},
            {"leave", [] { return engine::fireLeaveChannel(4); }},
            {"remote joined", [] { return engine::fireUserJoined(5, "alice"); }},
            {"remote left", [] { return engine::fireUserLeft(6, 1); }},
            {"error", [] { return engine::fireError(7, "boom"); }},
            {"error null", [] { return engine::fireError(8, nullptr); }},
            {"state", [] { return engine::fireConnectionStateChange(3, 9); }},
        };
        QVERIFY(fire.value(event)());
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        QCOMPARE(seenTexts(), QStringList{expected});
        QMutexLocker lock(&seen.mutex);
        QCOMPARE(seen.threads.first(), engine::eventThreadId());
        QVERIFY(seen.threads.first() != std::this_thread::get_id());
    }

    // A null slot ignores its event; the others still work.
    void nullSlotsCallNothing()
    {
        tovilink_set_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        fireAll();
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        QVERIFY(seenTexts().isEmpty());

        tovilink_set_callbacks(nullptr, nullptr, nullptr, nullptr, onError, nullptr);
        fireAll();
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        QCOMPARE(seenTexts(), QStringList{"error(6,\"message\")"});
    }

    // Without scripting the engine reports a join with the channel's id and its own uid (the
    // given one, or one it picks for 0), and a leave.
    void engineReportsJoinAndLeave()
    {
        engine::setAutomaticEvents(true);
        const QString channelId = QString::number(engine::channelIdFor("room-1"));
        QCOMPARE(tovilink_join_channel("", "room-1", 77), 0);
        QCOMPARE(tovilink_leave_channel(), 0);
        QCOMPARE(tovilink_join_channel("", "room-1", 0), 0);
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        const QStringList texts = seenTexts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.at(0), QStringLiteral("join(%1,77,0)").arg(channelId));
        QCOMPARE(texts.at(1), QStringLiteral("leave(0)"));
        const QRegularExpression picked(
            QStringLiteral("^join\\(%1,([1-9][0-9]*),0\\)$").arg(channelId));
        QVERIFY2(picked.match(texts.at(2)).hasMatch(), qPrintable(texts.at(2)));
        QVERIFY(engine::channelIdFor("room-1") != engine::channelIdFor("room-2"));
    }

    // Once tovilink_destroy returns, no callback runs: neither queued events nor a delayed join
    // report, even while a slow callback was running during the destroy.
    void noEventAfterDestroyReturns()
    {
        destroyReturned = false;
        lateCalls = 0;
        slowCalls = 0;
        engine::setAutomaticEvents(true);
        engine::setEventDelay(20);
        tovilink_set_callbacks(watchedJoin, nullptr, nullptr, nullptr, slowError, nullptr);
        QCOMPARE(tovilink_join_channel("", "room-3", 0), 0);
        for (int i = 0; i < 200; ++i)
            engine::fireError(i, "queued");
        TRY_VERIFY(slowCalls > 0);

        tovilink_destroy();
        destroyReturned = true;
        const int ranBeforeDestroy = slowCalls;
        QTest::qWait(100); // a wrongly surviving event thread would call back meanwhile
        QCOMPARE(lateCalls.load(), 0);
        QCOMPARE(slowCalls.load(), ranBeforeDestroy);
        QVERIFY(ranBeforeDestroy < 200);
        QCOMPARE(engine::engineState().exists, false);
    }
};

NUVARIN_TEST_MAIN(CallbacksTest)
#include "tst_callbacks.moc"
