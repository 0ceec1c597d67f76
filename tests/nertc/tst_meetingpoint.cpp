/*
 * Checks how engines find each other through lock files in one shared folder, judging by the
 * membership events an engine reports and by the files left on disk. The fixture points
 * XDG_RUNTIME_DIR at a temporary folder before each test, then starts an engine and joins a
 * channel. The other side is either a file locked by hand, which can "die" on demand, or a second
 * engine in the same process. Engine callbacks fill a locked event list that the tests poll, so a
 * file is checked after the event that implies it. The channel's key file and the refusal of an
 * unfit folder are checked the same way.
 */
#include "support/TestMain.h"

#include "platform/nertc/ScriptedAudioDevice.h"
#include "platform/nertc/nertc.h"
#include "platform/nertc/testing.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kChannel[] = "call_meeting_1";
constexpr nertc::UserId kOwnUid = 501;
constexpr nertc::UserId kPeerUid = 777;

// Records the membership events an engine reports.
class Recorder : public nertc::IRtcEngineEventHandlerEx
{
public:
    void onJoinChannel(nertc::ChannelId, nertc::UserId, int, std::uint64_t) override
    {
        add(QStringLiteral("joined"));
    }
    void onUserJoined(nertc::UserId uid, const char *) override
    {
        add(QStringLiteral("peer joined %1").arg(uid));
    }
    void onUserLeft(nertc::UserId uid, int reason) override
    {
        add(QStringLiteral("peer left %1 reason %2").arg(uid).arg(reason));
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }
    QStringList events()
    {
        // Hands out a copy made under the lock, so the test can search it while a callback adds
        // more.
        QMutexLocker lock(&m_mutex);
        return m_events;
    }

private:
    void add(const QString &event)
    {
        QMutexLocker lock(&m_mutex);
        m_events << event;
    }
    QMutex m_mutex;
    QStringList m_events;
};

// The file name is the channel id as 16 zero-padded hex digits, a dash and the decimal user id: id
// 0x2a with user 501 gives 000000000000002a-501.
QString memberName(nertc::UserId uid)
{
    return QStringLiteral("%1-%2")
        .arg(nertc::testing::channelIdFor(kChannel), 16, 16, QLatin1Char('0'))
        .arg(uid);
}

// A member of another process, made by hand: a file of the channel that someone holds locked.
class FakeMember
{
public:
    FakeMember(const QString &folder, nertc::UserId uid)
        : m_path(folder + '/' + memberName(uid))
    {
        // O_CLOEXEC matters for the lock too: a descriptor inherited by a started program would
        // keep it held after die(). An flock belongs to this one opening of the file, so another
        // opening finds it taken even within this process.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::flock(m_fd, LOCK_EX);
    }
    ~FakeMember() { die(); }
    // Its process ends: the lock goes, the file stays.
    void die()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the descriptor as closed, so the destructor after an explicit die() does not close
        // a number that may have been reused.
        m_fd = -1;
    }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace

// The folder where engines of different processes meet, seen from one engine with members made
// by hand.
class MeetingPointTest : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;
    nertc::IRtcEngine *engine = nullptr;
    Recorder recorder;

    void startEngine()
    {
        engine = createNERtcEngine();
        QVERIFY(engine);
        nertc::RtcEngineContext context;
        context.app_key = "0123456789abcdef0123456789abcdef";
        context.event_handler = &recorder;
        QCOMPARE(engine->initialize(context), 0);
    }

