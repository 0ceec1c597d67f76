#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

#include <atomic>

class QAudioDevice;
class QAudioSource;
class QIODevice;

namespace nim {

// One try at a recording's microphone, on a thread of its own: opening a stream may wait for the
// sound server without end (a suspended source never readies it), and neither the thread that
// drives the audio module (the GUI's) nor a later try waits with it. What the microphone gives
// is kept in memory and written as a WAV file at the end.
class VoiceCapture : public QObject
{
    Q_OBJECT

public:
    explicit VoiceCapture(QObject *parent = nullptr);
    ~VoiceCapture() override;

    // On the capture's thread. finish() closes the input and writes what it gave to `path`;
    // drop() closes it and forgets what it gave.
    void open(const QAudioDevice &device, float volume);
    void finish(const QString &path);
    void drop();

    // Whether any sound came; asked from any thread.
    bool heard() const { return m_heard.load(); }

    // The recorded sound: 16-bit mono, as much as a voice needs.
    static QAudioFormat voiceFormat();
    // The 44 bytes that make `dataBytes` of PCM in `format` a WAV file.
    static QByteArray wavHeader(const QAudioFormat &format, qint64 dataBytes);

signals:
    // The file written; an empty path when nothing was. Duration in milliseconds.
    void finished(const QString &path, int durationMs);

private:
    void take();

    QAudioSource *m_source = nullptr;
    QIODevice *m_input = nullptr;
    QAudioFormat m_format;
    QByteArray m_pcm;
    std::atomic<bool> m_heard{false};
};

} // namespace nim
