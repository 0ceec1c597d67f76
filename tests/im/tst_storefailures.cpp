// The message store when the disk or the file says no: nothing it did not write is called kept
// (so the IM server sends it again), the GUI thread's reads never wait for the writer, a file
// that is not a database is set aside beside itself and a fresh one opens. And the writer's queue
// in the order asked: what a search finds, what is kept, what is on disk after a close.
#include "im/MessageStore.h"
#include "support/ForeignLock.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyPath.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/WaitClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <cstring>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::failedWrites;
using testsupport::ForeignLock;
using testsupport::ids;
using testsupport::kFailureLogMs;
using testsupport::rowsOnDisk;
using testsupport::rowsWithId;
using testsupport::storeFilePath;

namespace {

MessageStore &store()
{
    return MessageStore::instance();
}

MessageInfo message(const QString &id, qint64 ms, const QString &content = QStringLiteral("x"))
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("s");
    m.senderId = QStringLiteral("amy");
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.content = content;
    m.kind = MessageKind::Text;
    m.status = QStringLiteral("received");
    return m;
}

// The write-ahead log's size limit the writer sets.
constexpr qint64 kJournalLimit = 8 * 1024 * 1024;
// Longer than an open waits for the writer before it, once that writer keeps failing.
constexpr qint64 kPastTheOpensWaitMs = 60 * 1000;
// The writer's pause after its first failed try; each pause after a failed try is twice the one
// before it.
constexpr qint64 kFirstPauseMs = 50;
// More reads of the waits' clock than the writer makes between a failed try and the first look
// of its pause (the try's time, its log line's): read this often after a move, the clock was
// looked at where the test put it, and what that look decided was done.
constexpr int kLooks = 3;

// Tries to open a fresh connection that failed, in the log (each logged).
int failedOpens(const testsupport::LogCapture &log)
{
    return int(log.offGuiThread().filter(QStringLiteral("打开本地消息库失败")).size());
}

QString account(const QString &base)
{
    static int run = 0;
    return base + QString::number(++run);
}

// Files beside the store's whose name says it was set aside.
QStringList setAside(const QString &account)
{
    const QString name = MessageStore::fileNameFor(account);
    return QDir(MessageStore::folder())
        .entryList({name + ".damaged-*"}, QDir::Files)
        .filter(QRegularExpression("\\.damaged-[0-9-]+$"));
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Which file is at the path, by device and inode; none when nothing is there.
std::optional<std::pair<quint64, quint64>> fileAt(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(quint64(st.st_dev), quint64(st.st_ino));
}

// The file at a path, kept alive under a second name (a hard link in the temporary folder) while
// this lives, wherever it is renamed or whichever of its names is removed: no file made
// meanwhile takes its inode, so the file at a path is this one only if it is.
class HeldFile
{
public:
    explicit HeldFile(const QString &path)
        : m_link(QDir::tempPath() + "/held-" + QString::number(++made))
    {
        QFile::remove(m_link);
        m_held =
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(m_link).constData()) == 0;
    }
    ~HeldFile() { QFile::remove(m_link); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool held() const { return m_held; }
    bool isAt(const QString &path) const { return m_held && fileAt(path) == fileAt(m_link); }

private:
    static inline int made = 0;
    const QString m_link;
    bool m_held = false;
};

// A write-ahead log and its index as SQLite leaves them beside a file another connection still
// has open, planted beside `path`: a table and its row that are in the log alone. Their bytes.
struct PlantedLog
{
    QByteArray wal;
    QByteArray shm;
};
PlantedLog plantLog(const QString &path)
{
    const QString donor = path + ".donor";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "donor");
        db.setDatabaseName(donor);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("PRAGMA journal_mode=WAL");
            q.exec("PRAGMA wal_autocheckpoint=0");
            q.exec("CREATE TABLE planted (x TEXT)");
            q.exec("INSERT INTO planted VALUES ('stale')");
            q.finish();
            QFile::copy(donor + "-wal", path + "-wal");
            QFile::copy(donor + "-shm", path + "-shm");
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("donor");
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(donor + suffix);
    return {bytesOf(path + "-wal"), bytesOf(path + "-shm")};
}

bool writeSql(const QString &path, const QStringList &statements)
{
    bool ok = QDir().mkpath(MessageStore::folder());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        ok = ok && db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements)
            ok = ok && q.exec(sql);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
    return ok;
}

// Every SQLite connection opened while it lives, the store's own included, holds its whole-file
// check (PRAGMA quick_check) as it begins until release(), through SQLite's own seams: an
// extension loaded into each connection, tracing its statements. A check held past kTryLimitMs
// goes on, and says so.
class HeldCheck
{
public:
    HeldCheck()
    {
        instance = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&HeldCheck::load));
    }
    ~HeldCheck()
    {
        release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&HeldCheck::load));
        instance = nullptr;
    }
    void release()
    {
        const QMutexLocker lock(&m_mutex);
        m_released = true;
        m_changed.wakeAll();
    }
    // Checks begun, and whether one was held until its time ran out.
    int begun() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_begun;
    }
    bool timedOut() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_timedOut;
    }
    bool onGuiThread() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_onGuiThread;
    }

private:
    static int load(sqlite3 *db, char **, const void *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &HeldCheck::traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned, void *, void *, void *sql)
    {
        if (instance && sql && std::strstr(static_cast<const char *>(sql), "quick_check"))
            instance->hold();
        return 0;
    }
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        ++m_begun;
        m_onGuiThread = m_onGuiThread || QThread::currentThread() == qApp->thread();
        const QDeadlineTimer until(kTryLimitMs);
        while (!m_released && !until.hasExpired())
            m_changed.wait(&m_mutex, until);
        m_timedOut = m_timedOut || !m_released;
    }

    static inline HeldCheck *instance = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_released = false;
    bool m_timedOut = false;
    bool m_onGuiThread = false;
    int m_begun = 0;
};

