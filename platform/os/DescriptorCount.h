#pragma once

namespace osinfo {

// Number of file descriptors the process has open, or -1 when /proc cannot be read.
int openDescriptorCount();

} // namespace osinfo
