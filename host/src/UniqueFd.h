#pragma once
// A file descriptor owned by one scope: closed when it goes.

#include <utility>

#include <unistd.h>

namespace pagehost {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /** Closes now; false when close reports a failure (a write that did not reach the file). */
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    void Reset()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    int fd_;
};

} // namespace pagehost
