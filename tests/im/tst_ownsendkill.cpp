// A picture, file or voice clip the user sends, with the program killed (SIGKILL) between Return
// and the end of its send: its upload starts only once its record is on disk, and at the next
// start the record goes out once, so the friend gets it once; and sends while the store cannot
// write, which leave at once and are kept across a quit. The program runs in a helper process of
// its own (storechild.cpp) against the stand-in's IM service in this one.
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/ForeignLock.h"
#include "support/ImStandIn.h"
#include "support/LineProcess.h"
#include "support/ReadOnlyPath.h"
#include "support/StoreChildScene.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

using testsupport::LineProcess;
using testsupport::valueAfter;

namespace {

enum class KillPoint {
    AsTheSendReturns,
    AsTheUploadReachesTheServer,
    OnceTheFriendHasIt,
};

const QString kFilesPath = QStringLiteral("/im/files");
// Kills per kind in the kill loop; NUVARIN_KILLS asks for more.
#if defined(NUVARIN_SANITIZE)
constexpr int kDefaultKills = 4;
#else
constexpr int kDefaultKills = 12;
#endif
// The kill loop's kills spread over this long after the media's send: the early life of a send,
// before its row, its copy and its upload are all done.
constexpr int kKillSpreadMs = 300;

int kills()
{
    const int asked = qEnvironmentVariableIntValue("NUVARIN_KILLS");
    return asked > 0 ? asked : kDefaultKills;
}

// The helper's command that sends a file of the kind, made in `dir` where it needs one.
QByteArray sendCommand(const QString &kind, const QTemporaryDir &dir)
{
    if (kind == QLatin1String("picture")) {
        QImage drawn(48, 32, QImage::Format_RGB32);
        drawn.fill(QColor(200, 90, 30));
        const QString path = dir.filePath("shot.png");
        return drawn.save(path) ? "picture " + path.toUtf8() : QByteArray();
    }
    if (kind == QLatin1String("file")) {
        QFile notes(dir.filePath("notes.txt"));
        if (!notes.open(QIODevice::WriteOnly) || notes.write(QByteArray(3000, 'n')) != 3000)
            return QByteArray();
        return "file " + notes.fileName().toUtf8();
    }
    return "clip clip_1.m4a";
}

int copiesHeard(const testsupport::Heard &heard, const QString &id)
{
    int count = 0;
    for (const nim::IMMessage &m : heard.received())
        count += QString::fromStdString(m.client_msg_id) == id ? 1 : 0;
    return count;
}

// A row of ownRowsIn: "id|status|local_path".
QString statusOf(const QStringList &rows, const QString &id)
{
    for (const QString &row : rows) {
        const QStringList columns = row.split('|');
        if (columns.value(0) == id)
            return columns.value(1);
    }
    return QString();
}

// Alice's program started again on the store at `storePath`: signed in, every row left sending at
// the kill gone or failed, the IM layer idle and the store flushed. False when a step never came.
bool settledAfterRestart(LineProcess &again, const QString &storePath,
                         const QStringList &rowsAtKill)
{
    if (again.waitForValue("store ") != storePath)
        return false;
    again.send("go");
    if (again.waitForLine([](const QString &l) { return l == "signed-in"; }) < 0)
        return false;
    for (const QString &row : rowsAtKill) {
        const QString id = row.section('|', 0, 0);
        if (row.section('|', 1, 1) != msgstatus::kSending)
            continue;
        if (again.waitForLine(
                [&](const QString &l) { return l == "sent " + id || l == "failed " + id; }) < 0)
            return false;
    }
    if (!nim::testing::waitForIdle())
        return false;
    again.send("flush");
    return again.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0;
}

} // namespace

// The time the message the friend heard under the id carries; -1 when none came.
qint64 timeHeard(const testsupport::Heard &heard, const QString &id)
{
    for (const nim::IMMessage &m : heard.received()) {
        if (QString::fromStdString(m.client_msg_id) == id)
            return m.time;
    }
    return -1;
}

enum class TextKill {
    AsTheTextReturns,
    OnceTheFriendHasTheMedia,
    OnceTheFriendHasTheText,
};

enum class Trouble {
    DiskFull,
    ForeignLock,
    ReadOnlyFolder,
};

Q_DECLARE_METATYPE(KillPoint)
Q_DECLARE_METATYPE(Trouble)
Q_DECLARE_METATYPE(TextKill)

