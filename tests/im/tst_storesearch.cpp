#include "im/MessageStore.h"
#include "support/ForeignLock.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QSet>

#include <memory>

using testsupport::ids;
using testsupport::rowsOnDisk;
using testsupport::rowsWithId;

namespace {

MessageStore &store()
{
    return MessageStore::instance();
}

MessageInfo message(const QString &id, qint64 ms, const QString &content,
                    const QString &status = QStringLiteral("received"), bool self = false)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("s");
    m.senderId = self ? QStringLiteral("me") : QStringLiteral("alice");
    m.isSelf = self;
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.content = content;
    m.kind = MessageKind::Text;
    m.status = status;
    return m;
}

// One search's answers, as its asker hears them.
struct Heard
{
    int times = 0;
    QList<MessageInfo> hits;
};

std::shared_ptr<Heard> ask(const QString &keyword, QObject *context)
{
    auto heard = std::make_shared<Heard>();
    store().startSearch(keyword, 100, context, [heard](const QList<MessageInfo> &hits) {
        ++heard->times;
        heard->hits = hits;
    });
    return heard;
}

// A search asked after the others is answered after them: once it is, theirs have come.
bool earlierAnswersCame()
{
    QObject context;
    const std::shared_ptr<Heard> last = ask(QStringLiteral("x"), &context);
    return QTest::qWaitFor([&] { return last->times > 0; }, 10000);
}

} // namespace

