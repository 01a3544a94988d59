#pragma once
// `jukebox stop`: the serving jukebox saves its state and leaves.

#include <chrono>
#include <ostream>

namespace jukebox {

/**
 * Asks the process that serves the player (the holder of the class's lock) to
 * leave with SIGTERM, on which it saves its state, and waits up to `bound`
 * until it has gone. 0 when it left or none was running; 1 when it did not
 * leave in time, cannot be asked, or the runtime folder is not safe. What
 * happened is said on `out` (success) or `err`.
 */
int StopServer(std::chrono::milliseconds bound, std::ostream& out, std::ostream& err);

} // namespace jukebox
