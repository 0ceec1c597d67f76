#pragma once

#include <QtGlobal>

namespace testsupport {

// Bytes every thread of this process has read so far through read calls (files, sockets, pipes;
// not mapped files), from /proc/self/io; -1 when unknown. What a step reads is the difference,
// the same on a slow machine as on a fast one.
qint64 bytesReadByProcess();

} // namespace testsupport
