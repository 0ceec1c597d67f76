#pragma once

#include "platform/nim/AudioModule.h"

#include <QAudioFormat>
#include <QObject>
#include <QPointer>

class QAudioDecoder;
class QAudioDevice;
class QAudioInput;
class QAudioSink;
class QBuffer;
class QMediaCaptureSession;
class QMediaRecorder;

namespace nim {

// The desktop audio module: recording and playback through Qt Multimedia. The media objects are
// made by their first use, so loading the module costs nothing more; a capture session serves
// one recording.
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
    void makeCaptureSession(const QAudioDevice &device, int volume);
    void finishCapture(int code);
    void startOutput(const QAudioDevice &device);
    void endWhenDrained(QAudioSink *output);
    void finishPlay(int code);

    QString m_dataDir;
    QMediaCaptureSession *m_session = nullptr; // while a recording runs
    QPointer<QMediaCaptureSession> m_retired;  // the last recording's, until it is deleted
    QMediaRecorder *m_recorder = nullptr;
    QAudioInput *m_input = nullptr; // the session's, while a recording runs
    bool m_capturing = false;
    // The clip playing: decoded whole, then played from memory.
    QString m_playing;
    QAudioDecoder *m_decoder = nullptr;
    QByteArray m_pcm;
    QAudioFormat m_pcmFormat;
    QBuffer *m_pcmSource = nullptr;
    QAudioSink *m_output = nullptr;
};

} // namespace nim
