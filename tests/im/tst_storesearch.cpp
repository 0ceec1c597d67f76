#include "im/MessageStore.h"
#include "im/MessageStoreSql.h"
#include "im/SearchIndex.h"
#include "im/StoreWorker.h"
#include "support/ForeignLock.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QWaitCondition>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// The store's writer through SQLite's own seams (an extension loaded into every connection opened
// after watch(), tracing its statements): held at the first row it writes while one lives, until
// release(), and what was done meanwhile in order, "search" for a search's first query and
// "checkpoint" for a checkpoint of the log, with the niceness of the thread that did it and of
// the one that wrote ("write"). A writer held past kTryLimitMs goes on.
class HeldWriter
{
public:
    static void watch() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&HeldWriter::load)); }
    HeldWriter()
    {
        State &held = state();
        const QMutexLocker lock(&held.mutex);
        held.holding = true;
        held.waiting = false;
        held.done.clear();
        held.niceness.clear();
    }
    ~HeldWriter() { release(); }
    HeldWriter(const HeldWriter &) = delete;
    HeldWriter &operator=(const HeldWriter &) = delete;

    bool waiting() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().waiting;
    }
    void release()
    {
        const QMutexLocker lock(&state().mutex);
        state().holding = false;
        state().changed.wakeAll();
    }
    QStringList done() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().done;
    }
    // The niceness of the thread that did it last; none when nothing did.
    std::optional<int> niceness(const QString &what) const
    {
        const QMutexLocker lock(&state().mutex);
        const auto it = state().niceness.constFind(what);
        return it == state().niceness.cend() ? std::nullopt : std::optional<int>(*it);
    }
    static int ownNiceness() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }

private:
    struct State
    {
        QMutex mutex;
        QWaitCondition changed;
        bool holding = false;
        bool waiting = false;
        QStringList done;
        QHash<QString, int> niceness;
    };
    static State &state()
    {
        static State held;
        return held;
    }
    static int load(sqlite3 *db, char **, const void *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &HeldWriter::traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned, void *, void *, void *x)
    {
        const char *sql = static_cast<const char *>(x);
        if (!sql)
            return 0;
        State &held = state();
        QMutexLocker lock(&held.mutex);
        QString what;
        if (std::strstr(sql, "wal_checkpoint"))
            what = QStringLiteral("checkpoint");
        else if (std::strstr(sql, "max(rowid)"))
            what = QStringLiteral("search");
        else if (std::strstr(sql, "INSERT INTO msg"))
            what = QStringLiteral("write");
        if (what.isEmpty())
            return 0;
        held.niceness.insert(what, ownNiceness());
        if (what != QLatin1String("write")) {
            held.done.append(what);
            return 0;
        }
        const QDeadlineTimer until(kTryLimitMs);
        while (held.holding && !until.hasExpired()) {
            held.waiting = true;
            held.changed.wait(&held.mutex, until);
        }
        held.waiting = false;
        held.holding = false;
        return 0;
    }
};

