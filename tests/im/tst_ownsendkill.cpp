// A picture, file or voice clip the user sends, with the program killed (SIGKILL) between Return
// and the end of its send: its upload starts only once its record is on disk, and at the next
// start the record goes out once, so the friend gets it once. The program runs in a helper
// process of its own (storechild.cpp) against the stand-in's IM service in this one.
#include "platform/nim/testing.h"
#include "support/ImStandIn.h"
#include "support/LineProcess.h"
#include "support/StoreChildScene.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using testsupport::LineProcess;

namespace {

enum class KillPoint {
    AsTheSendReturns,
    AsTheUploadReachesTheServer,
    OnceTheFriendHasIt,
};

const QString kFilesPath = QStringLiteral("/im/files");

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

} // namespace

Q_DECLARE_METATYPE(KillPoint)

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
    QVERIFY(scene.ok());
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
    // A file's row names the file the user picked; a picture is found by its copy, a clip by
    // its name in the recordings.
    const QString picked = kind == QLatin1String("file") ? aliceHome.filePath("notes.txt") : "";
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

NUVARIN_TEST_MAIN(TestOwnSendKill)
#include "tst_ownsendkill.moc"
