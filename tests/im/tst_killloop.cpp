// The program killed (SIGKILL) at any moment while a friend writes, with its store's file moved
// at the start or not, loses no message the IM service delivered or answered, and holds none
// twice: at the next start every one of them is in the message store. Killed after the store wrote
// a batch and before the IM service heard so, it announces none of that batch again when the
// service hands it on once more, and counts none of it twice. The program runs in a helper process
// of its own (storechild.cpp) against the stand-in's IM service in this one.
#include "platform/nim/testing.h"
#include "support/LineProcess.h"
#include "support/StoreChildScene.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/TextWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

using testsupport::LineProcess;
using testsupport::valueAfter;

namespace {

constexpr int kOldRows = 2000;
// Kills per row; NUVARIN_KILLS asks for more.
constexpr int kDefaultKills = 6;
// The most of bob's texts sent between the sign-in and the kill.
constexpr int kMostTextsBeforeKill = 120;
// The most of bob's texts sent while alice's program is down, and while it signs in: they come
// to it as a backlog at the sign-in. Bounded, so the texts the last start takes in stay as many
// however slowly the program starts.
constexpr int kMostTextsWhileDown = 40;
constexpr int kMostTextsWhileSigningIn = 40;

int kills()
{
    const int asked = qEnvironmentVariableIntValue("NUVARIN_KILLS");
    return asked > 0 ? asked : kDefaultKills;
}

// The message ids in alice's store file from `sender` in her chat with bob.
QStringList storedIds(const QString &path, const QString &sender)
{
    return testsupport::idsFrom(path, "bob", sender);
}

bool writeOldFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        ok = ok && q.exec("PRAGMA journal_mode=WAL") && q.exec(testsupport::kOldLayoutTable) &&
             q.exec("BEGIN");
        for (int i = 0; ok && i < kOldRows; ++i) {
            ok = q.exec(QStringLiteral("INSERT INTO msg (id, session_id, seq, sender_id, content) "
                                       "VALUES ('old%1', 's%2', %1, 'carol', 'old')")
                            .arg(i)
                            .arg(i % 20));
        }
        ok = ok && q.exec("COMMIT");
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("old");
    return ok;
}

} // namespace