// A connection of the test's own to an account's store file, and SQLite's view of it: how many
// statements it compiled and how many pages it read.
class Connection
{
public:
    // Read-only as the store's own search connection is, when asked.
    explicit Connection(const QString &account, bool readOnly = false)
    {
        m_db = QSqlDatabase::addDatabase("QSQLITE", "own");
        m_db.setDatabaseName(testsupport::storeFilePath(account));
        if (readOnly)
            m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!m_db.open())
            return;
        const QVariant handle = m_db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_handle = *static_cast<sqlite3 *const *>(handle.data());
        if (m_handle) {
            sqlite3_set_authorizer(m_handle, &Connection::authorize, this);
            sqlite3_trace_v2(m_handle, SQLITE_TRACE_PROFILE, &Connection::profiled, this);
        }
    }
    ~Connection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("own");
    }
    bool isOpen() const { return m_handle != nullptr; }
    QSqlDatabase database() const { return m_db; }
    // SELECT statements compiled since the connection opened.
    int compiled() const { return m_compiled; }
    // Pages read, from the cache or the file, since the last call.
    int pagesRead()
    {
        int hits = 0;
        int misses = 0;
        int highest = 0;
        sqlite3_db_status(m_handle, SQLITE_DBSTATUS_CACHE_HIT, &hits, &highest, 1);
        sqlite3_db_status(m_handle, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
        return hits + misses;
    }

    // Steps SQLite's statements took since the last call: a row visited is a few.
    qint64 stepsTaken() { return std::exchange(m_steps, 0); }

private:
    static int profiled(unsigned, void *self, void *statement, void *)
    {
        static_cast<Connection *>(self)->m_steps += sqlite3_stmt_status(
            static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }
    static int authorize(void *self, int action, const char *, const char *, const char *,
                         const char *)
    {
        if (action == SQLITE_SELECT)
            ++static_cast<Connection *>(self)->m_compiled;
        return SQLITE_OK;
    }

    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    int m_compiled = 0;
    qint64 m_steps = 0;
};

// A whole search on `statements`, `rows` rows a slice, as the store's writer runs it.
QList<MessageInfo> searchInSlices(storesql::SearchStatements &statements, const QString &keyword,
                                  int rows, int *slices = nullptr)
{
    storesql::SearchCursor cursor;
    QList<MessageInfo> hits;
    int count = 0;
    while (!cursor.end) {
        if (!storesql::searchSlice(statements,
                                   {&MessageStore::messageKey, &MessageStore::readMessageRow},
                                   keyword, rows, cursor, hits))
            return {};
        ++count;
    }
    if (slices)
        *slices = count;
    return hits;
}

constexpr int kSearchedRows = 6000;

// A store file of kSearchedRows rows, one of which holds "needle"; closed.
void writeSearchedFile(const QString &account)
{
    QVERIFY(store().open(account));
    QList<MessageInfo> rows;
    for (int i = 0; i < kSearchedRows; ++i) {
        const QString text = i == 4321 ? QStringLiteral("a needle in a haystack")
                                       : QStringLiteral("fig %1 with a few more words").arg(i);
        rows.append(message(QStringLiteral("r%1").arg(i), 1000 + i, text));
    }
    store().enqueueAll(rows);
    store().flush();
    store().close();
    QCOMPARE(rowsOnDisk(account), kSearchedRows);
}

// A search's hits through the store, newest last.
QStringList searched(const QString &keyword)
{
    QObject context;
    const std::shared_ptr<Heard> heard = ask(keyword, &context);
    if (!QTest::qWaitFor([&] { return heard->times > 0; }, 10000))
        return {QStringLiteral("no answer")};
    return ids(heard->hits);
}

// The ids of the rows the search index gives for a keyword ("gone" for a row no longer in the
// file): for one of one or two characters, the rows of the pieces that begin with it.
QStringList indexGives(const QString &account, const QString &keyword)
{
    Connection own(account);
    QSqlQuery q(own.database());
    const bool pieces = searchindex::road(keyword) == searchindex::Road::Pieces;
    if (!pieces && !q.exec("CREATE VIRTUAL TABLE temp.listed USING fts5vocab(main, msg_search, "
                           "instance)"))
        return {q.lastError().text()};
    q.prepare(pieces ? "SELECT coalesce((SELECT id FROM msg WHERE msg.rowid = msg_search.rowid), "
                       "'gone') FROM msg_search WHERE msg_search MATCH ?"
                     : "SELECT coalesce((SELECT id FROM msg WHERE msg.rowid = doc), 'gone') FROM "
                       "(SELECT DISTINCT doc FROM temp.listed WHERE substr(term, 1, ?) = ?)");
    if (pieces) {
        q.addBindValue(searchindex::matchQuery(keyword));
    } else {
        q.addBindValue(keyword.toUcs4().size());
        q.addBindValue(keyword);
    }
    QStringList given;
    if (!q.exec())
        return {q.lastError().text()};
    while (q.next())
        given.append(q.value(0).toString());
    given.sort();
    return given;
}

QStringList rowsHolding(const QString &account, const QString &keyword)
{
    Connection own(account);
    QSqlQuery q(own.database());
    q.prepare("SELECT id FROM msg WHERE instr(search_text, ?) > 0 AND length(search_text) <= ? "
              "ORDER BY id");
    q.addBindValue(keyword);
    q.addBindValue(searchindex::kLongestIndexed);
    QStringList holding;
    if (!q.exec())
        return {q.lastError().text()};
    while (q.next())
        holding.append(q.value(0).toString());
    return holding;
}

// The bytes the search index holds.
qint64 indexBytes(const QString &account)
{
    Connection own(account);
    QSqlQuery q(own.database());
    if (!q.exec("SELECT coalesce(sum(length(block)), 0) FROM msg_search_data") || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// The ids of the rows listed as too long for the search index.
QStringList longRows(const QString &account)
{
    Connection own(account);
    QSqlQuery q(own.database());
    QStringList ids;
    if (!q.exec(
            "SELECT id FROM msg WHERE rowid IN (SELECT rowid FROM msg_search_long) ORDER BY id"))
        return {q.lastError().text()};
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

// The times of the account's rows in the order they lie on disk.
QList<qint64> timesOnDisk(const QString &account)
{
    Connection own(account);
    QSqlQuery q(own.database());
    QList<qint64> times;
    if (q.exec("SELECT seq FROM msg ORDER BY rowid")) {
        while (q.next())
            times.append(q.value(0).toLongLong());
    }
    return times;
}

} // namespace

// The store's search in its writer's queue: it follows what was queued before it, writes and
// deletes asked after it come after, and an answer never reaches an asker that is gone or a
// store that closed meanwhile.
class TestStoreSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { HeldWriter::watch(); }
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

    // A search asked while a write is under way is answered right after it, before the
    // checkpoint of the log the write brought about, whether it empties the log or not: what
    // the writer does for itself after a write never holds up the search typed meanwhile.
    void aSearchPassesTheCheckpointAfterAWrite_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("a checkpoint") << StoreWorker::kCheckpointRows;
        QTest::newRow("one that empties the log") << StoreWorker::kTruncateRows;
    }
    void aSearchPassesTheCheckpointAfterAWrite()
    {
        QFETCH(int, rows);
        const QString name = QStringLiteral("passing%1").arg(rows);
        QVERIFY(store().open(name));
        QList<MessageInfo> batch;
        for (int i = 0; i < rows; ++i)
            batch.append(message(QStringLiteral("r%1").arg(i), 100 + i,
                                 i == rows / 2 ? QStringLiteral("needle") : QStringLiteral("hay")));
        QObject context;
        std::shared_ptr<Heard> heard;
        {
            HeldWriter held;
            store().enqueueAll(batch);
            store().handOver();
            TRY_VERIFY(held.waiting());
            heard = ask(QStringLiteral("needle"), &context);
            held.release();
            TRY_VERIFY(heard->times > 0);
            store().flush();
            const QStringList done = held.done();
            QVERIFY2(done.contains(QStringLiteral("checkpoint")), qPrintable(done.join(',')));
            QCOMPARE(done.first(), QStringLiteral("search"));
        }
        QCOMPARE(ids(heard->hits), QStringList{QStringLiteral("r%1").arg(rows / 2)});
        QCOMPARE(rowsOnDisk(name), rows);
        QCOMPARE(heard->times, 1);
    }

    // A search's slices are read at the window's priority, the writes beneath it: the search the
    // user waits for is not starved by what the writes give way to.
    void aSearchIsReadAtTheWindowsPriority()
    {
        QVERIFY(store().open(QStringLiteral("priority")));
        HeldWriter held;
        held.release();
        store().enqueueAll({message("a", 1, "plum"), message("b", 2, "pear")});
        QObject context;
        const std::shared_ptr<Heard> heard = ask(QStringLiteral("plum"), &context);
        TRY_VERIFY(heard->times > 0);
        QCOMPARE(ids(heard->hits), QStringList{"a"});
        const int window = HeldWriter::ownNiceness();
        QVERIFY(held.niceness("write").value_or(window) > window);
        QCOMPARE(held.niceness("search"), std::optional<int>(window));
    }

    // Rows lie on disk in the order of their time, whatever order the queue holds them in: a
    // burst in the order it came, and an older page written after it, newest first as it came,
    // in the order of its own times after the burst's.
    void rowsLieOnDiskInTimeOrder()
    {
        QVERIFY(store().open("ordered"));
        QList<MessageInfo> burst;
        for (int i = 0; i < 500; ++i)
            burst.append(message(QStringLiteral("b%1").arg(i), 10000 + i, "burst"));
        store().enqueueAll(burst);
        store().flush();
        QList<MessageInfo> olderPage;
        for (int i = 299; i >= 0; --i)
            olderPage.append(message(QStringLiteral("o%1").arg(i), 1000 + i, "older"));
        store().enqueueAll(olderPage);
        store().flush();
        store().close();
        QList<qint64> expected;
        for (int i = 0; i < 500; ++i)
            expected.append(10000 + i);
        for (int i = 0; i < 300; ++i)
            expected.append(1000 + i);
        QCOMPARE(timesOnDisk("ordered"), expected);
    }

    // In a file without the search index, a keyword is matched beside the time in an index of
    // its own: a search over many slices that finds one row reads far fewer pages than it has
    // rows, not a table row for each. It finds the same as the search with the table's rows.
    void aSearchReadsATableRowForAHitAlone()
    {
        writeSearchedFile("pages");
        Connection own("pages");
        QVERIFY(own.isOpen());
        searchindex::drop(own.database());
        storesql::SearchStatements statements(own.database());
        own.pagesRead();
        int slices = 0;
        const QList<MessageInfo> hits =
            searchInSlices(statements, QStringLiteral("ee"), 1024, &slices);
        const int pages = own.pagesRead();
        QCOMPARE(ids(hits), QStringList{"r4321"});
        QCOMPARE(slices, kSearchedRows / 1024 + 1);
        QVERIFY2(pages < kSearchedRows / 10, qPrintable(QString::number(pages)));
        QCOMPARE(searchInSlices(statements, QStringLiteral("fe"), 1024).size(), kSearchedRows - 1);
    }

    // A keyword is answered at the first slice from the rows the search index gives, in a tenth
    // of the steps the row-by-row search takes through its thousands of rows: by its pieces, or,
    // of one or two characters, by the pieces beginning with it, at a text's end too. A keyword
    // more rows may hold than a slice reads is searched row by row.
    void aKeywordReadsTheRowsTheIndexGives_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("slices");
        QTest::newRow("one row") << "needle" << 1 << 1;
        QTest::newRow("no row") << "nowhere" << 0 << 1;
        QTest::newRow("pieces of many rows, together of one") << "a needle in" << 1 << 1;
        QTest::newRow("more rows than a slice")
            << "few more" << kSearchedRows - 1 << kSearchedRows / 1024 + 1;
        QTest::newRow("two characters, one row") << "ee" << 1 << 1;
        QTest::newRow("two characters ending a text") << "ck" << 1 << 1;
        QTest::newRow("one character, one row") << "y" << 1 << 1;
        QTest::newRow("the last character of a text") << "k" << 1 << 1;
        QTest::newRow("two characters, no row") << "zq" << 0 << 1;
        QTest::newRow("two characters, more rows than a slice")
            << "wi" << kSearchedRows - 1 << kSearchedRows / 1024 + 1;
        QTest::newRow("one character, more rows than a slice")
            << "w" << kSearchedRows - 1 << kSearchedRows / 1024 + 1;
    }
    void aKeywordReadsTheRowsTheIndexGives()
    {
        QFETCH(QString, keyword);
        QFETCH(int, found);
        QFETCH(int, slices);
        const QString account = QStringLiteral("indexed");
        if (rowsOnDisk(account) != kSearchedRows)
            writeSearchedFile(account);
        int read = 0;
        QList<MessageInfo> hits;
        qint64 steps = 0;
        {
            // Read-only, as the store searches.
            Connection reading(account, true);
            QVERIFY(reading.isOpen());
            storesql::SearchStatements statements(reading.database());
            QCOMPARE(searchInSlices(statements, keyword, 1024).size(), found);
            reading.stepsTaken();
            hits = searchInSlices(statements, keyword, 1024, &read);
            steps = reading.stepsTaken();
        }
        // The same keyword in the same file without the index, then the index made anew.
        Connection own(account);
        QVERIFY(own.isOpen());
        searchindex::drop(own.database());
        storesql::SearchStatements rowByRowStatements(own.database());
        QCOMPARE(searchInSlices(rowByRowStatements, keyword, 1024).size(), found);
        own.stepsTaken();
        searchInSlices(rowByRowStatements, keyword, 1024);
        const qint64 rowByRow = own.stepsTaken();
        QVERIFY(searchindex::ensure(own.database()));
        QCOMPARE(hits.size(), found);
        QCOMPARE(read, slices);
        QVERIFY(rowByRow > kSearchedRows);
        if (slices == 1)
            QVERIFY2(steps * 10 < rowByRow,
                     qPrintable(QStringLiteral("%1 of %2").arg(steps).arg(rowByRow)));
        for (const MessageInfo &hit : hits)
            QVERIFY(hit.content.contains(keyword));
    }

    // Every road a row's text takes into the file or out of it reaches the search index: a row
    // written, written again with another text, deleted alone or with its conversation, a row
    // of a file from before the search text was kept, filled in, a row put in by another
    // writer, one taking a deleted row's place, and a text too long for the index, listed
    // apart. The index gives the rows whose text holds a keyword, no other and none gone, and
    // the search finds them.
    void theIndexFollowsEveryChangeOfARow()
    {
        // Of one or two characters too, at a text's end ("um", "ar", "m") and inside it.
        const QStringList keywords = {"plum", "pear", "second", "third", "fourth",
                                      "um",   "ar",   "m",      "d"};
        QVERIFY(store().open("following"));
        store().enqueueAll({message("a", 1, "first plum"), message("b", 2, "second plum"),
                            message("c", 3, "third plum"), message("d", 4, "fourth plum")});
        store().flush();
        store().enqueue(message("b", 2, "second pear"));
        store().deleteMessage("s", "c");
        store().flush();
        QCOMPARE(searched("plum"), (QStringList{"a", "d"}));
        QCOMPARE(searched("pear"), QStringList{"b"});
        QCOMPARE(indexGives("following", "plum"), (QStringList{"a", "d"}));
        for (const QString &keyword : keywords)
            QCOMPARE(indexGives("following", keyword), rowsHolding("following", keyword));
        store().close();
        {
            Connection own("following");
            QSqlQuery q(own.database());
            QVERIFY(q.exec("UPDATE msg SET search_text=NULL WHERE id='a'"));
        }
        QCOMPARE(indexGives("following", "plum"), QStringList{"d"});
        QVERIFY(store().open("following"));
        QCOMPARE(searched("plum"), (QStringList{"a", "d"}));
        TRY_VERIFY(indexGives("following", "first") == QStringList{"a"});
        for (const QString &keyword : keywords)
            QCOMPARE(indexGives("following", keyword), rowsHolding("following", keyword));

        // A row another writer put in, past the index: found row by row until the store's next
        // write puts it in.
        store().close();
        {
            Connection own("following");
            QSqlQuery q(own.database());
            QVERIFY(q.exec("INSERT INTO msg (id, session_id, seq, sender_id, content, search_text) "
                           "VALUES ('e', 's', 5, 'alice', 'fifth plum', 'fifth plum')"));
        }
        QVERIFY(store().open("following"));
        QVERIFY(indexGives("following", "fifth").isEmpty());
        QCOMPARE(searched("plum"), (QStringList{"a", "d", "e"}));
        store().enqueue(message("f", 6, "sixth fig"));
        store().flush();
        QCOMPARE(indexGives("following", "fifth"), QStringList{"e"});
        // The newest row deleted, the next takes its place in the file.
        store().deleteMessage("s", "f");
        store().flush();
        store().enqueue(message("g", 7, "seventh kiwi"));
        store().flush();
        QCOMPARE(indexGives("following", "kiwi"), QStringList{"g"});
        QCOMPARE(searched("kiwi"), QStringList{"g"});
        for (const QString &keyword : keywords + QStringList{"fifth", "sixth", "kiwi", "wi"})
            QCOMPARE(indexGives("following", keyword), rowsHolding("following", keyword));

        // A text too long for the index is read whole by each search, until it is short.
        const QString longText = QStringLiteral("eighth plum ") +
                                 QString(searchindex::kLongestIndexed, QLatin1Char('x'));
        store().enqueue(message("h", 8, longText));
        store().enqueue(message("i", 9, longText));
        store().flush();
        QCOMPARE(searched("eighth plum"), (QStringList{"h", "i"}));
        QCOMPARE(longRows("following"), (QStringList{"h", "i"}));
        QVERIFY(indexGives("following", "eighth").isEmpty());
        store().enqueue(message("h", 8, "eighth plum, short"));
        store().flush();
        QCOMPARE(longRows("following"), QStringList{"i"});
        QCOMPARE(indexGives("following", "eighth"), QStringList{"h"});
        QCOMPARE(searched("plum"), (QStringList{"a", "d", "e", "h", "i"}));
        for (const QString &keyword : keywords + QStringList{"fifth", "eighth"})
            QCOMPARE(indexGives("following", keyword), rowsHolding("following", keyword));

        QVERIFY(store().clearSession("s"));
        store().flush();
        QVERIFY(searched("plum").isEmpty());
        QVERIFY(longRows("following").isEmpty());
        for (const QString &keyword : keywords + QStringList{"fifth", "kiwi", "eighth", "wi"})
            QVERIFY(indexGives("following", keyword).isEmpty());
    }

    // A peer's long text of characters that never repeat costs the search index nothing: the
    // index holds as many bytes after it as before, and a search still finds the text by any
    // piece of it.
    void aLongTextCostsTheIndexNothing()
    {
        QVERIFY(store().open("long-text"));
        store().enqueue(message("short", 1, "a short one"));
        store().flush();
        const qint64 before = indexBytes("long-text");
        QVERIFY(before > 0);
        QString text;
        for (int i = 0; i < 200000; ++i)
            text.append(QChar(0x4e00 + (i * 7919) % 20000));
        store().enqueue(message("long", 2, text));
        store().flush();
        QCOMPARE(indexBytes("long-text"), before);
        QCOMPARE(searched(text.mid(123456, 5)), QStringList{"long"});
        QCOMPARE(searched("short"), QStringList{"short"});
    }

    // An index whose own records are damaged, while the file is sound, fails to take a write's
    // rows: it is taken out, the write and a delete go through without it, the search reads row
    // by row, and the next open makes it anew.
    void aBrokenIndexStopsNoWrite()
    {
        QVERIFY(store().open("broken-index"));
        store().enqueueAll({message("a", 1, "first plum"), message("c", 3, "third plum")});
        store().flush();
        {
            Connection own("broken-index");
            QSqlQuery q(own.database());
            QVERIFY(q.exec("UPDATE msg_search_data SET block = x'ffffffff' WHERE id = 10"));
        }
        store().enqueue(message("b", 2, "second plum"));
        store().flush();
        QCOMPARE(rowsOnDisk("broken-index"), 3);
        QVERIFY(!store().writesFailing());
        store().deleteMessage("s", "c");
        store().flush();
        QCOMPARE(rowsOnDisk("broken-index"), 2);
        QCOMPARE(searched("second plum"), QStringList{"b"});
        QCOMPARE(searched("plum"), (QStringList{"a", "b"}));
        store().close();
        QVERIFY(store().open("broken-index"));
        QCOMPARE(searched("plum"), (QStringList{"a", "b"}));
        store().close();
        QCOMPARE(indexGives("broken-index", "plum"), (QStringList{"a", "b"}));
    }

    // A search's statements are compiled at its first slice, not at each: a search of many
    // slices compiles as many as a search of one, and the next search on the same connection
    // no more than its first query.
    void aSearchPreparesItsStatementsOnce()
    {
        writeSearchedFile("prepared");
        {
            // Row by row: the road of many slices.
            Connection own("prepared");
            searchindex::drop(own.database());
        }
        int oneSlice = 0;
        {
            Connection own("prepared");
            QVERIFY(own.isOpen());
            storesql::SearchStatements statements(own.database());
            QCOMPARE(searchInSlices(statements, QStringLiteral("ee"), kSearchedRows).size(), 1);
            oneSlice = own.compiled();
            QVERIFY(oneSlice > 0);
        }
        Connection own("prepared");
        storesql::SearchStatements statements(own.database());
        int slices = 0;
        QCOMPARE(searchInSlices(statements, QStringLiteral("ee"), 256, &slices).size(), 1);
        QVERIFY(slices > 20);
        QCOMPARE(own.compiled(), oneSlice);
        QCOMPARE(searchInSlices(statements, QStringLiteral("ee"), 256).size(), 1);
        QCOMPARE(own.compiled(), oneSlice + 1);
    }

    // A file written before the search kept its text beside the time, or before it had the
    // search index, or whose index lost what kept it with the rows (a table moved to a newer
    // layout), or whose index put texts in without their end, gains them at its next open,
    // filled with the rows already there, and the store's search finds in it as before.
    void anOlderFileGainsTheSearchIndex_data()
    {
        QTest::addColumn<QStringList>("dropped");
        const QStringList keepers = {"DROP TRIGGER msg_search_row_gone",
                                     "DROP TRIGGER msg_search_row_edited"};
        QTest::newRow("no text beside the time") << QStringList{"DROP INDEX ix_msg_seq_text"};
        QTest::newRow("no search index") << keepers + QStringList{"DROP TABLE msg_search"};
        QTest::newRow("an index left behind") << keepers;
        QTest::newRow("an index of the earlier layout")
            << keepers +
                   QStringList{
                       "DROP TABLE msg_search_upto",
                       "DROP TABLE msg_search",
                       "CREATE VIRTUAL TABLE msg_search USING fts5(search_text, content='', "
                       "detail=none, columnsize=0, tokenize='trigram case_sensitive 1')",
                       "INSERT INTO msg_search(rowid, search_text) SELECT rowid, search_text "
                       "FROM msg",
                       "CREATE TABLE msg_search_state (upto INTEGER NOT NULL)",
                       "INSERT INTO msg_search_state SELECT max(rowid) FROM msg",
                       "CREATE TRIGGER msg_search_removed AFTER DELETE ON msg BEGIN INSERT INTO "
                       "msg_search(msg_search, rowid, search_text) VALUES ('delete', old.rowid, "
                       "old.search_text); END",
                       "CREATE TRIGGER msg_search_changed AFTER UPDATE OF search_text ON msg "
                       "BEGIN INSERT INTO msg_search(msg_search, rowid, search_text) VALUES "
                       "('delete', old.rowid, old.search_text); INSERT INTO msg_search(rowid, "
                       "search_text) VALUES (new.rowid, new.search_text); END"};
    }
    void anOlderFileGainsTheSearchIndex()
    {
        QFETCH(QStringList, dropped);
        const QString account = QStringLiteral("older-index");
        QFile::remove(testsupport::storeFilePath(account));
        writeSearchedFile(account);
        {
            Connection own(account);
            QSqlQuery q(own.database());
            for (const QString &statement : dropped)
                QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
            // Written where nothing keeps the index.
            QVERIFY(q.exec("UPDATE msg SET content='a thimble', search_text='a thimble' WHERE "
                           "id='r17'"));
        }
        QVERIFY(store().open(account));
        for (const QString &keyword : {QStringLiteral("needle"), QStringLiteral("thimble")}) {
            QObject context;
            const std::shared_ptr<Heard> heard = ask(keyword, &context);
            QVERIFY(QTest::qWaitFor([&] { return heard->times > 0; }, 10000));
            QCOMPARE(heard->hits.size(), 1);
            QCOMPARE(ids(store().search(keyword, 10)), ids(heard->hits));
        }
        store().close();
        QCOMPARE(indexGives(account, "thimble"), QStringList{"r17"});
        QCOMPARE(indexGives(account, "needle"), QStringList{"r4321"});
        // Ending a text, and inside another.
        QCOMPARE(indexGives(account, "le"), (QStringList{"r17", "r4321"}));
        Connection own(account);
        QSqlQuery q(own.database());
        QVERIFY(q.exec("PRAGMA index_info(ix_msg_seq_text)"));
        QStringList columns;
        while (q.next())
            columns.append(q.value(2).toString());
        QCOMPARE(columns, (QStringList{"seq", "search_text"}));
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
