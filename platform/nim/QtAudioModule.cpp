#include "platform/nim/QtAudioModule.h"

#include "platform/nim/Types.h"
#include "platform/nim/VoiceCapture.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace nim {
namespace {

constexpr int kMaxVolume = 255;
constexpr int kResAudioFailed = 500;
// How long a recording's input may take to give its first sound before it is opened again.
constexpr int kStartWindowMs = 1000;

} // namespace

QtAudioModule::QtAudioModule()
    : m_startWindow(new QTimer(this))
{
    m_startWindow->setSingleShot(true);
    m_startWindow->setInterval(kStartWindowMs);
    connect(m_startWindow, &QTimer::timeout, this, &QtAudioModule::onStartWindowEnded);
}

QtAudioModule::~QtAudioModule()
{
    if (m_decoder)
        m_decoder->disconnect(this);
    if (m_output)
        m_output->disconnect(this);
    retire(m_capture, m_captureThread);
    // A try still opening its input is left to end by itself.
    for (const QPointer<QThread> &thread : std::as_const(m_retired)) {
        if (thread)
            thread->wait(QDeadlineTimer(kStartWindowMs));
    }
}

bool QtAudioModule::init(const QString &userDataDir)
{
    m_dataDir = userDataDir;
    return QFileInfo(userDataDir).isDir();
}

// Asking for the default input starts the media back end and lists the devices: the slow part
// of a first recording, and one that opens no input stream.
void QtAudioModule::warmUp()
{
    QMediaDevices::defaultAudioInput();
}

// The microphone opens with the recording and closes with it: between recordings no input
// stream exists.
bool QtAudioModule::startCapture(const QString &callId, int format, int volume)
{
    Q_UNUSED(format)
    if (m_capturing || QMediaDevices::defaultAudioInput().isNull())
        return false;
    m_capturing = true;
    m_retried = false;
    m_volume = float(qBound(0, volume, kMaxVolume)) / kMaxVolume;
    const QString name = QStringLiteral("%1_%2.wav")
                             .arg(callId.isEmpty() ? QStringLiteral("capture") : callId)
                             .arg(QDateTime::currentMSecsSinceEpoch());
    m_capturePath = QDir(m_dataDir).filePath(name);
    openInput();
    return true;
}

// Each try has a thread of its own: one that never opened its input holds nothing else up.
void QtAudioModule::openInput()
{
    m_captureThread = new QThread;
    m_captureThread->setObjectName(QStringLiteral("voice capture"));
    connect(m_captureThread, &QThread::finished, m_captureThread, &QObject::deleteLater);
    m_capture = new VoiceCapture;
    m_capture->moveToThread(m_captureThread);
    VoiceCapture *capture = m_capture;
    connect(capture, &VoiceCapture::finished, this,
            [this, capture](const QString &path, int durationMs) {
                onCaptureFinished(capture, path, durationMs);
            });
    m_captureThread->start();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    const float volume = m_volume;
    QMetaObject::invokeMethod(capture,
                              [capture, device, volume] { capture->open(device, volume); });
    m_startWindow->start();
}

// An input that gave no sound within the window is tried once more at once; one that fails
// again ends the recording as failed while the user still holds it, not after they spoke.
void QtAudioModule::onStartWindowEnded()
{
    if (!m_capturing || m_capture->heard())
        return;
    retire(m_capture, m_captureThread);
    if (!m_retried) {
        m_retried = true;
        openInput();
        return;
    }
    m_capturing = false;
    reportCapture(kResAudioFailed, QString(), 0);
}

// A recording that heard nothing has nothing to write: it fails at once. One that heard is
// written on its thread and reported when the file is there.
void QtAudioModule::stopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_startWindow->stop();
    if (!m_capture->heard()) {
        retire(m_capture, m_captureThread);
        reportCapture(kResAudioFailed, QString(), 0);
        return;
    }
    // The try is the finish's now: it retires itself once written.
    VoiceCapture *capture = std::exchange(m_capture, nullptr);
    m_captureThread = nullptr;
    const QString path = m_capturePath;
    QMetaObject::invokeMethod(capture, [capture, path] { capture->finish(path); });
}

