#pragma once

namespace osinfo {

// Puts the calling thread beneath the interactive ones: a thread doing work in the background
// (the IM layer's, the message store's writer) no longer takes the processor from the GUI thread
// when it wakes, and yields it sooner while both want it. Where the system has no such setting
// it does nothing.
void runBeneathInteractive();

} // namespace osinfo