// While it lives, each line of a failed write takes the waits' clock `takesMs` on as it is logged:
// a log that takes that long to get out (a blocked stderr). Lines are passed on.
class SlowFailureLog
{
public:
    SlowFailureLog(testsupport::WaitClock &clock, qint64 takesMs)
        : m_clock(clock)
        , m_takesMs(takesMs)
    {
        instance = this;
        m_previous = qInstallMessageHandler(&SlowFailureLog::logged);
    }
    ~SlowFailureLog()
    {
        qInstallMessageHandler(m_previous);
        instance = nullptr;
    }
    int failedWrites() const { return m_failedWrites.load(); }

private:
    static void logged(QtMsgType type, const QMessageLogContext &context, const QString &line)
    {
        if (line.startsWith(QStringLiteral("[MessageStore] 写入失败:"))) {
            ++instance->m_failedWrites;
            instance->m_clock.forward(instance->m_takesMs);
        }
        if (instance->m_previous)
            instance->m_previous(type, context, line);
    }

    static inline SlowFailureLog *instance = nullptr;
    testsupport::WaitClock &m_clock;
    const qint64 m_takesMs;
    QtMessageHandler m_previous = nullptr;
    std::atomic<int> m_failedWrites{0};
};

} // namespace

class TestStoreFailures : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        m_clock.run();
        store().close();
    }

    // Another program holds the file's write lock: what is queued meanwhile, rows or deletes, is
    // not called kept, and nothing after it; the GUI thread's reads show it all the same. Once
    // the lock goes, everything is written once and called kept in the order asked.
    void aForeignLockHoldsBackTheKept_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("rows") << "rows";
        QTest::newRow("a delete") << "delete";
        QTest::newRow("a clear") << "clear";
    }
    void aForeignLockHoldsBackTheKept()
    {
        QFETCH(QString, what);
        const QString name = account("locked");
        QVERIFY(store().open(name));
        store().enqueueAll({message("old1", 1), message("old2", 2)});
        store().flush();
        QCOMPARE(rowsOnDisk(name), 2);

        auto lock = std::make_unique<ForeignLock>(storeFilePath(name));
        QVERIFY(lock->held());
        QStringList kept;
        if (what == "rows") {
            store().enqueue(message("new", 3));
        } else if (what == "delete") {
            store().deleteMessage("s", "old1");
        } else {
            QVERIFY(store().clearSession("s"));
        }
        store().whenKept([&] { kept << "first"; });
        store().enqueue(message("later", 4));
        store().whenKept([&] { kept << "second"; });
        const QStringList shown = ids(store().loadPage("s", 0, 10));
        // The writer says its try and its retry failed: nothing is called kept meanwhile.
        TRY_VERIFY(store().writesFailing());
        QCoreApplication::processEvents();
        QVERIFY2(kept.isEmpty(), qPrintable(kept.join(',')));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), shown);
        const QStringList expected = what == "rows" ? QStringList{"old1", "old2", "new", "later"}
                                     : what == "delete" ? QStringList{"old2", "later"}
                                                        : QStringList{"later"};
        QCOMPARE(shown, expected);
        QCOMPARE(rowsOnDisk(name), 2);

        lock.reset();
        QTRY_COMPARE_WITH_TIMEOUT(kept, (QStringList{"first", "second"}), 20000);
        QCOMPARE(rowsOnDisk(name), expected.size());
        QCOMPARE(ids(store().loadPage("s", 0, 10)), expected);
    }

    // A file that is not a database, or fails its check, is set aside beside itself, byte for
    // byte, and a fresh store opens and keeps what it is given.
    void aDamagedFileIsSetAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("noise") << "noise";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("header of a database, noise after") << "header";
    }
    void aDamagedFileIsSetAside()
    {
        QFETCH(QString, damage);
        const QString name = account("damaged");
        const QString path = storeFilePath(name);
        QVERIFY(QDir().mkpath(MessageStore::folder()));
        QByteArray bytes;
        if (damage == "noise") {
            for (int i = 0; i < 8192; ++i)
                bytes.append(char(QRandomGenerator::global()->bounded(256)));
        } else {
            QVERIFY(store().open(name));
            QList<MessageInfo> rows;
            for (int i = 0; i < 2000; ++i)
                rows.append(message(QString::number(i), i, QString(200, 'r')));
            store().enqueueAll(rows);
            store().flush();
            store().close();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
            QVERIFY(bytes.size() > 100000);
            if (damage == "truncated") {
                bytes.truncate(bytes.size() / 2);
            } else {
                for (int i = 100; i < bytes.size(); i += 7)
                    bytes[i] = char(i * 31);
            }
            QFile::remove(path + "-wal");
            QFile::remove(path + "-shm");
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        }

        QVERIFY(store().open(name));
        // The whole file is checked on the writer after the open, before anything else there.
        TRY_COMPARE(store().trouble(), MessageStore::Trouble::SetAside);
        const QStringList aside = setAside(name);
        QCOMPARE(aside.size(), 1);
        QFile kept(MessageStore::folder() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);

        store().enqueue(message("fresh", 1));
        bool written = false;
        store().whenKept([&] { written = true; });
        TRY_VERIFY(written);
        QCOMPARE(rowsWithId(name, "fresh"), QStringList{"s|amy|x"});
        store().close();
        // Set aside once: the fresh file opens as it is from then on.
        QVERIFY(store().open(name));
        QCOMPARE(setAside(name).size(), 1);
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"fresh"});
    }

    // The log beside a damaged file goes aside with it, byte for byte: it holds what was written
    // since the file's last checkpoint. Left at the path, the fresh file's connection would take
    // it for its own: SQLite drops a log it finds beside an empty file, and maps the index.
    void aDamagedFilesLogGoesAsideWithIt()
    {
        const QString name = account("damagedlog");
        const QString path = storeFilePath(name);
        QVERIFY(QDir().mkpath(MessageStore::folder()));
        const PlantedLog log = plantLog(path);
        QVERIFY(!log.wal.isEmpty() && !log.shm.isEmpty());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(8192, '\x5a')), 8192);
        }
        QVERIFY(store().open(name));
        QCOMPARE(store().trouble(), MessageStore::Trouble::SetAside);
        const QString aside = store().setAsideAs();
        QCOMPARE(bytesOf(aside), QByteArray(8192, '\x5a'));
        QCOMPARE(bytesOf(aside + "-wal"), log.wal);
        QCOMPARE(bytesOf(aside + "-shm"), log.shm);
        for (const char *suffix : {"-wal", "-shm"})
            QVERIFY(fileAt(path + suffix) != fileAt(aside + suffix));
        store().enqueue(message("fresh", 1));
        store().flush();
        store().close();
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"fresh"});
    }

    // The open the sign-in waits for reads the file's schema alone: the check of the whole file
    // runs on the writer once the window goes on, the read of the last messages the sign-in
    // asks, and a row written meanwhile, behind it; what is read on the GUI thread meanwhile is
    // the file as it is.
    void theOpenDoesNotWaitForTheWholeFileCheck()
    {
        const QString name = account("checked");
        QVERIFY(store().open(name));
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        store().close();
        HeldCheck held;
        QVERIFY(store().open(name));
        TRY_COMPARE(held.begun(), 1);
        QVERIFY(!held.onGuiThread());
        QCOMPARE(ids(store().loadPage("s", 0, 10)), (QStringList{"a", "b"}));
        QObject context;
        QHash<QString, MessageInfo> last;
        store().startLoadLastMessages(&context,
                                      [&](const QHash<QString, MessageInfo> &got) { last = got; });
        store().enqueue(message("c", 3));
        bool kept = false;
        store().whenKept([&] { kept = true; });
        store().handOver();
        QCoreApplication::processEvents();
        QVERIFY(!kept && last.isEmpty());
        held.release();
        TRY_VERIFY(kept && !last.isEmpty());
        QCOMPARE(last.value("s").msgId, QStringLiteral("c"));
        QVERIFY(!held.timedOut());
        QCOMPARE(store().trouble(), MessageStore::Trouble::None);
    }

    // The writer checks the whole file once it has told the open what it found: a file whose
    // schema reads and whose pages that check finds damaged is set aside after the open returned,
    // and the writer tells so among what it did, as it tells nothing the open itself found.
    void theWholeFileCheckComesAfterTheOpenReturned()
    {
        const QString name = account("checkafter");
        const QString path = storeFilePath(name);
        QVERIFY(
            writeSql(path, {"CREATE TABLE msg (session_id TEXT NOT NULL, sender_id TEXT NOT "
                            "NULL, id TEXT NOT NULL, PRIMARY KEY (session_id, sender_id, id))",
                            "CREATE TABLE filler (x BLOB)",
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 200) INSERT INTO filler SELECT randomblob(1000) FROM n"}));
        {
            // The schema is on the first page, the filler's rows in the middle of the file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 100000);
            QVERIFY(file.seek(file.size() / 2));
            QCOMPARE(file.write(QByteArray(4096, '\xff')), 4096);
        }
        // The store's writers end first: this test's is the only one.
        store().quit();
        StoreWorker::Rules rules;
        rules.codec = {&MessageStore::messageKey, &MessageStore::readMessageRow};
        rules.ensureSchema = [](QSqlDatabase &) { return true; };
        rules.move = [](QSqlDatabase &) { return 0; };
        StoreWorker writer(path, rules);
        QCOMPARE(writer.open(), StoreWorker::Opening::Open);
        QVERIFY(writer.waitFor(writer.lastAsked(), -1, kTryLimitMs));
        const QList<StoreWorker::Outcome> done = writer.takeDone();
        QVERIFY(!done.isEmpty());
        const auto *fare = std::get_if<StoreWorker::Fare>(&done.first());
        QVERIFY2(fare && fare->change == StoreWorker::Fare::Change::SetAside,
                 "the file was checked before the open returned");
        QCOMPARE(done.size(), 2);
        QCOMPARE(fare->detail, writer.setAsideAs());
        QVERIFY(QFile::exists(fare->detail));
        const auto *opened = std::get_if<StoreWorker::Done>(&done.last());
        QVERIFY(opened && opened->ok);
    }

    // Another program's database is a database: its tables stay, the store's goes beside them.
    void anotherProgramsDatabaseKeepsItsTables()
    {
        const QString name = account("foreign");
        QVERIFY(
            writeSql(storeFilePath(name), {"CREATE TABLE notes (id INTEGER PRIMARY KEY, t TEXT)",
                                           "INSERT INTO notes (t) VALUES ('keep me')"}));
        QVERIFY(store().open(name));
        QVERIFY(setAside(name).isEmpty());
        store().enqueue(message("m", 1));
        store().flush();
        QCOMPARE(rowsOnDisk(name), 1);
        store().close();
        QVERIFY(writeSql(storeFilePath(name), {"INSERT INTO notes (t) VALUES ('still here')"}));
    }

    // A store that did not open at the sign-in (its folder read-only, or a folder where its file
    // should be) keeps trying, as the writer does after a failure: what is queued meanwhile waits,
    // nothing is called kept and reads find nothing; once the file can be made the store opens
    // on its own, without a restart, writes what waited, and the notice goes.
    void aStoreThatDidNotOpenOpensOnceItCan_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("the store's folder read-only") << true;
        QTest::newRow("a folder where the file should be") << false;
    }
    void aStoreThatDidNotOpenOpensOnceItCan()
    {
        QFETCH(bool, readOnlyFolder);
        const QString name = account("unopenable");
        const QString path = storeFilePath(name);
        QVERIFY(QDir().mkpath(MessageStore::folder()));
        std::unique_ptr<testsupport::ReadOnlyPath> folder;
        if (readOnlyFolder) {
            folder = std::make_unique<testsupport::ReadOnlyPath>(MessageStore::folder());
            if (!folder->held())
                QSKIP("the store's folder cannot be made read-only here");
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        QSignalSpy opened(&store(), &MessageStore::opened);
        QVERIFY(!store().open(name));
        QVERIFY(!store().isOpen());
        QCOMPARE(store().trouble(), MessageStore::Trouble::NotOpened);
        store().enqueue(message("waited", 1));
        bool kept = false;
        store().whenKept([&] { kept = true; });
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        QCOMPARE(store().pendingCount(), 1);
        if (readOnlyFolder)
            folder.reset();
        else
            QVERIFY(QDir(path).removeRecursively());
        TRY_COMPARE(opened.count(), 1);
        QVERIFY(store().isOpen());
        QCOMPARE(store().trouble(), MessageStore::Trouble::None);
        TRY_COMPARE(rowsWithId(name, "waited"), QStringList{"s|amy|x"});
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"waited"});
        QVERIFY(!kept);
    }

    // A store that did not open tries again once its pause is over by the waits' clock, not
    // before, each pause twice the one before it, and opens once the cause is gone, what waited
    // for it written then. The clock held, each try comes as the test moves it on.
    void aFailedOpenIsTriedAgainAfterItsPause_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("a folder where the file should be") << "folder";
        QTest::newRow("the store's folder read-only") << "read-only";
        QTest::newRow("another program's lock") << "lock";
    }
    void aFailedOpenIsTriedAgainAfterItsPause()
    {
        QFETCH(QString, cause);
        // The writer a test before let go ends first: the open waits for it, and the clock will
        // stand still.
        store().quit();
        const QString name = account("retried");
        const QString path = storeFilePath(name);
        QVERIFY(QDir().mkpath(MessageStore::folder()));
        std::unique_ptr<testsupport::ReadOnlyPath> folder;
        std::unique_ptr<ForeignLock> lock;
        if (cause == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (cause == "read-only") {
            folder = std::make_unique<testsupport::ReadOnlyPath>(MessageStore::folder());
            if (!folder->held())
                QSKIP("the store's folder cannot be made read-only here");
        } else {
            lock = std::make_unique<ForeignLock>(path);
            QVERIFY(lock->held());
        }
        testsupport::LogCapture log;
        m_clock.hold();
        QSignalSpy opened(&store(), &MessageStore::opened);
        QVERIFY(!store().open(name));
        store().enqueue(message("waited", 1));
        // A store that gives up on its open drops what waited for it.
        const auto gaveUp = [] { return store().pendingCount() == 0; };
        // Each try comes when the clock reaches the last one's time and the pause, not before:
        // the clock stands at the last try's time once the writer looked at it in its pause.
        qint64 pause = kFirstPauseMs;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(m_clock.readAgain(kLooks, gaveUp), "the open was not tried again");
            const int tries = failedOpens(log);
            m_clock.forward(pause - 1);
            QVERIFY2(m_clock.readAgain(kLooks, gaveUp), "the open was not tried again");
            QCOMPARE(failedOpens(log), tries);
            m_clock.forward(1);
            const auto tried = [&] { return failedOpens(log) > tries; };
            (void)m_clock.readAgain(kLooks, tried);
            QVERIFY2(tried(), "the open was not tried again once its pause was over");
            pause *= 2;
        }
        QVERIFY(!store().isOpen());
        QCOMPARE(store().pendingCount(), 1);
        // The cause goes while the writer pauses: its next try opens the file.
        QVERIFY(m_clock.readAgain(kLooks));
        folder.reset();
        lock.reset();
        if (cause == "folder")
            QVERIFY(QDir(path).removeRecursively());
        m_clock.forward(pause);
        (void)m_clock.readAgain(kLooks, [&] { return !opened.isEmpty(); });
        QCOMPARE(opened.count(), 1);
        QCOMPARE(store().trouble(), MessageStore::Trouble::None);
        TRY_COMPARE(rowsWithId(name, "waited"), QStringList{"s|amy|x"});
    }

    // A store that did not open and is let go (the user signs out) stops trying at once: the next
    // open does not wait for it, and nothing it was given is written.
    void aStoreThatDidNotOpenStopsTryingWhenLetGo()
    {
        const QString name = account("letgo");
        QVERIFY(QDir().mkpath(storeFilePath(name)));
        QVERIFY(!store().open(name));
        store().enqueue(message("lost", 1));
        store().handOver();
        store().close();
        QVERIFY(QDir(storeFilePath(name)).removeRecursively());
        QVERIFY(store().open(account("next")));
        QVERIFY(!QFile::exists(storeFilePath(name)));
    }

    // Deletes an earlier run kept beside the file are applied before anything after the open is
    // called kept; while another program's lock holds them up, reads already leave out what
    // they delete, and a message arriving meanwhile is kept after them, not deleted by them.
    void keptDeletesGoFirst()
    {
        const QString name = account("keptdeletes");
        QVERIFY(store().open(name));
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        store().close();
        {
            QFile deletes(MessageStore::deletesFileFor(storeFilePath(name)));
            QVERIFY(deletes.open(QIODevice::WriteOnly));
            deletes.write(R"([{"kind":2,"values":["s"]}])");
        }
        auto lock = std::make_unique<ForeignLock>(storeFilePath(name));
        QVERIFY(lock->held());
        QVERIFY(store().open(name));
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        store().enqueue(message("arrived", 3));
        store().handOver();
        bool kept = false;
        store().whenKept([&] { kept = true; });
        // The writer has tried the deletes and its retry under the lock, the row behind them.
        TRY_VERIFY(store().writesFailing());
        QVERIFY(!kept);
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"arrived"});
        QCOMPARE(rowsOnDisk(name), 2);
        lock.reset();
        QTRY_VERIFY_WITH_TIMEOUT(kept, 20000);
        QCOMPARE(rowsOnDisk(name), 1);
        QVERIFY(!QFile::exists(MessageStore::deletesFileFor(storeFilePath(name))));
        store().close();
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"arrived"});
    }

    // A clear or delete the user saw holds from the moment it was reported, whatever becomes of
    // the writer: it is kept beside the file until applied.
    void aReportedDeleteHoldsAfterARestart_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("a clear") << "clear" << QStringList{};
        QTest::newRow("a delete") << "delete" << QStringList{"b"};
        QTest::newRow("one sender's delete") << "sender" << QStringList{"a"};
    }
    void aReportedDeleteHoldsAfterARestart()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, left);
        const QString name = account("clear");
        QVERIFY(store().open(name));
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        auto lock = std::make_unique<ForeignLock>(storeFilePath(name));
        if (what == "clear")
            QVERIFY(store().clearSession("s"));
        else if (what == "delete")
            store().deleteMessage("s", "a");
        else
            store().deleteMessage("s", "amy", "b");
        QVERIFY(QFile::exists(MessageStore::deletesFileFor(storeFilePath(name))));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), left);
        // The closed store's writer is given up when the next open's wait for it ends, once it
        // has been failing longer than that wait: the clock moved past it. The delete stays in
        // its file.
        TRY_VERIFY(store().writesFailing());
        m_clock.forward(kPastTheOpensWaitMs);
        lock->releaseAfter(60000);
        store().close();
        QCOMPARE(rowsOnDisk(name), 2);
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), left);
        lock.reset();
        store().flush();
        QCOMPARE(rowsOnDisk(name), left.size());
        QVERIFY(!QFile::exists(MessageStore::deletesFileFor(storeFilePath(name))));
    }

    // The store's file removed while open, its folder with it, or the file replaced by an empty
    // one: what the writer's connection still reaches of the file that went, every row called
    // kept before, is copied into the file made at the path, and what is written after it is
    // written again into that file before it is called kept: at once, or while the folder is
    // away by a fresh connection on the writer's pause once it is back; the reader follows, the
    // user is told, and after a restart nothing called kept is missing. The log and its index
    // left at the path of a file that went were that file's: the new file starts its own, never
    // maps that index nor reads that log.
    void aFileGoneWhileOpenIsMadeAgain_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("the file removed") << "file";
        QTest::newRow("the folder removed, then made again") << "folder";
        QTest::newRow("the file replaced by an empty one") << "replaced";
    }
    void aFileGoneWhileOpenIsMadeAgain()
    {
        QFETCH(QString, gone);
        const QString name = account("gone");
        QVERIFY(store().open(name));
        QList<MessageInfo> before;
        for (int i = 0; i < 300; ++i)
            before.append(message(QStringLiteral("e%1").arg(i), 10 + i));
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        store().enqueueAll(before);
        store().flush();
        const QString path = storeFilePath(name);
        const HeldFile wal(path + "-wal");
        const HeldFile shm(path + "-shm");
        QVERIFY(wal.held() && shm.held());
        if (gone == "folder") {
            QVERIFY(QDir(MessageStore::folder()).removeRecursively());
        } else {
            QVERIFY(QFile::remove(path));
            if (gone == "replaced") {
                QFile empty(path);
                QVERIFY(empty.open(QIODevice::WriteOnly));
            }
        }
        QSignalSpy told(&store(), &MessageStore::troubleChanged);
        testsupport::LogCapture log;
        m_clock.hold();
        bool kept = false;
        store().enqueueAll({message("c", 1000), message("d", 1001)});
        store().whenKept([&] { kept = true; });
        store().handOver();
        if (gone == "folder") {
            // Written into the file that went, the rows would be called kept.
            TRY_VERIFY(failedWrites(log) > 0 || kept);
            QCoreApplication::processEvents();
            QVERIFY(!kept);
            QVERIFY(QDir().mkpath(MessageStore::folder()));
            // Its pause over, the writer opens a fresh connection from the second failed try on.
            const auto written = [&] { return kept; };
            QVERIFY(nextTry(log, written) || nextTry(log, written));
        } else {
            // Into the file made again at once: not after a failed try and a pause.
            TRY_VERIFY(kept || failedWrites(log) > 0);
            QVERIFY(kept);
        }
        QCOMPARE(store().trouble(), MessageStore::Trouble::FileGone);
        QCOMPARE(told.count(), 1);
        QVERIFY(!wal.isAt(path + "-wal"));
        QVERIFY(!shm.isAt(path + "-shm"));
        const QStringList all = QStringList{"a", "b"} + ids(before) + QStringList{"c", "d"};
        QCOMPARE(ids(store().loadPage("s", 0, 1000)), all);
        store().close();
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 1000)), all);
        QCOMPARE(rowsOnDisk(name), all.size());
        QVERIFY(QDir(MessageStore::folder())
                    .entryList({"*.gone-*"}, QDir::Files)
                    .filter(QRegularExpression("\\.db\\.gone-"))
                    .isEmpty());
    }

    // The writer a sign-out let go still cannot write when the next open gives it up: the own
    // messages it did not write are kept beside the store's file and written by that open, after
    // the deletes kept before them; one the user deleted after it was handed over stays deleted,
    // and a received one is left to the IM server, which hands it on again.
    void anUnwrittenOwnMessageIsKeptForTheNextOpen()
    {
        const QString name = account("ownkept");
        const QString path = storeFilePath(name);
        QVERIFY(store().open(name));
        store().enqueue(message("old", 1));
        store().flush();
        auto lock = std::make_unique<ForeignLock>(path);
        QVERIFY(lock->held());
        QVERIFY(store().clearSession("s"));
        MessageInfo mine = message("mine", 2);
        mine.senderId = QStringLiteral("me");
        mine.isSelf = true;
        mine.status = QStringLiteral("sending");
        MessageInfo deleted = mine;
        deleted.msgId = QStringLiteral("deleted");
        store().enqueueAll({mine, deleted, message("theirs", 3)});
        store().handOver();
        store().deleteMessage("s", "deleted");
        TRY_VERIFY(store().writesFailing());
        m_clock.forward(kPastTheOpensWaitMs);
        lock->releaseAfter(60000);
        store().close();
        QVERIFY(store().open(name));
        QVERIFY(QFile::exists(MessageStore::ownRowsFileFor(path)));
        const QList<MessageInfo> shown = store().loadPage("s", 0, 10);
        QCOMPARE(ids(shown), QStringList{"mine"});
        QCOMPARE(shown.first().status, QStringLiteral("sending"));
        QVERIFY(shown.first().isSelf);
        QCOMPARE(store().loadSending(10).size(), 1);
        lock.reset();
        store().flush();
        QCOMPARE(rowsOnDisk(name), 1);
        QCOMPARE(rowsWithId(name, "mine").size(), 1);
        QVERIFY(!QFile::exists(MessageStore::ownRowsFileFor(path)));
        store().close();
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"mine"});
    }

    // A log line that takes long to get out does not lengthen the writer's pause, which counts
    // from the failed try: each line here takes the held clock past the pause and the next, so
    // the writer goes on trying with no move of the test's own.
    void aSlowLogLineDoesNotLengthenThePause()
    {
        const QString name = account("slowlog");
        QVERIFY(store().open(name));
        store().enqueue(message("a", 1));
        store().flush();
        m_clock.hold();
        auto lock = std::make_unique<ForeignLock>(storeFilePath(name));
        QVERIFY(lock->held());
        bool kept = false;
        {
            SlowFailureLog slow(m_clock, kFailureLogMs);
            store().enqueue(message("b", 2));
            store().whenKept([&] { kept = true; });
            store().handOver();
            TRY_VERIFY(slow.failedWrites() >= 3);
            lock.reset();
            TRY_VERIFY(kept);
        }
        QCOMPARE(rowsOnDisk(name), 2);
    }

    // The writer's next try comes when the clock reaches its failed try and the pause, not the
    // end of the try's log line and the pause: a line that takes the clock on part of the pause
    // leaves the rest of it. The lock goes while the writer pauses, so its next try passes.
    void thePauseCountsFromTheFailedTry()
    {
        const QString name = account("pausefrom");
        QVERIFY(store().open(name));
        store().enqueue(message("a", 1));
        store().flush();
        m_clock.hold();
        auto lock = std::make_unique<ForeignLock>(storeFilePath(name));
        QVERIFY(lock->held());
        constexpr qint64 kLineTakesMs = kFirstPauseMs / 2 + 5;
        SlowFailureLog slow(m_clock, kLineTakesMs);
        bool kept = false;
        const auto written = [&] { return kept; };
        store().enqueue(message("b", 2));
        store().whenKept([&] { kept = true; });
        store().handOver();
        TRY_COMPARE(slow.failedWrites(), 1);
        lock.reset();
        m_clock.forward(kFirstPauseMs - kLineTakesMs - 1);
        QVERIFY(m_clock.readAgain(kLooks, written));
        QVERIFY(!kept);
        m_clock.forward(1);
        (void)m_clock.readAgain(kLooks, written);
        QVERIFY2(kept, "the writer still paused once the clock reached its failed try and pause");
        QCOMPARE(slow.failedWrites(), 1);
        QCOMPARE(rowsOnDisk(name), 2);
    }

    // While the writer pauses between its tries, jobs asked meanwhile wait for the pause to end:
    // the waits' clock held, a hundred of them, each given the writer's turn, bring no try. The
    // store's folder is gone, so each try fails at once, and from the second failure on each
    // opens a fresh connection first, which logs that it did not open.
    void aNewJobDoesNotCutTheRetryPauseShort()
    {
        const QString name = account("pause");
        QVERIFY(store().open(name));
        store().enqueue(message("a", 1));
        store().flush();
        testsupport::LogCapture log(false);
        m_clock.hold();
        QVERIFY(QDir(MessageStore::folder()).removeRecursively());
        store().enqueue(message("b", 2));
        store().handOver();
        // Written into the file that went, the row would leave the queue.
        TRY_VERIFY(failedWrites(log) > 0 || store().pendingCount() == 0);
        QCOMPARE(store().pendingCount(), 1);
        QVERIFY(!nextTry(log, [] { return false; }));
        // Told after the try's log line, as the writer pauses.
        TRY_VERIFY(store().writesFailing());
        const int opens = failedOpens(log);
        constexpr int kJobs = 100;
        for (int i = 0; i < kJobs; ++i) {
            store().enqueue(message(QStringLiteral("j%1").arg(i), 10 + i));
            store().handOver();
            QThread::usleep(2000);
        }
        QCOMPARE(failedOpens(log), opens);
        QCOMPARE(failedWrites(log), 2);
        bool kept = false;
        store().whenKept([&] { kept = true; });
        QVERIFY(QDir().mkpath(MessageStore::folder()));
        // The next try's fresh connection finds the folder back.
        QVERIFY(nextTry(log, [&] { return kept; }));
        // The row written before the folder went is copied into the file made again.
        QCOMPARE(rowsOnDisk(name), kJobs + 2);
    }

    // The store's file and its log made read-only while open, as a folder made read-only for a
    // while, or the file read-only when the store opens (its connection then read-only for good):
    // the writer's tries fail and nothing is called kept; once they are writable again the writer
    // writes on its own, with no restart.
    void aFileWritableAgainIsWrittenWithoutARestart_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("made read-only while open") << false;
        QTest::newRow("read-only when the store opens") << true;
    }
    void aFileWritableAgainIsWrittenWithoutARestart()
    {
        QFETCH(bool, atOpen);
        const QString name = account("readonly");
        const QString path = storeFilePath(name);
        QVERIFY(store().open(name));
        store().enqueue(message("a", 1));
        store().flush();
        if (atOpen)
            store().close();
        bool kept = false;
        testsupport::LogCapture tries;
        m_clock.hold();
        {
            testsupport::ReadOnlyPath file(path);
            std::unique_ptr<testsupport::ReadOnlyPath> log;
            if (!atOpen)
                log = std::make_unique<testsupport::ReadOnlyPath>(path + "-wal");
            if (!file.held() || (log && !log->held()))
                QSKIP("the store's file cannot be made read-only here");
            if (atOpen)
                QVERIFY(store().open(name));
            store().enqueue(message("b", 2));
            store().whenKept([&] { kept = true; });
            store().handOver();
            // A row the writer dropped would be called kept.
            TRY_VERIFY(failedWrites(tries) > 0 || kept);
            QCoreApplication::processEvents();
            QVERIFY(!kept);
        }
        // Its pause over, the writer opens a fresh connection from the second failed try on.
        const auto written = [&] { return kept; };
        QVERIFY(nextTry(tries, written) || nextTry(tries, written));
        QVERIFY(!store().writesFailing());
        store().close();
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), (QStringList{"a", "b"}));
        QCOMPARE(rowsOnDisk(name), 2);
    }

    // The store's file replaced by a copy of itself while open (a backup tool putting it back):
    // the writer writes what follows into the file at the path, and nothing written before or
    // after is missing after a restart. The log at the path, the file that went's, is not read
    // into the copy: the copy starts a log of its own.
    void aFileReplacedByACopyKeepsEverything()
    {
        const QString name = account("copied");
        const QString path = storeFilePath(name);
        QVERIFY(store().open(name));
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        const HeldFile wal(path + "-wal");
        const HeldFile shm(path + "-shm");
        QVERIFY(wal.held() && shm.held());
        QFile::remove(path + ".copy");
        QVERIFY(QFile::copy(path, path + ".copy"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + ".copy", path));
        bool kept = false;
        store().enqueue(message("c", 3));
        store().whenKept([&] { kept = true; });
        store().handOver();
        TRY_VERIFY(kept);
        QVERIFY(!wal.isAt(path + "-wal"));
        QVERIFY(!shm.isAt(path + "-shm"));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), (QStringList{"a", "b", "c"}));
        store().close();
        QVERIFY(store().open(name));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), (QStringList{"a", "b", "c"}));
        QCOMPARE(rowsOnDisk(name), 3);
    }

    // The search on the GUI thread leaves out a clear not yet applied, as pages do, and still
    // finds as many hits as asked in the rest of the file.
    void aSearchBesideAHeldClearFindsTheRest()
    {
        const QString name = account("searchclear");
        QVERIFY(store().open(name));
        QList<MessageInfo> rows;
        for (int i = 0; i < 5; ++i) {
            MessageInfo other = message(QStringLiteral("t%1").arg(i), 10 + i, "fig");
            other.sessionId = QStringLiteral("t");
            rows.append(other);
        }
        for (int i = 0; i < 20; ++i)
            rows.append(message(QStringLiteral("s%1").arg(i), 100 + i, "fig"));
        store().enqueueAll(rows);
        store().flush();
        ForeignLock lock(storeFilePath(name));
        QVERIFY(lock.held());
        QVERIFY(store().clearSession("s"));
        QCOMPARE(ids(store().search("fig", 5)), (QStringList{"t0", "t1", "t2", "t3", "t4"}));
    }

    // A row the table can never hold is dropped and logged; the rows beside it in its batch are
    // kept, and the batch is called kept.
    void aRowTheTableRefusesIsDroppedAlone()
    {
        const QString name = account("refused");
        QVERIFY(store().open(name));
        MessageInfo refused = message("bad", 2);
        refused.sessionId = QString(); // the table's conversation may not be null
        bool kept = false;
        store().enqueueAll({message("a", 1), refused, message("c", 3)});
        store().whenKept([&] { kept = true; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("该条无法保存"));
        store().flush();
        QVERIFY(kept);
        QVERIFY(!store().writesFailing());
        QCOMPARE(rowsOnDisk(name), 2);
        QCOMPARE(ids(store().loadPage("s", 0, 10)), (QStringList{"a", "c"}));
    }

    // The write-ahead log comes back under its size limit once it was checkpointed, with
    // batches too small for a truncating checkpoint: the limit alone bounds it.
    void theLogIsBoundedByItsSizeLimit()
    {
        const QString name = account("journal");
        QVERIFY(store().open(name));
        const QString bulk(10 * 1024, QLatin1Char('w'));
        QList<MessageInfo> first;
        for (int i = 0; i < 900; ++i)
            first.append(message(QStringLiteral("f%1").arg(i), i + 1, bulk));
        store().enqueueAll(first);
        store().flush();
        QList<MessageInfo> second;
        for (int i = 0; i < 200; ++i)
            second.append(message(QStringLiteral("g%1").arg(i), 1000 + i, bulk));
        store().enqueueAll(second);
        store().flush();
        const QString log = storeFilePath(name) + "-wal";
        QVERIFY(QFileInfo(log).size() > kJournalLimit);
        store().enqueue(message("last", 5000));
        store().flush();
        QVERIFY2(QFileInfo(log).size() <= kJournalLimit,
                 qPrintable(QString::number(QFileInfo(log).size())));
        QCOMPARE(rowsOnDisk(name), 1101);
    }

    // The writer tells which rows of a batch the file did not hold: a message handed on again
    // after it was stored is not among them.
    void freshRowsAreTold()
    {
        const QString name = account("fresh");
        QVERIFY(store().open(name));
        QSignalSpy fresh(&store(), &MessageStore::freshRowsWritten);
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        store().enqueueAll({message("b", 2), message("c", 3)});
        store().flush();
        QCOMPARE(fresh.size(), 2);
        QStringList first = fresh.at(0).at(0).toStringList();
        first.sort();
        QCOMPARE(first, (QStringList{MessageStore::rowKey(message("a", 1)),
                                     MessageStore::rowKey(message("b", 2))}));
        QCOMPARE(fresh.at(1).at(0).toStringList(),
                 QStringList{MessageStore::rowKey(message("c", 3))});
    }

    // The writer's queue in the order asked. Each step: "w id content" queues a row, "d id"
    // deletes it, "clear" clears the conversation, "s keyword" searches, "k" waits to be called
    // kept. Then the store closes and the file is read.
    void queueInterleavings_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("onDisk");
        QTest::newRow("write, search")
            << QStringList{"w a fig", "s fig", "k"} << QStringList{"a"} << 1 << QStringList{"a"};
        QTest::newRow("write, delete, search") << QStringList{"w a fig", "k", "d a", "s fig", "k"}
                                               << QStringList{""} << 2 << QStringList{};
        QTest::newRow("search, then a later write")
            << QStringList{"w a fig", "s fig", "w b fig", "s fig"} << QStringList{"a", "a b"} << 0
            << QStringList{"a", "b"};
        QTest::newRow("clear between writes")
            << QStringList{"w a fig", "w b fig", "clear", "w c fig", "s fig", "k"}
            << QStringList{"c"} << 1 << QStringList{"c"};
        QTest::newRow("write again after a search took the first copy")
            << QStringList{"w a fig", "s fig", "w a plum", "s plum", "s fig", "k"}
            << QStringList{"a", "a", ""} << 1 << QStringList{"a"};
        QTest::newRow("delete of a queued row, then search")
            << QStringList{"w a fig", "d a", "w b fig", "s fig", "k"} << QStringList{"b"} << 1
            << QStringList{"b"};
    }
    void queueInterleavings()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, found);
        QFETCH(int, kept);
        QFETCH(QStringList, onDisk);
        const QString name = account("order");
        QVERIFY(store().open(name));
        QObject context;
        QList<std::shared_ptr<QStringList>> searches;
        int calledKept = 0;
        qint64 time = 1;
        for (const QString &step : std::as_const(steps)) {
            const QStringList parts = step.split(' ');
            if (parts[0] == "w") {
                store().enqueue(message(parts[1], time++, parts[2]));
            } else if (parts[0] == "d") {
                store().deleteMessage("s", parts[1]);
            } else if (parts[0] == "clear") {
                QVERIFY(store().clearSession("s"));
            } else if (parts[0] == "s") {
                auto hits = std::make_shared<QStringList>();
                searches.append(hits);
                store().startSearch(parts[1], 100, &context,
                                    [hits](const QList<MessageInfo> &answer) {
                                        hits->append(ids(answer).join(' '));
                                    });
            } else if (parts[0] == "k") {
                store().whenKept([&] { ++calledKept; });
            }
        }
        TRY_VERIFY(std::all_of(searches.cbegin(), searches.cend(),
                               [](const auto &hits) { return !hits->isEmpty(); }));
        QStringList answers;
        for (const auto &hits : std::as_const(searches)) {
            QCOMPARE(hits->size(), 1);
            answers.append(hits->first());
        }
        QCOMPARE(answers, found);
        TRY_COMPARE(calledKept, kept);
        store().close();
        QStringList disk;
        for (const QString &id : {"a", "b", "c"}) {
            if (!rowsWithId(name, id).isEmpty())
                disk.append(id);
        }
        QCOMPARE(disk, onDisk);
    }

private:
    // The held clock moves on past the pause: the writer tries its write again, logged.
    // True once `done`, false once that try failed instead.
    bool nextTry(const testsupport::LogCapture &log, const std::function<bool()> &done)
    {
        const int failed = failedWrites(log);
        m_clock.forward(kFailureLogMs);
        (void)QTest::qWaitFor([&] { return done() || failedWrites(log) > failed; }, kTryLimitMs);
        return done();
    }

    testsupport::WaitClock m_clock;
};

NUVARIN_TEST_MAIN(TestStoreFailures)
#include "tst_storefailures.moc"
