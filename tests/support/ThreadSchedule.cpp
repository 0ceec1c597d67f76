/*
 * Finds a thread's folder under /proc/self/task, by name or by the caller's thread id, and parses
 * its stat file. Whatever cannot be read or is too short gives a result with found false.
 */
#include "support/ThreadSchedule.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fields of /proc/<pid>/task/<tid>/stat after the name: the 3rd field of the file first.
ThreadSchedule scheduleOf(const QString &task)
{
    const QByteArray stat = readAll(task + QStringLiteral("/stat"));
    // The name stands in parentheses and may itself hold spaces or ')', so the fields are split
    // only after the last one.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    if (fields.size() < 39)
        return {};
    // Index 0 is the file's 3rd field, so 16 is field 19 (nice) and 38 is field 41 (policy).
    return {true, fields.at(16).toInt(), fields.at(38).toInt()};
}

} // namespace

ThreadSchedule threadSchedule(const QString &name)
{
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = tasks + QLatin1Char('/') + tid;
        // The comm file ends with a newline, hence trimmed(). Linux keeps 15 bytes of a thread
        // name, so a longer `name` finds nothing.
        if (QString::fromUtf8(readAll(task + QStringLiteral("/comm"))).trimmed() == name)
            return scheduleOf(task);
    }
    return {};
}

ThreadSchedule callingThreadSchedule()
{
    return scheduleOf(QStringLiteral("/proc/self/task/%1").arg(long(syscall(SYS_gettid))));
}

} // namespace testsupport
