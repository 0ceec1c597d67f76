/*
 * Puts a length in front of a payload and takes complete frames off the front of a buffer. The
 * reader keeps no state: the caller drops the consumed bytes and passes the rest again with new
 * data.
 */
#include "lanroom/LinkFrames.h"

#include <QtEndian>

namespace linkframes {

QByteArray encode(const QByteArray &payload)
{
    QByteArray frame(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

Reading read(const QByteArray &buffer)
{
    Reading reading;
    qsizetype pos = 0;
    while (buffer.size() - pos >= kHeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData() + pos);
        // Checked before the wait for the payload, so nobody buffers towards an oversized length.
        if (length == 0 || length > kMaxPayload) {
            reading.closeLink = true;
            break;
        }
        if (buffer.size() - pos - kHeaderBytes < qsizetype(length))
            break;
        reading.payloads.append(buffer.mid(pos + kHeaderBytes, length));
        pos += kHeaderBytes + length;
    }
    reading.consumed = pos;
    return reading;
}

} // namespace linkframes
