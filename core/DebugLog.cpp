/*
 * Formats Qt's log messages into lines and sends each both to a memory ring and to a buffer that
 * is written to the file in batches. install() hands over the file and hooks up
 * logMessageHandler(), which does this work; flushLogBuffer() empties the buffer when the
 * application object goes. One mutex guards the file, the buffer and writes to the ring, while the
 * tail getters read without it.
 */
#include "core/DebugLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace debuglog {
namespace {

QFile *logFile = nullptr;
QByteArray pendingLogBuffer;
int pendingLogLines = 0;
qint64 lastLogFlushMs = 0;
char logTailRing[kRingSize] = {};
// Index of the next byte to write; once the ring has wrapped, that is also its oldest byte.
int logTailPos = 0;
// Read without the lock by the crash handler.
std::atomic<bool> logTailWrapped{false};
QMutex logMutex;

qint64 systemClock() { return QDateTime::currentMSecsSinceEpoch(); }
qint64 (*clockFn)() = systemClock;

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;
// Zones change their offset only on a quarter hour of UTC.
constexpr qint64 kOffsetCheckMs = 15 * 60 * 1000;

// The local offset is looked up once per quarter hour: each look-up asks the C library, which
// reads the zone file again when TZ is unset. Several threads may look it up at once; they find
// the same offset.
std::atomic<qint64> offsetQuarter{-1};
std::atomic<qint64> offsetMs{0};

qint64 localOffsetMs(qint64 utcMs)
{
    const qint64 quarter = utcMs / kOffsetCheckMs;
    // The start value -1 matches no quarter of a present-day time, so the first call looks the
    // offset up. The offset is stored before its quarter, with release and acquire, so a thread
    // that sees the new quarter also sees the offset stored ahead of it.
    if (offsetQuarter.load(std::memory_order_acquire) != quarter) {
        offsetMs.store(qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000,
                       std::memory_order_relaxed);
        offsetQuarter.store(quarter, std::memory_order_release);
    }
    return offsetMs.load(std::memory_order_relaxed);
}

// Pads with zeros on the left: 7 in 3 digits becomes "007". The value must not be negative, and
// `digits` may be at most 4, the size of the local array.
void appendDigits(QByteArray &out, qint64 value, int digits)
{
    char text[4];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(text, digits);
}

// "hh:mm:ss.zzz" of the local time.
void appendTimeOfDay(QByteArray &out, qint64 utcMs)
{
    // The second modulo matters for negative sums, because % keeps the sign: time 0 at UTC-5 is
    // -18,000,000 ms, plus a day 68,400,000, which prints as 19:00.
    const qint64 ms = ((utcMs + localOffsetMs(utcMs)) % kMsPerDay + kMsPerDay) % kMsPerDay;
    appendDigits(out, ms / 3'600'000, 2);
    out += ':';
    appendDigits(out, ms / 60'000 % 60, 2);
    out += ':';
    appendDigits(out, ms / 1000 % 60, 2);
    out += '.';
    appendDigits(out, ms % 1000, 3);
}

// Caller holds logMutex.
void writePendingLocked(qint64 nowMs)
{
    if (!pendingLogBuffer.isEmpty())
        logFile->write(pendingLogBuffer);
    logFile->flush();
    pendingLogBuffer.clear();
    pendingLogLines = 0;
    lastLogFlushMs = nowMs;
}

// Caller holds logMutex. After a byte at index 32767 the position returns to 0 and the ring counts
// as wrapped; a line longer than the ring leaves only its last kRingSize bytes.
void copyToRingLocked(const QByteArray &line)
{
    for (char c : line) {
        logTailRing[logTailPos] = c;
        logTailPos = (logTailPos + 1) % kRingSize;
        if (logTailPos == 0)
            logTailWrapped.store(true, std::memory_order_relaxed);
    }
}

} // namespace

const char *levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtWarningMsg:
        return "WARN";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "FATAL";
    default:
        return "INFO";
    }
}

