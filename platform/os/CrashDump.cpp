/*
 * Writes the binary dump by streaming raw structures to a descriptor: a fixed header, then tagged
 * sections that each carry their payload size. It uses stack buffers and plain system calls and
 * never allocates, since it runs inside a signal handler. Sections whose source pointer is null
 * are left out.
 */
#include "platform/os/CrashDump.h"

#include "platform/os/SignalSafeText.h"

#include <elf.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

namespace oscrash {
namespace {

constexpr uint32_t kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__i386__)
    EM_386;
#elif defined(__arm__)
    EM_ARM;
#else
    EM_NONE;
#endif

// The array reference accepts only four-character literals at compile time; their terminator is
// not written.
void writeSection(int fd, const char (&tag)[5], const void *payload, uint64_t size)
{
    DumpSectionHeader section;
    std::memcpy(section.tag, tag, 4);
    section.reserved = 0;
    section.size = size;
    writeAll(fd, &section, sizeof section);
    writeAll(fd, payload, size);
}

// The maps text has no size known in advance: write the section header, copy, then patch its size.
void writeMapsSection(int fd)
{
    // Remembered for patching the size later. It is -1 when the descriptor cannot seek, and the
    // section then keeps size 0.
    const off_t headerAt = ::lseek(fd, 0, SEEK_CUR);
    DumpSectionHeader section;
    std::memcpy(section.tag, "MAPS", 4);
    section.reserved = 0;
    section.size = 0;
    writeAll(fd, &section, sizeof section);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    // The header already written stays, as an empty section.
    if (maps < 0)
        return;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(maps, chunk, sizeof chunk)) > 0) {
        writeAll(fd, chunk, static_cast<size_t>(n));
        section.size += static_cast<uint64_t>(n);
    }
    ::close(maps);
    if (headerAt < 0)
        return;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    ::lseek(fd, headerAt, SEEK_SET);
    // Rewrites the whole 16-byte header in place; the position then returns to the end so later
    // writes would not overwrite the text.
    writeAll(fd, &section, sizeof section);
    ::lseek(fd, end, SEEK_SET);
}

} // namespace

void writeCrashDump(int fd, const siginfo_t *info, const void *context, uint32_t pid, uint32_t tid,
                    int64_t time)
{
    DumpHeader header;
    std::memcpy(header.magic, kDumpMagic, sizeof header.magic);
    header.headerSize = kDumpHeaderSize;
    header.machine = kMachine;
    header.pid = pid;
    header.tid = tid;
    header.time = time;
    writeAll(fd, &header, sizeof header);

    if (info)
        writeSection(fd, "SIGI", info, sizeof *info);
    if (context) {
        const auto *uc = static_cast<const ucontext_t *>(context);
        writeSection(fd, "MCTX", &uc->uc_mcontext, sizeof uc->uc_mcontext);
#if defined(__x86_64__)
        // The context holds only a pointer to the floating-point state, so the area it points to
        // needs a section of its own.
        if (uc->uc_mcontext.fpregs)
            writeSection(fd, "FPST", uc->uc_mcontext.fpregs, sizeof *uc->uc_mcontext.fpregs);
#endif
    }
    writeMapsSection(fd);
}

} // namespace oscrash
