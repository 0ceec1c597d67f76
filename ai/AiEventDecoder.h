#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Cuts the AI bot's server-sent event stream into lines as bytes arrive and reads the answer's
// text fragment from each "data:" line. The bytes of an unfinished line wait in the buffer, so a
// UTF-8 character split across two chunks is decoded only once its line is whole. The buffer
// belongs to the caller (the service keeps it across readyRead signals).
class AiEventDecoder
{
public:
    explicit AiEventDecoder(QByteArray &buffer)
        : m_buffer(buffer)
    {
    }

    // Appends `bytes` and returns the non-empty fragments of the lines they completed, in order.
    QStringList feed(QByteArrayView bytes);

    // The fragment of one line (without its line feed): the "content" of the first choice's
    // "delta"; empty for any other line.
    static QString fragmentOf(QByteArrayView line);

private:
    QByteArray &m_buffer;
};
