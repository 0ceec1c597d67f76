#include "support/TestMain.h"

#include "AudioProbe.h"
#include "CallMember.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <random>

#include <ctime>

namespace {

constexpr double kVoice = 440;
constexpr double kOtherVoice = 660;
constexpr double kIntruder = 1000;
constexpr int kWithinFrames = 15;
// The flood comes in bursts that a socket's receive buffer holds whole, one burst a frame.
constexpr int kFloodFrames = 100;
constexpr int kFloodBurst = 100;

std::string freshChannel()
{
    static int count = 0;
    return "call_audio_link_" + std::to_string(++count);
}

// One second of loud noise, which no encoder gets cheaply.
std::vector<std::int16_t> noise()
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> sample(-12000, 12000);
    std::vector<std::int16_t> pcm(nertc::kSampleRate);
    for (std::int16_t &value : pcm)
        value = std::int16_t(sample(random));
    return pcm;
}

double processCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::uint64_t counter(const nertc::testing::AudioStats &stats, const QString &name)
{
    if (name == "oversized")
        return stats.droppedOversized;
    if (name == "malformed")
        return stats.droppedMalformed;
    if (name == "wrong channel")
        return stats.droppedWrongChannel;
    if (name == "unknown sender")
        return stats.droppedUnknownSender;
    if (name == "wrong address")
        return stats.droppedWrongAddress;
    if (name == "bad MAC")
        return stats.droppedBadMac;
    return 0;
}

std::uint64_t allDropped(const nertc::testing::AudioStats &stats)
{
    return stats.droppedOversized + stats.droppedMalformed + stats.droppedWrongChannel +
           stats.droppedUnknownSender + stats.droppedWrongAddress + stats.droppedBadMac;
}

} // namespace

// Two engines of this process in one call, each with a scripted device: the audio profile sets
// the bitrate, loss and disorder on the way are concealed without playing a frame twice,
// packets from anyone but a member are dropped however many come, and a side without a sound
// device still joins and stays in the call. The devices run on a stepped sample clock, so every
// "within" and "during" counts frames the engines processed (framestep::Stepper).
class AudioLinkTest : public QObject
{
    Q_OBJECT

    QTemporaryDir clockDir;
    std::string channel;
    std::unique_ptr<CallMember> speaker;
    std::unique_ptr<CallMember> listener;
    framestep::Stepper stepper;

    // Both in a fresh channel, seeing each other, the listener hearing the speaker's microphone
    // on a looping voice.
    void startCall()
    {
        channel = freshChannel();
        speaker = std::make_unique<CallMember>();
        listener = std::make_unique<CallMember>();
        speaker->device->speak(audioprobe::tone(kVoice), 0, true);
        QVERIFY(speaker->join(channel.c_str()));
        QVERIFY(listener->join(channel.c_str()));
        seeEachOther(*speaker, *listener);
        QVERIFY(stepper.add(*speaker, true));
        QVERIFY(stepper.add(*listener, true));
        QVERIFY(stepper.run(kWithinFrames));
    }

    static void seeEachOther(CallMember &a, CallMember &b)
    {
        TRY_VERIFY(a.ownUid() && b.ownUid());
        TRY_VERIFY(a.events().contains(QStringLiteral("user-joined %1").arg(b.ownUid())));
        TRY_VERIFY(b.events().contains(QStringLiteral("user-joined %1").arg(a.ownUid())));
    }

    // Both have seen the member leave, so neither sends to it any more.
    static void seeLeave(CallMember &a, CallMember &b, nertc::UserId gone)
    {
        const QString left = QStringLiteral("user-left %1").arg(gone);
        TRY_VERIFY(a.events().contains(left));
        TRY_VERIFY(b.events().contains(left));
    }

    // The listener hears the voice over the frames from..to-1, and nothing of the intruder.
    void voiceHeard(std::int64_t from, std::int64_t to)
    {
        QVERIFY(stepper.runUntil(to));
        const auto heard = listener->heard(from, to);
        QCOMPARE(audioprobe::toneFrames(heard, kIntruder), 0);
        QVERIFY2(audioprobe::toneFrames(heard, kVoice) >= to - from - 3,
                 qPrintable(QString::number(audioprobe::toneFrames(heard, kVoice))));
    }
    void voiceGoesOn()
    {
        const std::int64_t from = listener->now();
        voiceHeard(from, from + 2 * kWithinFrames);
    }

