#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "im/MessageStore.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ForeignLock.h"
#include "support/LineProcess.h"
#include "support/StoreChildScene.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTimer>

#include <memory>

using testsupport::rowsOnDisk;
using testsupport::rowsWithId;
using testsupport::storeFilePath;

namespace {

MessageInfo message(const QString &id, bool own)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("peer");
    m.senderId = own ? QStringLiteral("me") : QStringLiteral("peer");
    m.isSelf = own;
    m.status = own ? QStringLiteral("sent") : QStringLiteral("received");
    m.content = id;
    m.time = QDateTime::currentDateTime();
    return m;
}

// The ids in the file of own messages kept beside the store's file at `storePath`.
QStringList keptOwnIdsAt(const QString &storePath)
{
    QFile file(MessageStore::ownRowsFileFor(storePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
        ids.append(entry[QLatin1String("id")].toString());
    return ids;
}

QStringList keptOwnIds(const QString &account)
{
    return keptOwnIdsAt(storeFilePath(account));
}

enum class Undo {
    DeleteThenSignOut,
    DeleteThenQuit,
    ClearThenQuit,
};

// Alice's program (storechild.cpp) started on the store at `storePath` and signed in; false when
// a step never came.
bool signedIn(testsupport::LineProcess &alice, const QString &storePath)
{
    if (alice.waitForValue("store ") != storePath)
        return false;
    alice.send("go");
    return alice.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0;
}

} // namespace

Q_DECLARE_METATYPE(Undo)

class TestStoreQuit : public QObject
{
    Q_OBJECT

private slots:
    void messageQueuedJustBeforeQuitIsWritten()
    {
        nim::testing::reset();
        int pendingBeforeQuit = -1;
        startup::Seams seams;
        seams.runLoginDialog = [](LoginDialog &) { return int(QDialog::Accepted); };
        seams.runEventLoop = [&] {
            MessageStore &store = MessageStore::instance();
            if (!store.open(QStringLiteral("quitter")))
                return -1;
            MessageInfo m;
            m.msgId = QStringLiteral("late");
            m.sessionId = QStringLiteral("peer");
            m.time = QDateTime::currentDateTime();
            store.enqueue(m);
            pendingBeforeQuit = store.pendingCount();
            // Quit long before the batch window ends.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return qApp->exec();
        };
        QCOMPARE(startup::runWithApplication(*qApp, seams), 0);
        QCOMPARE(pendingBeforeQuit, 1);
        QCOMPARE(MessageStore::instance().pendingCount(), 0);
        QCOMPARE(rowsOnDisk(QStringLiteral("quitter")), 1);
    }

    // Another program holds the store's file as the program quits: the quit waits for the writer
    // a second at most, so it ends after a few of the writer's tries, before it has failed as
    // often as it does before the user is told (its pauses alone add up to seconds by then),
    // however slow the machine; the own message it could not write is kept beside the file for
    // the next start, the received one left to the IM server to hand on again. The next open
    // writes it.
    void anOwnMessageUnwrittenAtTheQuitIsKept()
    {
        nim::testing::reset();
        const QString name = QStringLiteral("quitlocked");
        std::unique_ptr<testsupport::ForeignLock> lock;
        QList<MessageStore::Trouble> told;
        QMetaObject::Connection watch;
        startup::Seams seams;
        seams.runLoginDialog = [](LoginDialog &) { return int(QDialog::Accepted); };
        seams.runEventLoop = [&] {
            MessageStore &store = MessageStore::instance();
            if (!store.open(name))
                return -1;
            store.enqueue(message(QStringLiteral("before"), true));
            store.flush();
            watch = QObject::connect(&store, &MessageStore::troubleChanged, qApp,
                                     [&] { told.append(MessageStore::instance().trouble()); });
            lock = std::make_unique<testsupport::ForeignLock>(storeFilePath(name));
            store.enqueueAll(
                {message(QStringLiteral("mine"), true), message(QStringLiteral("theirs"), false)});
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return qApp->exec();
        };
        QCOMPARE(startup::runWithApplication(*qApp, seams), 0);
        QObject::disconnect(watch);
        QVERIFY(lock && lock->held());
        QVERIFY(!told.contains(MessageStore::Trouble::WritesFailing));
        QCOMPARE(rowsOnDisk(name), 1);
        QCOMPARE(keptOwnIds(name), QStringList{"mine"});

        lock.reset();
        MessageStore &store = MessageStore::instance();
        QVERIFY(store.open(name));
        store.flush();
        const QStringList rows = rowsWithId(name, QStringLiteral("mine"));
        QCOMPARE(rows.size(), 1);
        QVERIFY(!QFile::exists(MessageStore::ownRowsFileFor(storeFilePath(name))));
        store.close();
    }

    // The store cannot write across runs (another program holds its lock): run 1 quits with an
    // own message unwritten, kept beside the file; run 2 takes it up again and the user deletes
    // it, or clears the chat, then signs out or quits with it still unwritten; run 3, the lock
    // gone, does not write it back. The file beside the store's holds exactly what is still
    // unwritten and not deleted at each quit.
    void aDeleteHoldsAcrossRunsWhileTheStoreCannotWrite_data()
    {
        QTest::addColumn<Undo>("undo");
        QTest::newRow("delete, then sign out") << Undo::DeleteThenSignOut;
        QTest::newRow("delete, then quit") << Undo::DeleteThenQuit;
        QTest::newRow("clear, then quit") << Undo::ClearThenQuit;
    }
    void aDeleteHoldsAcrossRunsWhileTheStoreCannotWrite()
    {
        QFETCH(Undo, undo);
        nim::testing::reset();
        testsupport::StoreChildScene scene;
        QVERIFY2(scene.ok(), qPrintable(scene.why()));
        QString storePath;
        QString mine;
        std::unique_ptr<testsupport::ForeignLock> lock;
        {
            testsupport::LineProcess alice(scene.program(), scene.aliceArguments());
            storePath = alice.waitForValue("store ");
            QVERIFY(!storePath.isEmpty());
            QVERIFY(signedIn(alice, storePath));
            lock = std::make_unique<testsupport::ForeignLock>(storePath);
            QVERIFY(lock->held());
            alice.send("send mine");
            mine = alice.waitForValue("queued ");
            QVERIFY(!mine.isEmpty());
            QVERIFY(alice.waitForLine([&](const QString &l) { return l == "sent " + mine; }) >= 0);
        }
        QCOMPARE(keptOwnIdsAt(storePath), QStringList{mine});
        {
            testsupport::LineProcess alice(scene.program(), scene.aliceArguments());
            QVERIFY(signedIn(alice, storePath));
            // The IM server hands the message on at the sign-in (nothing of run 1 was
            // acknowledged): the user deletes it once it is there.
            QVERIFY(alice.waitForLine([&](const QString &l) { return l == "heard " + mine; }) >= 0);
            alice.send(undo == Undo::ClearThenQuit ? "clear" : "delete " + mine.toUtf8());
            QVERIFY(alice.waitForLine(
                        [](const QString &l) { return l == "deleted" || l == "cleared"; }) >= 0);
            if (undo == Undo::DeleteThenSignOut) {
                alice.send("signout");
                QVERIFY(alice.waitForLine([](const QString &l) { return l == "signed-out"; }) >= 0);
            }
        }
        QVERIFY(!keptOwnIdsAt(storePath).contains(mine));
        lock.reset();
        QStringList heard;
        {
            testsupport::LineProcess alice(scene.program(), scene.aliceArguments());
            QVERIFY(signedIn(alice, storePath));
            QVERIFY(nim::testing::waitForIdle());
            // Bob's text comes after what the server handed on at the sign-in: received messages
            // are announced in the order they came, so once it is, "mine" would have been.
            const std::string after = "after-" + std::to_string(int(undo));
            {
                const nim::ActingClient acting(testsupport::StoreChildScene::kBob);
                nim::Talk::SendMsg(testsupport::outgoing("alice", after, "after"));
            }
            const QString afterId = QString::fromStdString(after);
            QVERIFY(alice.waitForLine([&](const QString &l) { return l == "notice " + afterId; }) >=
                    0);
            alice.send("flush");
            QVERIFY(alice.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0);
            heard = alice.lines();
        }
        // Nor was anything of run 2 acknowledged, so the IM server hands alice's message on again
        // in run 3: it is neither shown, nor announced, nor written.
        QVERIFY2(!heard.contains("heard " + mine), qPrintable(heard.join(',')));
        QVERIFY2(!heard.contains("notice " + mine), qPrintable(heard.join(',')));
        QVERIFY(!QFile::exists(MessageStore::ownRowsFileFor(storePath)));
        const QStringList rows = testsupport::ownRowsIn(storePath, QStringLiteral("bob"));
        QVERIFY2(!rows.contains(mine + "|sent|"), qPrintable(rows.join(',')));
    }
};

NUVARIN_TEST_MAIN(TestStoreQuit)
#include "tst_storequit.moc"
