// The program on a full disk, at its start or while a friend writes: what it could not write is
// never acknowledged, so once there is room again, in the same run or after a kill and a
// restart, every message the IM service delivered is in the store exactly once and announced
// once. A store that cannot open tells the user once. The program runs in a helper process of its
// own (storechild.cpp), whose file size limit stands for the full disk, against the stand-in's IM
// service in this one.
#include "platform/nim/testing.h"
#include "support/LineProcess.h"
#include "support/StoreChildScene.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/TextWriter.h"

#include <QSet>

using testsupport::LineProcess;

namespace {

// Bob's texts sent while the disk is full.
constexpr int kTextsWhileFull = 150;
// The most of bob's texts sent before the disk fills while the program receives.
constexpr int kMostTextsBeforeFull = 50;
// No file can grow past one page of the store's: every commit needs more.
constexpr int kFullAt = 4096;

QStringList linesFrom(const LineProcess &child, const QString &prefix)
{
    QStringList values;
    for (const QString &line : child.lines()) {
        if (line.startsWith(prefix))
            values.append(line.mid(prefix.size()));
    }
    return values;
}

bool waitFor(LineProcess &child, const QString &line)
{
    return child.waitForLine([&](const QString &l) { return l == line; }) >= 0;
}

// Asks the child to write its queue until `id` is on disk.
bool storedAtLast(LineProcess &child, const QString &path, const QString &id)
{
    return QTest::qWaitFor(
        [&] {
            child.send("flush");
            QTest::qWait(50);
            return testsupport::idsFrom(path, "bob", "bob").contains(id);
        },
        kTryLimitMs);
}

} // namespace

class TestStoreFull : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        nim::testing::reset();
        nim::testing::setReconnectDelayUnit(50);
    }
    void cleanup() { nim::testing::reset(); }

    void aFullDiskKeepsNothingItDidNotWrite_data()
    {
        QTest::addColumn<bool>("fullAtStart");
        QTest::addColumn<bool>("restart");
        QTest::newRow("full at the start, killed, started with room") << true << true;
        QTest::newRow("full while receiving, room again in the same run") << false << false;
        QTest::newRow("full while receiving, killed, started with room") << false << true;
    }

    void aFullDiskKeepsNothingItDidNotWrite()
    {
        QFETCH(bool, fullAtStart);
        QFETCH(bool, restart);
        testsupport::StoreChildScene scene;
        QVERIFY2(scene.ok(), qPrintable(scene.why()));

        auto child = std::make_unique<LineProcess>(scene.program(), scene.aliceArguments());
        const QString storePath = child->waitForValue("store ");
        QVERIFY(!storePath.isEmpty());
        if (fullAtStart) {
            child->send(QByteArray("full ") + QByteArray::number(kFullAt));
            QVERIFY(waitFor(*child, "full"));
        }
        child->send("go");
        QVERIFY(waitFor(*child, "signed-in"));
        // Bob's texts are sent by the test itself, a text a turn, as many as it says.
        testsupport::TextWriter writer(testsupport::StoreChildScene::kBob, "alice");
        writer.stop();
        if (!fullAtStart) {
            QVERIFY(writer.sendUntil(kMostTextsBeforeFull,
                                     [&] { return !linesFrom(*child, "notice ").isEmpty(); }));
            child->send(QByteArray("full ") + QByteArray::number(kFullAt));
            QVERIFY(waitFor(*child, "full"));
        }
        const int fullFrom = writer.sent();
        QVERIFY(writer.sendUntil(kTextsWhileFull,
                                 [&] { return writer.sent() >= fullFrom + kTextsWhileFull; }));
        writer.sendOne(); // the last: once it is in, everything before it came
        const int sent = writer.sent();
        TRY_COMPARE(scene.bob.ackCount(), sent);
        const QString last = writer.idOf(sent - 1);
        // Every text reached alice's process; the full disk let few or none of them be written.
        QVERIFY(child->waitForLine([&](const QString &l) { return l == "heard " + last; }) >= 0);
        const int storedWhileFull = testsupport::idsFrom(storePath, "bob", "bob").size();
        QVERIFY2(storedWhileFull < sent, qPrintable(QString::number(storedWhileFull)));
        QCOMPARE(linesFrom(*child, "unavailable").size(), fullAtStart ? 1 : 0);

        const QStringList firstRunNotices = linesFrom(*child, "notice ");
        if (restart) {
            child->kill();
            child = std::make_unique<LineProcess>(scene.program(), scene.aliceArguments());
            QCOMPARE(child->waitForValue("store "), storePath);
            child->send("go");
            QVERIFY(waitFor(*child, "signed-in"));
        } else {
            child->send("room");
            QVERIFY(waitFor(*child, "room"));
        }
        QVERIFY(storedAtLast(*child, storePath, last));
        child->send("flush");
        QVERIFY(waitFor(*child, "flushed"));

        const QStringList stored = testsupport::idsFrom(storePath, "bob", "bob");
        QStringList lost;
        for (int i = 0; i < sent; ++i) {
            if (!stored.contains(writer.idOf(i)))
                lost << writer.idOf(i);
        }
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 of bob's texts lost: %3")
                                                .arg(lost.size())
                                                .arg(sent)
                                                .arg(lost.mid(0, 10).join(','))));
        QCOMPARE(stored.size(), sent);
        // A text is announced once its row is written, so none twice; only a store that never
        // opened announced what it could not keep, and the next start announces it as new.
        if (!fullAtStart) {
            const QStringList notices = restart ? firstRunNotices + linesFrom(*child, "notice ")
                                                : linesFrom(*child, "notice ");
            QCOMPARE(QSet<QString>(notices.cbegin(), notices.cend()).size(), notices.size());
        }
        if (restart)
            QVERIFY(linesFrom(*child, "unavailable").isEmpty());
        qInfo() << sent << "texts from bob," << storedWhileFull
                << "written while the disk was full";
    }
};

NUVARIN_TEST_MAIN(TestStoreFull)
#include "tst_storefull.moc"
