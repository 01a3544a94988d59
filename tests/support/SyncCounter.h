#pragma once
// How often this process has asked the kernel to flush a file to the disk
// (fsync and fdatasync, on any thread): the test program that links
// SyncCounter.cpp answers those calls itself, counts them and passes them on
// to the C library, so that a test can tell whether an operation waited for
// the disk.

#include <cstdint>

namespace synccounter {

/** fsync and fdatasync calls of this process so far. */
std::uint64_t Flushes();

} // namespace synccounter
