/*
 * Turns a fatal signal into a dump file and a text report, then lets the default action end the
 * process. install() does in advance what is unsafe in a dying process: it stores the folder, log
 * ring and UTC offset in globals, warms up the unwinder and sets the alternate stack, and only
 * then registers the handlers. The handler takes the stack first, claims the report for its thread
 * through handlingThread, and writes both files from one time stamp. Text is built in fixed stack
 * buffers, so nothing here asks the heap for memory.
 */
#include "platform/os/CrashHandler.h"

#include "platform/os/CivilTime.h"
#include "platform/os/CrashDump.h"
#include "platform/os/SignalSafeText.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>

namespace oscrash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 48;
constexpr size_t kModuleNameSize = 128;
constexpr char kLogTailSeparator[] = "\r\nLogTail(uncorrupted snapshot):\r\n";

// Everything the handler reads is prepared by install().
char crashFolderPath[PATH_MAX] = {};
LogRing logRing;
long utcOffsetSeconds = 0;
// A stack overflow leaves no room to run a handler on the faulting stack, so install() registers
// this one for its thread.
alignas(16) char alternateStack[128 * 1024];
// Thread id of the report's writer, 0 while there is none; Linux thread ids are positive. It is
// never set back, since the process ends after the report.
std::atomic<long> handlingThread{0};

// localtime_r may take a lock, so the offset from UTC is read once at install.
CivilTime localTimeAt(int64_t utcSeconds)
{
    // The shifted count is split as if it were UTC: with an offset of 7200, second 0 becomes
    // 1970-01-01 02:00:00. If install() could not read the offset it stays 0 and the report shows
    // UTC.
    return civilTimeFromSeconds(utcSeconds + utcOffsetSeconds);
}

long currentThreadId()
{
    return ::syscall(SYS_gettid);
}

uintptr_t programCounter(const void *context)
{
    if (!context)
        return 0;
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    // Other machines report address 0.
    return 0;
#endif
}

// Only faults the kernel raised carry a fault address.
bool hasFaultParameters(int signo, const siginfo_t *info)
{
    // A signal sent by kill(), raise() or abort() has a si_code of 0 or below, and si_addr then
    // shares its storage with the sender's ids.
    if (!info || info->si_code <= 0)
        return false;
    return signo == SIGSEGV || signo == SIGBUS || signo == SIGILL || signo == SIGFPE;
}

// Two digits per byte: 16 on a 64-bit machine, 8 on a 32-bit one.
SignalSafeText &pointer(SignalSafeText &text, uintptr_t value)
{
    return text.hex(value, static_cast<int>(sizeof(void *) * 2));
}

// Both files of a crash get the same `t`, so their names differ only in the extension. Returns the
// descriptor, or -1 when the file cannot be opened.
int createReportFile(const CivilTime &t, const char *extension)
{
    char path[PATH_MAX];
    // One byte is held back for the terminator set below.
    SignalSafeText name(path, sizeof path - 1);
    name.str(crashFolderPath).str("/crash_").dec(t.year, 4).dec(t.month, 2).dec(t.day, 2);
    name.str("_").dec(t.hour, 2).dec(t.minute, 2).dec(t.second, 2);
    name.str("_").dec(static_cast<uint64_t>(::getpid())).str(extension);
    path[name.size()] = '\0';
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void writeHeader(int fd, int signo, const siginfo_t *info, const void *context, const CivilTime &t,
                 long tid)
{
    char buffer[512];
    SignalSafeText text(buffer, sizeof buffer);
    text.str("ExceptionCode=0x").hex(static_cast<uint64_t>(signo), 8).str("\r\n");
    pointer(text.str("ExceptionAddress=0x"), programCounter(context)).str("\r\n");
    text.str("PID=").dec(static_cast<uint64_t>(::getpid())).str("\r\n");
    text.str("TID=").dec(static_cast<uint64_t>(tid)).str("\r\n");
    text.str("Time=").dec(t.year, 4).str("-").dec(t.month, 2).str("-").dec(t.day, 2);
    text.str(" ").dec(t.hour, 2).str(":").dec(t.minute, 2).str(":").dec(t.second, 2);
    text.str("\r\n");
    if (hasFaultParameters(signo, info)) {
        text.str("Param0=0x").hex(static_cast<uint32_t>(info->si_code), 8).str(" Param1=0x");
        pointer(text, reinterpret_cast<uintptr_t>(info->si_addr)).str("\r\n");
    }
    text.str("\r\nStack:\r\n");
    text.writeTo(fd);
}

// Writes each line as soon as it is built, so the frames already listed survive a fault in a later
// lookup.
void writeStack(int fd, void *const *frames, int count)
{
    for (int i = 0; i < count; ++i) {
        char buffer[256];
        SignalSafeText line(buffer, sizeof buffer);
        line.str("  #").dec(static_cast<uint64_t>(i), 2).str(" ");
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        Dl_info module;
        if (::dladdr(frames[i], &module) && module.dli_fname && module.dli_fbase) {
            // The base name is taken before bounding it, so a long folder cannot cut it off.
            const char *base = module.dli_fname;
            for (const char *p = module.dli_fname; *p; ++p) {
                if (*p == '/' || *p == '\\')
                    base = p + 1;
            }
            char name[kModuleNameSize];
            // strncpy adds no terminator when the name fills the space, hence the line below.
            std::strncpy(name, base, sizeof name - 1);
            name[sizeof name - 1] = '\0';
            // The offset from the load base stays the same across runs although libraries load at
            // changing addresses: 0x7f0000001234 in a module at 0x7f0000000000 gives +0x1234.
            line.str(name).str("+0x").hex(address - reinterpret_cast<uintptr_t>(module.dli_fbase));
        } else {
            pointer(line, address).str(" (no module)");
        }
        line.str("\r\n").writeTo(fd);
    }
}

void writeLogTail(int fd)
{
    writeAll(fd, kLogTailSeparator, sizeof kLogTailSeparator - 1);
    if (!logRing.bytes || logRing.size <= 0)
        return;
    // The position comes from a ring that may have been caught mid-update, so a value out of range
    // falls back to 0 instead of reading outside the buffer.
    int pos = logRing.position ? logRing.position() : 0;
    if (pos < 0 || pos >= logRing.size)
        pos = 0;
    // With size 8 and position 3, a wrapped ring gives bytes 3 to 7, then 0 to 2; one not yet
    // wrapped gives 0 to 2 only.
    const bool full = !logRing.wrapped || logRing.wrapped();
    // A ring not yet filled holds zero bytes after the position: they are no log.
    if (full)
        writeAll(fd, logRing.bytes + pos, static_cast<size_t>(logRing.size - pos));
    if (pos != 0)
        writeAll(fd, logRing.bytes, static_cast<size_t>(pos));
}

// Returns to its caller, which must then return from the handler for the raised signal to be
// delivered.
void endWithDefaultAction(int signo)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    // Blocked until the handler returns; a fault also recurs when its instruction runs again.
    ::raise(signo);
}

} // namespace

