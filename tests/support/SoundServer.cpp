#include "support/SoundServer.h"

#include "support/HangLimit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QtMath>

#include <csignal>

#include <sys/prctl.h>

namespace testsupport {
namespace {

const QString kListenerName = QStringLiteral("nuvarin-test-ear");

QStringList daemonArguments(const QString &socket)
{
    return {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--log-level=error"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
            QStringLiteral("--load=module-null-sink sink_name=speaker"),
            QStringLiteral("--load=module-null-sink sink_name=mic"),
            // The media back end lists no monitor as an input: the microphone is one remapped.
            QStringLiteral("--load=module-remap-source master=mic.monitor source_name=microphone")};
}

// The sound clients the fixture runs talk to its server.
QProcessEnvironment clientEnvironment(const QString &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server);
    return env;
}

// Whether `pactl list short sinks` shows sound playing into "mic".
bool micRunning(const QByteArray &sinks)
{
    for (const QByteArray &line : sinks.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && fields.at(1) == "mic")
            return fields.last().trimmed() == "RUNNING";
    }
    return false;
}

// The server and its feed would outlive a test program that crashed or was killed at its hang
// limit, playing silence for ever: they end with it.
void endWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

SoundServer::SoundServer() = default;

SoundServer::~SoundServer()
{
    heard();
    if (m_silence) {
        m_silence->kill();
        m_silence->waitForFinished(kTryLimitMs);
    }
    if (m_daemon) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(kTryLimitMs))
            m_daemon->kill();
        m_daemon->waitForFinished(kTryLimitMs);
    }
}

QString SoundServer::server() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