    std::vector<std::uint8_t> forge(nertc::UserId uid, std::uint32_t sequence,
                                    std::optional<nertc::ChannelId> statedChannel = std::nullopt,
                                    std::size_t padTo = 0)
    {
        nertc::testing::ForgedPacket packet;
        packet.channelName = channel;
        packet.statedChannelId = statedChannel;
        packet.uid = uid;
        packet.sequence = sequence;
        packet.frame = audioprobe::tone(kIntruder, 1);
        packet.padTo = padTo;
        return nertc::testing::forgePacket(packet);
    }

    // A datagram of the given kind, and whether it goes out from a socket of no member.
    std::vector<std::uint8_t> hostile(const QString &kind, std::uint32_t sequence,
                                      nertc::UserId gone, bool *foreign)
    {
        *foreign = kind == "not from the member's socket";
        const nertc::UserId member = speaker->ownUid();
        if (kind == "wrong channel")
            return forge(member, sequence, nertc::testing::channelIdFor(channel + "_other"));
        if (kind == "unknown uid")
            return forge(4242, sequence);
        if (kind == "the listener's own uid")
            return forge(listener->ownUid(), sequence);
        if (kind == "a member that left")
            return forge(gone, sequence);
        if (kind == "oversized")
            return forge(member, sequence, std::nullopt, nertc::kMaxDatagram + 100);
        std::vector<std::uint8_t> packet = forge(member, sequence);
        if (kind == "bad MAC")
            packet.back() ^= 0x01;
        else if (kind == "truncated header")
            packet.resize(20);
        else if (kind == "truncated MAC")
            packet.pop_back();
        return packet;
    }

    void send(const std::vector<std::vector<std::uint8_t>> &fromMember,
              const std::vector<std::vector<std::uint8_t>> &fromStranger)
    {
        QVERIFY(nertc::testing::sendFromEngine(speaker->engine, listener->ownUid(), fromMember));
        QUdpSocket stranger;
        const quint16 port = quint16(listener->stats().port);
        for (const std::vector<std::uint8_t> &bytes : fromStranger)
            stranger.writeDatagram(reinterpret_cast<const char *>(bytes.data()),
                                   qint64(bytes.size()), QHostAddress::LocalHost, port);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(clockDir.isValid());
        const QString clockFile = clockDir.filePath(QStringLiteral("clock"));
        QVERIFY(nertc::ScriptedAudioDevice::useSteppedClock(clockFile.toStdString()));
    }
    void init()
    {
        nertc::testing::reset();
        stepper = framestep::Stepper();
    }
    void cleanup()
    {
        stepper = framestep::Stepper();
        speaker.reset();
        listener.reset();
    }

    void profileSetsTheBitrate_data()
    {
        QTest::addColumn<QList<int>>("profiles");
        QTest::addColumn<int>("lastResult");
        QTest::addColumn<int>("profile");
        QTest::addColumn<int>("bitrate");
        QTest::newRow("default: voice, 32 kbit/s") << QList<int>{} << 0 << 0 << 32000;
        QTest::newRow("1: voice, 24 kbit/s") << QList<int>{1} << 0 << 1 << 24000;
        QTest::newRow("2: voice, 48 kbit/s") << QList<int>{2} << 0 << 2 << 48000;
        QTest::newRow("3: music, 64 kbit/s") << QList<int>{1, 3} << 0 << 3 << 64000;
        QTest::newRow("back to 0") << QList<int>{3, 0} << 0 << 0 << 32000;
        QTest::newRow("4 is refused")
            << QList<int>{2, 4} << int(nertc::kErrorInvalidArgument) << 2 << 48000;
        QTest::newRow("-1 is refused")
            << QList<int>{1, -1} << int(nertc::kErrorInvalidArgument) << 1 << 24000;
    }
    void profileSetsTheBitrate()
    {
        QFETCH(QList<int>, profiles);
        QFETCH(int, lastResult);
        QFETCH(int, profile);
        QFETCH(int, bitrate);
        CallMember alone;
        alone.device->speak(noise(), 0, true);
        QVERIFY(alone.join(freshChannel().c_str()));
        TRY_VERIFY(alone.stats().running);
        int result = 0;
        for (int each : profiles)
            result = alone.engine->setAudioProfile(each, 1);
        QCOMPARE(result, lastResult);
        QCOMPARE(nertc::testing::engineState().audioProfile, profile);
        QVERIFY(nertc::testing::waitForEvents(kTryLimitMs));

        // The encoder follows within a frame or two; measure after that.
        QVERIFY(stepper.add(alone, true));
        QVERIFY(stepper.run(5));
        const nertc::testing::AudioStats before = alone.stats();
        QVERIFY(stepper.run(20));
        const nertc::testing::AudioStats after = alone.stats();
        QCOMPARE(after.sent - before.sent, std::uint64_t(20));
        const double frames = double(after.sent - before.sent);
        const double measured = double(after.sentPayloadBytes - before.sentPayloadBytes) * 8 *
                                1000 / (frames * nertc::kFrameMs);
        QVERIFY2(qAbs(measured - bitrate) < bitrate * 0.05,
                 qPrintable(QStringLiteral("%1 bit/s").arg(measured)));
    }

