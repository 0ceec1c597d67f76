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

} // namespace testsupport
