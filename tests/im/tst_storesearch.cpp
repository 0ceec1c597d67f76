#include "im/MessageStore.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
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

// The store's search on its own thread: it writes what was queued before it, the GUI thread's
// writes and deletes of those rows wait for it, and an answer never reaches an asker that is
// gone or a store that closed meanwhile.
class TestStoreSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        MessageStore::setSearchHook({});
        store().close();
    }

    // The queued rows go to the search's side: counted as queued and not kept until written
    // there, then kept before the answer comes. The query runs off the GUI thread.
    void queuedRowsAreKeptBySearchSide()
    {
        QVERIFY(store().open("kept"));
        store().enqueueAll({message("a", 1, "plum"), message("b", 2, "pear")});
        const QThread *gui = QThread::currentThread();
        std::atomic<int> queriesOnGuiThread{0};
        std::atomic<int> queries{0};
        MessageStore::setSearchHook([&](const std::function<bool()> &) {
            ++queries;
            if (QThread::currentThread() == gui)
                ++queriesOnGuiThread;
        });
        QObject context;
        const std::shared_ptr<Heard> heard = ask(QStringLiteral("plum"), &context);
        bool kept = false;
        store().whenKept([&kept] { kept = true; });
        QCOMPARE(heard->times, 0);
        QVERIFY(QTest::qWaitFor([&] { return heard->times > 0; }, 10000));
        QVERIFY(kept);
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(ids(heard->hits), QStringList{"a"});
        QCOMPARE(rowsOnDisk("kept"), 2);
        QVERIFY(earlierAnswersCame());
        QCOMPARE(heard->times, 1);
        QCOMPARE(queries.load(), 2);
        QCOMPARE(queriesOnGuiThread.load(), 0);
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

    // The store closes (a sign-out) while a search's query is about to run: close waits for the
    // search thread, which runs no query for it; the asker hears nothing found, once, and the
    // rows the search took are on disk.
    void closeWhileSearching()
    {
        QVERIFY(store().open("closing"));
        store().enqueue(message("taken", 1, "fig"));
        std::atomic<bool> reached{false};
        std::atomic<bool> sawRetired{false};
        MessageStore::setSearchHook([&](const std::function<bool()> &retired) {
            reached = true;
            const QDeadlineTimer hang(10000);
            while (!retired() && !hang.hasExpired())
                QThread::msleep(1);
            sawRetired = retired();
        });
        QObject context;
        const std::shared_ptr<Heard> heard = ask(QStringLiteral("fig"), &context);
        QVERIFY(QTest::qWaitFor([&] { return reached.load(); }, 10000));
        store().close();
        QVERIFY(sawRetired);
        QCOMPARE(rowsOnDisk("closing"), 1);
        QVERIFY(QTest::qWaitFor([&] { return heard->times > 0; }, 10000));
        QVERIFY(heard->hits.isEmpty());

        // Another account's search is its own; the closed one's answers nothing more.
        MessageStore::setSearchHook({});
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
