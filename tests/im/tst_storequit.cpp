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

#include <functional>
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

// One field ("id" by default) of each entry in the file of own messages kept beside the store's
// file at `storePath`.
QStringList keptOwnIdsAt(const QString &storePath, QLatin1String field = QLatin1String("id"))
{
    QFile file(MessageStore::ownRowsFileFor(storePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList values;
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
        values.append(entry[field].toString());
    return values;
}

QStringList keptOwnIds(const QString &account, QLatin1String field = QLatin1String("id"))
{
    return keptOwnIdsAt(storeFilePath(account), field);
}

// The program through its start-up, signed in at once: `beforeQuit` runs in its event loop's
// place (false ends the run there), and the program quits at the loop's first turn.
int runThenQuit(const std::function<bool(MessageStore &)> &beforeQuit)
{
    startup::Seams seams;
    seams.runLoginDialog = [](LoginDialog &) { return int(QDialog::Accepted); };
    seams.runEventLoop = [&] {
        if (!beforeQuit(MessageStore::instance()))
            return -1;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return qApp->exec();
    };
    return startup::runWithApplication(*qApp, seams);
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
        const int code = runThenQuit([&](MessageStore &store) {
            if (!store.open(QStringLiteral("quitter")))
                return false;
            MessageInfo m;
            m.msgId = QStringLiteral("late");
            m.sessionId = QStringLiteral("peer");
            m.time = QDateTime::currentDateTime();
            store.enqueue(m);
            pendingBeforeQuit = store.pendingCount();
            // Quit long before the batch window ends.
            return true;
        });
        QCOMPARE(code, 0);
        QCOMPARE(pendingBeforeQuit, 1);
        QCOMPARE(MessageStore::instance().pendingCount(), 0);
        QCOMPARE(rowsOnDisk(QStringLiteral("quitter")), 1);
    }

    // Another program holds the store's file as the program quits: the quit waits for the writer
    // a second at most, so it ends after a few of the writer's tries, before it has failed as
    // often as it does before the user is told (its pauses alone add up to seconds by then),
    // however slow the machine; the own message it could not write is kept beside the file for
    // the next start, the received one left to the IM server to hand on again. The next open
    // writes it. An own message queued again meanwhile (its send status came after its first
    // copy went to the writer) is kept once, as its latest copy.
    void anOwnMessageUnwrittenAtTheQuitIsKept_data()
    {
        QTest::addColumn<bool>("queuedAgain");
        QTest::newRow("queued once") << false;
        QTest::newRow("queued again") << true;
    }
    void anOwnMessageUnwrittenAtTheQuitIsKept()
    {
        QFETCH(bool, queuedAgain);
        nim::testing::reset();
        const QString name = QStringLiteral("quitlocked%1").arg(queuedAgain);
        std::unique_ptr<testsupport::ForeignLock> lock;
        QList<MessageStore::Trouble> told;
        QMetaObject::Connection watch;
        const int code = runThenQuit([&](MessageStore &store) {
            if (!store.open(name))
                return false;
            store.enqueue(message(QStringLiteral("before"), true));
            store.flush();
            watch = QObject::connect(&store, &MessageStore::troubleChanged, qApp,
                                     [&] { told.append(MessageStore::instance().trouble()); });
            lock = std::make_unique<testsupport::ForeignLock>(storeFilePath(name));
            MessageInfo mine = message(QStringLiteral("mine"), true);
            if (queuedAgain) {
                mine.status = msgstatus::kSending;
                store.enqueue(mine);
                store.handOver();
                mine.status = msgstatus::kSent;
            }
            store.enqueueAll({mine, message(QStringLiteral("theirs"), false)});
            return true;
        });
        QCOMPARE(code, 0);
        QObject::disconnect(watch);
        QVERIFY(lock && lock->held());
        QVERIFY(!told.contains(MessageStore::Trouble::WritesFailing));
        QCOMPARE(rowsOnDisk(name), 1);
        QCOMPARE(keptOwnIds(name), QStringList{"mine"});
        QCOMPARE(keptOwnIds(name, QLatin1String("status")), QStringList{"sent"});

        lock.reset();
        MessageStore &store = MessageStore::instance();
        QVERIFY(store.open(name));
        store.flush();
        QVERIFY(testsupport::ownRowsIn(storeFilePath(name), QStringLiteral("peer"))
                    .contains(QStringLiteral("mine|sent|")));
        QCOMPARE(rowsWithId(name, QStringLiteral("mine")).size(), 1);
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
