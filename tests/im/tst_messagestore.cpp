/*
 * Drives the application's single message store through its public calls and checks what its
 * queue, its SQLite file and its reads agree on. A typical test opens an account, queues messages,
 * may flush them, and then compares the store's own answers with the rows seen from outside
 * through a second connection. The store object is shared by all tests, so cleanup() closes it
 * after each one and tests keep apart by using account names of their own. Where a file is shared
 * between data rows, the test clears it or gives each row its own conversation. Answers given by
 * callback arrive only while the event loop turns, so such tests wait instead of checking at once.
 */
#include "im/MessageStore.h"
#include "support/LogCapture.h"
#include "support/Slowdown.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/ThreadSchedule.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

using testsupport::ids;
using testsupport::rowsOnDisk;

namespace {

// One instance serves the whole run, so an account left open or a row left queued would be seen by
// the next test; cleanup() closes it for that reason.
MessageStore &store()
{
    return MessageStore::instance();
}

// The defaults make a received text from alice that is not marked as the user's own. Tests change
// single fields afterwards, so a comparison that depends on sender or status relies on these
// values. The ms argument sets the order in which pages and searches return the rows.
MessageInfo message(const QString &id, const QString &session, qint64 ms,
                    const QString &content = QStringLiteral("text"))
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = session;
    m.senderId = QStringLiteral("alice");
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.content = content;
    m.kind = MessageKind::Text;
    m.status = QStringLiteral("received");
    return m;
}

// What a search on the store's own thread answers; "<no answer>" when none came.
QList<MessageInfo> searchedOnItsThread(const QString &keyword, int limit)
{
    QObject context;
    QList<MessageInfo> found;
    bool answered = false;
    MessageStore::instance().startSearch(keyword, limit, &context,
                                         [&](const QList<MessageInfo> &hits) {
                                             found = hits;
                                             answered = true;
                                         });
    // Waiting this way turns this thread's event loop, which lets the callback run here and set
    // the flag; a plain sleep would hold the answer back. The ten seconds are a hang limit and
    // play no part in a passing run.
    if (!QTest::qWaitFor([&] { return answered; }, 10000)) {
        // An empty list is a valid answer for a keyword without hits, so a time-out has to look
        // different: this id is in no expected list and fails the comparison.
        MessageInfo none;
        none.msgId = QStringLiteral("<no answer>");
        return {none};
    }
    return found;
}

QString hex8(const QString &s)
{
    // Seed 0 gives the same hash in every run, so names and keys can be compared. The 8 is a
    // minimum width: a short value is padded with zeros, while a 64-bit hash can print up to 16
    // digits, which is why fileNames() accepts 8 to 16.
    return QStringLiteral("%1").arg(quint64(qHash(s, 0)), 8, 16, QLatin1Char('0'));
}

// A connection of the test's own to the open store's file, which writes as another program
// could: the store's own reading connection is read-only.
QSqlDatabase storeConnection()
{
    const QString path = testsupport::storeFilePath(MessageStore::instance().account());
    // The connection is registered once under its name and found again on later calls. Passing
    // false keeps Qt from opening it during the lookup, because it may still point at the file of
    // the previous account.
    QSqlDatabase db = QSqlDatabase::contains("side") ? QSqlDatabase::database("side", false)
                                                     : QSqlDatabase::addDatabase("QSQLITE", "side");
    // A new database name takes effect only when the connection is opened, so after an account
    // switch it is closed first. Without the path test, a later test would go on reading the
    // earlier account's file.
    if (db.databaseName() != path || !db.isOpen()) {
        db.close();
        db.setDatabaseName(path);
        db.open();
    }
    return db;
}

// The table's columns as "name type notnull default pk".
QStringList columns(const QSqlDatabase &db)
{
    // SQLite reports the default as SQL text, so an empty-string default shows as two quotes,
    // while a column without a default gives an empty field and two spaces in a row. The last
    // number is the column's place in the primary key counted from 1, or 0 outside it. A failed
    // query gives an empty list, which matches no real schema.
    QSqlQuery q(db);
    QStringList actual;
    if (!q.exec("PRAGMA table_info(msg)"))
        return actual;
    while (q.next()) {
        actual.append(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(q.value("name").toString(), q.value("type").toString(),
                               q.value("notnull").toString(), q.value("dflt_value").toString(),
                               q.value("pk").toString()));
    }
    return actual;
}

QStringList indexColumns(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    QStringList names;
    if (q.exec("PRAGMA index_info(ix_msg_session_seq)")) {
        while (q.next())
            names.append(q.value("name").toString());
    }
    return names;
}

