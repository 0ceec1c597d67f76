#pragma once

#include <QByteArray>
#include <QList>

// Frames of a peer link: a 4-byte big-endian payload length, then the payload (compact JSON).
// Pure functions, so the fuzz target drives the reader directly.
namespace linkframes {

constexpr int kHeaderBytes = 4;
constexpr quint32 kMaxPayload = 33554432; // 32 MiB

// The length in front of the payload; the upper bound is the reader's business.
QByteArray encode(const QByteArray &payload);

struct Reading
{
    QList<QByteArray> payloads; // complete frames, in order
    qsizetype consumed = 0;     // bytes they took from the front of the buffer
    bool closeLink = false;     // a length of 0 or past kMaxPayload: nothing after it is read
};

// Every complete frame at the front of what a link has buffered. A cut header or payload waits.
Reading read(const QByteArray &buffer);

} // namespace linkframes
