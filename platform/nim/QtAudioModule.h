#pragma once

#include "platform/nim/AudioModule.h"

#include <QObject>

class QAudioInput;
class QAudioOutput;
class QMediaCaptureSession;
class QMediaPlayer;
class QMediaRecorder;

namespace nim {

// The desktop audio module: recording and playback through Qt Multimedia. The media objects are
// made by prepare() or the first use, so loading the module costs nothing more.
class QtAudioModule : public QObject, public AudioModule
{
    Q_OBJECT

public:
    QtAudioModule();
    ~QtAudioModule() override;

    void warmUp() override;
    void prepare() override;
    bool init(const QString &userDataDir) override;
    bool startCapture(const QString &callId, int format, int volume) override;
    void stopCapture() override;
    bool play(const QString &filePath, int format) override;
    void stopPlay() override;

private:
    void ensureRecorder();
    void ensurePlayer();
    void finishCapture(int code);
    void finishPlay(int code);
    void startWhenLoaded();

    QString m_dataDir;
    QMediaCaptureSession *m_session = nullptr;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_capturing = false;
    QString m_playing;
    bool m_startPending = false; // m_playing waits for its media to load
};

} // namespace nim
