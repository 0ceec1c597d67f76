#pragma once

namespace testsupport {

// What the program's own sends wait for before they reach the IM layer (their records written to
// the message store, a picture's copy kept) is done now, the sends are handed on, and the IM
// layer's answers are in: for a test that reads what was handed on right after a send. False when
// the IM layer did not come to rest.
bool settleSends();

} // namespace testsupport