void crashExceptionFilter(int signo, siginfo_t *info, void *context)
{
    void *frames[kMaxFrames];
    const int frameCount = ::backtrace(frames, kMaxFrames);

    const long tid = currentThreadId();
    // On failure the exchange puts the current owner in `expected`, which tells a fault in this
    // same thread from one in another.
    long expected = 0;
    if (!handlingThread.compare_exchange_strong(expected, tid)) {
        // Reached through a different signal, such as SIGBUS during a SIGSEGV report: the signal
        // being handled is itself blocked.
        if (expected == tid) {
            // The report writer itself faulted: give up on the report.
            endWithDefaultAction(signo);
            return;
        }
        // Another thread is writing the report and will end the process.
        for (;;)
            ::pause();
    }

    ::mkdir(crashFolderPath, 0700);
    const int64_t now = static_cast<int64_t>(::time(nullptr));
    const CivilTime t = localTimeAt(now);

    const int dump = createReportFile(t, ".dmp");
    if (dump >= 0) {
        writeCrashDump(dump, info, context, static_cast<uint32_t>(::getpid()),
                       static_cast<uint32_t>(tid), now);
        ::close(dump);
    }

    const int report = createReportFile(t, ".txt");
    // Independent of the dump: if one file cannot be created, the other is still tried.
    if (report >= 0) {
        writeHeader(report, signo, info, context, t, tid);
        writeStack(report, frames, frameCount);
        writeLogTail(report);
        ::close(report);
    }
    endWithDefaultAction(signo);
}

bool install(const char *crashFolder, const LogRing &ring)
{
    // Room for "/crash_YYYYMMDD_HHMMSS_<pid>.txt".
    const size_t length = std::strlen(crashFolder);
    // The longest name, with a ten-digit pid and the terminator, takes 38 bytes, so 64 leaves a
    // margin. A folder that does not fit is refused before any handler is installed.
    if (length + 64 >= sizeof crashFolderPath)
        return false;
    std::memcpy(crashFolderPath, crashFolder, length + 1);
    // Copies the pointers only: the ring's bytes and callbacks must stay valid as long as the
    // handlers are installed.
    logRing = ring;

    const time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local))
        utcOffsetSeconds = local.tm_gmtoff;

    // The first unwind loads the unwinder library and allocates; do it now, not while dying.
    void *frame[2];
    ::backtrace(frame, 2);
    Dl_info module;
    ::dladdr(reinterpret_cast<void *>(&install), &module);

    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = crashExceptionFilter;
    // SA_SIGINFO selects the three-argument handler, and SA_ONSTACK moves it to the alternate
    // stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Registered last, so a signal cannot enter the handler before its data is ready.
    for (int signo : kSignals)
        ::sigaction(signo, &action, nullptr);
    return true;
}

} // namespace oscrash
