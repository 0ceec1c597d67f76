#pragma once

namespace testsupport {

// Turns the event loop until the sliced work under way is done: every SliceRest of the program
// (the IM layer's drain, a page's rows) has run what waited for a frame's tick. A hang limit
// only: false when it did not settle in time.
bool waitForSlices();

} // namespace testsupport
