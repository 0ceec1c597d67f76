/*
 * Records and plays voice messages through nim::Audio. initAudio has to succeed first, since it
 * registers the two stop callbacks; a finished recording then comes back through onCaptureStopped
 * as voiceRecordFinished, while the end of playback is just logged.
 */
#include "core/NimService.h"

#include "core/GuiThread.h"
#include "core/Paths.h"
#include "platform/nim/Audio.h"
#include "platform/nim/Types.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace {

const char kVoiceCallId[] = "voice_msg";
constexpr int kCaptureVolume = 180;

void onCaptureStopped(int code, const char *path, int duration)
{
    // Copied into a QString before changing threads, because the raw pointer may not outlive this
    // call. A null path becomes an empty string, which the check below turns into no signal.
    const QString filePath = QString::fromUtf8(path ? path : "");
    // guiCallback builds a callable bound to the service, and the trailing () calls it at once.
    guiCallback<>(NimService::instance(), [code, filePath, duration](NimService *service) {
        qDebug().noquote() << "[NimService] 录音完成: rescode=" << code << "path=" << filePath
                           << "duration=" << duration;
        if (!filePath.isEmpty() && code == nim::kResSuccess)
            emit service->voiceRecordFinished(filePath, duration);
    })();
}

void onPlayStopped(int code, const char *path)
{
    const QString filePath = QString::fromUtf8(path ? path : "");
    runOnGuiThread([code, filePath] {
        qDebug().noquote() << "[NimService] 播放完成: rescode=" << code << "path=" << filePath;
    });
}

} // namespace

void NimService::initAudio()
{
    const QString audioDir = paths::audioDir();
    QDir().mkpath(audioDir);
    const bool ok = nim::Audio::Init(audioDir.toStdString(),
                                     QCoreApplication::applicationDirPath().toStdString());
    qDebug() << "[NimService] initAudio:" << ok;
    // Without a working audio module no callbacks are registered, so no recording result will
    // arrive.
    if (!ok)
        return;
    nim::Audio::RegStopCaptureCb(onCaptureStopped);
    nim::Audio::RegStopPlayCb(onPlayStopped);
}

bool NimService::startVoiceCapture()
{
    return nim::Audio::StartCapture(kVoiceCallId, std::string(), 0, kCaptureVolume);
}

void NimService::stopVoiceCapture()
{
    nim::Audio::StopCapture();
}

void NimService::playVoice(const QString &filePath)
{
    nim::Audio::PlayAudio(filePath.toStdString(), std::string(), std::string(), 0);
}

void NimService::cleanupAudio()
{
    nim::Audio::Cleanup();
    qDebug() << "[NimService] cleanupAudio done";
}
