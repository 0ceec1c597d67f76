/*
 * Takes the kernel's running count from one line of a text file; callers subtract two readings.
 */
#include "support/ProcessIo.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace testsupport {

qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // For "rchar: 4096", mid(6) drops the label and leaves 4096.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace testsupport
