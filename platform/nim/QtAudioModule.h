#pragma once

#include "platform/nim/AudioModule.h"

#include <QAudioFormat>
#include <QList>
#include <QObject>
#include <QPointer>

class QAudioDecoder;
class QAudioDevice;
class QAudioSink;
class QBuffer;
class QThread;
class QTimer;

namespace nim {

class VoiceCapture;

// The desktop audio module: recording and playback through Qt Multimedia. The media objects are
// made by their first use, so loading the module costs nothing more. A recording's microphone is
// opened on a thread of its own (VoiceCapture) and held only while the recording runs.
class QtAudioModule : public QObject, public AudioModule
{
    Q_OBJECT

public:
    QtAudioModule();
    ~QtAudioModule() override;

    void warmUp() override;
    bool init(const QString &userDataDir) override;
    bool startCapture(const QString &callId, int format, int volume) override;
    void stopCapture() override;
    bool play(const QString &filePath, int format) override;
    void stopPlay() override;

private:
    void openInput();
    void onStartWindowEnded();
    void onCaptureFinished(VoiceCapture *capture, const QString &path, int durationMs);
    void retire(VoiceCapture *&capture, QThread *&thread);
    void reportCapture(int code, const QString &path, int durationMs);
    void startOutput(const QAudioDevice &device);
    void endWhenDrained(QAudioSink *output);
    void finishPlay(int code);

    QString m_dataDir;
    // The recording: its try at the microphone and that try's thread, the window in which the
    // try must hear sound, and the threads of tries let go that may still run.
    QTimer *m_startWindow;
    VoiceCapture *m_capture = nullptr;
    QThread *m_captureThread = nullptr;
    QList<QPointer<QThread>> m_retired;
    bool m_capturing = false;
    bool m_retried = false;
    float m_volume = 1;
    QString m_capturePath;
    // The clip playing: decoded whole, then played from memory.
    QString m_playing;
    QAudioDecoder *m_decoder = nullptr;
    QByteArray m_pcm;
    QAudioFormat m_pcmFormat;
    QBuffer *m_pcmSource = nullptr;
    QAudioSink *m_output = nullptr;
};

} // namespace nim
