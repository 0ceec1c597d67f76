/*
 * Records a microphone into memory and turns the result into a WAV file. open() starts the source,
 * take() moves arriving bytes into the buffer, and finish() drains the stream, closes it, writes
 * the file and reports through finished(). drop() is the shared teardown, used before each open,
 * within finish and on destruction.
 */
#include "platform/nim/VoiceCapture.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QSaveFile>
#include <QtEndian>

namespace nim {
namespace {

constexpr int kVoiceRate = 16000;
constexpr int kReadChunk = 4096;
constexpr int kWavHeaderBytes = 44;

// WAV numbers are little-endian, so the bytes are converted explicitly and come out the same on
// any host.
void putLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

bool writeWav(const QString &path, const QAudioFormat &format, const QByteArray &pcm)
{
    // QSaveFile puts the data at `path` only on commit(). A short write stops the chain before
    // that, so a file already there stays untouched.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(VoiceCapture::wavHeader(format, pcm.size())) == kWavHeaderBytes &&
           file.write(pcm) == pcm.size() && file.commit();
}

} // namespace

VoiceCapture::VoiceCapture(QObject *parent)
    : QObject(parent)
{}

VoiceCapture::~VoiceCapture()
{
    drop();
}

QAudioFormat VoiceCapture::voiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(kVoiceRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray VoiceCapture::wavHeader(const QAudioFormat &format, qint64 dataBytes)
{
    // The cap leaves room for the 36 header bytes added below, so the RIFF size can't wrap around
    // 32 bits.
    const quint32 data = quint32(qBound<qint64>(0, dataBytes, 0xFFFFFFFFLL - 36));
    const quint16 blockAlign = quint16(format.bytesPerFrame());
    QByteArray header;
    header.reserve(kWavHeaderBytes);
    header.append("RIFF");
    putLe32(header, 36 + data);
    header.append("WAVEfmt ");
    putLe32(header, 16);
    // Integer PCM, or IEEE floats.
    putLe16(header, format.sampleFormat() == QAudioFormat::Float ? 3 : 1);
    putLe16(header, quint16(format.channelCount()));
    putLe32(header, quint32(format.sampleRate()));
    // Bytes per second: 16-bit mono at 16000 Hz has a block of 2 bytes, giving 32000.
    putLe32(header, quint32(format.sampleRate()) * blockAlign);
    putLe16(header, blockAlign);
    putLe16(header, quint16(format.bytesPerSample() * 8));
    header.append("data");
    putLe32(header, data);
    return header;
}

void VoiceCapture::open(const QAudioDevice &device, float volume)
{
    drop();
    // The fallback can have another rate, channel count or sample type, so later steps must use
    // m_format, not voiceFormat().
    m_format = device.isFormatSupported(voiceFormat()) ? voiceFormat() : device.preferredFormat();
    m_source = new QAudioSource(device, m_format, this);
    m_source->setVolume(volume);
    m_input = m_source->start();
    if (m_input)
        connect(m_input, &QIODevice::readyRead, this, &VoiceCapture::take);
}

// The stream's own count of what it holds is not to be trusted: it is read until it gives
// nothing.
void VoiceCapture::take()
{
    if (!m_input)
        return;
    char chunk[kReadChunk];
    for (qint64 got = m_input->read(chunk, kReadChunk); got > 0;
         got = m_input->read(chunk, kReadChunk))
        m_pcm.append(chunk, int(got));
    // Stays set after drop(), so heard() still tells of sound once the buffer is gone.
    if (!m_pcm.isEmpty())
        m_heard = true;
}

void VoiceCapture::drop()
{
    if (m_source) {
        m_source->disconnect(this);
        m_source->stop();
        delete m_source;
    }
    m_source = nullptr;
    // The device from start() belongs to the source and went with it; take() relies on this null
    // to do nothing.
    m_input = nullptr;
    m_pcm.clear();
}

void VoiceCapture::finish(const QString &path)
{
    // What the stream holds by now belongs to the recording.
    take();
    // Copied first because drop() clears the buffer; the input is thus closed before the file is
    // written.
    const QByteArray pcm = m_pcm;
    const QAudioFormat format = m_format;
    drop();
    // durationForBytes gives microseconds: 32000 bytes of 16 kHz 16-bit mono are 1000000, so 1000
    // ms. Under 32 bytes this rounds to 0 and no file is written.
    const int durationMs = pcm.isEmpty() ? 0 : int(format.durationForBytes(int(pcm.size())) / 1000);
    const bool written = durationMs > 0 && writeWav(path, format, pcm);
    emit finished(written ? path : QString(), written ? durationMs : 0);
}

} // namespace nim
