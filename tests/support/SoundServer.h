#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A PulseAudio server of the test's own, on a socket in a temporary folder, with two null sinks:
// "speaker" (the default output) and "mic", whose monitor is the default input ("microphone"). What
// is played into "mic" is what a recording hears; what the program plays is heard on "speaker"'s
// monitor. start() points this process's sound clients at it (PULSE_SERVER): call it before Qt
// Multimedia lists its devices.
class SoundServer
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // False, with the reason in error(), where no server can start (no pulseaudio here).
    bool start();
    QString error() const { return m_error; }

    // Recording streams open on the server, from `pactl list short source-outputs`; -1 when it
    // cannot be asked. A listener of this class's own is not counted.
    int inputStreams() const;

    // Suspends the microphone's source on the server, or resumes it: while suspended, an input
    // opened on it gives no sound.
    bool suspendMicrophone(bool suspended);

    // Starts hearing the speaker: its monitor, as 8 kHz mono 16-bit samples.
    bool listen();
    // Stops hearing; what was heard.
    QByteArray heard();
    // Stops hearing once all that reached the speaker by now was heard: a mark played now comes
    // after it. What was heard before the mark; empty when the mark was not heard.
    QByteArray heardBeforeMark();

    // Plays mono 16-bit samples at 8 kHz into the microphone; returns once all were played.
    bool say(const QByteArray &samples);

    static constexpr int kRate = 8000;

private:
    bool pactl(const QStringList &arguments, QByteArray *out = nullptr) const;
    QString server() const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_listener;
    std::unique_ptr<QProcess> m_silence;
    QString m_error;
};

// Sound in 16-bit mono samples at SoundServer::kRate.
namespace tone {

// A 440 Hz sine of `ms` milliseconds between `silenceMs` of silence on each side.
QByteArray between(int silenceMs, int ms);
// The same sine after `silenceMs` of silence, to the last sample.
QByteArray after(int silenceMs, int ms);
// What SoundServer::heardBeforeMark() plays: a quieter tone, apart from any other by its level.
QByteArray mark();
// The first sample of the mark; -1 when it is not there.
int markStart(const QByteArray &samples);
// Milliseconds of tone in the samples: 10 ms windows whose level stands clearly above silence.
int toneMs(const QByteArray &samples);
// Milliseconds from the start to the first window of tone; -1 when none.
int firstToneMs(const QByteArray &samples);
// Milliseconds from the start to the end of the last window of tone; -1 when none.
int lastToneEndMs(const QByteArray &samples);
// The samples in a WAV file of their own.
QByteArray wav(const QByteArray &samples);

} // namespace tone

} // namespace testsupport
