/*
 * Joins one call channel from this process and from a helper process, then compares what the two
 * sides report about each other. initTestCase joins once and keeps the resulting channel and user
 * ids, and the later tests compare against them, so they depend on that call still being open. The
 * tests start their own helper, read its printed lines through Peer and watch this side with
 * signal spies. cleanupTestCase ends the call before it looks at what is left in the meeting
 * folder.
 */
#include "support/TestMain.h"

#include "calls/RtcService.h"
#include "platform/nertc/testing.h"
#include "support/LineProcess.h"

#include <QDir>

#include <sys/stat.h>

namespace {

const QString kChannel = QStringLiteral("call_13800000000_1765500000000");

// The helper client process and the lines it printed.
class Peer
{
public:
    explicit Peer(const QString &channel)
        : m_process("nuvarin_rtcpeer", {channel})
    {}

    // The rest of the first line starting with `prefix `, waiting for it; empty on time-out.
    QString waitFor(const QString &prefix)
    {
        // The space belongs to the match, so a longer word with the same beginning does not count.
        // For prefix "joined", the line "joined 12 34" is cut at position 6 + 1 and gives "12 34".
        const int index = m_process.waitForLine(
            [&](const QString &line) { return line.startsWith(prefix + ' '); });
        return index < 0 ? QString() : m_process.lines().at(index).mid(prefix.size() + 1);
    }
    QString lineAfter(const QString &prefix) const
    {
        // Searches the lines printed so far without waiting. The null string for no match is what
        // anotherChannelSeesNothing tests for.
        for (const QString &line : m_process.lines()) {
            if (line.startsWith(prefix + ' '))
                return line.mid(prefix.size() + 1);
        }
        return QString();
    }
    bool saw(const QString &line) const { return m_process.lines().contains(line); }
    void send(const QByteArray &command) { m_process.send(command); }
    void kill() { m_process.kill(); }
    QStringList lines() const { return m_process.lines(); }

private:
    testsupport::LineProcess m_process;
};

} // namespace

// This process and a helper process hold one call through the bridge: each sees the other come
// and go, a killed process counts as gone, and another channel stays apart.
class RtcTwoProcessTest : public QObject
{
    Q_OBJECT

    RtcService *rtc = nullptr;
    QString ownChannelId;
    QString ownUid;

private slots:
    void initTestCase()
    {
        rtc = RtcService::instance();
        QVERIFY(rtc->init(QStringLiteral("0123456789abcdef0123456789abcdef")));
        // QSignalSpy::wait succeeds on an emission that arrives while it runs, so the join has to
        // be reported from the event loop, after startVoiceCall has returned.
        QSignalSpy joined(rtc, &RtcService::joinedChannel);
        QVERIFY(rtc->startVoiceCall(kChannel, "me", ""));
        QVERIFY(joined.wait(kTryLimitMs));
        ownChannelId = joined.first().at(0).toString();
        ownUid = joined.first().at(1).toString();
    }

    void peersSeeEachOtherComeAndGo()
    {
        // The spies exist before the helper starts, so its arrival cannot slip past them, and
        // their counts start at zero whatever earlier tests saw.
        QSignalSpy remoteJoined(rtc, &RtcService::remoteUserJoined);
        QSignalSpy remoteLeft(rtc, &RtcService::remoteUserLeft);
        Peer peer(kChannel);
        // A time-out gives an empty string, which splits into one empty element. The size check
        // then stops the test before at(1) is read.
        const QStringList joined = peer.waitFor("joined").split(' ');
        QCOMPARE(joined.size(), 2);
        QCOMPARE(joined.at(0), ownChannelId);
        const QString peerUid = joined.at(1);
        QVERIFY(peerUid != ownUid);

        TRY_COMPARE(remoteJoined.size(), 1);
        QCOMPARE(remoteJoined.first().first().toString(), peerUid);
        QCOMPARE(peer.waitFor("remote-joined"), ownUid);

        peer.send("leave");
        TRY_COMPARE(remoteLeft.size(), 1);
        QCOMPARE(remoteLeft.first().first().toString(), peerUid);
    }

    void killedPeerCountsAsLeft()
    {
        QSignalSpy remoteJoined(rtc, &RtcService::remoteUserJoined);
        QSignalSpy remoteLeft(rtc, &RtcService::remoteUserLeft);
        Peer peer(kChannel);
        const QString peerUid = peer.waitFor("joined").section(' ', 1);
        TRY_COMPARE(remoteJoined.size(), 1);
        QCOMPARE(remoteJoined.first().first().toString(), peerUid);

        // No "leave" command goes out first, so this side has to notice the departure without the
        // helper's cooperation.
        peer.kill();
        TRY_COMPARE(remoteLeft.size(), 1);
        QCOMPARE(remoteLeft.first().first().toString(), peerUid);
    }

    void anotherChannelSeesNothing()
    {
        QSignalSpy remoteJoined(rtc, &RtcService::remoteUserJoined);
        Peer elsewhere(kChannel + "_other");
        const QString channelId = elsewhere.waitFor("joined").section(' ', 0, 0);
        // An empty id from a time-out would also differ from ownChannelId, so emptiness has to be
        // ruled out before the comparison means anything.
        QVERIFY(!channelId.isEmpty());
        QVERIFY(channelId != ownChannelId);
        // Both sides look several times at the meeting point meanwhile.
        QTest::qWait(500);
        QCOMPARE(remoteJoined.size(), 0);
        QVERIFY2(elsewhere.lineAfter("remote-joined").isNull(),
                 qPrintable(elsewhere.lines().join('|')));
    }

    // Leaving removes this process from the meeting point; nothing stays behind there, and the
    // folder is the user's alone.
    void cleanupTestCase()
    {
        QSignalSpy left(rtc, &RtcService::leftChannel);
        rtc->endCall();
        // The folder is inspected after the leave has been reported; before that, this process may
        // still have its entry there.
        QVERIFY(left.wait(kTryLimitMs));
        const QString folder = QString::fromStdString(nertc::testing::meetingPointPath());
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/'));
        struct stat info;
        QCOMPARE(::stat(folder.toLocal8Bit().constData(), &info), 0);
        // The mask drops the file type bits that st_mode also carries and leaves the permissions:
        // 0700 is full access for the owner and none for others.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        // Hidden entries count as leftovers too, while "." and ".." are excluded because they
        // would keep the list from ever being empty.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        rtc->destroyEngine();
    }
};

NUVARIN_TEST_MAIN(RtcTwoProcessTest)
#include "tst_rtctwoprocess.moc"
