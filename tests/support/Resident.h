#pragma once

#include <QtGlobal>

namespace testsupport {

// This process's resident memory in bytes, after free heap went back to the system; -1 when
// unknown.
qint64 residentBytes();

// Starts a new peak of resident memory at what is resident now. False when the kernel does not
// let the peak be reset.
bool resetPeakResident();
// The highest resident memory since resetPeakResident(), in bytes; -1 when unknown.
qint64 peakResidentBytes();

} // namespace testsupport
