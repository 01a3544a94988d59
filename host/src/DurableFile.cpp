#include "DurableFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagehost {
namespace {

/** A file descriptor, closed when it goes. */
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /** Closes now; false when close reports a failure (a write that did not reach the file). */
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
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

} // namespace

ReadResult ReadWholeFile(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& bytes,
                         std::string& error)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return ReadResult::kMissing;
        error = ErrnoText("cannot open");
        return ReadResult::kFailed;
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) {
        error = ErrnoText("cannot inspect");
        return ReadResult::kFailed;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return ReadResult::kFailed;
    }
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
    const std::string temporary = path + ".tmp";
    {
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd) {
            error = ErrnoText("cannot create " + temporary);
            return false;
        }
        const bool written = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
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
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) {
        error = ErrnoText("cannot flush the folder of " + path);
        return false;
    }
    return true;
}

std::string MoveAside(const std::string& path, std::string& error)
{
    const std::string base = path + ".bad-" + UtcStamp();
    std::string target = base;
    std::error_code ec;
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