// The store's search on its writer's thread: it follows what was queued before it, writes and
// deletes asked after it come after, and an answer never reaches an asker that is gone or a
// store that closed meanwhile.
class TestStoreSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { store().close(); }

    // The queued rows are written before the search's query: counted as queued and not kept
    // until written, then kept before the answer comes, which never comes within the call.
    void queuedRowsAreWrittenBeforeTheQuery()
    {
        QVERIFY(store().open("kept"));
        store().enqueueAll({message("a", 1, "plum"), message("b", 2, "pear")});
        QObject context;
        const std::shared_ptr<Heard> heard = ask(QStringLiteral("plum"), &context);
        bool kept = false;
        store().whenKept([&kept] { kept = true; });
        QCOMPARE(heard->times, 0);
        QCOMPARE(store().pendingCount(), 2);
        QVERIFY(QTest::qWaitFor([&] { return heard->times > 0; }, 10000));
        QVERIFY(kept);
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(ids(heard->hits), QStringList{"a"});
        QCOMPARE(rowsOnDisk("kept"), 2);
        QVERIFY(earlierAnswersCame());
        QCOMPARE(heard->times, 1);
    }

    // A row queued again, or deleted, right after a search took its earlier copy: the GUI
    // thread's write or delete comes after the search's, whenever the search thread gets to it.
    void laterWritesAndDeletesFollowTheSearch()
    {
        QVERIFY(store().open("order"));
        store().enqueueAll({message("own", 1, "first", QStringLiteral("sent"), true),
                            message("gone", 2, "doomed"), message("cleared", 3, "other")});
        QObject context;
        ask(QStringLiteral("first"), &context);
        // The IM log's copy of the own message says received: the status sent is kept.
        store().enqueue(message("own", 1, "second", QStringLiteral("received"), true));
        store().deleteMessage("s", "gone");
        store().flush();
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(rowsWithId("order", "own"), QStringList{"s|me|second"});
        const QList<MessageInfo> page = store().loadPage("s", 0, 10);
        QCOMPARE(ids(page), (QStringList{"own", "cleared"}));
        QCOMPARE(page.first().status, QStringLiteral("sent"));
        QVERIFY(rowsWithId("order", "gone").isEmpty());

        store().enqueue(message("late", 4, "after"));
        ask(QStringLiteral("after"), &context);
        QVERIFY(store().clearSession("s"));
        QVERIFY(earlierAnswersCame());
        QCOMPARE(rowsOnDisk("order"), 0);
    }

    // A search over more rows than a slice reads goes on behind what is asked meanwhile, so a
    // delete asked after it waits for one slice and not the whole search: the oldest row, which
    // the last slice reads, is deleted by then and not found. A row written after the search
    // began is never found, however old; every other row is, once.
    void writesAndDeletesPassALongSearch()
    {
        constexpr int kRows = 5000;
        QVERIFY(store().open("long"));
        QList<MessageInfo> rows;
        for (int i = 0; i < kRows; ++i)
            rows.append(
                message(QStringLiteral("r%1").arg(i), 100 + i, QStringLiteral("fig %1").arg(i)));
        store().enqueueAll(rows);
        store().flush();
        // Behind a write another program's lock holds up, all of it is asked before the search
        // reads a row.
        testsupport::ForeignLock lock(testsupport::storeFilePath("long"));
        QVERIFY(lock.held());
        store().enqueue(message("newest", 100 + kRows, "fig newest"));
        QObject context;
        auto heard = std::make_shared<Heard>();
        store().startSearch(QStringLiteral("fig"), kRows + 10, &context,
                            [heard](const QList<MessageInfo> &hits) {
                                ++heard->times;
                                heard->hits = hits;
                            });
        store().deleteMessage("s", "r0");
        store().enqueue(message("late", 1, "fig late"));
        ask(QStringLiteral("other"), &context);
        lock.release();
        QVERIFY(QTest::qWaitFor([&] { return heard->times > 0; }, 10000));
        const QStringList found = ids(heard->hits);
        QCOMPARE(found.size(), kRows);
        QCOMPARE(found.first(), QStringLiteral("r1"));
        QCOMPARE(found.last(), QStringLiteral("newest"));
        QVERIFY(!found.contains(QStringLiteral("r0")));
        QVERIFY(!found.contains(QStringLiteral("late")));
        QCOMPARE(QSet<QString>(found.cbegin(), found.cend()).size(), kRows);
        QVERIFY(earlierAnswersCame());
        QCOMPARE(heard->times, 1);
    }

    // The store closes (a sign-out) while a search waits behind a write another program's lock
    // holds up: close does not wait for the write, which the writer puts in on its own once the
    // lock goes; the search runs no query for the closed store, its asker hears nothing found,
    // once, and the row is on disk.
    void closeWhileSearching()
    {
        QVERIFY(store().open("closing"));
        testsupport::ForeignLock lock(testsupport::storeFilePath("closing"));
        QVERIFY(lock.held());
        store().enqueue(message("taken", 1, "fig"));
        QObject context;
        const std::shared_ptr<Heard> heard = ask(QStringLiteral("fig"), &context);
        QTest::qWait(200);
        QCOMPARE(heard->times, 0);
        lock.releaseAfter(300);
        store().close();
        QTRY_COMPARE_WITH_TIMEOUT(rowsOnDisk("closing"), 1, 10000);
        QVERIFY(QTest::qWaitFor([&] { return heard->times > 0; }, 10000));
        QVERIFY(heard->hits.isEmpty());

        // Another account's search is its own; the closed one's answers nothing more.
        QVERIFY(store().open("next"));
        store().enqueue(message("fresh", 2, "fig"));
        const std::shared_ptr<Heard> next = ask(QStringLiteral("fig"), &context);
        QVERIFY(QTest::qWaitFor([&] { return next->times > 0; }, 10000));
        QCOMPARE(ids(next->hits), QStringList{"fresh"});
        QCOMPARE(heard->times, 1);
    }

    // An asker gone before the answer, or a store not open: no call into a gone object, and
    // never an answer within the call that asked.
    void answersOnlyTheLivingInALaterTurn()
    {
        QVERIFY(store().open("asker"));
        store().enqueue(message("m", 1, "kiwi"));
        auto context = std::make_unique<QObject>();
        const std::shared_ptr<Heard> gone = ask(QStringLiteral("kiwi"), context.get());
        context.reset();
        QVERIFY(earlierAnswersCame());
        QCOMPARE(gone->times, 0);

        store().close();
        QObject living;
        const std::shared_ptr<Heard> closed = ask(QStringLiteral("kiwi"), &living);
        QCOMPARE(closed->times, 0);
        QVERIFY(QTest::qWaitFor([&] { return closed->times > 0; }, 10000));
        QVERIFY(closed->hits.isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestStoreSearch)
#include "tst_storesearch.moc"
