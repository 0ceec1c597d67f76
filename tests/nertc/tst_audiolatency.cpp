#include "support/TestMain.h"

#include "AudioProbe.h"
#include "CallMember.h"

namespace {

constexpr int kRounds = 3;
constexpr int kBurstFrames = 5;
// Room for a loaded machine; a burst is heard after four or five frames on an idle one.
constexpr int kListenFrames = 25;

} // namespace

// Mouth-to-ear latency of a call on loopback: from the first sample of a tone burst spoken
// into one scripted microphone to the first loud sample the other scripted speaker plays. The
// figure is the benchmark's result, in milliseconds; nothing is asserted on it.
class AudioLatencyBench : public QObject
{
    Q_OBJECT

    CallMember mouth;
    CallMember ear;

private slots:
    void initTestCase()
    {
        QVERIFY(mouth.join("call_audio_latency"));
        QVERIFY(ear.join("call_audio_latency"));
        TRY_VERIFY(ear.stats().streams == 1 && mouth.stats().streams == 1);
        // Silence flows first, so the ear's jitter buffer runs as it does in a call.
        mouth.device->waitForFrame(mouth.now() + 10);
    }

    void mouthToEar()
    {
        double sum = 0;
        for (int round = 0; round < kRounds; ++round) {
            const std::int64_t start = mouth.now() + 2;
            mouth.device->speak(audioprobe::tone(440, kBurstFrames), start, false);
            const auto heard = ear.heard(start, start + kListenFrames);
            int onset = -1;
            for (std::size_t i = 0; i < heard.samples.size() && onset < 0; ++i) {
                if (qAbs(int(heard.samples[i])) > audioprobe::kToneAmplitude / 2)
                    onset = int(i);
            }
            QVERIFY2(onset >= 0, "the burst was not heard");
            sum += onset * 1000.0 / nertc::kSampleRate;
        }
        qInfo("mouth-to-ear latency: %.1f ms on average over %d bursts", sum / kRounds, kRounds);
        QTest::setBenchmarkResult(sum / kRounds, QTest::WalltimeMilliseconds);
    }
};

NUVARIN_TEST_MAIN(AudioLatencyBench)
#include "tst_audiolatency.moc"
