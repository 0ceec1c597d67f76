/*
 * Drives the engine through its client, talk, session and team calls and checks how it refuses,
 * answers, hands on notices and keeps sessions and messages. A test starts from a reset engine,
 * may script the next answer, makes its call and then reads what the callback stored. Answers come
 * by default on a thread other than the test's, so a test waits with waitForIdle or a semaphore
 * before it looks. The sign-in tests need initEngine first, while the ones on injected notices and
 * sessions work without it.
 */
#include "platform/nim/Client.h"
#include "platform/nim/Engine.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Session.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"
#include "support/ThreadSchedule.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <thread>

namespace {

// Collects sign-in answers in the order they arrive. Both lists grow under one lock, so the
// entries at one index belong to the same answer.
struct LoginAnswers
{
    // Taken by the callback alone: the tests read the lists without it, once waitForIdle returned
    // or once the callback has run on their own thread.
    QMutex mutex;
    QList<int> codes;
    QList<QThread *> threads;

    // The callback keeps a bare pointer to this object, which must therefore outlive any answer
    // still on its way. Tests wait for the engine to be idle before the object leaves scope.
    nim::Client::LoginCallback callback()
    {
        return [this](const nim::LoginRes &res) {
            QMutexLocker lock(&mutex);
            codes.append(res.res_code);
            threads.append(QThread::currentThread());
        };
    }
};

// Hands back what Init answered instead of checking it, so that a caller's QVERIFY ends the test
// itself and not just this helper.
bool initEngine()
{
    return nim::Client::Init("key", QDir::tempPath().toStdString() + "/nim_engine_test", "",
                             nim::SDKConfig());
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a test that needs the
    // engine initialized has to do it itself.
    void init() { nim::testing::reset(); }

    // Three calls tell the two kinds of refusal apart: an empty key is refused for its argument,
    // the second call by a scripted 500, and the third, with the same arguments as the second,
    // succeeds.
    void initRecordsArgumentsAndRefusals()
    {
        nim::SDKConfig config;
        config.sdk_log_level = 6;
        QVERIFY(!nim::Client::Init("", "/tmp/x", "", config));
        // Holds for one call: the third Init below finds the script used up.
        nim::testing::setNextResult("nim_client_init", 500);
        QVERIFY(!nim::Client::Init("key", "/tmp/x", "", config));
        QVERIFY(!nim::testing::clientState().initialized);
        QVERIFY(nim::Client::Init("key", "/tmp/x", "", config));
        QVERIFY(nim::testing::clientState().initialized);
        const QList<nim::CallRecord> inits = nim::testing::calls("nim_client_init");
        // Refused calls are recorded as well, hence three records for one success; the last is the
        // one that succeeded.
        QCOMPARE(inits.size(), 3);
        QCOMPARE(inits.last().args.value("app_data_dir").toString(), QStringLiteral("/tmp/x"));
        QCOMPARE(inits.last().args.value("app_install_dir").toString(), QString());
        QCOMPARE(inits.last().args.value("sdk_log_level").toInt(), 6);
    }

    // A row with `scripted` 0 sets no plan and so checks the engine's own default. `times` is how
    // often the one sign-in is answered: 0 leaves the callback uncalled, 2 calls it twice.
    void loginAnswersOnEngineThread_data()
    {
        QTest::addColumn<int>("scripted");
        QTest::addColumn<int>("times");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("default 200 once") << 0 << 1 << QList<int>{200};
        QTest::newRow("302 once") << 302 << 1 << QList<int>{302};
        QTest::newRow("200 twice") << 200 << 2 << QList<int>{200, 200};
        QTest::newRow("never") << 200 << 0 << QList<int>{};
    }

    void loginAnswersOnEngineThread()
    {
        QFETCH(int, scripted);
        QFETCH(int, times);
        QFETCH(QList<int>, expected);
        QVERIFY(initEngine());
        // Without this condition the first row would script a code of 0 rather than leave the
        // default 200 in place.
        if (scripted) {
            nim::Answer plan;
            plan.code = scripted;
            plan.times = times;
            nim::testing::script("nim_client_login", plan);
        }
        LoginAnswers answers;
        nim::Client::Login("key", "alice", "token", answers.callback());
        // An answer that is planned not to come must not hold this up: in the "never" row it still
        // returns true, and the list is then known to stay empty.
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(answers.codes, expected);
        for (QThread *thread : answers.threads)
            QVERIFY(thread != QThread::currentThread());
        // The state follows the answers, not the plan: the "never" row scripts 200 too, but as no
        // answer comes the client stays signed out. A 302 leaves it signed out as well.
        QCOMPARE(nim::testing::clientState().loggedIn, expected.contains(200));
        // The token is never recorded, only whether one was given.
        const nim::CallRecord call = nim::testing::calls("nim_client_login").value(0);
        // value(0) gives a default record when nothing was recorded, so a missing call fails this
        // comparison instead of reading past the list.
        QCOMPARE(call.args.value("account").toString(), QStringLiteral("alice"));
        QVERIFY(call.args.value("has_password").toBool());
        QVERIFY(!call.args.contains("password"));
    }

    // The engine's thread, where a burst's frames are read and its notices handed on, runs
    // beneath the window's: it does not take the processor from it when it wakes.
    void theEngineRunsBeneathTheWindow()
    {
        QVERIFY(initEngine());
        // Written by the callback on the engine's thread and read here after waitForIdle, so the
        // two threads do not touch it at once.
        testsupport::ThreadSchedule engine;
        nim::Client::Login("key", "alice", "token", [&engine](const nim::LoginRes &) {
            engine = testsupport::callingThreadSchedule();
        });
        QVERIFY(nim::testing::waitForIdle());
        const testsupport::ThreadSchedule window = testsupport::callingThreadSchedule();
        // Comes before the comparisons, which mean something only if both schedules could be read.
        QVERIFY(engine.found && window.found);
        QCOMPARE(engine.policy, 3); // SCHED_BATCH
        QCOMPARE(window.policy, 0);
        // On Linux a higher nice value means a weaker claim on the processor, so the engine's must
        // be the greater of the two.
        QVERIFY2(engine.nice > window.nice, qPrintable(QString::number(engine.nice)));
    }

    // Both refusals reach the callback as answers. The first sign-in comes before Init, so moving
    // initEngine up would change its code; the second comes after it and fails on the empty
    // password.
    void loginRefusedWithoutInitOrPassword()
    {
        LoginAnswers answers;
        nim::Client::Login("key", "alice", "token", answers.callback());
        QVERIFY(initEngine());
        nim::Client::Login("key", "alice", "", answers.callback());
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(answers.codes, (QList<int>{nim::kResNotInitialized, nim::kResParameterError}));
        QVERIFY(!nim::testing::clientState().loggedIn);
    }

    // The plan turns the usual thread rule round: the callback runs inside Login, on the thread
    // that called it.
    void answerOnCallerThreadRunsBeforeReturn()
    {
        QVERIFY(initEngine());
        nim::Answer plan;
        plan.onCallerThread = true;
        nim::testing::script("nim_client_login", plan);
        LoginAnswers answers;
        nim::Client::Login("key", "alice", "token", answers.callback());
        // Read with no wait in between: an answer that came after Login returned would leave the
        // list empty here.
        QCOMPARE(answers.codes, QList<int>{200});
        QCOMPARE(answers.threads.value(0), QThread::currentThread());
    }

    // Checks both ways a registration ends: by a later one for the same notice, and by Cleanup.
    void laterRegistrationReplacesEarlierAndCleanupDropsAll()
    {
        QVERIFY(initEngine());
        QAtomicInt first = 0;
        QAtomicInt second = 0;
        // The two callbacks hold the counters by reference, so a notice must be waited out before
        // the test returns.
        nim::Client::RegDisconnectCb([&] { first.ref(); });
        nim::Client::RegDisconnectCb([&] { second.ref(); });
        nim::testing::injectDisconnect();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(first.loadRelaxed(), 0);
        QCOMPARE(second.loadRelaxed(), 1);

        // Registrations made through Talk, Session and Team as well, to show that Cleanup drops
        // more than the client's own.
        nim::Talk::RegReceiveCb([](const nim::IMMessage &) {});
        nim::Session::RegChangeCb([](int, const nim::SessionData &, int) {});
        nim::Team::RegTeamEventCb([](const nim::TeamEvent &) {});
        nim::Client::Cleanup();
        for (const char *name : {"nim_client_reg_disconnect_cb", "nim_talk_reg_receive_cb",
                                 "nim_session_reg_change_cb", "nim_team_reg_team_event_cb"})
            QVERIFY2(!nim::testing::isRegistered(name), name);
        QVERIFY(!nim::testing::clientState().initialized);
        // Injected once more with nobody registered: the second counter has to stay at the 1 it
        // reached before Cleanup.
        nim::testing::injectDisconnect();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(second.loadRelaxed(), 1);
    }

    // The values differ where a mix-up could hide: relogin is false and retrying true, so swapping
    // the two would fail the test.
    void injectedNoticesCarryTheirValues()
    {
        QMutex mutex;
        QList<nim::LoginRes> relogins;
        QList<int> kicks;
        QList<std::string> received;
        nim::Client::RegReloginCb([&](const nim::LoginRes &res) {
            QMutexLocker lock(&mutex);
            relogins.append(res);
        });
        nim::Client::RegKickoutCb([&](const nim::KickoutRes &res) {
            QMutexLocker lock(&mutex);
            kicks.append(res.kick_reason);
        });
        nim::Talk::RegReceiveCb([&](const nim::IMMessage &m) {
            QMutexLocker lock(&mutex);
            received.append(m.msg_body);
        });
        nim::testing::injectRelogin(408, false, true);
        nim::testing::injectKickout(2);
        nim::IMMessage message;
        message.msg_body = "hello";
        // The key picks the notice: it reaches the callback that Talk::RegReceiveCb registered
        // above.
        nim::testing::inject(nim::Talk::kReceiveKey, message);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(relogins.size(), 1);
        QCOMPARE(relogins[0].res_code, 408);
        QVERIFY(!relogins[0].relogin);
        QVERIFY(relogins[0].retrying);
        QCOMPARE(kicks, QList<int>{2});
        QCOMPARE(received, QList<std::string>{"hello"});
    }

    // An answer still waiting out its delay counts as work to be done. Were waitForIdle to return
    // before the 50 ms had passed, the list would be empty.
    void delayedAnswerIsAwaitedByWaitForIdle()
    {
        QVERIFY(initEngine());
        nim::Answer plan;
        plan.delayMs = 50;
        nim::testing::script("nim_client_login", plan);
        LoginAnswers answers;
        nim::Client::Login("key", "alice", "token", answers.callback());
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(answers.codes, QList<int>{200});
    }

    void answerReachesCallerBlockedWithoutEventLoop()
    {
        // A GUI thread waiting on a semaphore (the local search) must still get its answer.
        QVERIFY(initEngine());
        QSemaphore done;
        nim::Client::Login("key", "alice", "token",
                           [&done](const nim::LoginRes &) { done.release(); });
        // Blocks this thread with no event loop running. An answer posted to this thread's event
        // queue could not be delivered, and the wait would fail after 3000 ms.
        QVERIFY(done.tryAcquire(1, 3000));
    }

    // A message puts its session first and leaves the others in their order; the in-process
    // server keeps one copy of a message however often it is logged, one put there before too.
    void aMessageMovesItsSessionFirstAndTheServerKeepsOneCopy()
    {
        // Four sessions in a known order, with one unread message each and no text, so a change of
        // place, count or text shows.
        std::vector<nim::SessionData> start;
        for (const char *id : {"a", "b", "c", "d"}) {
            nim::SessionData s;
            s.id = id;
            s.unread_count = 1;
            start.push_back(s);
        }
        nim::testing::setSessions(start);
        const auto message = [](const char *from, const char *id) {
            nim::IMMessage m;
            m.from_id = from;
            m.to_accid = "me";
            m.client_msg_id = id;
            m.msg_body = id;
            return m;
        };
        // Renders a session as id, unread count and last text: "c:2:m1" is session c with two
        // unread and m1 as its latest message.
        const auto order = [] {
            QStringList ids;
            for (const nim::SessionData &s : nim::testing::sessions())
                ids.append(QString::fromStdString(s.id) + ':' + QString::number(s.unread_count) +
                           ':' + QString::fromStdString(s.msg_content));
            return ids;
        };
        // Session c goes from third place to the front, its count from 1 to 2, and a, b and d
        // close up in their old order.
        nim::testing::injectReceivedMessage(message("c", "m1"));
        QCOMPARE(order(), (QStringList{"c:2:m1", "a:1:", "b:1:", "d:1:"}));
        // Session e is not in the list yet: the message creates it at the front with a count of 1.
        nim::testing::injectReceivedMessage(message("e", "m2"));
        QCOMPARE(order(), (QStringList{"e:1:m2", "c:2:m1", "a:1:", "b:1:", "d:1:"}));
        nim::testing::injectReceivedMessage(message("d", "m3"));
        QCOMPARE(order(), (QStringList{"d:2:m3", "e:1:m2", "c:2:m1", "a:1:", "b:1:"}));
        nim::testing::injectReceivedMessage(message("c", "m6"));
        QCOMPARE(order(), (QStringList{"c:3:m6", "d:2:m3", "e:1:m2", "a:1:", "b:1:"}));

        // Puts m4 on the server before it is received. The loop then delivers m1 a second time, m4
        // for the first time and m5 as new, of which m5 alone may add a copy.
        nim::testing::putServerMessages({message("b", "m4")});
        for (const nim::IMMessage &m : {message("c", "m1"), message("b", "m4"), message("b", "m5")})
            nim::testing::injectReceivedMessage(m);
        QStringList kept;
        for (const nim::IMMessage &m : nim::Engine::instance().serverHistory())
            kept.append(QString::fromStdString(m.client_msg_id));
        // The order is that of first arrival: m6 stands after m3 because it was received then, and
        // m4 keeps the place it was put in, ahead of m5.
        QCOMPARE(kept, (QStringList{"m1", "m2", "m3", "m6", "m4", "m5"}));
        QVERIFY(nim::testing::waitForIdle());
    }

    // While the engine's thread copies texts out of the log (a history page of long texts), a
    // call into the engine from the window's thread returns: it waits for no reader of the log.
    void aCallWaitsForNoReaderOfTheLog()
    {
        QVERIFY(initEngine());
        QSemaphore reading;
        QSemaphore readDone;
        QSemaphore called;
        // Holds a read of the log open: the callback reports that it is inside, then blocks until
        // the test releases readDone.
        std::thread reader([&] {
            nim::Engine::instance().readLogState([&](const nim::Engine::LogState &) {
                reading.release();
                readDone.acquire();
            });
        });
        // The caller may start only once the read is under way; otherwise it could finish first
        // and prove nothing.
        QVERIFY(reading.tryAcquire(1, kTryLimitMs));
        // Made on a thread of its own, so that a call that did wait for the reader would run into
        // the time limit below rather than hang the test.
        std::thread caller([&] {
            nim::MsgLog::QueryMsgAsync("accid_peer", nim::kSessionTypeP2P, 20, 0,
                                       nim::MsgLog::QueryMsgCallback());
            called.release();
        });
        // Kept and checked after the joins. Ending the test here on a failure would destroy
        // threads that are still joinable, which terminates the program.
        const bool returned = called.tryAcquire(1, kTryLimitMs);
        readDone.release();
        reader.join();
        caller.join();
        QVERIFY(returned);
        QCOMPARE(nim::testing::callNames().count(QStringLiteral("nim_msglog_query_msg_async")), 1);
        QVERIFY(nim::testing::waitForIdle());
    }

    // Scripted results for one operation line up and are used one per call: the three sign-ins get
    // 302, then 408, then the default 200 as the queue is empty.
    void scriptsQueuePerOperation()
    {
        QVERIFY(initEngine());
        nim::testing::setNextResult("nim_client_login", 302);
        nim::testing::setNextResult("nim_client_login", 408);
        LoginAnswers answers;
        for (int i = 0; i < 3; ++i)
            nim::Client::Login("key", "alice", "token", answers.callback());
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(answers.codes, (QList<int>{302, 408, 200}));
    }
};

NUVARIN_TEST_MAIN(TestEngine)
#include "tst_engine.moc"