bool SoundServer::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_error = QStringLiteral("no pulseaudio or pactl here (scripts/setup.sh installs them)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_daemon = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its own home, runtime and configuration: nothing of the user's server or settings.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon->setProcessEnvironment(env);
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTheTest(*m_daemon);
    m_daemon->start(daemon, daemonArguments(m_dir.filePath(QStringLiteral("native"))));
    if (!m_daemon->waitForStarted(kTryLimitMs)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_daemon->errorString();
        return false;
    }
    qputenv("PULSE_SERVER", server().toLocal8Bit());
    // Clients of this process find the server without a cookie of the user's.
    qputenv("PULSE_COOKIE", m_dir.filePath(QStringLiteral("cookie")).toLocal8Bit());
    QDeadlineTimer limit(kTryLimitMs);
    while (!pactl({QStringLiteral("info")})) {
        if (limit.hasExpired() || m_daemon->state() != QProcess::Running) {
            m_error = QStringLiteral("pulseaudio does not answer");
            return false;
        }
        m_daemon->waitForFinished(50);
    }
    if (!pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}) ||
        !pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")})) {
        m_error = QStringLiteral("the null sinks are not there");
        return false;
    }
    // An idle null sink hands its monitor sound in bursts seconds apart: a room's silence fed
    // into the microphone keeps it flowing as a real one does.
    m_silence = std::make_unique<QProcess>();
    m_silence->setProcessEnvironment(clientEnvironment(server()));
    m_silence->setStandardInputFile(QStringLiteral("/dev/zero"));
    endWithTheTest(*m_silence);
    m_silence->start(QStringLiteral("pacat"),
                     {QStringLiteral("--playback"), QStringLiteral("--device=mic"),
                      QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    if (!m_silence->waitForStarted(kTryLimitMs)) {
        m_error = QStringLiteral("no silence for the microphone");
        return false;
    }
    // Ready once the silence plays: before, the microphone gives nothing for seconds at a time.
    const QStringList listSinks{QStringLiteral("list"), QStringLiteral("short"),
                                QStringLiteral("sinks")};
    QByteArray sinks;
    while (!pactl(listSinks, &sinks) || !micRunning(sinks)) {
        if (limit.hasExpired() || m_silence->state() != QProcess::Running) {
            m_error = QStringLiteral("the silence for the microphone does not play");
            return false;
        }
        m_silence->waitForFinished(20);
    }
    // The first stream on the remapped microphone hears nothing for a second or two: that one
    // is the fixture's, not a test's.
    QProcess warm;
    warm.setProcessEnvironment(clientEnvironment(server()));
    warm.start(QStringLiteral("parec"),
               {QStringLiteral("--device=microphone"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=20")});
    qint64 warmBytes = 0;
    while (warm.waitForStarted(kTryLimitMs) && warmBytes == 0 && !limit.hasExpired() &&
           warm.waitForReadyRead(kTryLimitMs))
        warmBytes += warm.readAllStandardOutput().size();
    warm.kill();
    warm.waitForFinished(kTryLimitMs);
    if (warmBytes == 0) {
        m_error = QStringLiteral("the microphone gives nothing");
        return false;
    }
    return true;
}

bool SoundServer::pactl(const QStringList &arguments, QByteArray *out) const
{
    QProcess process;
    process.setProcessEnvironment(clientEnvironment(server()));
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(kTryLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

int SoundServer::inputStreams() const
{
    QByteArray out;
    if (!pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}, &out))
        return -1;
    int streams = 0;
    // Each stream is a block that begins "Source Output #<n>"; the listener names itself, and
    // the microphone's own feed belongs to no client.
    for (const QByteArray &block : out.split('#')) {
        if (block.contains("Client:") && !block.contains("Client: n/a") &&
            !block.contains(kListenerName.toUtf8()))
            ++streams;
    }
    return streams;
}

bool SoundServer::suspendMicrophone(bool suspended)
{
    return pactl({QStringLiteral("suspend-source"), QStringLiteral("microphone"),
                  suspended ? QStringLiteral("1") : QStringLiteral("0")});
}

bool SoundServer::listen()
{
    heard();
    m_listener = std::make_unique<QProcess>();
    m_listener->setProcessEnvironment(clientEnvironment(server()));
    m_listener->start(QStringLiteral("parec"),
                      {QStringLiteral("--device=speaker.monitor"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                       QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=20"),
                       QStringLiteral("--stream-name=") + kListenerName});
    if (!m_listener->waitForStarted(kTryLimitMs))
        return false;
    // Listening once the stream is there: what plays from now on is heard.
    QDeadlineTimer limit(kTryLimitMs);
    QByteArray out;
    while (!limit.hasExpired()) {
        if (pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}, &out) &&
            out.contains(kListenerName.toUtf8()))
            return true;
        m_listener->waitForFinished(20);
    }
    return false;
}

QByteArray SoundServer::heard()
{
    if (!m_listener)
        return {};
    QByteArray samples = m_listener->readAllStandardOutput();
    m_listener->terminate();
    m_listener->waitForFinished(kTryLimitMs);
    samples += m_listener->readAllStandardOutput();
    m_listener.reset();
    return samples.left(samples.size() & ~1);
}

QByteArray SoundServer::heardBeforeMark()
{
    if (!m_listener)
        return {};
    QProcess pacat;
    pacat.setProcessEnvironment(clientEnvironment(server()));
    // Buffered whole before it plays: a low latency breaks the mark up on a loaded machine.
    pacat.start(QStringLiteral("pacat"),
                {QStringLiteral("--playback"), QStringLiteral("--device=speaker"),
                 QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                 QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(kRate)});
    if (!pacat.waitForStarted(kTryLimitMs))
        return {};
    pacat.write(tone::mark());
    pacat.closeWriteChannel();
    QByteArray samples;
    int markAt = -1;
    QDeadlineTimer limit(kTryLimitMs);
    while (markAt < 0 && !limit.hasExpired() && m_listener->state() == QProcess::Running) {
        pacat.waitForBytesWritten(0);
        m_listener->waitForReadyRead(20);
        samples += m_listener->readAllStandardOutput();
        markAt = tone::markStart(samples);
    }
    pacat.waitForFinished(kTryLimitMs);
    if (markAt < 0)
        qWarning("the mark played into the speaker was not heard");
    heard();
    return markAt < 0 ? QByteArray() : samples.left(2 * markAt);
}

bool SoundServer::say(const QByteArray &samples)
{
    QProcess pacat;
    pacat.setProcessEnvironment(clientEnvironment(server()));
    pacat.start(QStringLiteral("pacat"),
                {QStringLiteral("--playback"), QStringLiteral("--device=mic"),
                 QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                 QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(kRate)});
    if (!pacat.waitForStarted(kTryLimitMs))
        return false;
    pacat.write(samples);
    pacat.closeWriteChannel();
    return pacat.waitForFinished(kTryLimitMs) && pacat.exitCode() == 0;
}

namespace tone {
namespace {

constexpr int kWindow = SoundServer::kRate / 100;
// A window's mean absolute level above this is tone: silence through the server is 0, and the
// tone's level is near 10,000 whatever volume the recording took it at.
constexpr double kToneLevel = 1500;
// The mark is a quieter tone, its level near 2,500: a run of windows below this, none of them
// silent, is the mark. A window that holds the edge of a tone may be as quiet, never such a run.
constexpr double kMarkTop = 5000;
constexpr int kMarkWindows = 5;
constexpr int kMarkMs = 300;

double level(const QByteArray &samples, int window)
{
    const auto *data = reinterpret_cast<const qint16 *>(samples.constData());
    double sum = 0;
    for (int i = window * kWindow; i < (window + 1) * kWindow; ++i)
        sum += qAbs(int(data[i]));
    return sum / kWindow;
}

bool toneAt(const QByteArray &samples, int window)
{
    return level(samples, window) > kToneLevel;
}

int windows(const QByteArray &samples)
{
    return int(samples.size() / 2 / kWindow);
}

QByteArray sine(int ms, int amplitude)
{
    const int count = SoundServer::kRate * ms / 1000;
    QByteArray out(2 * count, '\0');
    auto *data = reinterpret_cast<qint16 *>(out.data());
    for (int i = 0; i < count; ++i)
        data[i] = qint16(amplitude * qSin(2 * M_PI * 440 * i / SoundServer::kRate));
    return out;
}

void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QByteArray mark()
{
    return sine(kMarkMs, 4000);
}

int markStart(const QByteArray &samples)
{
    int run = 0;
    for (int w = 0; w < windows(samples); ++w) {
        const double l = level(samples, w);
        run = l > kToneLevel && l < kMarkTop ? run + 1 : 0;
        if (run == kMarkWindows)
            return (w + 1 - kMarkWindows) * kWindow;
    }
    return -1;
}

QByteArray between(int silenceMs, int ms)
{
    const QByteArray silence(2 * (SoundServer::kRate * silenceMs / 1000), '\0');
    return silence + sine(ms, 16000) + silence;
}

QByteArray after(int silenceMs, int ms)
{
    return QByteArray(2 * (SoundServer::kRate * silenceMs / 1000), '\0') + sine(ms, 16000);
}

int toneMs(const QByteArray &samples)
{
    int count = 0;
    for (int w = 0; w < windows(samples); ++w)
        count += toneAt(samples, w) ? 1 : 0;
    return count * 10;
}

int firstToneMs(const QByteArray &samples)
{
    for (int w = 0; w < windows(samples); ++w) {
        if (toneAt(samples, w))
            return w * 10;
    }
    return -1;
}

int lastToneEndMs(const QByteArray &samples)
{
    for (int w = windows(samples) - 1; w >= 0; --w) {
        if (toneAt(samples, w))
            return (w + 1) * 10;
    }
    return -1;
}

QByteArray wav(const QByteArray &samples)
{
    QByteArray out("RIFF");
    putLe(out, quint32(36 + samples.size()), 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, SoundServer::kRate, 4);
    putLe(out, 2 * SoundServer::kRate, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out += "data";
    putLe(out, quint32(samples.size()), 4);
    return out + samples;
}

} // namespace tone
} // namespace testsupport