QStringList queryPlan(const QString &sql, const QVariantMap &binds)
{
    // With this prefix SQLite describes how it would run the statement and does not run it.
    // Parameters are bound by name, colon included, as the callers' maps spell them.
    QSqlQuery q(storeConnection());
    q.prepare("EXPLAIN QUERY PLAN " + sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key(), it.value());
    QStringList details;
    // Column 3 holds the readable step, such as which index is used or whether a temporary B-tree
    // sorts the result; the columns before it only link the steps together.
    if (q.exec()) {
        while (q.next())
            details.append(q.value(3).toString());
    }
    return details;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the
// matching _data function. The private section at the end is not run as tests.
class TestMessageStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every data row too, and also when a check has failed, so each run starts with a
    // closed store. closedStoreDropsAndAnswersEmpty() depends on that, as it queues messages
    // before it opens anything.
    void cleanup() { store().close(); }

    void freshSchema()
    {
        QVERIFY(store().open("schema"));
        // Reading the last figures together, the primary key is session_id, sender_id, id in that
        // order: 1, 2 and 3. A change to the key or to a default has to be made here as well.
        // search_text is the one column that may be NULL.
        const QStringList expected = {
            "id TEXT 1  3",
            "session_id TEXT 1  1",
            "seq INTEGER 1  0",
            "sender_id TEXT 1 '' 2",
            "receiver_id TEXT 1 '' 0",
            "content TEXT 1 '' 0",
            "msg_type TEXT 1 'text' 0",
            "is_self INTEGER 1 0 0",
            "duration INTEGER 1 0 0",
            "status TEXT 1 'received' 0",
            "effect TEXT 1 '' 0",
            "reply_id TEXT 1 '' 0",
            "reply_from TEXT 1 '' 0",
            "reply_content TEXT 1 '' 0",
            "mentioned TEXT 1 '' 0",
            "is_mention_all INTEGER 1 0 0",
            "local_path TEXT 1 '' 0",
            "search_text TEXT 0  0",
        };
        QCOMPARE(columns(storeConnection()), expected);
        QCOMPARE(indexColumns(storeConnection()), (QStringList{"session_id", "seq"}));
        QSqlQuery q(storeConnection());
        // The journal mode of WAL is kept in the database file itself, so this separate connection
        // can see what the store chose.
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    }

    // A file written when rows were keyed by id alone opens with every row in place and the
    // schema of a fresh store; from then on another sender's message under a held id is a row
    // of its own.
    void oldFileKeepsEveryRow()
    {
        // The expected shape is taken from a store created just now and not from a written list,
        // so the two paths to the schema cannot drift apart unnoticed.
        QVERIFY(store().open("fresh-for-compare"));
        const QStringList freshColumns = columns(storeConnection());
        const QStringList freshIndex = indexColumns(storeConnection());
        store().close();

        QStringList written;
        {
            // The inner block ends the life of the connection handle and the query before
            // removeDatabase() is called; Qt warns about a connection still in use if a copy of it
            // is left.
            QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "old-file");
            old.setDatabaseName(testsupport::storeFilePath("legacy"));
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(testsupport::kOldLayoutTable));
            QVERIFY(q.exec("CREATE INDEX ix_msg_session_seq ON msg(session_id, seq)"));
            QVERIFY(q.exec("CREATE INDEX ix_msg_seq ON msg(seq)"));
            // Fields follow the INSERT below: id, session, seq, sender, receiver, content, own
            // flag, status. The rows stand in the order in which the sessions are read back later
            // (amy, 900, bo) and by rising seq within a session, so both lists can be compared
            // directly.
            const QStringList rows[] = {
                {"m1", "amy", "1", "amy", "me", "你好", "0", "received"},
                {"m2", "amy", "2", "me", "amy", "mine", "1", "failed"},
                {"m3", "900", "3", "bo", "900", "team", "0", "received"},
                {"t5_0badc0de", "bo", "5", "bo", "me", "no id", "0", "received"},
            };
            for (const QStringList &row : rows) {
                q.prepare("INSERT INTO msg (id, session_id, seq, sender_id, receiver_id, content, "
                          "is_self, status) VALUES (?,?,?,?,?,?,?,?)");
                for (const QString &value : row)
                    q.addBindValue(value);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                // Fields 0, 1, 3, 5 and 7 are kept: id, session, sender, content and status. The
                // loop that reads the rows back builds its strings from the same five, so the
                // formats have to change together.
                written.append(row.at(0) + ' ' + row.at(1) + ' ' + row.at(3) + ' ' + row.at(5) +
                               ' ' + row.at(7));
            }
            // The query is finished before the connection closes, so no active statement holds the
            // file when the store opens it.
            q.finish();
            old.close();
        }
        QSqlDatabase::removeDatabase("old-file");

        // The file is moved into shape beside the window; the store opens when it is done.
        QVERIFY(!store().open("legacy"));
        // Here false from open() means not yet, unlike in failedSwitchLeavesStoreClosed(), where
        // it means failure. The connection helpers below need isOpen() first, because they look
        // into the finished file.
        TRY_VERIFY(store().isOpen());
        QCOMPARE(columns(storeConnection()), freshColumns);
        QCOMPARE(indexColumns(storeConnection()), freshIndex);
        QStringList read;
        for (const QString session : {"amy", "900", "bo"}) {
            for (const MessageInfo &m : store().loadPage(session, 0, 10)) {
                read.append(m.msgId + ' ' + m.sessionId + ' ' + m.senderId + ' ' + m.content +
                            ' ' + m.status);
            }
        }
        QCOMPARE(read, written);

        // The file already holds m1 from amy in session amy. Eve's copy shares session and id but
        // not the sender, so it must add a row and leave 你好 untouched.
        MessageInfo reused = message("m1", "amy", 9, "words of another");
        reused.senderId = "eve";
        store().enqueue(reused);
        store().flush();
        QCOMPARE(testsupport::rowsWithId("legacy", "m1"),
                 (QStringList{"amy|amy|你好", "amy|eve|words of another"}));
        store().close();
        // Opened again, the file is already in the new shape.
        QVERIFY(store().open("legacy"));
        // Four old rows and eve's one make five. A second conversion that dropped or doubled rows
        // would change this count.
        QCOMPARE(rowsOnDisk("legacy"), int(written.size()) + 1);
    }

    // A row is one sender's message in one conversation: the same id from another sender or
    // in another conversation is kept apart, whether the first copy is still queued or stored.
    void rowsAreKeyedBySessionSenderAndId_data()
    {
        QTest::addColumn<QString>("secondSession");
        QTest::addColumn<QString>("secondSender");
        QTest::addColumn<QStringList>("expected");
        // Two states times three cases give six data rows. The ending of the tag is more than a
        // label: the test looks for "stored" to decide whether to flush between the two messages.
        for (const bool flushed : {false, true}) {
            const QByteArray where = flushed ? ", first stored" : ", first queued";
            QTest::newRow("same message" + where)
                << "s"
                << "alice" << QStringList{"s|alice|second"};
            QTest::newRow("another sender" + where)
                << "s"
                << "bob" << QStringList{"s|alice|first", "s|bob|second"};
            QTest::newRow("another conversation" + where)
                << "t"
                << "alice" << QStringList{"s|alice|first", "t|alice|second"};
        }
    }

    void rowsAreKeyedBySessionSenderAndId()
    {
        QFETCH(QString, secondSession);
        QFETCH(QString, secondSender);
        QFETCH(QStringList, expected);
        // Files outlive a data row, so each run gets a fresh account (keyed1, keyed2 and so on);
        // otherwise rows of an earlier case would show up in the count of the next.
        static int run = 0;
        const QString account = QStringLiteral("keyed%1").arg(++run);
        QVERIFY(store().open(account));
        store().enqueue(message("m", "s", 1, "first"));
        // Flushing here makes the second message meet the first in the table; without it both meet
        // in the queue. Both paths have to apply the same key, so the expected rows are equal for
        // either.
        if (QByteArray(QTest::currentDataTag()).endsWith("stored"))
            store().flush();
        MessageInfo second = message("m", secondSession, 2, "second");
        second.senderId = secondSender;
        store().enqueue(second);
        store().flush();
        QCOMPARE(testsupport::rowsWithId(account, "m"), expected);
    }

    // A delete by key takes one sender's message of one conversation, queued or stored; the
    // user's own delete takes the id's copies of that conversation.
    void deletesByKey_data()
    {
        QTest::addColumn<bool>("flushed");
        QTest::newRow("queued") << false;
        QTest::newRow("stored") << true;
    }

    void deletesByKey()
    {
        QFETCH(bool, flushed);
        static int run = 0;
        const QString account = QStringLiteral("keydelete%1").arg(++run);
        QVERIFY(store().open(account));
        // Together with the two rows queued below, the id m exists three times: from alice and bob
        // in s, and from alice in t. Each delete that follows can then be judged by which copies
        // stay.
        MessageInfo bobs = message("m", "s", 2, "bob's");
        bobs.senderId = "bob";
        store().enqueueAll({message("m", "s", 1, "alice's"), bobs, message("m", "t", 3, "t")});
        if (flushed)
            store().flush();
        // Nobody called carol sent anything, so this delete must match no row. A delete that
        // ignored the sender would take alice's copy here.
        store().deleteMessage("s", "carol", "m");
        store().deleteMessage("s", "bob", "m");
        store().flush();
        QCOMPARE(testsupport::rowsWithId(account, "m"), (QStringList{"s|alice|alice's", "t|alice|t"}));
        // In the queued case alice's row has been stored by the flush above while dave's is still
        // waiting, so the next delete has to reach both the table and the queue at once.
        MessageInfo daves = message("m", "s", 2, "dave's");
        daves.senderId = "dave";
        store().enqueue(daves);
        if (flushed)
            store().flush();
        // Without a sender the delete covers alice's and dave's copies in s, but the conversation
        // still limits it, so the row in t remains.
        store().deleteMessage("s", "m");
        store().flush();
        QCOMPARE(testsupport::rowsWithId(account, "m"), QStringList{"t|alice|t"});
    }

    // The IM server hands a message on again until its push is acknowledged, and a send's status
    // comes after it: queued again after the user deleted it, in this run or in one that kept the
    // delete beside the file, the message is not written back. What the delete does not take is.
    void aRowTheUserDeletedIsNotWrittenBack_data()
    {
        QTest::addColumn<QString>("deleted"); // "all copies", "one sender" or "an earlier run's"
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("written");
        QTest::newRow("all copies: the message") << "all copies"
                                                 << "alice"
                                                 << "s" << false;
        // A delete that names no sender also holds for a sender whose copy was not there when it
        // was made: bob's message arrives later and is still kept out. Naming the sender, as in
        // the rows further down, leaves bob's free.
        QTest::newRow("all copies: another sender's") << "all copies"
                                                      << "bob"
                                                      << "s" << false;
        QTest::newRow("all copies: another chat's") << "all copies"
                                                    << "alice"
                                                    << "t" << true;
        QTest::newRow("one sender: the message") << "one sender"
                                                 << "alice"
                                                 << "s" << false;
        QTest::newRow("one sender: another sender's") << "one sender"
                                                      << "bob"
                                                      << "s" << true;
        QTest::newRow("an earlier run's: the message") << "an earlier run's"
                                                       << "alice"
                                                       << "s" << false;
        QTest::newRow("an earlier run's: another chat's") << "an earlier run's"
                                                          << "alice"
                                                          << "t" << true;
    }

    void aRowTheUserDeletedIsNotWrittenBack()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, sender);
        QFETCH(QString, session);
        QFETCH(bool, written);
        // A remembered delete would also act on later data rows that use the same ids, so each run
        // has an account of its own.
        static int run = 0;
        const QString account = QStringLiteral("deletedstays%1").arg(++run);
        QVERIFY(store().open(account));
        store().enqueue(message("m", "s", 1, "first"));
        store().flush();
        if (deleted == QLatin1String("an earlier run's")) {
            // The store has to be closed before the file is put in place, so that the next open()
            // finds it as if it had been left by an earlier run. Its values name the conversation
            // s and the id m but no sender.
            store().close();
            QFile file(MessageStore::deletesFileFor(testsupport::storeFilePath(account)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"([{"kind":0,"values":["s","m"]}])");
            file.close();
            QVERIFY(store().open(account));
        } else if (deleted == QLatin1String("one sender")) {
            store().deleteMessage("s", "alice", "m");
        } else {
            store().deleteMessage("s", "m");
        }
        // In all three cases the first copy was stored before the delete. For an earlier run's
        // delete this shows that opening the store applies it to rows already in the table and not
        // just to later ones.
        store().flush();
        QVERIFY(testsupport::rowsWithId(account, "m").isEmpty());

        // Same id and time as the first copy, with new content, so a row found afterwards can be
        // told from one that was never removed.
        MessageInfo again = message("m", session, 1, "again");
        again.senderId = sender;
        store().enqueue(again);
        store().flush();
        const QStringList expected =
            written ? QStringList{session + '|' + sender + "|again"} : QStringList();
        QCOMPARE(testsupport::rowsWithId(account, "m"), expected);
        // The store's own answer has to match what it did with the row: deletedByUser() is true
        // exactly in the cases where nothing was written.
        QCOMPARE(store().deletedByUser(again), !written);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("replaced characters") << "a b/c"
                                             << "a_b_c";
        // The account has 30 characters; the 24th is x, so the rest is dropped from the readable
        // part.
        QTest::newRow("cut to 24") << "abcdefghijklmnopqrstuvwxyz0123"
                                   << "abcdefghijklmnopqrstuvwx";
        QTest::newRow("kept characters") << "Ab-9_z"
                                         << "Ab-9_z";
        // Each of the two characters becomes one underscore, so such accounts differ only in their
        // hash.
        QTest::newRow("non-ASCII") << "张三"
                                   << "__";
    }

    void fileNames()
    {
        QFETCH(QString, account);
        QFETCH(QString, prefix);
        // The hash is taken over the whole account name before any replacing or cutting, which
        // keeps names apart that share the same first 24 characters.
        QCOMPARE(MessageStore::fileNameFor(account), prefix + "_" + hex8(account) + ".db");
        QVERIFY(QRegularExpression("_[0-9a-f]{8,16}\\.db$")
                    .match(MessageStore::fileNameFor(account))
                    .hasMatch());
    }

    void accountsDifferingInReplacedCharactersGetOwnFiles()
    {
        // Both names turn into a_b, so only the hash part can separate them. Without it two
        // accounts would share one message file.
        QVERIFY(MessageStore::fileNameFor("a b") != MessageStore::fileNameFor("a/b"));
        QVERIFY(MessageStore::fileNameFor("a b").startsWith("a_b_"));
        QVERIFY(MessageStore::fileNameFor("a/b").startsWith("a_b_"));
    }

    void openRules()
    {
        QVERIFY(store().open("first"));
        // An empty account is refused before anything is given up: the account already open stays
        // open, as the next two checks show.
        QVERIFY(!store().open(QString()));
        QVERIFY(store().isOpen());
        QCOMPARE(store().account(), QStringLiteral("first"));

        // The message is still queued when the same account is opened again. That call must
        // succeed without touching the queue, so the count stays at 1.
        store().enqueue(message("q1", "s", 1));
        QVERIFY(store().open("first"));
        QCOMPARE(store().pendingCount(), 1);

        // Switching writes the previous account's queue first.
        QVERIFY(store().open("second"));
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(rowsOnDisk("first"), 1);
        // The conversation s has a message in the first account, so an empty page here shows that
        // neither the queue nor the previous file leaks into the second.
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        QVERIFY(store().open("first"));
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"q1"});
    }

    // A switch to an account whose file does not open leaves the store closed, trying that
    // account's file, until the next switch.
    void failedSwitchLeavesStoreClosed()
    {
        QVERIFY(store().open("good"));
        QDir().mkpath(testsupport::storeFilePath("broken")); // a folder where the file should be
        QVERIFY(!store().open("broken"));
        QVERIFY(!store().isOpen());
        QCOMPARE(store().account(), QStringLiteral("broken"));
        // The named connection must be gone from Qt's registry, not merely closed. Opening the
        // good account afterwards shows that a failed switch does not block the next one.
        QVERIFY(!QSqlDatabase::contains("nuvarin_msg"));
        QVERIFY(store().open("good"));
    }

    void closedStoreDropsAndAnswersEmpty()
    {
        // No account is open at this point, so there is no file these messages could belong to.
        // They are dropped, not held: the last check opens a store and still finds nothing.
        store().enqueue(message("lost", "s", 1));
        store().enqueueAll({message("lost2", "s", 2)});
        QCOMPARE(store().pendingCount(), 0);
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        QVERIFY(store().search("text", 10).isEmpty());
        QVERIFY(store().loadLastMessages().isEmpty());
        QVERIFY(store().open("closed"));
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
    }

    void sameKeyTwiceKeepsLater()
    {
        QVERIFY(store().open("twice"));
        store().enqueue(message("m", "s", 1, "first"));
        store().enqueue(message("m", "s", 1, "second"));
        // The count is 1 before any flush, so the later copy has replaced the earlier one within
        // the queue. The page read below then has one version to show.
        QCOMPARE(store().pendingCount(), 1);
        const QList<MessageInfo> page = store().loadPage("s", 0, 10);
        QCOMPARE(page.size(), 1);
        QCOMPARE(page[0].content, QStringLiteral("second"));
    }

    void receivedCopyKeepsOwnSendStatus_data()
    {
        QTest::addColumn<bool>("storedSelf");
        QTest::addColumn<QString>("storedStatus");
        QTest::addColumn<bool>("flushBetween");
        QTest::addColumn<QString>("expected");
        // A final status of the user's own message, failed or sent, outlives a received copy of
        // it. Sending is not final and gives way, and a message from someone else takes the new
        // status whatever it held before.
        QTest::newRow("own failed, stored") << true << "failed" << true << "failed";
        QTest::newRow("own failed, still queued") << true << "failed" << false << "failed";
        QTest::newRow("own sent, stored") << true << "sent" << true << "sent";
        QTest::newRow("own sending, stored") << true << "sending" << true << "received";
        QTest::newRow("peer's message") << false << "failed" << true << "received";
    }

    void receivedCopyKeepsOwnSendStatus()
    {
        QFETCH(bool, storedSelf);
        QFETCH(QString, storedStatus);
        QFETCH(bool, flushBetween);
        QFETCH(QString, expected);
        static int run = 0;
        QVERIFY(store().open(QStringLiteral("status%1").arg(++run)));
        MessageInfo mine = message("m", "s", 1, "first");
        mine.isSelf = storedSelf;
        mine.status = storedStatus;
        store().enqueue(mine);
        if (flushBetween)
            store().flush();
        // The copy carries the status received, which message() fills in. With failed stored for
        // an own message, the row ends with status failed and content second: the status is kept
        // and the content replaced.
        MessageInfo fromLog = message("m", "s", 1, "second");
        fromLog.isSelf = storedSelf;
        store().enqueue(fromLog);
        store().flush();
        const QList<MessageInfo> page = store().loadPage("s", 0, 10);
        QCOMPARE(page.size(), 1);
        QCOMPARE(page[0].status, expected);
        // The rest of the row takes the newer copy.
        QCOMPARE(page[0].content, QStringLiteral("second"));
    }

    void batchWindowIsNotExtended()
    {
        QVERIFY(store().open("window"));
        int sent = 0;
        QTimer stream;
        stream.setInterval(40);
        connect(&stream, &QTimer::timeout, this, [&] {
            // The ids count up from 0 and cannot clash with "first", so the number of rows
            // expected at the end is the stream's count plus one.
            store().enqueue(message(QString::number(sent), "s", sent + 1));
            ++sent;
        });
        QElapsedTimer clock;
        // The clock starts before the first message is queued, so the measured time cannot come
        // out shorter than the real wait.
        clock.start();
        store().enqueue(message("first", "s", 0));
        stream.start();
        // Messages keep coming every 40 ms, well within the window, yet the first batch goes
        // out: a window that each message extended would never end while they come (the time-out
        // is only a hang limit).
        QTRY_VERIFY_WITH_TIMEOUT(rowsOnDisk("window") > 0, 30000);
        const qint64 firstWrite = clock.elapsed();
        stream.stop();
        // The lower bound shows that messages are gathered and not written one by one; the 20 ms
        // leave room for a timer that fires slightly early.
        QVERIFY(firstWrite >= MessageStore::kHandOverDelayMs - 20);
        // Messages that came after the first batch was handed over go out in a later one. Stopping
        // the stream first fixes the number to wait for.
        TRY_COMPARE(rowsOnDisk("window"), sent + 1);
    }

    // A burst is written on the writer's thread: the GUI thread's reads find it at once, before
    // any of it is on disk, and every row gets there.
    void aBurstIsReadBeforeItIsWritten()
    {
        // Nothing is handed to the writer before this thread's loop turns: the reads below
        // meet the whole burst unwritten, whatever its size.
        constexpr int kBurst = 2000;
        QVERIFY(store().open("slices"));
        QList<MessageInfo> burst;
        for (int i = 0; i < kBurst; ++i)
            burst.append(message(QString::number(i), "s", 1700000000000LL + i));
        store().enqueueAll(burst);
        QCOMPARE(rowsOnDisk("slices"), 0);
        const QString newest = QString::number(kBurst - 1);
        // With 2000 messages the last two are 1998 and 1999, returned oldest first.
        QCOMPARE(ids(store().loadPage("s", 0, 2)),
                 (QStringList{QString::number(kBurst - 2), newest}));
        // The time given is that of message 2 and is itself excluded, so just 0 and 1 are older,
        // although the limit would allow five.
        QCOMPARE(ids(store().loadPage("s", 1700000000002LL, 5)), (QStringList{"0", "1"}));
        QCOMPARE(store().loadLastMessages().value("s").msgId, newest);
        // The event loop has not turned since the burst was queued, so the file is still empty and
        // the three reads above can only have been answered from the queue.
        QCOMPARE(rowsOnDisk("slices"), 0);
        bool kept = false;
        store().whenKept([&] { kept = true; });
        TRY_VERIFY(kept);
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(rowsOnDisk("slices"), kBurst);
    }

    void messageWithoutIdGetsTimeAndHashKey()
    {
        QVERIFY(store().open("noid"));
        MessageInfo m = message(QString(), "s", 1700000000123, "hello");
        m.senderId = "bob";
        // The key is a t, the time in milliseconds, an underscore and the hash of content followed
        // directly by sender, here hellobob. Everything in it comes from the message, so the same
        // message seen twice gets the same key and stays one row.
        const QString expected = "t1700000000123_" + hex8("hellobob");
        QCOMPARE(MessageStore::messageKey(m), expected);
        store().enqueue(m);
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{expected});
    }

    void defaultRecordIsStored()
    {
        // A record with unset texts fits the NOT NULL columns and reads back with defaults.
        QVERIFY(store().open("nulls"));
        // Sender, content and status are left null on purpose. SQLite applies a column's default
        // only when the column is left out of the INSERT, so a null bound as NULL would be refused
        // by a NOT NULL column.
        MessageInfo m;
        m.msgId = "bare";
        m.sessionId = "s";
        m.time = QDateTime::fromMSecsSinceEpoch(5);
        store().enqueue(m);
        const QList<MessageInfo> page = store().loadPage("s", 0, 10);
        QCOMPARE(ids(page), QStringList{"bare"});
        QCOMPARE(page[0].status, QStringLiteral("received"));
        QCOMPARE(page[0].kind, MessageKind::Text);
    }

    void rowReadingDefaults()
    {
        QVERIFY(store().open("rows"));
        MessageInfo m = message("r", "s", 7);
        m.status = QStringLiteral("");
        // The empty entries at the start, middle and end are lost on the way, so five entries come
        // back as two.
        m.mentioned = QStringList{"", "a", "", "b", ""};
        m.isSelf = true;
        m.isMentionAll = true;
        m.duration = 12;
        m.replyId = "x";
        store().enqueue(m);
        // value(0) gives a default record when the page is empty, so a lost row shows as a failed
        // comparison and not as an access outside the list.
        const MessageInfo back = store().loadPage("s", 0, 1).value(0);
        QCOMPARE(back.mentioned, (QStringList{"a", "b"}));
        QCOMPARE(back.status, QStringLiteral("received"));
        QCOMPARE(back.kind, MessageKind::Text);
        QVERIFY(back.isSelf);
        QVERIFY(back.isMentionAll);
        QCOMPARE(back.duration, 12);
        QCOMPARE(back.replyId, QStringLiteral("x"));
        QCOMPARE(back.time.toMSecsSinceEpoch(), qint64(7));
    }

    // Whatever type name a stored row holds (an older file, a changed one), it is read back as
    // one kind, decided here once; a text or tip holding a call record is a call.
    void storedTypeNamesDecideOneKind_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<MessageKind>("kind");
        const QString call = QStringLiteral("[CALL_RECORD]audio|1|5");
        QTest::newRow("chain") << "chain"
                               << "{}" << MessageKind::Chain;
        QTest::newRow("recall") << "recall"
                                << "撤回了" << MessageKind::Recall;
        // Type names are compared with their case: Chain with a capital is not the chain type and
        // falls back to text, as an unknown name does.
        QTest::newRow("other case") << "Chain"
                                    << "{}" << MessageKind::Text;
        QTest::newRow("unknown") << "sticker"
                                 << "{}" << MessageKind::Text;
        QTest::newRow("empty") << ""
                               << "x" << MessageKind::Text;
        QTest::newRow("not text") << "7"
                                  << "x" << MessageKind::Text;
        QTest::newRow("call record as text") << "text" << call << MessageKind::Call;
        QTest::newRow("call record as tip") << "tip" << call << MessageKind::Call;
        // The content turns a row into a call for the types text and tip alone. A file keeps its
        // kind even if its name looks like a call record.
        QTest::newRow("file named like a call record") << "file" << call << MessageKind::File;
        QTest::newRow("call without its record") << "call"
                                                 << "x" << MessageKind::Call;
    }
    void storedTypeNamesDecideOneKind()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QVERIFY(store().open("types"));
        // The data tag serves as message id and as conversation, so the rows of earlier cases in
        // the same file stay out of the page read below.
        const QString id = QString::fromUtf8(QTest::currentDataTag());
        // The row is written past the store, since MessageInfo carries a MessageKind and could not
        // express a name like sticker. Columns not listed take the defaults of the table.
        QSqlQuery q(storeConnection());
        q.prepare("INSERT INTO msg (id, session_id, seq, sender_id, content, msg_type) "
                  "VALUES (?,?,?,?,?,?)");
        for (const QVariant &value : {QVariant(id), QVariant(id), QVariant(1), QVariant("amy"),
                                      QVariant(content), QVariant(type)})
            q.addBindValue(value);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        const QList<MessageInfo> page = store().loadPage(id, 0, 10);
        QCOMPARE(page.size(), 1);
        QTEST(page.first().kind, "kind");
        store().close();
    }

    void pagesAreOldestFirst()
    {
        QVERIFY(store().open("pages"));
        QList<MessageInfo> all;
        for (int i = 1; i <= 5; ++i)
            all.append(message(QStringLiteral("m%1").arg(i), "s", i * 100));
        all.append(message("other", "t", 50));
        store().enqueueAll(all);
        // The limit picks the newest three, m3 to m5, and the page then lists them oldest first.
        QCOMPARE(ids(store().loadPage("s", 0, 3)), (QStringList{"m3", "m4", "m5"}));
        // The bound is exclusive: m3 has time 300 and is left out, so paging back from the oldest
        // message shown does not repeat it.
        QCOMPARE(ids(store().loadPage("s", 300, 10)), (QStringList{"m1", "m2"}));
        // A negative bound acts like 0 and means no bound, so the newest message comes back.
        QCOMPARE(ids(store().loadPage("s", -1, 1)), QStringList{"m5"});
        QVERIFY(store().loadPage("s", 0, 0).isEmpty());
        QVERIFY(store().loadPage(QString(), 0, 10).isEmpty());
    }

    void searchSemantics_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ASCII case folded") << "HELLO" << QStringList{"lower", "upper"};
        QTest::newRow("non-ASCII case folded") << "Ä" << QStringList{"umlautUpper", "umlautLower"};
        QTest::newRow("percent is itself") << "0%" << QStringList{"percent"};
        // Read as a wildcard, 1%s would match both "100% sure" and "1 is the one". In the same way
        // a_c would match the abc inside "xabcx".
        QTest::newRow("percent is no wildcard") << "1%s" << QStringList{};
        QTest::newRow("underscore is no wildcard") << "a_c" << QStringList{};
        // Six texts contain an e in some case. The newest two are percent at 6 and wild at 7; they
        // are chosen from the newest end but listed oldest first.
        QTest::newRow("limit keeps newest") << "e" << QStringList{"percent", "wild"};
        QTest::newRow("Chinese inside a word") << "会议" << QStringList{"chinese"};
        QTest::newRow("an emoji between words") << "的😀收" << QStringList{"emoji"};
        QTest::newRow("one character of many") << "纪" << QStringList{"chinese"};
        QTest::newRow("not the text's own order") << "议会" << QStringList{};
        QTest::newRow("two characters ending a text") << "纪要" << QStringList{"chinese"};
        QTest::newRow("a text of two characters") << "HI" << QStringList{"short"};
        QTest::newRow("a text of one character") << "ö" << QStringList{"single"};
        QTest::newRow("the last character") << "到" << QStringList{"emoji"};
        // Keywords of three characters and more, read from the search index.
        QTest::newRow("three Chinese characters") << "会议纪" << QStringList{"chinese"};
        QTest::newRow("three characters out of order") << "纪议会" << QStringList{};
        QTest::newRow("non-ASCII case folded, longer")
            << "ÄRGER" << QStringList{"umlautUpper", "umlautLower"};
        QTest::newRow("an emoji and two more") << "😀收到" << QStringList{"emoji"};
        QTest::newRow("quotes in the keyword") << "\"yes\"" << QStringList{"quote"};
        // The text contains yes but not the word AND after it. A search that took AND for an
        // operator of the index's query language would not treat the keyword as plain text.
        QTest::newRow("a query word is a word") << "yes AND" << QStringList{};
    }

    void searchSemantics()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, expected);
        QVERIFY(store().open("search"));
        // All cases share one file and queue the same ids, so the rows of the previous case are
        // cleared first. The test counts on clearSession() not keeping these ids from being
        // written again, unlike deleteMessage().
        store().clearSession("s");
        store().clearSession("t");
        // The results follow the times, not the order of this list: quote stands near the end but
        // has time 0 and is the oldest of all.
        store().enqueueAll(
            {message("lower", "s", 1, "say hello"), message("upper", "t", 2, "HELLO there"),
             message("umlautUpper", "s", 3, "Ärger"), message("umlautLower", "s", 4, "ärger"),
             message("abc", "s", 5, "xabcx"), message("percent", "s", 6, "100% sure"),
             message("wild", "t", 7, "1 is the one"), message("chinese", "s", 8, "明天的会议纪要"),
             message("emoji", "t", 9, "好的😀收到"), message("quote", "t", 0, "say \"yes\" now"),
             message("short", "s", 10, "Hi"), message("single", "t", 11, "Ö")});
        const int limit = QTest::currentDataTag() == QByteArray("limit keeps newest") ? 2 : 100;
        // On the search thread, which writes the queued rows first, and on this one.
        QCOMPARE(ids(searchedOnItsThread(keyword, limit)), expected);
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(ids(store().search(keyword, limit)), expected);
    }

    void lastMessagePerSessionWithTiedTimes()
    {
        QVERIFY(store().open("last"));
        store().enqueueAll({message("old", "s", 5), message("tieA", "s", 10),
                            message("tieB", "s", 10), message("t1", "t", 3)});
        const QHash<QString, MessageInfo> last = store().loadLastMessages();
        QCOMPARE(last.size(), 2);
        QCOMPARE(last.value("s").time.toMSecsSinceEpoch(), qint64(10));
        // Neither of two messages with the same time is the right one, so both are accepted. What
        // must hold is that the conversation appears once, which the size check covers.
        QVERIFY(QStringList({"tieA", "tieB"}).contains(last.value("s").msgId));
        QCOMPARE(last.value("t").msgId, QStringLiteral("t1"));
    }

    // Every conversation's last message read on the writer's thread: never answered within the
    // call, and with what was queued or deleted before the ask, and queued after it, laid over
    // what the file held. A closed store answers nothing, in a later turn too.
    void lastMessagesReadOnTheWriter()
    {
        QVERIFY(store().open("last-async"));
        // Four conversations, one for each case: a gets a newer message before the ask, b loses
        // its only one, c gets a newer one after the ask, and d is left as stored.
        store().enqueueAll({message("a1", "a", 1), message("b1", "b", 2), message("c1", "c", 3),
                            message("d1", "d", 4)});
        store().flush();
        store().enqueue(message("a2", "a", 5));
        store().deleteMessage("b", "b1");
        QHash<QString, MessageInfo> last;
        int answers = 0;
        QObject context;
        store().startLoadLastMessages(&context, [&](const QHash<QString, MessageInfo> &found) {
            last = found;
            ++answers;
        });
        store().enqueue(message("c2", "c", 6));
        // The loop has not turned since the ask, so an answer here would mean the callback ran
        // inside the call, where a caller may not be ready for it.
        QCOMPARE(answers, 0);
        TRY_COMPARE(answers, 1);
        QCOMPARE(last.keys().size(), 3);
        QCOMPARE(last.value("a").msgId, QStringLiteral("a2"));
        QCOMPARE(last.value("c").msgId, QStringLiteral("c2"));
        QCOMPARE(last.value("d").msgId, QStringLiteral("d1"));
        QVERIFY(!last.contains("b"));

        store().close();
        store().startLoadLastMessages(&context, [&](const QHash<QString, MessageInfo> &found) {
            last = found;
            ++answers;
        });
        // The earlier answer left three entries in last, so finding it empty after the second
        // answer shows that the callback ran with an empty result and was not skipped.
        QCOMPARE(answers, 1);
        TRY_COMPARE(answers, 2);
        QVERIFY(last.isEmpty());
    }

    // An answer the last account's writer gave, still on its way when the next account's store
    // opens and asks the same, is not the next account's: each asker hears its own file, once.
    void anAnswerOfTheWriterBeforeIsNotTheNextOnes()
    {
        QVERIFY(store().open("asks-before"));
        store().enqueue(message("before", "old", 1));
        store().flush();
        QObject context;
        QList<QHash<QString, MessageInfo>> before;
        store().startLoadLastMessages(
            &context, [&](const QHash<QString, MessageInfo> &found) { before.append(found); });
        // A write behind the read: once it is done, the read was answered and its answer taken.
        store().enqueue(message("before2", "old", 2));
        store().flush();
        store().close();

        QVERIFY(store().open("asks-after"));
        store().enqueue(message("after", "new", 3));
        store().flush();
        QList<QHash<QString, MessageInfo>> after;
        store().startLoadLastMessages(
            &context, [&](const QHash<QString, MessageInfo> &found) { after.append(found); });
        TRY_COMPARE(after.size(), 1);
        QCOMPARE(after.first().keys(), QStringList{"new"});
        QCOMPARE(after.first().value("new").msgId, QStringLiteral("after"));
        // A second answer would be a leftover of the first account's request. The loop is given 50
        // ms more to deliver one before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(after.size(), 1);
        // Whether the first asker still hears its answer after the close is left open; it may get
        // none or one. What it must not get is a second answer or the next account's conversation.
        QVERIFY(before.size() <= 1);
        for (const QHash<QString, MessageInfo> &found : std::as_const(before))
            QVERIFY(!found.contains("new"));
    }

    void deletesReachTheQueue()
    {
        QVERIFY(store().open("deletes"));
        store().enqueueAll({message("a", "s", 1), message("b", "s", 2)});
        store().flush();
        store().enqueue(message("queued", "s", 3));
        store().deleteMessage("s", "queued");
        store().deleteMessage("s", "a");
        // The queued message is gone from the queue, and the two deletes do not count as pending
        // messages. The page below already hides the stored one without a flush.
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(ids(store().loadPage("s", 0, 10)), QStringList{"b"});

        store().enqueueAll({message("c", "s", 4), message("x", "t", 4)});
        store().clearSession("s");
        // Clearing s removes c from the queue and b from what the file shows, so the one message
        // still pending is x of the other conversation.
        QCOMPARE(store().pendingCount(), 1);
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        QCOMPARE(ids(store().loadPage("t", 0, 10)), QStringList{"x"});
    }

    void batchLogLine_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("logged");
        // The two rows stand on either side of the limit: a batch is logged from 33 rows on.
        QTest::newRow("32 rows") << 32 << false;
        QTest::newRow("33 rows") << 33 << true;
    }

    void batchLogLine()
    {
        QFETCH(int, rows);
        QFETCH(bool, logged);
        QVERIFY(store().open(QStringLiteral("log%1").arg(rows)));
        QList<MessageInfo> batch;
        for (int i = 0; i < rows; ++i)
            batch.append(message(QString::number(i), "s", i));
        store().enqueueAll(batch);
        QStringList capturedLines;
        {
            // The capture spans just the flush, in which the batch is written and its line logged.
            // It ends before the comparisons, so their own output is not caught.
            const testsupport::LogCapture capture(false);
            store().flush();
            capturedLines = capture.lines();
        }
        const QString line = QStringLiteral("[MessageStore] 落库 %1 条").arg(rows);
        // The exact text is compared, number included. The check below also rules out a line with
        // a different count for the small batch.
        QCOMPARE(capturedLines.contains(line), logged);
        if (!logged)
            QVERIFY(capturedLines.filter("落库").isEmpty());
    }

    // A row the table can never take (a constraint its values break) is left out and logged;
    // the rest of its batch is written and kept.
    void refusedRowIsDroppedAndLogged()
    {
        QVERIFY(store().open("commit"));
        // The trigger is made through the test's own connection but belongs to the file, so it
        // acts on the store's inserts as well. ABORT undoes the failing statement alone and leaves
        // earlier inserts of the same transaction in place.
        QSqlQuery q(storeConnection());
        QVERIFY(q.exec("CREATE TRIGGER badrow BEFORE INSERT ON msg WHEN NEW.content = 'bad' "
                       "BEGIN SELECT RAISE(ABORT, 'bad row'); END"));
        q.finish();
        store().enqueueAll(
            {message("g1", "s", 1), message("g2", "s", 2), message("bad", "s", 3, "bad")});
        bool kept = false;
        store().whenKept([&] { kept = true; });
        // The expectation has to be set before the flush that causes the warning. It also makes
        // the test fail if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[MessageStore\\] 写入失败, 该条无法保存:"));
        store().flush();
        // The callback runs although one row was refused: a row that can never be stored must not
        // keep the others waiting, nor stay in the queue to be tried for ever.
        QVERIFY(kept);
        QCOMPARE(store().pendingCount(), 0);
        QCOMPARE(ids(store().loadPage("s", 0, 10)), (QStringList{"g1", "g2"}));
        QVERIFY(q.exec("DROP TRIGGER badrow"));
    }

    // The store's writer runs beneath the window's thread: a burst's writes do not take the
    // processor from it when they wake.
    void theWriterRunsBeneathTheWindow()
    {
        QVERIFY(store().open("beneath"));
        // The thread is looked up by name, so the store has to be open for it to exist, and
        // renaming the thread means changing this string.
        const testsupport::ThreadSchedule writer = testsupport::threadSchedule("msg-writer");
        const testsupport::ThreadSchedule window = testsupport::callingThreadSchedule();
        QVERIFY(writer.found && window.found);
        QCOMPARE(writer.policy, 3); // SCHED_BATCH
        QCOMPARE(window.policy, 0);
        // A larger nice value means less claim on the processor, so the writer's has to be the
        // higher of the two.
        QVERIFY2(writer.nice > window.nice, qPrintable(QString::number(writer.nice)));
    }

    void largeStoreUsesIndexes()
    {
        fillLargeStore();
        const QStringList page =
            queryPlan("SELECT id FROM msg WHERE session_id=:s ORDER BY seq DESC LIMIT :n",
                      {{":s", "s7"}, {":n", 20}});
        // The index holds the rows of one conversation already sorted by seq, so reading it
        // backwards can stop at the limit. A temporary B-tree would mean that the whole
        // conversation is sorted for each page.
        QVERIFY2(page.join('|').contains("USING INDEX ix_msg_session_seq"),
                 qPrintable(page.join('|')));
        QVERIFY(!page.join('|').contains("TEMP B-TREE"));
        const QStringList search =
            queryPlan("SELECT id FROM msg WHERE content LIKE :k ORDER BY seq DESC LIMIT :n",
                      {{":k", "%word%"}, {":n", 200}});
        // A pattern starting with % cannot use an index to find its matches. The index on seq is
        // used to walk the rows newest first, so the search can stop as soon as it has enough
        // hits.
        QVERIFY2(search.join('|').contains("USING INDEX ix_msg_seq"), qPrintable(search.join('|')));
        QVERIFY(!search.join('|').contains("TEMP B-TREE"));
    }

    void benchmarkPage()
    {
        fillLargeStore();
        QList<MessageInfo> page;
        QBENCHMARK
        {
            page = store().loadPage("s42", 0, 50);
        }
        // The rows are spread evenly over 100 conversations, so a full page of 50 needs about 5000
        // rows in the file. This sets a floor for any reduced count.
        QCOMPARE(page.size(), 50);
    }

    void benchmarkSearch()
    {
        fillLargeStore();
        // The benchmark may run its block many times; the list keeps the hits of the last pass.
        // Every row contains the keyword, so the limit of 200 is what ends the search.
        QList<MessageInfo> hits;
        QBENCHMARK
        {
            hits = store().search("word", 200);
        }
        QCOMPARE(hits.size(), 200);
    }

