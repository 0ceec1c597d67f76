#include "support/TestMain.h"

#include "AudioProbe.h"
#include "CallMember.h"
#include "support/LineProcess.h"

#include <QTemporaryDir>

#include <algorithm>

namespace {

const char kChannel[] = "call_audio_two_process";
constexpr double kOwnTone = 440;
constexpr double kPeerTone = 660;
// A tone must be heard within this many frames of its start.
constexpr int kWithinFrames = 15;
// Frames between now and a tone's start. The clock stands still until the test steps it, so the
// other process has the tone set in time however busy the machine is.
constexpr int kLeadFrames = 2;

// The helper process with the other engine, asked in lines.
class Peer : public framestep::Side
{
public:
    Peer(const QString &channel, const QString &clockFile)
        : m_process("nuvarin_audiopeer", {channel, clockFile})
    {}

    // The words of the first line from index `from` on whose first word is `word`, waiting
    // for it; empty on time-out.
    QStringList waitFor(const QString &word, int from = 0)
    {
        const auto firstWord = [&](const QString &line) { return line.section(' ', 0, 0) == word; };
        const int index = m_process.waitForLine(firstWord, from);
        return index < 0 ? QStringList() : m_process.lines().at(index).split(' ');
    }
    // Sends the command and waits for its answer, the next line whose first word is `answer`.
    QStringList ask(const QByteArray &command, const QString &answer = QStringLiteral("ok"))
    {
        const int from = m_process.lines().size();
        m_process.send(command);
        return waitFor(answer, from);
    }
    std::optional<framestep::Counts> reach(std::int64_t frame,
                                           const framestep::Counts &least) override
    {
        const QStringList synced = ask(
            QStringLiteral("sync %1 %2 %3").arg(frame).arg(least.sent).arg(least.accepted).toUtf8(),
            QStringLiteral("synced"));
        if (synced.size() != 4)
            return std::nullopt;
        return framestep::Counts{synced.at(1).toULongLong(), synced.at(2).toULongLong(),
                                 synced.at(3).toULongLong()};
    }
    // What the other speaker played in frames from..to-1.
    nertc::ScriptedAudioDevice::Recording heard(std::int64_t from, std::int64_t to)
    {
        const QString path = m_dir.filePath(QStringLiteral("dump-%1").arg(from));
        nertc::ScriptedAudioDevice::Recording recording;
        recording.firstFrame = from;
        if (ask(QStringLiteral("dump %1 %2 %3").arg(path).arg(from).arg(to).toUtf8(), "dumped")
                .isEmpty())
            return recording;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return recording;
        const qint64 frameBytes = nertc::kFrameSamples * qint64(sizeof(std::int16_t));
        while (!file.atEnd()) {
            char played = 0;
            file.getChar(&played);
            recording.played.push_back(played != 0);
            const QByteArray samples = file.read(frameBytes);
            const auto *begin = reinterpret_cast<const std::int16_t *>(samples.constData());
            recording.samples.insert(recording.samples.end(), begin,
                                     begin + samples.size() / sizeof(std::int16_t));
        }
        return recording;
    }

private:
    QTemporaryDir m_dir;
    testsupport::LineProcess m_process;
};

} // namespace

// This process and a helper process in one call, each engine with a scripted device on one
// stepped sample clock: what one microphone speaks, the other speaker plays, both ways at once;
// mute, the speaker switch and leaving act on what is heard. Every "within" and "during" counts
// frames the engines processed (framestep::Stepper), however the machine schedules them.
class AudioCallTest : public QObject
{
    Q_OBJECT

    QTemporaryDir clockDir;
    std::unique_ptr<CallMember> own;
    std::unique_ptr<Peer> peer;
    QString peerUid;
    framestep::Stepper stepper;

private slots:
    void initTestCase()
    {
        QVERIFY(clockDir.isValid());
        const QString clockFile = clockDir.filePath(QStringLiteral("clock"));
        QVERIFY(nertc::ScriptedAudioDevice::useSteppedClock(clockFile.toStdString()));
        own = std::make_unique<CallMember>();
        QVERIFY(own->join(kChannel));
        TRY_VERIFY(own->events().contains("joined 0"));
        peer = std::make_unique<Peer>(kChannel, clockFile);
        const QStringList joined = peer->waitFor("joined");
        QCOMPARE(joined.size(), 4);
        QCOMPARE(joined.at(3), QStringLiteral("0"));
        peerUid = joined.at(2);
        TRY_VERIFY(own->events().contains("user-joined " + peerUid));
        QCOMPARE(peer->waitFor("user-joined").value(1), QString::number(own->ownUid()));
        // Both know each other before the first frame: from now on every packet counts.
        QVERIFY(stepper.add(*own, true));
        QVERIFY(stepper.add(*peer, true));
    }

