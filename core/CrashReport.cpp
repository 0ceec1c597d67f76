/*
 * Hands the crash handler its folder and the debug log's ring. Position and wrap state go in as
 * functions, not values, so they can be read at the time of the crash.
 */
#include "core/CrashReport.h"

#include "core/DebugLog.h"
#include "core/Paths.h"
#include "platform/os/CrashHandler.h"

#include <QFile>

namespace crashreport {

QString crashFolder()
{
    return paths::crashDir();
}

bool installCrashFilter()
{
    const QByteArray folder = QFile::encodeName(crashFolder());
    oscrash::LogRing ring;
    ring.bytes = debuglog::tailRing();
    ring.size = debuglog::kRingSize;
    ring.position = debuglog::tailPosition;
    ring.wrapped = debuglog::tailWrapped;
    return oscrash::install(folder.constData(), ring);
}

} // namespace crashreport