class TestKillLoop : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        nim::testing::reset();
        nim::testing::setReconnectDelayUnit(50);
    }
    void cleanup() { nim::testing::reset(); }

    void killedAtAnyMomentLosesNothing_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::addColumn<bool>("afterCommit");
        QTest::newRow("store in shape") << false << false;
        QTest::newRow("killed while the store's file moves") << true << false;
        QTest::newRow("killed between the commit and the acknowledgement") << false << true;
    }

    void killedAtAnyMomentLosesNothing()
    {
        QFETCH(bool, moving);
        QFETCH(bool, afterCommit);
        testsupport::StoreChildScene scene;
        QVERIFY2(scene.ok(), qPrintable(scene.why()));
        QRandomGenerator random(moving ? 8902 : 8901);
        // Bob's texts are sent by the test itself, as many as it says, none while alice's
        // program starts.
        testsupport::TextWriter writer(testsupport::StoreChildScene::kBob, "alice");
        writer.stop();
        QSet<QString> ownAnswered;
        QStringList notices;
        QString storePath;
        for (int round = 0; round < kills(); ++round) {
            for (int i = int(random.bounded(kMostTextsWhileDown)); i > 0; --i)
                writer.sendOne();
            LineProcess child(scene.program(), scene.aliceArguments());
            QVERIFY(child.waitForLine([](const QString &l) { return l.startsWith("store "); }) >=
                    0);
            storePath = valueAfter(child.lines(), "store ");
            if (moving && round == 0)
                QVERIFY(writeOldFile(storePath));
            // Held by another connection, the file stays in its move until the kill.
            QSqlDatabase lock = QSqlDatabase::addDatabase("QSQLITE", "lock");
            std::unique_ptr<QSqlQuery> locked;
            if (moving) {
                lock.setDatabaseName(storePath);
                QVERIFY(lock.open());
                locked = std::make_unique<QSqlQuery>(lock);
                QVERIFY2(locked->exec("BEGIN IMMEDIATE"), qPrintable(locked->lastError().text()));
            }
            child.send("go");
            QVERIFY(writer.sendUntil(int(random.bounded(kMostTextsWhileSigningIn)),
                                     [&] { return child.lines().contains("signed-in"); }));
            if (moving)
                QVERIFY(child.lines().contains("moving"));
            if (afterCommit) {
                // It ends itself at the next message it announces.
                child.send("killatnotice");
                const int armed = child.waitForLine([](const QString &l) { return l == "armed"; });
                QVERIFY(armed >= 0);
                const auto noticed = [&] {
                    const QStringList lines = child.lines();
                    for (int i = armed; i < lines.size(); ++i) {
                        if (lines.at(i).startsWith("notice "))
                            return true;
                    }
                    return false;
                };
                QVERIFY(writer.sendUntil(kMostTextsBeforeKill, noticed));
            } else {
                const int until = writer.sent() + int(random.bounded(kMostTextsBeforeKill));
                int own = 0;
                while (writer.sent() < until) {
                    writer.sendOne();
                    QTest::qWait(1);
                    if (random.bounded(40) == 0)
                        child.send(QStringLiteral("send a%1_%2").arg(round).arg(own++).toUtf8());
                }
            }
            child.kill();
            for (const QString &line : child.lines()) {
                if (line.startsWith("sent "))
                    ownAnswered.insert(line.mid(5));
                if (line.startsWith("notice "))
                    notices.append(line.mid(7));
            }
            if (locked) {
                locked->exec("ROLLBACK");
                locked.reset();
            }
            lock.close();
            lock = QSqlDatabase();
            QSqlDatabase::removeDatabase("lock");
        }
        writer.sendOne(); // the last, "b<n-1>": once it is in, everything before it came
        const int sent = writer.sent();
        TRY_COMPARE(scene.bob.ackCount(), sent);
        const QString last = QStringLiteral("b%1").arg(sent - 1);

        LineProcess child(scene.program(), scene.aliceArguments());
        QVERIFY(child.waitForLine([](const QString &l) { return l.startsWith("store "); }) >= 0);
        child.send("go");
        QVERIFY(QTest::qWaitFor(
            [&] {
                child.send("flush");
                QTest::qWait(50);
                return storedIds(storePath, "bob").contains(last);
            },
            kTryLimitMs));
        child.send("flush");
        QVERIFY(child.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0);
        if (afterCommit) {
            for (const QString &line : child.lines()) {
                if (line.startsWith("notice "))
                    notices.append(line.mid(7));
            }
            QVERIFY(!notices.isEmpty());
            QSet<QString> once;
            QStringList again;
            for (const QString &id : std::as_const(notices)) {
                if (once.contains(id))
                    again << id;
                once.insert(id);
            }
            QVERIFY2(again.isEmpty(), qPrintable(QStringLiteral("%1 announced again: %2")
                                                     .arg(again.size())
                                                     .arg(again.mid(0, 10).join(','))));
            qInfo() << once.size() << "of bob's texts announced, none twice";
            // Every text of bob's is unread once: the count settles at that, never above.
            int unread = -1;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const int from = child.lines().size();
                    child.send("unread");
                    const int at = child.waitForLine(
                        [](const QString &l) { return l.startsWith("unread "); }, from);
                    unread = at < 0 ? -1 : child.lines().at(at).mid(7).toInt();
                    return unread >= sent;
                },
                kTryLimitMs));
            QCOMPARE(unread, sent);
        }

        const QStringList fromBob = storedIds(storePath, "bob");
        QStringList lost;
        for (int i = 0; i < sent; ++i) {
            if (!fromBob.contains(QStringLiteral("b%1").arg(i)))
                lost << QStringLiteral("b%1").arg(i);
        }
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 of bob's texts lost: %3")
                                                .arg(lost.size())
                                                .arg(sent)
                                                .arg(lost.mid(0, 10).join(','))));
        QCOMPARE(fromBob.size(), sent);
        QCOMPARE(QSet<QString>(fromBob.cbegin(), fromBob.cend()).size(), sent);
        const QStringList mine = storedIds(storePath, "alice");
        QStringList ownLost;
        for (const QString &id : std::as_const(ownAnswered)) {
            if (!mine.contains(id))
                ownLost << id;
        }
        QVERIFY2(ownLost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 own texts lost")
                                                   .arg(ownLost.size())
                                                   .arg(ownAnswered.size())));
        qInfo() << kills() << "kills," << sent << "texts from bob," << ownAnswered.size()
                << "own texts answered, none lost";
    }
};

NUVARIN_TEST_MAIN(TestKillLoop)
#include "tst_killloop.moc"