private:
    // The benchmarks' rows, a share of them under the sanitizers. The plans largeStoreUsesIndexes
    // reads do not depend on the count: the store never runs ANALYZE, so the planner goes by the
    // schema alone.
    static constexpr int kLargeCount = testsupport::kBenchShare.of(100000);

    void fillLargeStore()
    {
        QVERIFY(store().open("large"));
        // The file is filled by whichever of the three callers runs first and then reused. If an
        // earlier fill stopped halfway, the same ids are queued again and replace their own rows,
        // so the count still ends at kLargeCount.
        if (rowsOnDisk("large") == kLargeCount)
            return;
        QList<MessageInfo> all;
        all.reserve(kLargeCount);
        for (int i = 0; i < kLargeCount; ++i) {
            // Row i goes to conversation i modulo 100, so row 142 lands in s42. The times rise by
            // one with each row and are never equal, which leaves a single possible order.
            all.append(message(QStringLiteral("L%1").arg(i), QStringLiteral("s%1").arg(i % 100),
                               1000 + i, QStringLiteral("message %1 with a word").arg(i)));
        }
        store().enqueueAll(all);
        store().flush();
        QCOMPARE(rowsOnDisk("large"), kLargeCount);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included at
// the end, after the class it refers to.
NUVARIN_TEST_MAIN(TestMessageStore)
#include "tst_messagestore.moc"