quint64 currentThreadId() { return static_cast<quint64>(::syscall(SYS_gettid)); }

QByteArray formatLine(QtMsgType type, const QString &message)
{
    const QByteArray text = message.toUtf8();
    QByteArray line;
    line.reserve(text.size() + 64);
    // The printed time comes from the system, not from clockFn, so a replacement clock changes
    // only when the buffer is written.
    appendTimeOfDay(line, QDateTime::currentMSecsSinceEpoch());
    line += " [";
    line += levelText(type);
    line += "] [T";
    line += QByteArray::number(currentThreadId(), 16);
    line += "] ";
    line += text;
    line += '\n';
    return line;
}

// Takes ownership of `file` in both outcomes: one that is not open is deleted here.
bool install(QFile *file)
{
    if (!file || !file->isOpen()) {
        delete file;
        return false;
    }
    {
        QMutexLocker lock(&logMutex);
        logFile = file;
        pendingLogBuffer.reserve(kBufferReserve);
    }
    // Hooked up after logFile is set, as the handler drops messages while there is no file.
    qInstallMessageHandler(logMessageHandler);
    qAddPostRoutine(flushLogBuffer);
    return true;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Formatted before the lock is taken, so other threads wait only for the copying and any
    // write.
    const QByteArray line = formatLine(type, message);
    QMutexLocker lock(&logMutex);
    if (!logFile)
        return;
    copyToRingLocked(line);
    pendingLogBuffer += line;
    const qint64 now = clockFn();
    // A fatal message is written at once because Qt ends the program after the handler returns.
    // Other lines wait for the 64th one or for a line that comes more than 500 ms after the last
    // write; lastLogFlushMs starts at 0, so by the real clock the first line is written straight
    // away.
    bool writeNow = type == QtFatalMsg;
    if (!writeNow) {
        ++pendingLogLines;
        writeNow = pendingLogLines >= kLinesPerWrite || now - lastLogFlushMs > kWriteIntervalMs;
    }
    if (writeNow)
        writePendingLocked(now);
}

void flushLogBuffer()
{
    QMutexLocker lock(&logMutex);
    if (!logFile)
        return;
    if (!pendingLogBuffer.isEmpty()) {
        logFile->write(pendingLogBuffer);
        pendingLogBuffer.clear();
        pendingLogLines = 0;
    }
    logFile->flush();
}

// Taking logMutex in these getters could hang a crash handler whose own thread already holds it.
const char *tailRing() { return logTailRing; }
int tailPosition() { return logTailPos; }
bool tailWrapped()
{
    return logTailWrapped.load(std::memory_order_relaxed);
}

QByteArray tailSnapshot()
{
    QMutexLocker lock(&logMutex);
    QByteArray out;
    out.reserve(kRingSize);
    // Starting at the write position gives oldest first in both states. With 100 bytes logged and
    // no wrap, it passes the zeros from 100 to the end, then copies 0 to 99. Zero bytes inside a
    // message are left out as well.
    for (int i = 0; i < kRingSize; ++i) {
        const char c = logTailRing[(logTailPos + i) % kRingSize];
        if (c != '\0')
            out += c;
    }
    return out;
}

void setClockForTesting(qint64 (*clock)()) { clockFn = clock ? clock : systemClock; }

void resetForTesting()
{
    QMutexLocker lock(&logMutex);
    if (logFile) {
        logFile->flush();
        delete logFile;
    }
    logFile = nullptr;
    pendingLogBuffer.clear();
    pendingLogLines = 0;
    lastLogFlushMs = 0;
    std::memset(logTailRing, 0, sizeof logTailRing);
    logTailPos = 0;
    logTailWrapped.store(false, std::memory_order_relaxed);
    // Forces a new offset look-up, so a test can change the time zone between runs.
    offsetQuarter.store(-1, std::memory_order_release);
}

} // namespace debuglog
