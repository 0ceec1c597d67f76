#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Cuts the AI bot's server-sent event stream into lines as bytes arrive and reads the answer's
// text fragment from each "data:" line. The bytes of an unfinished line wait in the buffer, so a
// UTF-8 character split across two chunks is decoded only once its line is whole. The service
// keeps one decoder across readyRead signals and resets it for every stream.
//
// A stream is bounded whatever the server sends: the answer keeps at most maxAnswerBytes() of
// text (kMaxAnswerBytes unless the decoder was made with less), and a line may grow to
// kMaxLineBytes. Past either bound the answer is over: the last fragment is cut to what fits
// (never inside a character), nothing more is read and tooLong() says so.
class AiEventDecoder
{
public:
    static constexpr qsizetype kMaxAnswerBytes = 64 * 1024; // UTF-8 bytes of answer text
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;

    explicit AiEventDecoder(qsizetype maxAnswerBytes = kMaxAnswerBytes)
        : m_maxAnswerBytes(maxAnswerBytes)
    {}
    qsizetype maxAnswerBytes() const { return m_maxAnswerBytes; }

    // Appends `bytes` and returns the non-empty fragments of the lines they completed, in order.
    QStringList feed(QByteArrayView bytes);
    bool tooLong() const { return m_tooLong; }
    // The bytes of the unfinished line held for the next chunk.
    qsizetype buffered() const { return m_buffer.size(); }
    // Ready for a new stream.
    void reset();

    // The fragment of one line (without its line feed): the "content" of the first choice's
    // "delta"; empty for any other line.
    static QString fragmentOf(QByteArrayView line);

private:
    // The fragment as far as the answer's bound allows; sets m_tooLong when it had to cut.
    QString keep(const QString &fragment);
    void end();

    qsizetype m_maxAnswerBytes;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of the buffer known to hold no line feed
    qsizetype m_answerBytes = 0;
    bool m_tooLong = false;
};
