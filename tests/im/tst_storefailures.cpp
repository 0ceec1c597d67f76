// The message store when the disk or the file says no: nothing it did not write is called kept
// (so the IM server sends it again), the GUI thread's reads never wait for the writer, a file
// that is not a database is set aside beside itself and a fresh one opens. And the writer's queue
// in the order asked: what a search finds, what is kept, what is on disk after a close.
#include "im/MessageStore.h"
#include "support/ForeignLock.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <memory>

using testsupport::ForeignLock;
using testsupport::ids;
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

} // namespace

class TestStoreFailures : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { store().close(); }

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
        // Past several of the writer's tries.
        QTest::qWait(1500);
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

    // A store that does not open keeps nothing: what is queued is dropped, and what waits to be
    // called kept never is, so the IM server sends it again.
    void aStoreThatDoesNotOpenKeepsNothing()
    {
        const QString name = account("unopenable");
        QVERIFY(QDir().mkpath(storeFilePath(name))); // a folder where the file should be
        QVERIFY(!store().open(name));
        QVERIFY(!store().isOpen());
        QVERIFY(!store().isMoving());
        store().enqueue(message("lost", 1));
        bool kept = false;
        store().whenKept([&] { kept = true; });
        QCOMPARE(store().pendingCount(), 0);
        QTest::qWait(50);
        QVERIFY(!kept);
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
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
        bool kept = false;
        store().whenKept([&] { kept = true; });
        QTest::qWait(1000);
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

    // A clear the user saw holds from the moment it was reported, whatever becomes of the
    // writer: it is kept beside the file until applied.
    void aReportedClearHoldsAfterARestart()
    {
        const QString name = account("clear");
        QVERIFY(store().open(name));
        store().enqueueAll({message("a", 1), message("b", 2)});
        store().flush();
        auto lock = std::make_unique<ForeignLock>(storeFilePath(name));
        QVERIFY(store().clearSession("s"));
        QVERIFY(QFile::exists(MessageStore::deletesFileFor(storeFilePath(name))));
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        // The writer gives up when the close's wait ends; the clear stays in its file.
        lock->releaseAfter(60000);
        store().close();
        lock.reset();
        QCOMPARE(rowsOnDisk(name), 2);
        QVERIFY(store().open(name));
        QVERIFY(store().loadPage("s", 0, 10).isEmpty());
        store().flush();
        QCOMPARE(rowsOnDisk(name), 0);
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
};

NUVARIN_TEST_MAIN(TestStoreFailures)
#include "tst_storefailures.moc"
