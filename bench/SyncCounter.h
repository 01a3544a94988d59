#pragma once
// Counts the fsync and fdatasync calls this process makes (the host's durable
// saves among them), the way MessageCounter counts sendmsg: a benchmark reads
// it before and after what it times to tell whether that waited for the disk.

#include <cstdint>

namespace linkbench {

/** fsync and fdatasync calls made by this process so far. */
std::uint64_t SyncsMade();

} // namespace linkbench