class TestOwnSendKill : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        nim::testing::reset();
        nim::testing::setReconnectDelayUnit(50);
    }
    void cleanup() { nim::testing::reset(); }

    void killedOnItsWayItGoesOutOnce_data();
    void killedOnItsWayItGoesOutOnce();
    void aTextBehindMediaIsKeptAndGoesInOrder_data();
    void aTextBehindMediaIsKeptAndGoesInOrder();
    void sendsLeaveWhileTheStoreCannotWrite_data();
    void sendsLeaveWhileTheStoreCannotWrite();
    void killedAtAnyMomentAfterTheMediaLosesNothing_data();
    void killedAtAnyMomentAfterTheMediaLosesNothing();
};

void TestOwnSendKill::killedOnItsWayItGoesOutOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<KillPoint>("point");
    const std::pair<const char *, KillPoint> points[] = {
        {"as the send returns", KillPoint::AsTheSendReturns},
        {"as its upload reaches the server", KillPoint::AsTheUploadReachesTheServer},
        {"once the friend has it", KillPoint::OnceTheFriendHasIt},
    };
    for (const char *kind : {"picture", "file", "clip"}) {
        for (const auto &[name, point] : points)
            QTest::addRow("%s, killed %s", kind, name) << QString(kind) << point;
    }
}

void TestOwnSendKill::killedOnItsWayItGoesOutOnce()
{
    QFETCH(QString, kind);
    QFETCH(KillPoint, point);
    testsupport::StoreChildScene scene;
    QVERIFY2(scene.ok(), qPrintable(scene.why()));
    testsupport::ImStandIn &standIn = scene.standIn;
    const QTemporaryDir &aliceHome = scene.aliceHome;
    testsupport::Heard &bob = scene.bob;
    const QByteArray command = sendCommand(kind, aliceHome);
    QVERIFY(!command.isEmpty());

    QString storePath;
    QString id;
    // Each upload that reaches the server finds alice's row for bob on disk, still sending.
    int uploads = 0;
    QStringList rowsAtUpload;
    LineProcess *killAtUpload = nullptr;
    QObject watch;
    connect(&standIn.backend, &FakeBackend::requestReceived, &watch,
            [&](const QString &method, const QString &path) {
                if (method != QLatin1String("POST") || path != kFilesPath)
                    return;
                ++uploads;
                rowsAtUpload << testsupport::ownRowsIn(storePath, "bob").join(',');
                if (killAtUpload)
                    std::exchange(killAtUpload, nullptr)->kill();
            });
    {
        LineProcess child(scene.program(), scene.aliceArguments());
        storePath = child.waitForValue("store ");
        QVERIFY(!storePath.isEmpty());
        child.send("go");
        QVERIFY(child.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0);
        if (point == KillPoint::AsTheUploadReachesTheServer)
            killAtUpload = &child;
        child.send(command);
        id = child.waitForValue("sending ");
        QVERIFY(!id.isEmpty());
        switch (point) {
        case KillPoint::AsTheSendReturns:
            child.kill();
            break;
        case KillPoint::AsTheUploadReachesTheServer:
            TRY_VERIFY(!killAtUpload);
            break;
        case KillPoint::OnceTheFriendHasIt:
            TRY_VERIFY(copiesHeard(bob, id) > 0);
            child.kill();
            break;
        }
    }
    // A file's or picture's row names the file the user picked (a picture is found by its copy
    // once there is one); a clip is found by its name in the recordings.
    const QString picked = kind == QLatin1String("file")      ? aliceHome.filePath("notes.txt")
                           : kind == QLatin1String("picture") ? aliceHome.filePath("shot.png")
                                                              : QString();
    for (const QString &rows : std::as_const(rowsAtUpload))
        QCOMPARE(rows, id + "|sending|" + picked);
    const bool rowKept = !statusOf(testsupport::ownRowsIn(storePath, "bob"), id).isEmpty();
    if (point != KillPoint::AsTheSendReturns)
        QVERIFY(uploads > 0 && rowKept);

    LineProcess again(scene.program(), scene.aliceArguments());
    QCOMPARE(again.waitForValue("store "), storePath);
    again.send("go");
    QVERIFY(again.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0);
    if (!rowKept) {
        // Killed before its record was written: it never left either.
        QVERIFY(nim::testing::waitForIdle());
        again.send("flush");
        QVERIFY(again.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0);
        QCOMPARE(uploads, 0);
        QCOMPARE(copiesHeard(bob, id), 0);
        QCOMPARE(statusOf(testsupport::ownRowsIn(storePath, "bob"), id), QString());
        return;
    }
    // Left sending, it goes again at the sign-in.
    if (statusOf(testsupport::ownRowsIn(storePath, "bob"), id) == msgstatus::kSending) {
        QVERIFY(again.waitForLine([&](const QString &l) {
            return l == "sent " + id || l == "failed " + id;
        }) >= 0);
    }
    again.send("flush");
    QVERIFY(again.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0);
    const QString status = statusOf(testsupport::ownRowsIn(storePath, "bob"), id);
    if (status == msgstatus::kFailed) {
        // A picture killed before its copy was kept has nothing to go from: it never left.
        QCOMPARE(kind, QStringLiteral("picture"));
        QCOMPARE(uploads, 0);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(copiesHeard(bob, id), 0);
        return;
    }
    QCOMPARE(status, QString(msgstatus::kSent));
    TRY_COMPARE(copiesHeard(bob, id), 1);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(copiesHeard(bob, id), 1);
}

