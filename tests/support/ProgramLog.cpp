/*
 * Swaps Qt's message handler for a log file in a temporary folder, and back on destruction.
 */
#include "support/ProgramLog.h"

#include "core/DebugLog.h"

#include <QFile>

namespace testsupport {

ProgramLog::ProgramLog()
{
    // Installing null returns the handler in place, kept for the destructor.
    m_runner = qInstallMessageHandler(nullptr);
    auto *file = new QFile(m_dir.filePath(QStringLiteral("app_debug.log")));
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        debuglog::install(file);
    else
        delete file;
}

ProgramLog::~ProgramLog()
{
    qInstallMessageHandler(m_runner);
    debuglog::resetForTesting();
}

} // namespace testsupport
