/*
 * Reports over a pipe inherited from the activator, with a single byte, that the server now
 * listens, and then lets go of both that pipe and the inherited standard error.
 */
#include "ActivationChannel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace com {

void AnnounceListening()
{
    const char* value = std::getenv(kActivationFdVariable);
    if (!value)
        return;
    const std::string_view text(value);
    int fd = -1;
    // The whole text must be a number: for "3x" the parse stops before the x, so end falls short
    // and nothing is written.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    ::unsetenv(kActivationFdVariable);
    struct stat info {};
    // Only the pipe the activator gave: a variable inherited by accident names some other descriptor.
    if (error != std::errc() || end != text.data() + text.size() || fd < 0 || ::fstat(fd, &info) != 0 ||
        !S_ISFIFO(info.st_mode))
        return;
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    [[maybe_unused]] const ssize_t written = ::write(fd, &kListeningByte, 1);
    ::close(fd);
}

} // namespace com