void QtAudioModule::onCaptureFinished(VoiceCapture *capture, const QString &path, int durationMs)
{
    QThread *thread = capture->thread();
    retire(capture, thread);
    reportCapture(path.isEmpty() ? kResAudioFailed : kResSuccess, path, durationMs);
}

// The try's objects go on its own thread, and the thread once they went: at once, or when an
// input that is still opening returns.
void QtAudioModule::retire(VoiceCapture *&capture, QThread *&thread)
{
    if (capture) {
        capture->disconnect(this);
        capture->deleteLater();
    }
    if (thread) {
        thread->quit();
        m_retired.removeIf([](const QPointer<QThread> &gone) { return gone.isNull(); });
        m_retired.append(thread);
    }
    capture = nullptr;
    thread = nullptr;
}

void QtAudioModule::reportCapture(int code, const QString &path, int durationMs)
{
    if (m_sink.captureStopped)
        m_sink.captureStopped(code, path.isEmpty() ? nullptr : &path, durationMs);
}

// A media player sets its clock going at the start and its output drops every sample that
// comes later than the clock says, and an output stream may take more than a second to start on
// the sound server: a clip then lost its opening. The clip is decoded first and handed to an
// output that plays each sample it is given, from the first, whenever its stream starts.
bool QtAudioModule::play(const QString &filePath, int format)
{
    if (!QFileInfo::exists(filePath))
        return false;
    if (!m_playing.isEmpty())
        stopPlay();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    m_playing = filePath;
    m_decoder = new QAudioDecoder(this);
    m_decoder->setAudioFormat(device.preferredFormat());
    m_decoder->setSource(QUrl::fromLocalFile(filePath));
    m_pcm.clear();
    connect(m_decoder, &QAudioDecoder::bufferReady, this, [this] {
        const QAudioBuffer buffer = m_decoder->read();
        if (m_pcm.isEmpty())
            m_pcmFormat = buffer.format();
        m_pcm.append(buffer.constData<char>(), buffer.byteCount());
    });
    connect(m_decoder, &QAudioDecoder::finished, this, [this, device] { startOutput(device); });
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this](QAudioDecoder::Error) { finishPlay(kResAudioFailed); });
    m_decoder->start();
    return true;
}

void QtAudioModule::startOutput(const QAudioDevice &device)
{
    if (m_pcm.isEmpty() || !m_pcmFormat.isValid()) {
        finishPlay(kResAudioFailed);
        return;
    }
    m_pcmSource = new QBuffer(&m_pcm, this);
    m_pcmSource->open(QIODevice::ReadOnly);
    m_output = new QAudioSink(device, m_pcmFormat, this);
    QAudioSink *output = m_output;
    connect(m_output, &QAudioSink::stateChanged, this, [this, output](QAudio::State state) {
        if (state == QAudio::StoppedState && output->error() != QAudio::NoError)
            finishPlay(kResAudioFailed);
        else if (state == QAudio::IdleState && m_pcmSource->atEnd())
            endWhenDrained(output);
    });
    m_output->start(m_pcmSource);
}

// Idle once the last bytes were taken, which the output still holds: the play ends when they
// were heard.
void QtAudioModule::endWhenDrained(QAudioSink *output)
{
    const int heldMs = int(m_pcmFormat.durationForBytes(output->bufferSize()) / 1000);
    QTimer::singleShot(heldMs, this, [this, output] {
        if (output == m_output)
            finishPlay(kResSuccess);
    });
}

void QtAudioModule::stopPlay()
{
    finishPlay(kResSuccess);
}

void QtAudioModule::finishPlay(int code)
{
    if (m_playing.isEmpty())
        return;
    const QString path = m_playing;
    m_playing.clear();
    // Ended from their own signals at times: they go once those returned.
    if (m_decoder) {
        m_decoder->disconnect(this);
        m_decoder->stop();
        m_decoder->deleteLater();
        m_decoder = nullptr;
    }
    if (m_output) {
        m_output->disconnect(this);
        m_output->stop();
        m_output->deleteLater();
        m_output = nullptr;
    }
    if (m_pcmSource) {
        m_pcmSource->deleteLater();
        m_pcmSource = nullptr;
    }
    if (m_sink.playStopped)
        m_sink.playStopped(code, path);
}

} // namespace nim

extern "C" Q_DECL_EXPORT nim::AudioModule *nim_audio_create_module()
{
    return new nim::QtAudioModule;
}