void TestOwnSendKill::aTextBehindMediaIsKeptAndGoesInOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<TextKill>("point");
    const std::pair<const char *, TextKill> points[] = {
        {"as the text's send returns", TextKill::AsTheTextReturns},
        {"once the friend has the media", TextKill::OnceTheFriendHasTheMedia},
        {"once the friend has the text", TextKill::OnceTheFriendHasTheText},
    };
    for (const char *kind : {"picture", "file"}) {
        for (const auto &[name, point] : points)
            QTest::addRow("%s then a text, killed %s", kind, name) << QString(kind) << point;
    }
}

// A text the user sends behind a picture or file waits for it as a row on disk, not in memory
// only: killed at any point, each of the two has a row after the restart, or never left; each
// that left reaches the friend once, the media first.
void TestOwnSendKill::aTextBehindMediaIsKeptAndGoesInOrder()
{
    QFETCH(QString, kind);
    QFETCH(TextKill, point);
    testsupport::StoreChildScene scene;
    QVERIFY2(scene.ok(), qPrintable(scene.why()));
    testsupport::Heard &bob = scene.bob;
    const QByteArray command = sendCommand(kind, scene.aliceHome);
    QVERIFY(!command.isEmpty());
    QString storePath;
    QString mediaId;
    QString textId;
    {
        LineProcess child(scene.program(), scene.aliceArguments());
        storePath = child.waitForValue("store ");
        QVERIFY(!storePath.isEmpty());
        child.send("go");
        QVERIFY(child.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0);
        child.send(command + "\nsend after the media");
        mediaId = child.waitForValue("sending ");
        textId = child.waitForValue("queued ");
        QVERIFY(!mediaId.isEmpty() && !textId.isEmpty());
        if (point == TextKill::OnceTheFriendHasTheMedia)
            TRY_VERIFY(copiesHeard(bob, mediaId) > 0);
        else if (point == TextKill::OnceTheFriendHasTheText)
            TRY_VERIFY(copiesHeard(bob, textId) > 0);
        child.kill();
    }
    // Each went only once its row was on disk.
    const QStringList rowsAtKill = testsupport::ownRowsIn(storePath, "bob");
    if (point != TextKill::AsTheTextReturns)
        QVERIFY2(!statusOf(rowsAtKill, mediaId).isEmpty(), qPrintable(rowsAtKill.join(',')));
    if (point == TextKill::OnceTheFriendHasTheText)
        QVERIFY2(!statusOf(rowsAtKill, textId).isEmpty(), qPrintable(rowsAtKill.join(',')));

    LineProcess again(scene.program(), scene.aliceArguments());
    QVERIFY(settledAfterRestart(again, storePath, rowsAtKill));
    const QStringList rows = testsupport::ownRowsIn(storePath, "bob");
    for (const QString &id : {mediaId, textId}) {
        const QString status = statusOf(rows, id);
        if (status.isEmpty()) {
            // Killed before its row was written: it never left either.
            QCOMPARE(copiesHeard(bob, id), 0);
            continue;
        }
        if (status == msgstatus::kFailed) {
            // A picture killed before its copy was kept has nothing to go from: it never left,
            // and shows failed, with the resend.
            QCOMPARE(id, mediaId);
            QCOMPARE(kind, QStringLiteral("picture"));
            QCOMPARE(copiesHeard(bob, id), 0);
            continue;
        }
        QCOMPARE(status, QString(msgstatus::kSent));
        // The friend's copy of what was answered may come after the answer.
        TRY_COMPARE(copiesHeard(bob, id), 1);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(copiesHeard(bob, id), 1);
    }
    // The friend orders them by the times they carry: the media first.
    if (copiesHeard(bob, mediaId) > 0 && copiesHeard(bob, textId) > 0)
        QVERIFY(timeHeard(bob, mediaId) < timeHeard(bob, textId));
}