private slots:
    void init()
    {
        nertc::testing::reset();
        // Meeting needs no sound card.
        nertc::testing::setAudioDeviceFactory(
            [] { return std::make_shared<nertc::ScriptedAudioDevice>(false, false); });
        // The recorder serves every test of the class, so an earlier "joined" would satisfy the
        // next wait at once.
        recorder.clear();
        // Set again each time because some tests unset the variable or point it elsewhere.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void cleanup() { destroyNERtcEngine(engine); }

    void folderIsPrivateToTheUser()
    {
        QCOMPARE(QString::fromStdString(nertc::testing::meetingPointPath()),
                 runtime.path() + "/nertc_sdk");
        qunsetenv("XDG_RUNTIME_DIR");
        // Without the variable the folder falls back to /tmp, which users share, so the user id
        // keeps them apart: user 1000 gets /tmp/nertc_sdk-1000.
        QCOMPARE(QString::fromStdString(nertc::testing::meetingPointPath()),
                 QStringLiteral("/tmp/nertc_sdk-%1").arg(::getuid()));
    }

    // A live member is met, and its death is a departure; its file is cleared away.
    void liveMemberIsMetAndItsDeathIsALeave()
    {
        const QString folder = QString::fromStdString(nertc::testing::meetingPointPath());
        startEngine();
        QCOMPARE(engine->joinChannel("", kChannel, kOwnUid), 0);
        TRY_VERIFY(recorder.events().contains("joined"));
        QVERIFY(QFile::exists(folder + '/' + memberName(kOwnUid)));
        // In Qt's permission bits 0x0077 covers group and others, so none of their rights may be
        // set.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFile::Permissions());

        FakeMember peer(folder, kPeerUid);
        TRY_VERIFY(recorder.events().contains(QStringLiteral("peer joined %1").arg(kPeerUid)));
        peer.die();
        TRY_VERIFY(
            recorder.events().contains(QStringLiteral("peer left %1 reason 1").arg(kPeerUid)));
        QVERIFY(!QFile::exists(peer.path()));

        // Leaving takes the engine's own file away.
        QCOMPARE(engine->leaveChannel(), 0);
        QVERIFY(nertc::testing::waitForEvents(kTryLimitMs));
        QVERIFY(!QFile::exists(folder + '/' + memberName(kOwnUid)));
    }

    // The channel's key is the user's alone, shared by the members of one call and gone with
    // its last member; one left by a call whose members died is not taken over.
    void channelKeyLivesWithTheCall()
    {
        const QString folder = QString::fromStdString(nertc::testing::meetingPointPath());
        const QString keyPath =
            folder + QStringLiteral("/%1.key").arg(nertc::testing::channelIdFor(kChannel), 16, 16,
                                                   QLatin1Char('0'));
        QVERIFY(QDir().mkpath(folder));
        // A folder made under the usual umask is open to others, and such a folder is not used;
        // narrowing it here keeps the stale key in play.
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // As long as a real key, so its size alone cannot give it away.
        const QByteArray stale(32, 'k');
        {
            QFile key(keyPath);
            QVERIFY(key.open(QIODevice::WriteOnly));
            key.write(stale);
            QVERIFY(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            // The lock is dropped at the closing brace, leaving an unlocked member file beside the
            // old key before the engine starts.
            FakeMember dead(folder, kPeerUid);
        }

        startEngine();
        QCOMPARE(engine->joinChannel("", kChannel, kOwnUid), 0);
        TRY_VERIFY(recorder.events().contains("joined"));
        QFile key(keyPath);
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray first = key.readAll();
        key.close();
        QCOMPARE(first.size(), 32);
        QVERIFY(first != stale);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        Recorder secondEvents;
        nertc::IRtcEngine *second = createNERtcEngine();
        nertc::RtcEngineContext context;
        context.app_key = "0123456789abcdef0123456789abcdef";
        context.event_handler = &secondEvents;
        QCOMPARE(second->initialize(context), 0);
        QCOMPARE(second->joinChannel("", kChannel, kPeerUid), 0);
        TRY_VERIFY(secondEvents.events().contains("joined"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), first);
        key.close();

        // Destroyed without leaving first: its member file must go all the same, while the key
        // stays for the second engine.
        destroyNERtcEngine(engine);
        QVERIFY(!QFile::exists(folder + '/' + memberName(kOwnUid)));
        QVERIFY(QFile::exists(keyPath));
        destroyNERtcEngine(second);
        QVERIFY(!QFile::exists(keyPath));
    }

    // A folder that others may enter, or that is not a real folder, is not used.
    void unsafeFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to others") << "open";
        QTest::newRow("symbolic link") << "link";
    }
    void unsafeFolderIsNotUsed()
    {
        QFETCH(QString, kind);
        QTemporaryDir other;
        const QString folder = other.path() + "/nertc_sdk";
        QTemporaryDir target;
        if (kind == "open") {
            QVERIFY(QDir().mkdir(folder));
            // 0x7755 is mode 0755: others may read and enter, but not write.
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7755)));
        } else {
            // The target is a temporary folder private to the user, so being a link is the one
            // thing that rules it out.
            QVERIFY(QFile::link(target.path(), folder));
        }
        qputenv("XDG_RUNTIME_DIR", other.path().toLocal8Bit());
        // Resolves the link, so the peer's file and the later check use the directory behind it.
        const QString real = QFileInfo(folder).canonicalFilePath();
        FakeMember peer(real, kPeerUid);

        startEngine();
        QCOMPARE(engine->joinChannel("", kChannel, kOwnUid), 0);
        TRY_VERIFY(recorder.events().contains("joined"));
        QVERIFY(!QFile::exists(real + '/' + memberName(kOwnUid)));
        // Absence cannot be polled for, so the engine gets time to meet the peer, which was in
        // place before it started.
        QTest::qWait(200); // several looks at the folder
        // Both kinds of membership event start with "peer", so one filter catches a join and a
        // leave.
        QVERIFY(recorder.events().filter("peer").isEmpty());
    }
};

NUVARIN_TEST_MAIN(MeetingPointTest)
#include "tst_meetingpoint.moc"