    // A tenth of the packets lost, as many late and as many twice: the voice is heard at its
    // length, no frame played twice, the gaps concealed.
    void lossAndDisorderAreConcealed()
    {
        constexpr int kToneFrames = 50;
        startCall();
        nertc::testing::setLossSeam(speaker->engine, 10, 10, 10, 7);
        const std::int64_t start = speaker->now() + 10;
        speaker->device->speak(audioprobe::tone(kVoice, kToneFrames), start, false);
        QVERIFY(stepper.runUntil(start + kToneFrames + 2 * kWithinFrames));
        const auto heard = listener->heard(start, start + kToneFrames + 2 * kWithinFrames);

        const int first = audioprobe::firstToneFrame(heard, kVoice);
        QVERIFY2(first >= 0 && first < kWithinFrames, qPrintable(QString::number(first)));
        int last = first;
        for (int i = first; i < int(heard.played.size()); ++i) {
            if (audioprobe::frameHasTone(audioprobe::frameAt(heard, i), kVoice))
                last = i;
        }
        QVERIFY2(qAbs(last - first + 1 - kToneFrames) <= 2,
                 qPrintable(QStringLiteral("heard for %1 frames").arg(last - first + 1)));
        // Concealed: no hole of silence where a frame was missing.
        for (int i = first; i <= last; ++i)
            QVERIFY2(audioprobe::rms(audioprobe::frameAt(heard, i), nertc::kFrameSamples) >
                         audioprobe::kSilence,
                     qPrintable(QStringLiteral("frame %1 is silent").arg(i)));

        const nertc::testing::AudioStats received = listener->stats();
        const nertc::testing::AudioStats sent = speaker->stats();
        QVERIFY(sent.seamDropped > 0 && sent.seamDelayed > 0 && sent.seamRepeated > 0);
        QVERIFY(received.concealed > 0);
        QVERIFY(received.droppedLate + received.droppedDuplicate > 0);
        // Every frame played came from a distinct packet that got through.
        QVERIFY2(received.decoded <= sent.sent - sent.seamDropped,
                 qPrintable(QStringLiteral("%1 played of %2 sent, %3 lost")
                                .arg(received.decoded)
                                .arg(sent.sent)
                                .arg(sent.seamDropped)));
    }

