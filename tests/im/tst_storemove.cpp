#include "im/MessageStore.h"
#include "support/Slowdown.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <memory>

using testsupport::rowsOnDisk;
using testsupport::rowsWithId;

namespace {

// A move waits this long at most for the file's write lock.
constexpr int kHangMs = 30000;

MessageStore &store()
{
    return MessageStore::instance();
}

QSqlDatabase storeConnection()
{
    return QSqlDatabase::database("nuvarin_msg", false);
}

// The steps the move of such a file took, each of which it could stop after.
const char *const kOldIndexes[] = {
    "CREATE INDEX ix_msg_session_seq ON msg(session_id, seq)",
    "CREATE INDEX ix_msg_seq ON msg(seq)",
};
const char *const kRename = "ALTER TABLE msg RENAME TO msg_by_id";
const char *const kCopyColumns = "id, session_id, seq, sender_id, receiver_id, content, msg_type, "
                                 "is_self, duration, status, effect, reply_id, reply_from, "
                                 "reply_content, mentioned, is_mention_all";

QString copyRows(const QString &where)
{
    return QStringLiteral("INSERT INTO msg (%1) SELECT %1 FROM msg_by_id %2")
        .arg(QLatin1String(kCopyColumns), where);
}

QString insertRow(const QString &table, const QString &id, const QString &session, int seq,
                  const QString &sender, const QString &content)
{
    return QStringLiteral("INSERT INTO %1 (id, session_id, seq, sender_id, content) VALUES "
                          "('%2', '%3', %4, '%5', '%6')")
        .arg(table, id, session)
        .arg(seq)
        .arg(sender, content);
}

// Four messages; m2 and m4 are the user's own.
QStringList oldFile()
{
    QStringList sql = {"PRAGMA journal_mode=WAL", testsupport::kOldLayoutTable};
    for (const char *index : kOldIndexes)
        sql.append(index);
    sql << insertRow("msg", "m1", "amy", 1, "amy", "你好")
        << insertRow("msg", "m2", "amy", 2, "me", "mine")
        << insertRow("msg", "m3", "bo", 3, "bo", "hey")
        << insertRow("msg", "m4", "bo", 4, "me", "yo");
    return sql;
}

const QStringList kOldRows = {"amy|amy|m1|你好", "amy|me|m2|mine", "bo|bo|m3|hey", "bo|me|m4|yo"};

// The current table's statement, read from a fresh store, so that columns added later are in it.
QString currentTable(const QString &name = "msg")
{
    static QString sql;
    if (sql.isEmpty()) {
        store().open("fresh-for-statement");
        QSqlQuery q(storeConnection());
        if (q.exec("SELECT sql FROM sqlite_master WHERE type='table' AND name='msg'") && q.next())
            sql = q.value(0).toString();
        q.finish();
        store().close();
    }
    return QString(sql).replace(QRegularExpression("^CREATE TABLE (IF NOT EXISTS )?msg\\b"),
                                "CREATE TABLE " + name);
}

bool writeFile(const QString &account, const QStringList &statements)
{
    bool written = QDir().mkpath(MessageStore::folder());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(testsupport::storeFilePath(account));
        written = written && db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements) {
            if (written && !q.exec(sql)) {
                qWarning() << sql << q.lastError().text();
                written = false;
            }
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
    return written;
}

bool writeLargeOldFile(const QString &account, int rows)
{
    QStringList sql = oldFile().mid(0, 4);
    sql.append("BEGIN");
    for (int i = 0; i < rows; ++i) {
        sql.append(insertRow("msg", QStringLiteral("L%1").arg(i), QStringLiteral("s%1").arg(i % 50),
                             i + 1, "bo", QStringLiteral("message %1").arg(i)));
    }
    sql.append("COMMIT");
    return writeFile(account, sql);
}

// Opens the account's store and waits while its file is moved into shape.
bool openAndWait(const QString &account)
{
    if (store().open(account))
        return true;
    return QTest::qWaitFor([] { return store().isOpen(); }, kHangMs);
}

// Every row as the store reads it back, "session|sender|id|content", sorted.
QStringList storedRows(const QStringList &sessions)
{
    QStringList rows;
    for (const QString &session : sessions) {
        for (const MessageInfo &m : store().loadPage(session, 0, 100))
            rows.append(m.sessionId + '|' + m.senderId + '|' + m.msgId + '|' + m.content);
    }
    rows.sort();
    return rows;
}

QStringList schemaObjects()
{
    QSqlQuery q(storeConnection());
    QStringList names;
    if (q.exec("SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
               "ORDER BY type, name")) {
        while (q.next()) {
            names.append(q.value(0).toString() + ' ' + q.value(1).toString() + ' ' +
                         q.value(2).toString());
        }
    }
    return names;
}

QStringList columns()
{
    QSqlQuery q(storeConnection());
    QStringList names;
    if (q.exec("PRAGMA table_info(msg)")) {
        while (q.next())
            names.append(q.value(1).toString() + ' ' + q.value(5).toString());
    }
    return names;
}

} // namespace

