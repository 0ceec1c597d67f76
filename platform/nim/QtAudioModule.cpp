#include "platform/nim/QtAudioModule.h"

#include "platform/nim/Types.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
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
    if (m_player)
        m_player->disconnect(this);
}

bool QtAudioModule::init(const QString &userDataDir)
{
    m_dataDir = userDataDir;
    return QFileInfo(userDataDir).isDir();
}

// Asking for the default input starts the media back end and lists the devices: the slow part
// of a first recording, and one that needs no thread of its own.
void QtAudioModule::warmUp()
{
    QMediaDevices::defaultAudioInput();
}

void QtAudioModule::prepare()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return;
    ensureRecorder();
    m_input->setDevice(device);
}

void QtAudioModule::ensureRecorder()
{
    if (m_recorder)
        return;
    m_session = new QMediaCaptureSession(this);
    m_input = new QAudioInput(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setAudioInput(m_input);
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
    ensureRecorder();
    // The input prepare() opened stays, unless the default changed since.
    if (m_input->device() != device)
        m_input->setDevice(device);
    m_input->setVolume(float(qBound(0, volume, kMaxVolume)) / kMaxVolume);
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
    if (m_capturing && m_recorder)
        m_recorder->stop();
}

void QtAudioModule::finishCapture(int code)
{
    if (!m_capturing)
        return;
    m_capturing = false;
    const QString path = m_recorder->actualLocation().toLocalFile();
    const bool recorded = code == kResSuccess && !path.isEmpty() && QFileInfo::exists(path);
    if (m_sink.captureStopped)
        m_sink.captureStopped(recorded ? kResSuccess : kResAudioFailed, recorded ? &path : nullptr,
                              int(m_recorder->duration()));
}

void QtAudioModule::ensurePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                // The end of the clip before, told while this one loads, is not its end.
                if (status == QMediaPlayer::EndOfMedia && !m_startPending)
                    finishPlay(kResSuccess);
                else
                    startWhenLoaded();
            });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &) { finishPlay(kResAudioFailed); });
}

bool QtAudioModule::play(const QString &filePath, int format)
{
    if (!QFileInfo::exists(filePath))
        return false;
    ensurePlayer();
    if (!m_playing.isEmpty())
        stopPlay();
    m_playing = filePath;
    m_startPending = true;
    const QUrl source = QUrl::fromLocalFile(filePath);
    // The player keeps a source set again as it stands, at the end of the clip, and played from
    // there it runs its clock without sound: the same clip again loads afresh.
    if (m_player->source() == source)
        m_player->setSource(QUrl());
    m_player->setSource(source);
    startWhenLoaded();
    return true;
}

// A clip started while its media still loads runs its clock before the output is ready, and
// the output drops the opening it was late for: the start waits for the load.
void QtAudioModule::startWhenLoaded()
{
    if (!m_startPending)
        return;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // A clip the player cannot read may say so before any status change does.
    if (status == QMediaPlayer::InvalidMedia) {
        finishPlay(kResAudioFailed);
        return;
    }
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia)
        return;
    m_startPending = false;
    // A player that played another clip may still stand where that one ended.
    if (m_player->position() != 0)
        m_player->setPosition(0);
    m_player->play();
}

void QtAudioModule::stopPlay()
{
    if (!m_player || m_playing.isEmpty())
        return;
    // A load the stop ends may still report itself done; nothing starts then.
    m_startPending = false;
    m_player->stop();
    finishPlay(kResSuccess);
}

void QtAudioModule::finishPlay(int code)
{
    if (m_playing.isEmpty())
        return;
    const QString path = m_playing;
    m_playing.clear();
    m_startPending = false;
    if (m_sink.playStopped)
        m_sink.playStopped(code, path);
}

} // namespace nim

extern "C" Q_DECL_EXPORT nim::AudioModule *nim_audio_create_module()
{
    return new nim::QtAudioModule;
}
