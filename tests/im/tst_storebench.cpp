// What the GUI thread spends on the message store (not asserted; printed): its longest turn
// while a burst of messages is queued and written, and a page read or a flush while a search of
// a large file runs on the store's writer.
#include "im/MessageStore.h"
#include "support/BenchReference.h"
#include "support/ForeignLock.h"
#include "support/Slowdown.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>

using testsupport::BenchReference;
using testsupport::kBenchShare;

namespace {

constexpr qint64 kFirstMs = testsupport::notASize(1700000000000LL);
constexpr qint64 kNsPerUs = testsupport::notASize(1000);

MessageStore &store()
{
    return MessageStore::instance();
}

MessageInfo message(int i, const QString &session)
{
    MessageInfo m;
    m.msgId = QStringLiteral("m%1").arg(i);
    m.sessionId = session;
    m.senderId = QStringLiteral("amy");
    m.time = QDateTime::fromMSecsSinceEpoch(kFirstMs + i);
    m.content = QStringLiteral("message %1 with a few words in it").arg(i);
    m.kind = MessageKind::Text;
    m.status = QStringLiteral("received");
    return m;
}

} // namespace

class TestStoreBench : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { store().close(); }

    // 4,000 messages come 40 a turn, as the IM layer's callbacks bring them.
    void longestTurnDuringABurst()
    {
        QVERIFY(store().open("burst"));
        constexpr int kBurst = kBenchShare.of(4000, 400);
        constexpr int kPerTurn = 40;
        qint64 longest = 0;
        QBENCHMARK_ONCE
        {
            int next = 0;
            QElapsedTimer sinceTurn;
            sinceTurn.start();
            QTimer turn;
            connect(&turn, &QTimer::timeout, [&] {
                longest = qMax(longest, sinceTurn.restart());
                for (int i = 0; i < kPerTurn && next < kBurst; ++i, ++next)
                    store().enqueue(message(next, QStringLiteral("s%1").arg(next % 50)));
            });
            turn.start(0);
            // No sleep between looks, as qWaitFor's: the turns and the burst are timed.
            QTimer hang;
            hang.setSingleShot(true);
            hang.start(kTryLimitMs);
            while (!(next == kBurst && store().pendingCount() == 0) && hang.isActive())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QVERIFY(hang.isActive());
        }
        qInfo() << "longest GUI turn during a" << kBurst << "message burst:" << longest << "ms"
                << qPrintable(BenchReference::times(double(longest)));
        TRY_COMPARE(testsupport::rowsOnDisk("burst"), kBurst);
    }

    // A page of 30 rows read while a search that finds nothing scans 200,000 rows.
    void pageBehindASearch()
    {
        fillSearchedStore();
        QObject context;
        bool answered = false;
        qint64 pageMs = 0;
        QList<MessageInfo> page;
        QBENCHMARK_ONCE
        {
            store().startSearch(QStringLiteral("nowhere to be found"), 100, &context,
                                [&](const QList<MessageInfo> &) { answered = true; });
            QElapsedTimer clock;
            clock.start();
            page = store().loadPage(QStringLiteral("s7"), 0, 30);
            pageMs = clock.elapsed();
        }
        qInfo() << "loadPage of 30 rows behind a search of" << kSearchedRows << "rows:" << pageMs
                << "ms" << qPrintable(BenchReference::times(double(pageMs)))
                << "; search answered by then:" << answered;
        QCOMPARE(page.size(), 30);
        QVERIFY(QTest::qWaitFor([&] { return answered; }, kTryLimitMs));
    }

    // A row flushed while a search that finds nothing scans 200,000 rows: the flush waits for
    // the search's slice under way, not for the whole search.
    void flushBehindASearch()
    {
        fillSearchedStore();
        QObject context;
        bool answered = false;
        qint64 flushMs = 0;
        QElapsedTimer searchClock;
        qint64 searchMs = 0;
        QBENCHMARK_ONCE
        {
            searchClock.start();
            store().startSearch(QStringLiteral("nowhere to be found"), 100, &context,
                                [&](const QList<MessageInfo> &) {
                                    answered = true;
                                    searchMs = searchClock.elapsed();
                                });
            store().enqueue(message(kSearchedRows, QStringLiteral("s7")));
            QElapsedTimer clock;
            clock.start();
            store().flush(kTryLimitMs);
            flushMs = clock.elapsed();
        }
        QVERIFY(QTest::qWaitFor([&] { return answered; }, kTryLimitMs));
        qInfo() << "flush of one row behind a search of" << kSearchedRows << "rows:" << flushMs
                << "ms" << qPrintable(BenchReference::times(double(flushMs)))
                << "; the search answered after" << searchMs << "ms"
                << qPrintable(BenchReference::times(double(searchMs)));
    }

    // A keyword search on the store's writer, from the ask to the answer: 10,000 and 100,000
    // rows written in batches of 4,000 or in one write, a keyword found once or never, and
    // keywords of one or two characters; the first search right after the file was written, then
    // the median of five more.
    void searchOnTheWriter_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("oneWrite");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("hits");
        // Held by one row in each build's share of the rows.
        const QString once = QStringLiteral("message %1 with").arg(kBenchShare.of(4321));
        const QString never = QStringLiteral("nowhere to be found");
        for (const int rows : {kBenchShare.of(10000), kBenchShare.of(100000)}) {
            for (const bool oneWrite : {false, true}) {
                const QString written = oneWrite ? "one write" : "batches";
                QTest::addRow("%d, %s, one hit", rows, qPrintable(written))
                    << rows << oneWrite << once << 1;
                QTest::addRow("%d, %s, no hit", rows, qPrintable(written))
                    << rows << oneWrite << never << 0;
            }
        }
        // Asked of the index by the pieces that begin with them; "43", held by more rows than a
        // search reads at once, is read row by row until a page of hits is found.
        const int most = kBenchShare.of(100000);
        QTest::addRow("%d, one write, two characters, no hit", most) << most << true << "zq" << 0;
        QTest::addRow("%d, one write, one character, no hit", most) << most << true << "q" << 0;
        QTest::addRow("%d, one write, two characters in many rows", most)
            << most << true << "43" << kHitsAsked;
    }
    void searchOnTheWriter()
    {
        QFETCH(int, rows);
        QFETCH(bool, oneWrite);
        QFETCH(QString, keyword);
        QFETCH(int, hits);
        const QString account = QStringLiteral("search-%1-%2").arg(rows).arg(oneWrite);
        // Where figures are read, each keyword is searched right after a write of its own; where
        // they are not, the file of a size and a way of writing is written once and searched by
        // each keyword in turn: its writes were most of the program's run there.
        if (m_searchedFile != account && !m_searchedFile.isEmpty()) {
            QFile::remove(testsupport::storeFilePath(m_searchedFile));
            m_searchedFile.clear();
        }
        QVERIFY(store().open(account));
        constexpr int kBatch = kBenchShare.of(4000);
        double writtenMs = 0;
        if (m_searchedFile != account) {
            QList<MessageInfo> all;
            for (int i = 0; i < rows; ++i)
                all.append(message(i, QStringLiteral("s%1").arg(i % kSearchedSessions)));
            QElapsedTimer writing;
            writing.start();
            for (int from = 0; from < rows; from += oneWrite ? rows : kBatch) {
                store().enqueueAll(all.mid(from, oneWrite ? rows : kBatch));
                store().flush(kTryLimitMs);
            }
            writtenMs = double(writing.nsecsElapsed()) / 1e6;
            QCOMPARE(store().pendingCount(), 0);
            m_searchedFile = account;
        }
        // Timed by its own clock, not in a QBENCHMARK: Qt Test's wall-clock measure runs a
        // benchmark function twice, the first run a warm-up whose figure it drops, and each run
        // wrote the file afresh. The figures are the line printed below.
        QList<qint64> timesUs;
        int found = -1;
        for (int run = 0; run < 6; ++run) {
            QObject context;
            QEventLoop loop;
            QElapsedTimer clock;
            clock.start();
            store().startSearch(keyword, kHitsAsked, &context,
                                [&](const QList<MessageInfo> &answer) {
                                    timesUs.append(clock.nsecsElapsed() / kNsPerUs);
                                    found = int(answer.size());
                                    loop.quit();
                                });
            QTimer::singleShot(kTryLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCOMPARE(timesUs.size(), 6);
        QCOMPARE(found, hits);
        const qint64 first = timesUs.takeFirst();
        std::sort(timesUs.begin(), timesUs.end());
        const double firstMs = double(first) / 1e3;
        const double medianMs = double(timesUs.at(2)) / 1e3;
        qInfo().noquote() << QStringLiteral("search of %1 rows written in %2 (%9 ms %10), %3 "
                                            "found: first after the write %4 ms %5, then median "
                                            "%6 ms %7")
                                 .arg(rows)
                                 .arg(oneWrite ? QStringLiteral("one write")
                                               : QStringLiteral("batches of %1").arg(kBatch))
                                 .arg(found)
                                 .arg(firstMs, 0, 'f', 1)
                                 .arg(BenchReference::times(firstMs))
                                 .arg(medianMs, 0, 'f', 1)
                                 .arg(BenchReference::times(medianMs))
                                 .arg(writtenMs, 0, 'f', 0)
                                 .arg(BenchReference::times(writtenMs));
        store().close();
        if (testsupport::kFiguresRead) {
            QFile::remove(testsupport::storeFilePath(account));
            m_searchedFile.clear();
        }
    }

    // The sign-in's read of every conversation's last message at 200,000 stored messages in
    // 2,000 conversations: what the GUI thread spends in the call, its longest turn until the
    // answer, and the wall time to it; beside the read on the GUI thread it replaces.
    void lastMessagesAtSignIn()
    {
        fillSearchedStore();
        QElapsedTimer clock;
        clock.start();
        const int onGui = int(store().loadLastMessages().size());
        const qint64 onGuiMs = clock.elapsed();
        qint64 callUs = 0;
        qint64 answerMs = 0;
        qint64 longestTurnMs = 0;
        int found = 0;
        QBENCHMARK_ONCE
        {
            QObject context;
            QEventLoop loop;
            QElapsedTimer sinceTurn;
            QTimer turn;
            connect(&turn, &QTimer::timeout,
                    [&] { longestTurnMs = std::max(longestTurnMs, sinceTurn.restart()); });
            clock.restart();
            store().startLoadLastMessages(&context, [&](const QHash<QString, MessageInfo> &last) {
                answerMs = clock.elapsed();
                found = int(last.size());
                loop.quit();
            });
            callUs = clock.nsecsElapsed() / kNsPerUs;
            sinceTurn.start();
            turn.start(0);
            QTimer::singleShot(kTryLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        qInfo().noquote() << QStringLiteral("last messages of %1 conversations at %2 rows: the "
                                            "call %3 ms, longest GUI turn until the answer %4 "
                                            "ms %5, answered after %6 ms %7; read on the GUI "
                                            "thread %8 ms %9 (%10 conversations)")
                                 .arg(found)
                                 .arg(kSearchedRows)
                                 .arg(double(callUs) / 1e3, 0, 'f', 2)
                                 .arg(longestTurnMs)
                                 .arg(BenchReference::times(double(longestTurnMs)))
                                 .arg(answerMs)
                                 .arg(BenchReference::times(double(answerMs)))
                                 .arg(onGuiMs)
                                 .arg(BenchReference::times(double(onGuiMs)))
                                 .arg(onGui);
        QCOMPARE(found, onGui);
    }

    // The sign-in at 200,000 stored messages in 2,000 conversations: the store's open, then the
    // read of every conversation's last message it asks for; what the open call holds the GUI
    // thread for, its longest turn from the open to the answer, and the wall time to it.
    void openAtSignIn()
    {
        fillSearchedStore();
        // The writer let go finishes on its own what it was asked (the open's check of the file,
        // its checkpoints): an open right after waits for it, a sign-in long after the last
        // sign-out or at the program's start does not. The writer is done with all of it first.
        store().flush(kTryLimitMs);
        store().close();
        qint64 openUs = 0;
        qint64 longestTurnMs = 0;
        qint64 answerMs = 0;
        int found = 0;
        QBENCHMARK_ONCE
        {
            QObject context;
            QEventLoop loop;
            QElapsedTimer sinceTurn;
            QTimer turn;
            connect(&turn, &QTimer::timeout,
                    [&] { longestTurnMs = std::max(longestTurnMs, sinceTurn.restart()); });
            QElapsedTimer clock;
            clock.start();
            sinceTurn.start();
            QVERIFY(store().open("searched"));
            store().startLoadLastMessages(&context, [&](const QHash<QString, MessageInfo> &last) {
                answerMs = clock.elapsed();
                found = int(last.size());
                loop.quit();
            });
            openUs = clock.nsecsElapsed() / kNsPerUs;
            turn.start(0);
            QTimer::singleShot(kTryLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double openMs = double(openUs) / 1e3;
        qInfo().noquote() << QStringLiteral("sign-in at %1 rows: the open and the ask %2 ms %3, "
                                            "longest GUI turn from the open to the answer %4 ms "
                                            "%5, last messages of %6 conversations after %7 ms %8")
                                 .arg(kSearchedRows)
                                 .arg(openMs, 0, 'f', 2)
                                 .arg(BenchReference::times(openMs))
                                 .arg(longestTurnMs)
                                 .arg(BenchReference::times(double(longestTurnMs)))
                                 .arg(found)
                                 .arg(answerMs)
                                 .arg(BenchReference::times(double(answerMs)));
        QCOMPARE(found, kSearchedSessions);
    }

    // Another program holds the file while the user signs out or quits: what the sign-out's close
    // and the quit's flush hold the GUI thread for.
    void closeAndQuitUnderAForeignLock()
    {
        QVERIFY(store().open("lockedout"));
        store().enqueue(message(0, QStringLiteral("s0")));
        store().flush(kTryLimitMs);
        qint64 closeMs = 0;
        qint64 quitMs = 0;
        {
            testsupport::ForeignLock lock(testsupport::storeFilePath("lockedout"));
            QVERIFY(lock.held());
            store().enqueue(message(1, QStringLiteral("s0")));
            QBENCHMARK_ONCE
            {
                QElapsedTimer clock;
                clock.start();
                store().flush(MessageStore::kQuitWaitMs);
                quitMs = clock.elapsed();
                clock.restart();
                store().close();
                closeMs = clock.elapsed();
            }
        }
        qInfo() << "sign-out's close under a foreign lock:" << closeMs << "ms"
                << qPrintable(BenchReference::times(double(closeMs)))
                << "; the quit's flush under one:" << quitMs << "ms"
                << qPrintable(BenchReference::times(double(quitMs)));
    }

private:
    static constexpr int kHitsAsked = 100;
    // The file searchOnTheWriter wrote last and kept.
    QString m_searchedFile;
    static constexpr int kSearchedRows = kBenchShare.of(200000);
    static constexpr int kSearchedSessions = kBenchShare.of(2000);

    void fillSearchedStore()
    {
        QVERIFY(store().open("searched"));
        if (testsupport::rowsOnDisk("searched") >= kSearchedRows)
            return;
        // Written a tenth at a time, each within the hang bound: a busy machine takes longer for
        // the whole file, never that long for a tenth of it.
        const int tenth = kSearchedRows / 10;
        for (int from = 0; from < kSearchedRows; from += tenth) {
            QList<MessageInfo> rows;
            rows.reserve(tenth);
            for (int i = from; i < from + tenth; ++i)
                rows.append(message(i, QStringLiteral("s%1").arg(i % kSearchedSessions)));
            store().enqueueAll(rows);
            store().flush(kTryLimitMs);
            QCOMPARE(store().pendingCount(), 0);
        }
        QCOMPARE(testsupport::rowsOnDisk("searched"), kSearchedRows);
    }
};

NUVARIN_TEST_MAIN(TestStoreBench)
#include "tst_storebench.moc"
