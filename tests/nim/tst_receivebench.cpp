// What receiving costs the IM layer's thread: a burst of messages from one peer, each entering
// the log and the sessions. The figures are for reading, not asserted.
#include "platform/nim/Client.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/BenchReference.h"
#include "support/ManySessions.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>

namespace {

constexpr int kBurst = testsupport::kBenchShare.of(4000, 400);
constexpr int kSessions = testsupport::kBenchShare.of(20000, 2000);
// The sessions' times, and a burst's messages', count up from here; a notice's is later.
constexpr int64_t kFirstTime = testsupport::notASize(1000);
constexpr int64_t kNoticeTime = testsupport::notASize(100000);

} // namespace

class BenchReceive : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void init()
    {
        nim::testing::reset();
        QVERIFY(nim::Client::Init("key", dir.filePath(QStringLiteral("data")).toStdString(), "",
                                  nim::SDKConfig()));
        nim::Client::Login("key", "me", "token", nullptr);
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QVERIFY(nim::testing::clientState().loggedIn);
    }

    // With 20,000 sessions a write of the sessions file is long: how long a message's notice
    // waits when its write is due, beside what that write costs, which the notice used to wait
    // for.
    void noticeWhileTwentyThousandSessionsAreWritten()
    {
        const std::vector<nim::SessionData> sessions =
            testsupport::manySessions(kSessions, kFirstTime);
        nim::testing::setSessions(sessions);
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> noticedNs{0};
        nim::Talk::RegReceiveCb([&](const nim::IMMessage &) { noticedNs = clock.nsecsElapsed(); });
        // A fresh engine has written nothing yet: this message finds a write due.
        const int before = nim::sessionfile::writeCount();
        nim::IMMessage m;
        m.from_id = "peer-7";
        m.to_accid = "me";
        m.time = kNoticeTime;
        m.msg_body = "新消息";
        m.client_msg_id = "notice-1";
        const qint64 sentNs = clock.nsecsElapsed();
        nim::testing::injectReceivedMessage(m);
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QCOMPARE(nim::sessionfile::writeCount(), before + 1);
        const qint64 waitedNs = noticedNs - sentNs;
        nim::Talk::RegReceiveCb(nullptr);
        QElapsedTimer write;
        write.start();
        QVERIFY(nim::sessionfile::write(dir.filePath(QStringLiteral("probe.json")).toStdString(),
                                        nim::testing::sessions()));
        qInfo().noquote() << QStringLiteral(
                                 "[bench] %3 sessions: the notice of a message whose "
                                 "write is due waited %1 ms %4; one write of the file %2 ms %5")
                                 .arg(double(waitedNs) / 1e6, 0, 'f', 2)
                                 .arg(double(write.nsecsElapsed()) / 1e6, 0, 'f', 1)
                                 .arg(kSessions)
                                 .arg(testsupport::BenchReference::times(double(waitedNs) / 1e6))
                                 .arg(testsupport::BenchReference::times(
                                     double(write.nsecsElapsed()) / 1e6));
    }

    // With 20,000 sessions: a message that comes just behind one whose write is due, while that
    // write runs. Its notice used to wait for the whole write.
    void messageBehindTwentyThousandSessionsWrite()
    {
        const std::vector<nim::SessionData> sessions =
            testsupport::manySessions(kSessions, kFirstTime);
        nim::testing::setSessions(sessions);
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> secondNs{0};
        nim::Talk::RegReceiveCb([&](const nim::IMMessage &m) {
            if (m.client_msg_id == "behind-2")
                secondNs = clock.nsecsElapsed();
        });
        const int before = nim::sessionfile::writeCount();
        qint64 sentNs = 0;
        for (const char *id : {"behind-1", "behind-2"}) {
            nim::IMMessage m;
            m.from_id = "peer-7";
            m.to_accid = "me";
            m.time = kNoticeTime;
            m.msg_body = "新消息";
            m.client_msg_id = id;
            sentNs = clock.nsecsElapsed();
            nim::testing::injectReceivedMessage(m);
        }
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QVERIFY(nim::sessionfile::writeCount() > before);
        QVERIFY(secondNs > 0);
        nim::Talk::RegReceiveCb(nullptr);
        qInfo().noquote() << QStringLiteral("[bench] %2 sessions: the notice of a message "
                                            "behind a due write waited %1 ms %3")
                                 .arg(double(secondNs - sentNs) / 1e6, 0, 'f', 2)
                                 .arg(kSessions)
                                 .arg(testsupport::BenchReference::times(double(secondNs - sentNs) /
                                                                         1e6));
    }

    void fourThousandMessagesFromOnePeer()
    {
        std::atomic<int> received{0};
        int serial = 0;
        nim::Talk::RegReceiveCb([&received](const nim::IMMessage &) { ++received; });
        const int writesBefore = nim::sessionfile::writeCount();
        qint64 elapsedNs = 0;
        QBENCHMARK_ONCE
        {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < kBurst; ++i) {
                nim::IMMessage m;
                m.from_id = "alice";
                m.to_accid = "me";
                m.time = kFirstTime + i;
                m.msg_body = "第" + std::to_string(i) + "条";
                m.client_msg_id = "burst-" + std::to_string(++serial);
                nim::testing::injectReceivedMessage(m);
            }
            // A hang bound from the last message received: a busy machine takes longer for the
            // whole burst, never this long for one message.
            for (int seen = -1; !nim::testing::waitForIdle(kTryLimitMs); seen = received)
                QVERIFY2(received > seen, "no message received within the hang bound");
            elapsedNs = clock.nsecsElapsed();
        }
        QCOMPARE(received.load(), serial);
        qInfo().noquote() << QStringLiteral("[bench] %1 messages received: %2 us per message, %3 "
                                            "session-file writes; %4 ms in all %5")
                                 .arg(kBurst)
                                 .arg(double(elapsedNs) / 1000.0 / kBurst, 0, 'f', 1)
                                 .arg(nim::sessionfile::writeCount() - writesBefore)
                                 .arg(double(elapsedNs) / 1e6, 0, 'f', 1)
                                 .arg(testsupport::BenchReference::times(double(elapsedNs) / 1e6));
        nim::Talk::RegReceiveCb(nullptr);
    }
};

NUVARIN_TEST_MAIN(BenchReceive)
#include "tst_receivebench.moc"
