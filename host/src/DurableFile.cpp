/*
 * Does the file work beneath the saved data with POSIX calls. Reading checks type and size before
 * the first byte is taken. Writing goes to a temporary file, followed by an fsync, the rename and
 * an fsync of the folder, in that order. The remaining functions clear away the temporaries of
 * killed writers and rename a bad file out of the way. Failures are answered as a result, mostly
 * with an error text built from errno.
 */
#include "DurableFile.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace pagehost {
namespace {

/** What the temporary files of `path` are called: this, then six characters of mkstemp's. */
std::string TemporaryPrefix(const std::string& path) { return path + ".tmp-"; }

// Reads errno, so it must run before another call that may change it, such as the unlink in
// ReplaceFileDurably.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // write may take part of the bytes: if 4096 of 10000 are taken, the next pass offers the
        // remaining 5904.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop might never end.
        if (n <= 0)
            return false;
        bytes = bytes.subspan(std::size_t(n));
    }
    return true;
}

std::string UtcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

/** A few words for a file type that is not a regular file. */
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& bytes,
                         std::string& error)
{
    // The type first, so that nothing but a regular file is ever opened.
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return ReadResult::kMissing;
        error = ErrnoText("cannot inspect");
        return ReadResult::kFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        error = KindOf(info.st_mode);
        return ReadResult::kNotRegular;
    }
    // Non-blocking all the same, should a FIFO have taken its place meanwhile.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return ReadResult::kMissing;
        error = ErrnoText("cannot open");
        return ReadResult::kFailed;
    }
    // Asked again of the open descriptor, since the path may have come to name something else
    // after the stat.
    if (::fstat(fd.get(), &info) != 0) {
        error = ErrnoText("cannot inspect");
        return ReadResult::kFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        error = KindOf(info.st_mode);
        return ReadResult::kNotRegular;
    }
    // Refuses a large file before reading it; the check in the loop catches one that grows while
    // it is read.
    if (std::uintmax_t(info.st_size) > maxSize)
        return ReadResult::kTooLarge;
    bytes.clear();
    std::uint8_t chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ErrnoText("cannot read");
            return ReadResult::kFailed;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > maxSize)
            return ReadResult::kTooLarge;
    }
    return ReadResult::kRead;
}

bool ReplaceFileDurably(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    std::string temporary = TemporaryPrefix(path) + "XXXXXX";
    {
        // A name of its own: another host writing the same file at the same time cannot cut this one short.
        UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
        // mkostemp writes the name it chose over the six X's, so from here on the string names the
        // real file.
        if (!fd) {
            error = ErrnoText("cannot create a temporary file beside " + path);
            return false;
        }
        // Flushed before the rename: otherwise a crash could leave the final name on a file whose
        // bytes never reached the disk.
        const bool written = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
        // Close is checked as well, since a file system may report a failed write only then.
        if (!written || !fd.Close()) {
            error = ErrnoText("cannot write " + temporary);
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = ErrnoText("cannot rename " + temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place here, so false does not mean that the old content is still
    // there.
    if (!dir || ::fsync(dir.get()) != 0) {
        error = ErrnoText("cannot flush the folder of " + path);
        return false;
    }
    return true;
}

void RemoveLeftoverTemporaries(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string prefix = TemporaryPrefix(file.filename().string());
    // The single fixed name that earlier versions wrote.
    const std::string fixed = file.filename().string() + ".tmp";
    std::error_code ec;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // For session.pmdata the prefix has 19 characters, so a name of 25 that starts with it is
        // a temporary.
        const bool temporary =
            name == fixed || (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0);
        std::error_code ignored;
        if (temporary && entry.is_regular_file(ignored))
            std::filesystem::remove(entry.path(), ignored);
    }
}

std::string MoveAside(const std::string& path, std::string& error)
{
    const std::string base = path + ".bad-" + UtcStamp();
    std::string target = base;
    std::error_code ec;
    // rename would replace an existing file, so a free name is sought: the base, then -2, -3. An
    // error makes exists answer false and ends the loop, hence the check of ec after it.
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = base + "-" + std::to_string(n);
    if (ec) {
        error = ec.message();
        return {};
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
        error = ErrnoText("cannot rename");
        return {};
    }
    return target;
}

} // namespace pagehost
