#include "platform/nim/QtAudioModule.h"

#include "platform/nim/Types.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSink>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>

namespace nim {
namespace {

constexpr int kMaxVolume = 255;
constexpr int kResAudioFailed = 500;

} // namespace

QtAudioModule::QtAudioModule() = default;

QtAudioModule::~QtAudioModule()
{
    if (m_recorder)
        m_recorder->disconnect(this);
    if (m_decoder)
        m_decoder->disconnect(this);
    if (m_output)
        m_output->disconnect(this);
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

// A capture session holds the microphone open for as long as it has an input, so each recording
// has a session of its own, made at its start and gone at its end: between recordings no input
// stream exists, and a session that a device change or a sound-server event broke is not used
// again. Nothing of it is made ahead: a session made ahead and given its input later may never
// open it.
void QtAudioModule::makeCaptureSession(const QAudioDevice &device, int volume)
{
    m_session = new QMediaCaptureSession(this);
    // The input before the recorder: the session's pipeline is built once, not changed while it
    // runs.
    m_input = new QAudioInput(device, m_session);
    m_input->setVolume(float(qBound(0, volume, kMaxVolume)) / kMaxVolume);
    m_session->setAudioInput(m_input);
    m_recorder = new QMediaRecorder(m_session);
    m_session->setRecorder(m_recorder);
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this,
            [this](QMediaRecorder::RecorderState state) {
                if (state == QMediaRecorder::StoppedState)
                    finishCapture(kResSuccess);
            });
    connect(m_recorder, &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString &) { finishCapture(kResAudioFailed); });
}

bool QtAudioModule::startCapture(const QString &callId, int format, int volume)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (m_capturing || device.isNull())
        return false;
    // The session of the recording before is gone before this one starts: its stream's end and
    // this one's start do not race on the sound server.
    delete m_retired.data();
    makeCaptureSession(device, volume);
    QMediaFormat mediaFormat(QMediaFormat::Mpeg4Audio);
    mediaFormat.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(mediaFormat);
    const QString name = QStringLiteral("%1_%2.m4a")
                             .arg(callId.isEmpty() ? QStringLiteral("capture") : callId)
                             .arg(QDateTime::currentMSecsSinceEpoch());
    m_recorder->setOutputLocation(QUrl::fromLocalFile(QDir(m_dataDir).filePath(name)));
    m_capturing = true;
    m_recorder->record();
    return true;
}

void QtAudioModule::stopCapture()
{
    if (!m_capturing)
        return;
    // A recorder that heard nothing has nothing to finish, and one whose input stalls may never
    // tell that it stopped: the capture fails at once.
    if (m_recorder->duration() <= 0) {
        finishCapture(kResAudioFailed);
        return;
    }
    m_recorder->stop();
}

// A file with no sound recorded in it (no audio stream, no duration) is a failed recording, not
// a clip: it is removed and reported without a path.
void QtAudioModule::finishCapture(int code)
{
    if (!m_capturing)
        return;
    m_capturing = false;
    const QString path = m_recorder->actualLocation().toLocalFile();
    const int durationMs = int(m_recorder->duration());
    const bool written = !path.isEmpty() && QFileInfo::exists(path);
    const bool recorded = code == kResSuccess && written && durationMs > 0;
    // Reported from the recorder's own signal: the session goes once that returned, and what
    // else it tells of this recording reaches no later one.
    m_recorder->disconnect(this);
    m_session->deleteLater();
    m_retired = m_session;
    m_session = nullptr;
    m_recorder = nullptr;
    m_input = nullptr;
    if (written && !recorded)
        QFile::remove(path);
    if (m_sink.captureStopped)
        m_sink.captureStopped(recorded ? kResSuccess : kResAudioFailed, recorded ? &path : nullptr,
                              durationMs);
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
