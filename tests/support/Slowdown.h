#pragma once

namespace testsupport {

// Instrumented code (the sanitizer build) runs some three times slower, and so would any freeze a
// test bounds: bounds on how long the event loop may stand still scale by this.
#if defined(NUVARIN_SANITIZE)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

// A benchmark's figures mean nothing in the sanitizer build; what it checks there is the paths its
// cases take, which a tenth of the data takes as well.
#if defined(NUVARIN_SANITIZE)
constexpr int kBenchShare = 10;
#else
constexpr int kBenchShare = 1;
#endif

// How much of a benchmark's data (rows, messages, runs) a build takes: all of it where figures are
// measured, its share under the sanitizers, and never less than `least`, the smallest amount that
// still takes every path the benchmark checks. Every size a benchmark loops over comes from here,
// so that its run under the sanitizers stays short on a busy machine (tests/CMakeLists.txt checks
// that each benchmark program uses it).
constexpr int benchSize(int full, int least = 1)
{
    return full / kBenchShare > least ? full / kBenchShare : least;
}

} // namespace testsupport
