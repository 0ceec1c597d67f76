#pragma once

namespace testsupport {

// Instrumented code (the sanitizer build) runs some three times slower, and so would any freeze a
// test bounds: bounds on how long the event loop may stand still scale by this.
#if defined(NUVARIN_SANITIZE)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

} // namespace testsupport