class TestStoreMove : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { store().close(); }

    // Wherever a move of an old file stopped, even beside a table made again or written since,
    // the next open finishes it: every row is there once, the later copy of a row wins, and the
    // file has a fresh store's schema and no leftover table.
    void cutShortMoveFinishesOnOpen_data()
    {
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<QStringList>("expected");
        const QStringList old = oldFile();
        const QStringList renamed = old + QStringList{kRename};
        const QStringList created = renamed + QStringList{currentTable()};
        const QStringList laterRows = {"amy|amy|m1|你好", "amy|eve|m1|from eve",
                                       "amy|me|m2|mine",  "bo|bo|m3|hey again",
                                       "bo|bo|m5|new",    "bo|me|m4|yo"};

        QTest::newRow("never moved") << old << kOldRows;
        QTest::newRow("after the rename") << renamed << kOldRows;
        QTest::newRow("after the new table") << created << kOldRows;
        QTest::newRow("halfway through the copy")
            << created + QStringList{copyRows("WHERE seq <= 2")} << kOldRows;
        QTest::newRow("after the copy") << created + QStringList{copyRows("")} << kOldRows;
        QTest::newRow("after the copy, leftover emptied")
            << created + QStringList{copyRows(""), "DELETE FROM msg_by_id"} << kOldRows;
        QTest::newRow("old table made again beside the leftover")
            << renamed + QStringList{testsupport::kOldLayoutTable,
                                     insertRow("msg", "m1", "amy", 5, "eve", "from eve"),
                                     insertRow("msg", "m3", "bo", 6, "bo", "hey again"),
                                     insertRow("msg", "m5", "bo", 7, "bo", "new")}
            << laterRows;
        QTest::newRow("rows written beside the leftover")
            << created + QStringList{copyRows("WHERE seq <= 2"),
                                     insertRow("msg", "m1", "amy", 5, "eve", "from eve"),
                                     insertRow("msg", "m3", "bo", 6, "bo", "hey again"),
                                     insertRow("msg", "m5", "bo", 7, "bo", "new")}
            << laterRows;
        QTest::newRow("leftover of the current layout")
            << QStringList{"PRAGMA journal_mode=WAL",
                           currentTable(),
                           currentTable("msg_by_id"),
                           insertRow("msg", "m1", "amy", 1, "amy", "你好"),
                           insertRow("msg", "m2", "amy", 2, "me", "mine"),
                           insertRow("msg_by_id", "m1", "amy", 1, "amy", "你好"),
                           insertRow("msg_by_id", "m3", "bo", 3, "bo", "hey"),
                           insertRow("msg_by_id", "m4", "bo", 4, "me", "yo")}
            << kOldRows;
    }

    void cutShortMoveFinishesOnOpen()
    {
        QFETCH(QStringList, fixture);
        QFETCH(QStringList, expected);
        QVERIFY(store().open("fresh-for-compare"));
        const QStringList freshColumns = columns();
        const QStringList freshObjects = schemaObjects();
        store().close();

        static int run = 0;
        const QString account = QStringLiteral("cut%1").arg(++run);
        QVERIFY(writeFile(account, fixture));
        QVERIFY(openAndWait(account));
        QCOMPARE(storedRows({"amy", "bo"}), expected);
        QCOMPARE(columns(), freshColumns);
        QCOMPARE(schemaObjects(), freshObjects);
        store().close();

        // Opened again, the file is in shape: it opens at once, with the same rows.
        QVERIFY(store().open(account));
        QCOMPARE(storedRows({"amy", "bo"}), expected);
        // From then on another sender's message under a held id is a row of its own.
        MessageInfo reused;
        reused.msgId = "m2";
        reused.sessionId = "amy";
        reused.senderId = "zoe";
        reused.time = QDateTime::fromMSecsSinceEpoch(9);
        reused.content = "zoe's m2";
        store().enqueue(reused);
        store().flush();
        QCOMPARE(rowsWithId(account, "m2"), (QStringList{"amy|me|mine", "amy|zoe|zoe's m2"}));
    }

    // The rows of an older file written in another order lie in the order of their time once
    // moved, as rows written since do.
    void aMovedFileLiesInTimeOrder()
    {
        QStringList sql = {"PRAGMA journal_mode=WAL", testsupport::kOldLayoutTable};
        for (const int seq : {3, 1, 4, 2, 6, 5})
            sql << insertRow("msg", QStringLiteral("m%1").arg(seq), "amy", seq, "amy", "hi");
        QVERIFY(writeFile("scattered", sql));
        QVERIFY(openAndWait("scattered"));
        QSqlQuery q(storeConnection());
        QList<int> times;
        QVERIFY(q.exec("SELECT seq FROM msg ORDER BY rowid"));
        while (q.next())
            times.append(q.value(0).toInt());
        QCOMPARE(times, (QList<int>{1, 2, 3, 4, 5, 6}));
    }

    // The move of a large file runs beside the window: while it waits on the file's write lock,
    // the GUI thread goes on turning and the store reads as closed but keeps what is written
    // and deleted meanwhile. Once the lock is let go the store opens with every row, then the
    // delete, then the write.
    void largeOldFileMovesBesideTheWindow()
    {
        // The lock, not the file's size, keeps the move running while the window turns.
        constexpr int kRows = 2000;
        QVERIFY(writeLargeOldFile("large-old", kRows));
        QSqlDatabase lock = QSqlDatabase::addDatabase("QSQLITE", "lock");
        lock.setDatabaseName(testsupport::storeFilePath("large-old"));
        QVERIFY(lock.open());
        QSqlQuery locked(lock);
        QVERIFY(locked.exec("BEGIN IMMEDIATE"));

        QSignalSpy opened(&store(), &MessageStore::opened);
        QVERIFY(!store().open("large-old"));
        QVERIFY(store().isMoving());
        int turns = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, [&turns] { ++turns; });
        turn.start(0);
        TRY_VERIFY(turns >= 3);
        QVERIFY(!store().isOpen());
        QVERIFY(store().loadPage("s1", 0, 10).isEmpty());

        MessageInfo later;
        later.msgId = "L1";
        later.sessionId = "s1";
        later.senderId = "amy";
        later.time = QDateTime::fromMSecsSinceEpoch(kRows + 1);
        later.content = "amy's L1";
        store().enqueue(later);
        store().deleteMessage("s2", "L2");
        QVERIFY(store().clearSession("s3"));
        QVERIFY(locked.exec("ROLLBACK"));
        locked.finish();
        lock.close();

        QTRY_VERIFY_WITH_TIMEOUT(store().isOpen(), kHangMs);
        QCOMPARE(opened.count(), 1);
        store().flush();
        QCOMPARE(rowsWithId("large-old", "L1"),
                 (QStringList{"s1|amy|amy's L1", "s1|bo|message 1"}));
        QVERIFY(rowsWithId("large-old", "L2").isEmpty());
        QVERIFY(store().loadPage("s3", 0, 10).isEmpty());
        QCOMPARE(rowsOnDisk("large-old"), kRows + 1 - 1 - kRows / 50);
        QCOMPARE(store().loadPage("s4", 0, 1000).size(), kRows / 50);
    }

    // Closed, or flushed at the program's end, while the file still moves: the move ends and what
    // was queued meanwhile is written (by the closed store's writer on its own, which the next
    // open waits for).
    void closeDuringTheMoveKeepsTheQueue_data()
    {
        QTest::addColumn<bool>("flushFirst");
        QTest::newRow("close") << false;
        QTest::newRow("flush, then close") << true;
    }

    void closeDuringTheMoveKeepsTheQueue()
    {
        QFETCH(bool, flushFirst);
        static int run = 0;
        const QString account = QStringLiteral("closing%1").arg(++run);
        QVERIFY(writeLargeOldFile(account, 2000));
        QSignalSpy opened(&store(), &MessageStore::opened);
        store().open(account);
        MessageInfo queued;
        queued.msgId = "q";
        queued.sessionId = "s1";
        queued.senderId = "amy";
        queued.time = QDateTime::fromMSecsSinceEpoch(5000);
        store().enqueue(queued);
        if (flushFirst) {
            store().flush();
            QVERIFY(store().isOpen());
            QCOMPARE(opened.count(), 1);
        }
        store().close();
        QVERIFY(!store().isMoving());
        QVERIFY(store().open(account));
        QCOMPARE(rowsOnDisk(account), 2001);
        QCOMPARE(rowsWithId(account, "q"), QStringList{"s1|amy|"});
        // The move's answer that came after the close opens nothing.
        QCoreApplication::processEvents();
        QCOMPARE(opened.count(), flushFirst ? 1 : 0);
    }

    // A move that fails (another connection holds the file past the busy limit) undoes nothing
    // it reported done: the clear and the delete asked meanwhile are kept beside the file and
    // applied when the next open moves it, and what waited for the store was never called kept.
    void aFailedMoveKeepsItsDeletesForTheNext()
    {
        const QString account = QStringLiteral("failing-move");
        QVERIFY(writeLargeOldFile(account, 200));
        QSqlDatabase lock = QSqlDatabase::addDatabase("QSQLITE", "held");
        lock.setDatabaseName(testsupport::storeFilePath(account));
        QVERIFY(lock.open());
        auto locked = std::make_unique<QSqlQuery>(lock);
        QVERIFY(locked->exec("BEGIN IMMEDIATE"));

        QVERIFY(!store().open(account));
        QVERIFY(store().isMoving());
        QVERIFY(store().clearSession("s3"));
        store().deleteMessage("s2", "L2");
        MessageInfo arrived;
        arrived.msgId = "new";
        arrived.sessionId = "s1";
        arrived.senderId = "amy";
        arrived.time = QDateTime::fromMSecsSinceEpoch(9000);
        store().enqueue(arrived);
        int kept = 0;
        store().whenKept([&kept] { ++kept; });
        QTRY_VERIFY_WITH_TIMEOUT(!store().isMoving(), kHangMs);
        QVERIFY(!store().isOpen());
        QCOMPARE(kept, 0);
        // Nothing is called kept until the file was moved.
        store().whenKept([&kept] { ++kept; });
        QCOMPARE(kept, 0);
        QVERIFY(locked->exec("ROLLBACK"));
        locked.reset();
        lock.close();
        lock = QSqlDatabase();
        QSqlDatabase::removeDatabase("held");
        store().close();

        QVERIFY(openAndWait(account));
        QVERIFY(store().loadPage("s3", 0, 100).isEmpty());
        // What is kept after the open is kept after the deletes are on disk.
        bool applied = false;
        store().whenKept([&] { applied = rowsWithId(account, "L2").isEmpty(); });
        QTRY_VERIFY_WITH_TIMEOUT(applied, kHangMs);
        QCOMPARE(store().loadPage("s1", 0, 100).size(), 4);
        QVERIFY(!QFile::exists(MessageStore::deletesFileFor(testsupport::storeFilePath(account))));
        store().close();
        // Kept no longer: a clear made in a later run stays the only one.
        QVERIFY(openAndWait(account));
        QCOMPARE(store().loadPage("s1", 0, 100).size(), 4);
    }

    // A leftover table of a shape no version wrote never keeps the store closed: it is set aside
    // with its rows, and the rows that can move do.
    void foreignLeftoversAreSetAside_data()
    {
        QTest::addColumn<QStringList>("fixture");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("asideRows");
        const QStringList current = {"PRAGMA journal_mode=WAL", currentTable(),
                                     insertRow("msg", "m1", "amy", 1, "amy", "你好")};
        QTest::newRow("leftover with one column x")
            << current + QStringList{"CREATE TABLE msg_by_id (x)",
                                     "INSERT INTO msg_by_id VALUES (1)",
                                     "INSERT INTO msg_by_id VALUES (2)"}
            << QStringList{"amy|amy|m1|你好"} << 2;
        QTest::newRow("leftover with id and a blob")
            << current + QStringList{"CREATE TABLE msg_by_id (id TEXT, blob BLOB NOT NULL)",
                                     "INSERT INTO msg_by_id VALUES ('m9', x'00')"}
            << QStringList{"amy|amy|m1|你好"} << 1;
        QTest::newRow("leftover whose rows break the key")
            << current + QStringList{"CREATE TABLE msg_by_id (id TEXT, session_id TEXT, seq INT)",
                                     "INSERT INTO msg_by_id VALUES (NULL, 'bo', 3)"}
            << QStringList{"amy|amy|m1|你好"} << 1;
        QTest::newRow("old table beside a foreign leftover")
            << oldFile() +
                   QStringList{"CREATE TABLE msg_by_id (x)", "INSERT INTO msg_by_id VALUES (1)"}
            << kOldRows << 1;
    }

    void foreignLeftoversAreSetAside()
    {
        QFETCH(QStringList, fixture);
        QFETCH(QStringList, expected);
        QFETCH(int, asideRows);
        static int run = 0;
        const QString account = QStringLiteral("foreign%1").arg(++run);
        QVERIFY(writeFile(account, fixture));
        QVERIFY(openAndWait(account));
        QCOMPARE(storedRows({"amy", "bo"}), expected);
        QSqlQuery q(storeConnection());
        QVERIFY(q.exec("SELECT COUNT(*) FROM msg_aside_1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), asideRows);
        q.finish();
        store().close();
        // Set aside once: the next open is at once.
        QVERIFY(store().open(account));
    }

    // What waits for the store is called kept once the rows queued before it are on disk: at
    // once when nothing waits, after the write otherwise, after the move for a moving file.
    void keptFollowsTheWrite()
    {
        const QString account = QStringLiteral("keeping");
        QVERIFY(writeLargeOldFile(account, 100));
        QVERIFY(!store().open(account));
        MessageInfo first;
        first.msgId = "k1";
        first.sessionId = "s1";
        first.senderId = "amy";
        first.time = QDateTime::fromMSecsSinceEpoch(9000);
        store().enqueue(first);
        QStringList kept;
        store().whenKept([&] { kept << "after k1:" + rowsWithId(account, "k1").join(','); });
        QTRY_VERIFY_WITH_TIMEOUT(store().isOpen(), kHangMs);
        TRY_COMPARE(kept, QStringList{"after k1:s1|amy|"});

        MessageInfo second = first;
        second.msgId = "k2";
        store().enqueue(second);
        store().whenKept([&] { kept << "after k2:" + rowsWithId(account, "k2").join(','); });
        // Queued again before its write, a row still stands for the earlier queueing.
        second.content = "edited";
        store().enqueue(second);
        QCOMPARE(kept.size(), 1);
        TRY_COMPARE(kept.size(), 2);
        QCOMPARE(kept.last(), QString("after k2:s1|amy|edited"));
        store().whenKept([&] { kept << "idle"; });
        QCOMPARE(kept.last(), QString("idle"));

        // A close hands what waits to the writer without waiting for it: what asked to be told
        // is told only if it was on disk by then, and what asks a closed store is never told
        // kept (the IM server sends that push again). The writer writes it on its own.
        first.content = "at close";
        store().enqueue(first);
        store().whenKept([&] { kept << "close:" + rowsWithId(account, "k1").join(','); });
        store().close();
        if (kept.last() != QLatin1String("idle"))
            QCOMPARE(kept.last(), QString("close:s1|amy|at close"));
        const QString told = kept.last();
        store().whenKept([&] { kept << "closed"; });
        QCoreApplication::processEvents();
        QCOMPARE(kept.last(), told);
        QVERIFY(store().open(account));
        QCOMPARE(rowsWithId(account, "k1"), QStringList{"s1|amy|at close"});
    }

    // The first open of a large old file, until the store is open (not asserted). Also printed:
    // how long open() itself took and the longest turn of the event loop meanwhile.
    void benchmarkFirstOpenOfOldFile()
    {
        constexpr int kRows = testsupport::kBenchShare.of(20000);
        static int run = 0;
        const QString account = QStringLiteral("bench%1").arg(++run);
        QVERIFY(writeLargeOldFile(account, kRows));
        qint64 inOpen = 0;
        qint64 untilOpen = 0;
        qint64 longestTurn = 0;
        QBENCHMARK_ONCE
        {
            QElapsedTimer clock;
            clock.start();
            store().open(account);
            inOpen = clock.elapsed();
            QElapsedTimer sinceTurn;
            sinceTurn.start();
            QTimer turn;
            connect(&turn, &QTimer::timeout,
                    [&] { longestTurn = qMax(longestTurn, sinceTurn.restart()); });
            turn.start(0);
            QVERIFY(QTest::qWaitFor([] { return store().isOpen(); }, kHangMs));
            untilOpen = clock.elapsed();
        }
        qInfo() << "open() took" << inOpen << "ms, open after" << untilOpen
                << "ms, longest turn meanwhile" << longestTurn << "ms";
        QCOMPARE(rowsOnDisk(account), kRows);
    }
};

NUVARIN_TEST_MAIN(TestStoreMove)
#include "tst_storemove.moc"
