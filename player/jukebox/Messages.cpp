/*
 * Prints each message to standard error, then appends it to any log.
 */
#include "Messages.h"

#include <cstdio>

namespace jukebox {

void Messages::Say(const std::string& message)
{
    std::fprintf(stderr, "jukebox: %s\n", message.c_str());
    std::fflush(stderr);
    if (log_)
        log_->Write(message);
}

} // namespace jukebox
