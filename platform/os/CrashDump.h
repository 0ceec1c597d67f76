#pragma once

#include <csignal>
#include <cstdint>

// The ".dmp" file beside a crash report. Linux has no minidump, so it holds what the system gives
// in its place, in this format (integers in the machine's byte order):
//
//   header, 32 bytes:
//     char     magic[8]    "NUVDUMP1"
//     uint32_t headerSize  32
//     uint32_t machine     ELF e_machine of the program (62 x86-64, 183 AArch64, ...)
//     uint32_t pid
//     uint32_t tid         the thread that faulted
//     int64_t  time        seconds since the epoch, UTC
//   then sections until the end of the file, each:
//     char     tag[4]
//     uint32_t reserved    0
//     uint64_t size        bytes of payload that follow
//   tags:
//     "SIGI"  the siginfo_t the handler received
//     "MCTX"  the mcontext_t of the faulting thread (glibc's layout for that machine)
//     "FPST"  x86-64 only: the FXSAVE area that mcontext_t's fpregs points to, when present
//     "MAPS"  the text of /proc/self/maps at the time of the crash
namespace oscrash {

constexpr char kDumpMagic[8] = {'N', 'U', 'V', 'D', 'U', 'M', 'P', '1'};
constexpr uint32_t kDumpHeaderSize = 32;

struct DumpHeader
{
    char magic[8];
    uint32_t headerSize;
    uint32_t machine;
    uint32_t pid;
    uint32_t tid;
    int64_t time;
};
static_assert(sizeof(DumpHeader) == kDumpHeaderSize, "dump header layout");

struct DumpSectionHeader
{
    char tag[4];
    uint32_t reserved;
    uint64_t size;
};
static_assert(sizeof(DumpSectionHeader) == 16, "dump section layout");

// Writes the dump into an open file; signal-safe.
void writeCrashDump(int fd, const siginfo_t *info, const void *context, uint32_t pid, uint32_t tid,
                    int64_t time);

} // namespace oscrash