    void tonesCrossBothWaysAtOnce()
    {
        const std::int64_t start = own->now() + kLeadFrames;
        own->device->speak(audioprobe::tone(kOwnTone), start, true);
        const QStringList set =
            peer->ask(QStringLiteral("tone %1 %2").arg(kPeerTone).arg(start).toUtf8());
        QVERIFY(set.size() == 2 && set.at(1).toLongLong() < start);

        QVERIFY(stepper.runUntil(start + kWithinFrames));
        const auto ownHeard = own->heard(start, start + kWithinFrames);
        const auto peerHeard = peer->heard(start, start + kWithinFrames);
        const int ownFirst = audioprobe::firstToneFrame(ownHeard, kPeerTone);
        const int peerFirst = audioprobe::firstToneFrame(peerHeard, kOwnTone);
        QVERIFY2(ownFirst >= 0, "the peer's tone did not reach this side in time");
        QVERIFY2(peerFirst >= 0, "this side's tone did not reach the peer in time");
        // Nobody hears their own voice back.
        QCOMPARE(audioprobe::toneFrames(ownHeard, kOwnTone), 0);
        QCOMPARE(audioprobe::toneFrames(peerHeard, kPeerTone), 0);
    }

    // Muted, the peer gets silence packets: no sound, and no gap it would take for loss.
    void muteSilencesThePeerUntilUnmuted()
    {
        const int acceptedBefore = peer->ask("stats", "stats").value(1).toInt();
        const std::int64_t muted = own->now();
        QCOMPARE(own->engine->muteLocalAudioStream(true), 0);
        // In force before the next frame.
        QVERIFY(nertc::testing::waitForEvents(kTryLimitMs));
        QVERIFY(stepper.runUntil(muted + 2 * kWithinFrames));
        const auto during = peer->heard(muted + kWithinFrames, muted + 2 * kWithinFrames);
        QCOMPARE(audioprobe::playedFrames(during), kWithinFrames);
        QCOMPARE(audioprobe::audibleFrames(during), 0);
        const int acceptedAfter = peer->ask("stats", "stats").value(1).toInt();
        QVERIFY2(acceptedAfter - acceptedBefore >= kWithinFrames,
                 qPrintable(QStringLiteral("%1 packets").arg(acceptedAfter - acceptedBefore)));

        const std::int64_t unmuted = own->now();
        QCOMPARE(own->engine->muteLocalAudioStream(false), 0);
        QVERIFY(nertc::testing::waitForEvents(kTryLimitMs));
        QVERIFY(stepper.runUntil(unmuted + kWithinFrames));
        QVERIFY(audioprobe::firstToneFrame(peer->heard(unmuted, unmuted + kWithinFrames),
                                           kOwnTone) >= 0);
    }

    void speakerOffPlaysNothing()
    {
        const std::int64_t off = peer->ask("speaker 0").value(1).toLongLong();
        QVERIFY(off > 0);
        // A few frames for the switch to reach the device.
        QVERIFY(stepper.runUntil(off + 5 + kWithinFrames));
        const auto silent = peer->heard(off + 5, off + 5 + kWithinFrames);
        QCOMPARE(audioprobe::playedFrames(silent), 0);
        // The peer still speaks to this side meanwhile.
        QVERIFY(audioprobe::toneFrames(own->heard(off + 5, off + 5 + kWithinFrames), kPeerTone) >=
                kWithinFrames - 2);

        const std::int64_t on = peer->ask("speaker 1").value(1).toLongLong();
        QVERIFY(stepper.runUntil(on + kWithinFrames));
        QVERIFY(audioprobe::firstToneFrame(peer->heard(on, on + kWithinFrames), kOwnTone) >= 0);
    }

    // Leaving frees this side's device; the peer sees the member go and its stream end.
    void leaveEndsTheStream()
    {
        const std::int64_t left = own->now();
        QCOMPARE(own->engine->leaveChannel(), 0);
        QVERIFY(nertc::testing::waitForEvents(kTryLimitMs));
        stepper.leave(*own);
        const QStringList gone = peer->waitFor("user-left");
        QCOMPARE(gone.size(), 3);
        QCOMPARE(gone.at(1), QString::number(own->ownUid()));
        const std::int64_t noticed = gone.at(2).toLongLong();
        QVERIFY(stepper.runUntil(std::max(noticed + 1, left + 5) + kWithinFrames));
        const auto after = peer->heard(noticed + 1, noticed + 1 + kWithinFrames);
        QCOMPARE(audioprobe::playedFrames(after), kWithinFrames);
        QCOMPARE(audioprobe::audibleFrames(after), 0);
        QCOMPARE(peer->ask("stats", "stats").value(3), QStringLiteral("0"));
        QCOMPARE(audioprobe::playedFrames(own->heard(left + 5, left + 5 + kWithinFrames)), 0);
    }

    void cleanupTestCase()
    {
        peer.reset();
        own.reset();
    }
};

NUVARIN_TEST_MAIN(AudioCallTest)
#include "tst_audiocall.moc"
