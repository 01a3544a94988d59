#pragma once
// A number of bytes that several buffers share: each takes what it needs
// beyond a fixed part of its own, and gives it back when it no longer needs it.
// Used on one thread.

#include <algorithm>
#include <cstddef>

namespace com {

class BufferBudget {
public:
    explicit BufferBudget(std::size_t limit) : limit_(limit) {}

    /** Takes `bytes` when they fit in what is left: true; false, taking nothing, otherwise. */
    bool Take(std::size_t bytes)
    {
        if (bytes > limit_ - used_)
            return false;
        used_ += bytes;
        return true;
    }
    /** Gives back `bytes` taken before. */
    void Give(std::size_t bytes) { used_ -= std::min(bytes, used_); }

    std::size_t Used() const { return used_; }
    std::size_t Limit() const { return limit_; }

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

} // namespace com
