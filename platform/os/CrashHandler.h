#pragma once

#include <csignal>

// The process's crash filter: handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that write
// a text report and a dump file (format in CrashDump.h) into the crash folder, then restore the
// default action and raise the signal again, so the process ends as it would have without them.
//
// The text report "crash_YYYYMMDD_HHMMSS_<pid>.txt" (CR LF line ends):
//   ExceptionCode=0x<signal number, 8 hex digits>
//   ExceptionAddress=0x<program counter at the fault>
//   PID=, TID=, Time=YYYY-MM-DD hh:mm:ss (local time)
//   Param0=0x<si_code> Param1=0x<si_addr>   only for a fault the kernel raised (si_code > 0)
//   (blank line) Stack: one "  #NN <module>+0x<offset>" or "  #NN <address> (no module)" a frame
//   (blank line) LogTail(uncorrupted snapshot): the filled part of the log ring, oldest byte
//   first (the whole ring once it has wrapped).
namespace oscrash {

// The debug log's ring; read without its lock while the process is dying.
struct LogRing
{
    const char *bytes = nullptr;
    int size = 0;
    int (*position)() = nullptr;
    // False while the ring has not been filled once: only the bytes before the position are log.
    // Without it the whole ring is written.
    bool (*wrapped)() = nullptr;
};

// Prepares everything the handler needs (folder path, alternate stack, the unwinder and the
// dynamic loader's lookup) and installs the handlers. False when the folder path does not fit.
bool install(const char *crashFolder, const LogRing &ring);

// The handler itself. Everything but backtrace and dladdr is async-signal-safe; both were run once
// at install, so neither loads a library nor allocates while the process is dying.
void crashExceptionFilter(int signo, siginfo_t *info, void *context);

} // namespace oscrash
