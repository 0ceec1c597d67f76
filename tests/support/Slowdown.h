#pragma once

namespace testsupport {

// Instrumented code (the sanitizer build) runs some three times slower, and so would any freeze a
// test bounds: bounds on how long the event loop may stand still scale by this.
#if defined(NUVARIN_SANITIZE)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

// How much of a benchmark's data (rows, messages, runs) a build takes: all of it where figures are
// measured; under the sanitizers, where the figures mean nothing and what a benchmark checks is the
// paths its cases take, a tenth, never less than `least`, the smallest amount that still takes
// every path the benchmark checks. Every size a benchmark loops over comes from here, so that its
// run under the sanitizers stays short on a busy machine: tests/CMakeLists.txt reads each
// benchmark's source and refuses a large number outside it. `of(full, full)` takes the whole of it
// in every build, for a size that is what is measured (a full cache).
struct BenchShare
{
    int divisor;
    constexpr int of(int full, int least = 1) const
    {
        return full / divisor > least ? full / divisor : least;
    }
};

#if defined(NUVARIN_SANITIZE)
constexpr BenchShare kBenchShare{10};
#else
constexpr BenchShare kBenchShare{1};
#endif

// Whether a benchmark's figures are read in this build: where they are not, a benchmark skips
// what only a figure needs (a case's setup made afresh for it alone).
constexpr bool kFiguresRead = kBenchShare.divisor == 1;

// A large number in a benchmark that is no amount of work (a time stamp, a port, a unit, a prime
// that spreads rows): the same in every build. It tells the size check in tests/CMakeLists.txt, and
// a reader, that it was not left out of kBenchShare by mistake.
template<typename T>
constexpr T notASize(T value)
{
    return value;
}

} // namespace testsupport