void TestOwnSendKill::sendsLeaveWhileTheStoreCannotWrite_data()
{
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<bool>("mendBeforeQuit");
    QTest::newRow("disk full, room again before the quit") << Trouble::DiskFull << true;
    QTest::newRow("disk full, quit while full") << Trouble::DiskFull << false;
    QTest::newRow("another program's lock, quit while locked") << Trouble::ForeignLock << false;
    QTest::newRow("data folder read-only from the start") << Trouble::ReadOnlyFolder << false;
}

// The store cannot write: a picture and the text behind it reach the friend, once each and in
// order, without waiting for the store. A quit loses neither: their rows are on disk as sent
// after the next start (kept beside the store's file when the writer could not write them by
// the quit), or, with a folder the store never opened in, they went and nothing goes twice.
void TestOwnSendKill::sendsLeaveWhileTheStoreCannotWrite()
{
    QFETCH(Trouble, trouble);
    QFETCH(bool, mendBeforeQuit);
    testsupport::StoreChildScene scene;
    QVERIFY2(scene.ok(), qPrintable(scene.why()));
    testsupport::Heard &bob = scene.bob;
    const QByteArray command = sendCommand("picture", scene.aliceHome);
    QVERIFY(!command.isEmpty());
    QString storePath;
    QString mediaId;
    QString textId;
    std::unique_ptr<testsupport::ForeignLock> lock;
    std::unique_ptr<testsupport::ReadOnlyPath> readOnly;
    {
        LineProcess child(scene.program(), scene.aliceArguments());
        storePath = child.waitForValue("store ");
        QVERIFY(!storePath.isEmpty());
        if (trouble == Trouble::ReadOnlyFolder) {
            QVERIFY(QDir().mkpath(QFileInfo(storePath).path()));
            readOnly = std::make_unique<testsupport::ReadOnlyPath>(QFileInfo(storePath).path());
            if (!readOnly->held())
                QSKIP("the data folder cannot be made read-only here");
        }
        child.send("go");
        QVERIFY(child.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0);
        if (trouble == Trouble::DiskFull) {
            child.send("full 4096"); // past a page of the log, as tst_storefull does
            QVERIFY(child.waitForLine([](const QString &l) { return l == "full"; }) >= 0);
        } else if (trouble == Trouble::ForeignLock) {
            lock = std::make_unique<testsupport::ForeignLock>(storePath);
            QVERIFY(lock->held());
        } else {
            QVERIFY(child.waitForLine([](const QString &l) { return l == "unavailable"; }) >= 0);
        }
        child.send(command + "\nsend behind the picture");
        mediaId = child.waitForValue("sending ");
        textId = child.waitForValue("queued ");
        QVERIFY(!mediaId.isEmpty() && !textId.isEmpty());
        TRY_COMPARE(copiesHeard(bob, textId), 1);
        TRY_COMPARE(copiesHeard(bob, mediaId), 1);
        QVERIFY(timeHeard(bob, mediaId) < timeHeard(bob, textId));
        for (const QString &id : {mediaId, textId})
            QVERIFY(child.waitForLine([&](const QString &l) { return l == "sent " + id; }) >= 0);
        if (mendBeforeQuit) {
            child.send("room");
            QVERIFY(child.waitForLine([](const QString &l) { return l == "room"; }) >= 0);
            child.send("flush");
            QVERIFY(child.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0);
        }
    }
    // The quit is over: the process and its writer are gone.
    lock.reset();
    readOnly.reset();
    if (mendBeforeQuit) {
        const QStringList rows = testsupport::ownRowsIn(storePath, "bob");
        QCOMPARE(statusOf(rows, mediaId), QString(msgstatus::kSent));
        QCOMPARE(statusOf(rows, textId), QString(msgstatus::kSent));
    }
    LineProcess again(scene.program(), scene.aliceArguments());
    QCOMPARE(again.waitForValue("store "), storePath);
    again.send("go");
    QVERIFY(again.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0);
    QVERIFY(nim::testing::waitForIdle());
    again.send("flush");
    QVERIFY(again.waitForLine([](const QString &l) { return l == "flushed"; }) >= 0);
    QCOMPARE(copiesHeard(bob, mediaId), 1);
    QCOMPARE(copiesHeard(bob, textId), 1);
    const QStringList rows = testsupport::ownRowsIn(storePath, "bob");
    if (trouble == Trouble::ReadOnlyFolder) {
        // Never opened: nothing of them was kept, and nothing is left to go again.
        QVERIFY(statusOf(rows, mediaId) != msgstatus::kSending);
        QVERIFY(statusOf(rows, textId) != msgstatus::kSending);
        return;
    }
    QCOMPARE(statusOf(rows, mediaId), QString(msgstatus::kSent));
    QCOMPARE(statusOf(rows, textId), QString(msgstatus::kSent));
    QVERIFY(!QFile::exists(MessageStore::ownRowsFileFor(storePath)));
}

