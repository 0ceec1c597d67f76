// What the GUI thread spends on the message store (not asserted; printed): its longest turn
// while a burst of messages is queued and written, and a page read or a flush while a search of
// a large file runs on the store's writer.
#include "im/MessageStore.h"
#include "support/ForeignLock.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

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
    m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL + i);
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
        constexpr int kBurst = 4000;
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
            QVERIFY(QTest::qWaitFor([&] { return next == kBurst && store().pendingCount() == 0; },
                                    60000));
        }
        qInfo() << "longest GUI turn during a" << kBurst << "message burst:" << longest << "ms";
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::rowsOnDisk("burst"), kBurst, 60000);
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
                << "ms; search answered by then:" << answered;
        QCOMPARE(page.size(), 30);
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 60000));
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
            store().flush();
            flushMs = clock.elapsed();
        }
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 60000));
        qInfo() << "flush of one row behind a search of" << kSearchedRows << "rows:" << flushMs
                << "ms; the search answered after" << searchMs << "ms";
    }

    // Another program holds the file while the user signs out or quits: what the sign-out's close
    // and the quit's flush hold the GUI thread for.
    void closeAndQuitUnderAForeignLock()
    {
        QVERIFY(store().open("lockedout"));
        store().enqueue(message(0, QStringLiteral("s0")));
        store().flush();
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
        qInfo() << "sign-out's close under a foreign lock:" << closeMs
                << "ms; the quit's flush under one:" << quitMs << "ms";
    }

private:
    static constexpr int kSearchedRows = 200000;

    void fillSearchedStore()
    {
        QVERIFY(store().open("searched"));
        if (testsupport::rowsOnDisk("searched") >= kSearchedRows)
            return;
        QList<MessageInfo> rows;
        rows.reserve(kSearchedRows);
        for (int i = 0; i < kSearchedRows; ++i)
            rows.append(message(i, QStringLiteral("s%1").arg(i % 2000)));
        store().enqueueAll(rows);
        store().flush();
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::rowsOnDisk("searched"), kSearchedRows, 300000);
    }
};

NUVARIN_TEST_MAIN(TestStoreBench)
#include "tst_storebench.moc"