    void hostilePacketsAreDropped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong channel") << "wrong channel"
                                       << "wrong channel";
        QTest::newRow("unknown uid") << "unknown uid"
                                     << "unknown sender";
        QTest::newRow("the listener's own uid") << "the listener's own uid"
                                                << "unknown sender";
        QTest::newRow("a member that left") << "a member that left"
                                            << "unknown sender";
        QTest::newRow("a member's packet from elsewhere") << "not from the member's socket"
                                                          << "wrong address";
        QTest::newRow("bad MAC") << "bad MAC"
                                 << "bad MAC";
        QTest::newRow("truncated header") << "truncated header"
                                          << "malformed";
        QTest::newRow("truncated MAC") << "truncated MAC"
                                       << "bad MAC";
        QTest::newRow("oversized") << "oversized"
                                   << "oversized";
    }
    void hostilePacketsAreDropped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        startCall();
        nertc::UserId gone = 0;
        if (kind == "a member that left") {
            CallMember visitor;
            QVERIFY(visitor.join(channel.c_str()));
            seeEachOther(visitor, *listener);
            seeEachOther(visitor, *speaker);
            gone = visitor.ownUid();
            QCOMPARE(visitor.engine->leaveChannel(), 0);
            seeLeave(*speaker, *listener, gone);
        }

        constexpr int kPackets = 40;
        std::vector<std::vector<std::uint8_t>> fromMember;
        std::vector<std::vector<std::uint8_t>> fromStranger;
        for (int i = 0; i < kPackets; ++i) {
            bool foreign = false;
            std::vector<std::uint8_t> packet =
                hostile(kind, std::uint32_t(1000 + i), gone, &foreign);
            QVERIFY(!packet.empty());
            (foreign ? fromStranger : fromMember).push_back(std::move(packet));
        }
        const nertc::testing::AudioStats sentBefore = speaker->stats();
        const nertc::testing::AudioStats before = listener->stats();
        send(fromMember, fromStranger);
        TRY_COMPARE(counter(listener->stats(), reason) - counter(before, reason),
                    std::uint64_t(kPackets));
        voiceGoesOn();
        // Only what the speaker sent got through.
        const nertc::testing::AudioStats after = listener->stats();
        const nertc::testing::AudioStats sentAfter = speaker->stats();
        QCOMPARE(after.accepted - before.accepted, sentAfter.transmitted - sentBefore.transmitted);
        QCOMPARE(after.streams, 1);
    }

    // Ten thousand hostile datagrams, a hundred every frame: each one dropped, the call going on
    // meanwhile, nothing growing.
    void floodLeavesTheCallGoing()
    {
        startCall();
        const QStringList kinds = {"wrong channel",
                                   "unknown uid",
                                   "bad MAC",
                                   "truncated header",
                                   "truncated MAC",
                                   "oversized",
                                   "not from the member's socket"};
        // A few hundred made, each sent many times over.
        std::vector<std::vector<std::uint8_t>> made;
        std::vector<bool> madeForeign;
        for (int i = 0; i < 350; ++i) {
            bool foreign = false;
            made.push_back(hostile(kinds.at(i % kinds.size()), std::uint32_t(i), 0, &foreign));
            madeForeign.push_back(foreign);
        }
        const nertc::testing::AudioStats sentBefore = speaker->stats();
        const nertc::testing::AudioStats before = listener->stats();
        const std::int64_t from = listener->now();
        for (int burst = 0; burst < kFloodFrames; ++burst) {
            std::vector<std::vector<std::uint8_t>> fromMember;
            std::vector<std::vector<std::uint8_t>> fromStranger;
            for (int i = burst * kFloodBurst; i < (burst + 1) * kFloodBurst; ++i)
                (madeForeign[i % made.size()] ? fromStranger : fromMember)
                    .push_back(made[i % made.size()]);
            send(fromMember, fromStranger);
            QVERIFY(stepper.step());
            // The whole burst is read before the next one comes: none is lost for want of room.
            TRY_COMPARE(allDropped(listener->stats()) - allDropped(before),
                        std::uint64_t((burst + 1) * kFloodBurst));
        }
        voiceHeard(from, from + kFloodFrames);
        voiceGoesOn();

        const nertc::testing::AudioStats after = listener->stats();
        const nertc::testing::AudioStats sentAfter = speaker->stats();
        QCOMPARE(after.accepted - before.accepted, sentAfter.transmitted - sentBefore.transmitted);
        QCOMPARE(after.streams, 1);
        QVERIFY2(after.maxBuffered <= nertc::kJitterCapacityFrames,
                 qPrintable(QString::number(after.maxBuffered)));
    }

    // A missing microphone or speaker is told once in the engine's log; the join succeeds, the
    // other direction still works, switches keep working, and nothing spins.
    void withoutDevicesTheCallGoesOn_data()
    {
        QTest::addColumn<bool>("hasMicrophone");
        QTest::addColumn<bool>("hasSpeaker");
        QTest::newRow("no microphone") << false << true;
        QTest::newRow("no speaker") << true << false;
        QTest::newRow("no device at all") << false << false;
    }
    void withoutDevicesTheCallGoesOn()
    {
        QFETCH(bool, hasMicrophone);
        QFETCH(bool, hasSpeaker);
        QTemporaryDir logDir;
        channel = freshChannel();
        CallMember other;
        CallMember bare(hasMicrophone, hasSpeaker);
        other.device->speak(audioprobe::tone(kVoice), 0, true);
        bare.device->speak(audioprobe::tone(kOtherVoice), 0, true);
        QVERIFY(other.join(channel.c_str()));
        QVERIFY(bare.join(channel.c_str(), logDir.path().toStdString()));
        TRY_VERIFY(bare.events().contains("joined 0"));
        seeEachOther(other, bare);
        for (bool on : {false, true}) {
            QCOMPARE(bare.engine->enableLocalAudio(on), 0);
            QCOMPARE(bare.engine->setSpeakerEnabled(on), 0);
        }
        QVERIFY(nertc::testing::waitForEvents(kTryLimitMs));
        QVERIFY(stepper.add(other, true));
        QVERIFY(stepper.add(bare, hasMicrophone));

        const nertc::testing::AudioStats before = bare.stats();
        const std::int64_t first = bare.now();
        const std::int64_t from = other.now() + 5;
        QVERIFY(stepper.runUntil(from + 2 * kWithinFrames));
        const auto otherHeard = other.heard(from, from + 2 * kWithinFrames);
        const auto bareHeard = bare.heard(from, from + 2 * kWithinFrames);
        const nertc::testing::AudioStats after = bare.stats();
        const std::uint64_t frames = std::uint64_t(bare.now() - first);
        QCOMPARE(audioprobe::toneFrames(otherHeard, kOtherVoice) > kWithinFrames, hasMicrophone);
        QCOMPARE(audioprobe::toneFrames(bareHeard, kVoice) > kWithinFrames, hasSpeaker);

        // Nothing spins: a frame sent for each one the microphone gave, at most a frame played
        // for each one the speaker asked for, and the network thread woke only for work.
        const std::uint64_t sent = after.sent - before.sent;
        QCOMPARE(sent, hasMicrophone ? frames : 0);
        const std::uint64_t played =
            after.decoded + after.concealed - before.decoded - before.concealed;
        QVERIFY2(hasSpeaker ? played <= frames : played == 0,
                 qPrintable(QStringLiteral("%1 played in %2 frames").arg(played).arg(frames)));
        // The other side's frames, one a frame.
        const std::uint64_t came =
            after.accepted + allDropped(after) - before.accepted - allDropped(before);
        QCOMPARE(came, frames);
        // A wake-up for each frame captured and each datagram come, and one more for a frame
        // whose signal came while the thread was already taking it.
        const std::uint64_t wakeUps = after.wakeUps - before.wakeUps;
        QVERIFY2(wakeUps <= 2 * sent + came + 2,
                 qPrintable(QStringLiteral("%1 wake-ups in %2 frames, %3 sent, %4 came")
                                .arg(wakeUps)
                                .arg(frames)
                                .arg(sent)
                                .arg(came)));

        QFile log(logDir.filePath("nertc_sdk.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count("no input device"), hasMicrophone ? 0 : 1);
        QCOMPARE(text.count("no output device"), hasSpeaker ? 0 : 1);
    }

    // What a call whose one side has no device costs this machine a frame, every thread of the
    // process together. Reported, not judged.
    void withoutDevicesSpeed()
    {
        channel = freshChannel();
        CallMember other;
        CallMember bare(false, false);
        other.device->speak(audioprobe::tone(kVoice), 0, true);
        QVERIFY(other.join(channel.c_str()));
        QVERIFY(bare.join(channel.c_str()));
        seeEachOther(other, bare);
        QVERIFY(stepper.add(other, true));
        QVERIFY(stepper.add(bare, false));
        const double cpuBefore = processCpuMs();
        int frames = 0;
        QBENCHMARK
        {
            QVERIFY(stepper.run(kWithinFrames));
            frames += kWithinFrames;
        }
        qInfo("%.2f ms of CPU a frame", (processCpuMs() - cpuBefore) / frames);
    }
};

NUVARIN_TEST_MAIN(AudioLinkTest)
#include "tst_audiolink.moc"
