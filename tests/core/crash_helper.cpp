// Installs the crash filter, logs some lines, saves the log ring as the crash report must show it,
// then crashes. Usage: nuvarin_crashhelper <segv|thread|abort> <line count> <ring file>
#include "app/Startup.h"
#include "core/CrashReport.h"
#include "core/DebugLog.h"
#include "core/Paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

[[gnu::noinline]] void crashByNullDereference()
{
    volatile int *volatile target = nullptr;
    *target = 42;
}

[[gnu::noinline]] void crashByAbort()
{
    std::abort();
}

bool saveRing(const QString &path)
{
    const char *ring = debuglog::tailRing();
    const int pos = debuglog::tailPosition();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (debuglog::tailWrapped())
        file.write(ring + pos, debuglog::kRingSize - pos);
    file.write(ring, pos);
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    // No core files from a crash that is meant to happen.
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);

    const QString homeDir = paths::appHome();
    QDir().mkpath(homeDir);
    if (!startup::openDebugLog(homeDir))
        return 3;
    if (!crashreport::installCrashFilter())
        return 4;

    const int lines = std::atoi(argv[2]);
    for (int i = 0; i < lines; ++i)
        qDebug() << "[CrashHelper] line" << i << "of the run before the crash, 日志";
    if (!saveRing(QString::fromLocal8Bit(argv[3])))
        return 5;

    if (std::strcmp(argv[1], "segv") == 0)
        crashByNullDereference();
    else if (std::strcmp(argv[1], "thread") == 0)
        std::thread(crashByNullDereference).join();
    else if (std::strcmp(argv[1], "abort") == 0)
        crashByAbort();
    return 6;
}