void TestOwnSendKill::killedAtAnyMomentAfterTheMediaLosesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("picture then a text") << QStringLiteral("picture");
    QTest::newRow("file then a text") << QStringLiteral("file");
}

// A picture or file and a text right behind it, the program killed at moments spread over the
// first 0.3 s after the media: nothing is lost. After the restart every row is sent and reached
// the friend once (the picked file is still there, so a row that failed would have no working
// resend); whatever the program had told was on disk has its row; the friend got the text only
// after its media. A send killed before its row was written never left either. Which of them
// left depends on the moment; that none is lost does not. NUVARIN_KILLS asks for more kills.
void TestOwnSendKill::killedAtAnyMomentAfterTheMediaLosesNothing()
{
    QFETCH(QString, kind);
    const int count = kills();
    QMap<QString, int> tally; // "sent", "kept", "never kept": sends by their end
    for (int i = 0; i < count; ++i) {
        const int killAfterMs = count > 1 ? kKillSpreadMs * i / (count - 1) : 0;
        {
            testsupport::StoreChildScene scene;
            QVERIFY2(scene.ok(), qPrintable(scene.why()));
            testsupport::Heard &bob = scene.bob;
            const QByteArray command = sendCommand(kind, scene.aliceHome);
            QVERIFY(!command.isEmpty());
            QString storePath;
            QStringList told;
            {
                LineProcess child(scene.program(), scene.aliceArguments());
                storePath = child.waitForValue("store ");
                QVERIFY(!storePath.isEmpty());
                child.send("go");
                QVERIFY(child.waitForLine([](const QString &l) { return l == "signed-in"; }) >= 0);
                child.send(command + "\nsend after the media");
                QTest::qWait(killAfterMs);
                child.kill();
                told = child.lines();
            }
            const QStringList rowsAtKill = testsupport::ownRowsIn(storePath, "bob");
            LineProcess again(scene.program(), scene.aliceArguments());
            QVERIFY(settledAfterRestart(again, storePath, rowsAtKill));

            const QStringList rows = testsupport::ownRowsIn(storePath, "bob");
            // The friend's copy of what was answered may come after the answer.
            for (const QString &row : rows)
                TRY_VERIFY(copiesHeard(bob, row.section('|', 0, 0)) > 0 ||
                           row.section('|', 1, 1) != msgstatus::kSent);
            QStringList heardIds;
            for (const nim::IMMessage &m : bob.received())
                heardIds << QString::fromStdString(m.client_msg_id);
            const QString where = QStringLiteral("killed after %1 ms: told %2; rows %3; heard %4")
                                      .arg(killAfterMs)
                                      .arg(told.join(','), rows.join(','), heardIds.join(','));
            for (const QString &id : std::as_const(heardIds))
                QVERIFY2(statusOf(rows, id) == msgstatus::kSent, qPrintable(where));
            for (const QString &row : rows) {
                const QString id = row.section('|', 0, 0);
                QVERIFY2(row.section('|', 1, 1) == msgstatus::kSent, qPrintable(where));
                QVERIFY2(heardIds.count(id) == 1, qPrintable(where));
                ++tally[QStringLiteral("sent")];
            }
            const QString mediaId = valueAfter(told, "sending ");
            const QString textId = valueAfter(told, "queued ");
            for (const QString &id : {mediaId, textId}) {
                if (id.isEmpty())
                    continue;
                const bool kept = told.contains("kept " + id);
                if (kept)
                    ++tally[QStringLiteral("kept")];
                if (statusOf(rows, id).isEmpty()) {
                    // Killed before its row was written: it never left either.
                    QVERIFY2(!kept && !heardIds.contains(id), qPrintable(where));
                    ++tally[QStringLiteral("never kept")];
                }
            }
            if (heardIds.contains(textId))
                QVERIFY2(heardIds.indexOf(mediaId) >= 0 &&
                             heardIds.indexOf(mediaId) < heardIds.indexOf(textId),
                         qPrintable(where));
        }
        nim::testing::reset();
    }
    qInfo().noquote() << kind << "kills" << count << "sent" << tally.value("sent") << "told kept"
                      << tally.value("kept") << "never kept" << tally.value("never kept");
}

NUVARIN_TEST_MAIN(TestOwnSendKill)
#include "tst_ownsendkill.moc"
