#include "support/TestMain.h"

#include "bridge/tovilink.h"
#include "nertc/AudioProbe.h"
#include "nertc/CallMember.h"
#include "platform/nertc/testing.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

namespace engine = nertc::testing;

namespace {

const char kKey[] = "0123456789abcdef0123456789abcdef";
constexpr double kPeerTone = 660;
// The peer's tone must be heard again within this many frames of the speaker coming on.
constexpr int kWithinFrames = 25;
// How long the speaker stays off, in frames of the shared clock.
constexpr int kOffFrames = 30;

// What the bridge's callbacks reported; they run on the engine's thread.
QMutex reportedMutex;
QList<int> reportedErrors;
int remoteJoins = 0;

void onError(int code, const char *)
{
    QMutexLocker lock(&reportedMutex);
    reportedErrors << code;
}

void onRemoteUserJoined(uint64_t)
{
    QMutexLocker lock(&reportedMutex);
    ++remoteJoins;
}

QList<int> errors()
{
    QMutexLocker lock(&reportedMutex);
    return reportedErrors;
}

int joins()
{
    QMutexLocker lock(&reportedMutex);
    return remoteJoins;
}

std::string freshChannel()
{
    static int count = 0;
    return "bridge_speaker_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
           std::to_string(++count);
}

} // namespace

// The bridge's engine on a scripted sound device beside a peer engine of this process, both on
// the shared frame clock: the speaker switch decides whether anything of the call is played, and
// a side without a device hears so through the bridge's error callback.
class TestSpeaker : public QObject
{
    Q_OBJECT

    QTemporaryDir logDir;
    std::shared_ptr<nertc::ScriptedAudioDevice> device;

    // Starts the bridge's engine on a scripted device of its own and joins the channel.
    bool joinThroughTheBridge(const std::string &channel, bool hasMicrophone, bool hasSpeaker)
    {
        device = std::make_shared<nertc::ScriptedAudioDevice>(hasMicrophone, hasSpeaker);
        const int initialized = onDevice(
            device, [this] { return tovilink_init(kKey, logDir.path().toUtf8().constData()); });
        return initialized == 0 && tovilink_join_channel("", channel.c_str(), 0) == 0;
    }
    // What the bridge's speaker played in frames from..to-1, once they have been played.
    nertc::ScriptedAudioDevice::Recording heard(std::int64_t from, std::int64_t to)
    {
        return heardOn(*device, from, to);
    }

private slots:
    void init()
    {
        tovilink_destroy();
        engine::reset();
        {
            QMutexLocker lock(&reportedMutex);
            reportedErrors.clear();
            remoteJoins = 0;
        }
        tovilink_set_callbacks(nullptr, nullptr, &onRemoteUserJoined, nullptr, &onError, nullptr);
    }
    void cleanup()
    {
        tovilink_destroy();
        device.reset();
    }

    void speakerOffPlaysNothingUntilOn()
    {
        const std::string channel = freshChannel();
        CallMember peer;
        peer.device->speak(audioprobe::tone(kPeerTone), 0, true);
        QVERIFY(peer.join(channel.c_str()));
        // The bridge's engine is made last, so it is the one the control surface waits for.
        QVERIFY(joinThroughTheBridge(channel, true, true));
        TRY_COMPARE(joins(), 1);
        // Each look reads a fresh window of frames, and a QTRY looks again after its expression
        // held: once the tone was heard it counts as heard, or a window missing it under load
        // fails the wait that just succeeded.
        bool peerHeard = false;
        TRY_VERIFY(peerHeard = peerHeard || audioprobe::toneFrames(
                                                heard(peer.now(), peer.now() + 5), kPeerTone) > 0);

        QCOMPARE(tovilink_set_speaker(0), 0);
        QCOMPARE(engine::engineState().speakerEnabled, false);
        // Once the switch reached the device, not one frame more is played.
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        const std::uint64_t sentBefore = peer.stats().sent;
        const std::int64_t off = peer.now() + 1;
        const auto silent = heard(off, off + kOffFrames);
        QCOMPARE(audioprobe::playedFrames(silent), 0);
        QCOMPARE(audioprobe::audibleFrames(silent), 0);
        // The peer spoke all along.
        QVERIFY(peer.stats().sent - sentBefore >= std::uint64_t(kOffFrames / 2));

        QCOMPARE(tovilink_set_speaker(1), 0);
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        const std::int64_t on = peer.now();
        const auto back = heard(on, on + kWithinFrames);
        QVERIFY2(audioprobe::firstToneFrame(back, kPeerTone) >= 0,
                 "the peer's tone did not come back with the speaker");
        QVERIFY(errors().isEmpty());
    }

    void aMissingDeviceIsReported_data()
    {
        QTest::addColumn<bool>("hasMicrophone");
        QTest::addColumn<bool>("hasSpeaker");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("no microphone") << false << true << QList<int>{nertc::kErrorNoInputDevice};
        QTest::newRow("no speaker") << true << false << QList<int>{nertc::kErrorNoOutputDevice};
        QTest::newRow("neither") << false << false
                                 << QList<int>{nertc::kErrorNoInputDevice,
                                               nertc::kErrorNoOutputDevice};
        QTest::newRow("both there") << true << true << QList<int>{};
    }
    void aMissingDeviceIsReported()
    {
        QFETCH(bool, hasMicrophone);
        QFETCH(bool, hasSpeaker);
        QFETCH(QList<int>, codes);
        QVERIFY(joinThroughTheBridge(freshChannel(), hasMicrophone, hasSpeaker));
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        // Switching again within the call says nothing new.
        QCOMPARE(tovilink_set_speaker(0), 0);
        QCOMPARE(tovilink_set_speaker(1), 0);
        QCOMPARE(tovilink_enable_local_audio(0), 0);
        QCOMPARE(tovilink_enable_local_audio(1), 0);
        QVERIFY(engine::waitForEvents(kTryLimitMs));
        QCOMPARE(errors(), codes);
    }
};

NUVARIN_TEST_MAIN(TestSpeaker)
#include "tst_speaker.moc"
