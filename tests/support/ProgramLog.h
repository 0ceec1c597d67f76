#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

// The program's own debug log, written as Ardelix writes it, in place of the test runner's
// handler while it lives: a benchmark measures what logging costs the program.
class ProgramLog
{
public:
    ProgramLog();
    ~ProgramLog();
    ProgramLog(const ProgramLog &) = delete;
    ProgramLog &operator=(const ProgramLog &) = delete;

private:
    QTemporaryDir m_dir;
    QtMessageHandler m_runner = nullptr;
};

} // namespace testsupport
