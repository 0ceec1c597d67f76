#pragma once

namespace osinfo {

// The CPU time the calling thread has used, in nanoseconds: what its work cost, however long
// other programs held the processor meanwhile.
long long threadCpuNs();

} // namespace osinfo
