#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;

// Process-wide debug log: one buffered file per run plus a fixed ring of the newest bytes that
// the crash report copies.
namespace debuglog {

constexpr int kRingSize = 32768;
constexpr int kBufferReserve = 262144;
constexpr int kLinesPerWrite = 64;
constexpr qint64 kWriteIntervalMs = 500;

// Takes an opened log file (never closed afterwards), reserves the buffer and installs the handler
// and the post routine. A file that is not open is discarded and nothing is installed.
bool install(QFile *file);

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void flushLogBuffer();

// One formatted line: "hh:mm:ss.zzz [LEVEL] [T<tid hex>] message\n", the local time of day; the
// zone's offset is looked up once a quarter hour, not for every line.
QByteArray formatLine(QtMsgType type, const QString &message);
const char *levelText(QtMsgType type);
quint64 currentThreadId();

// The ring is read without the lock by the crash handler; the oldest byte of a full ring lies
// at tailPosition().
const char *tailRing();
int tailPosition();
// Whether the ring has been filled once; before that only the bytes before tailPosition() hold
// log, the rest is still zero.
bool tailWrapped();
// The ring's bytes oldest first, zero padding of a ring not yet full left out.
QByteArray tailSnapshot();

// Test seams: a replacement clock (milliseconds since the epoch) and a way back to the start state
// (the zone's offset looked up again too).
void setClockForTesting(qint64 (*clock)());
void resetForTesting();

} // namespace debuglog
