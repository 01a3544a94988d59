#pragma once
// The host's clock and the idle tasks due on it. The front end drives it:
// the headless one advances a virtual clock, the desktop one follows real time.

#include <sdk/IIdleTask.h>

#include <cstdint>
#include <vector>

namespace pagehost {

class TaskScheduler {
public:
    /** Milliseconds since the host started, on this scheduler's clock. */
    std::uint64_t Now() const { return now_; }

    void Add(IIdleTask* task, uint32 delayMs);
    void Remove(IIdleTask* task);
    bool Empty() const { return tasks_.empty(); }
    /** When the next task is due, or UINT64_MAX when none is. */
    std::uint64_t NextDue() const;

    /** Moves the clock to `time`, running every task due until then in time order. */
    void AdvanceTo(std::uint64_t time);
    void Advance(std::uint64_t ms) { AdvanceTo(now_ + ms); }

private:
    struct Entry {
        IIdleTask* task;
        std::uint64_t due;
        std::uint64_t order;
    };
    std::vector<Entry> tasks_;
    std::uint64_t now_ = 0;
    std::uint64_t nextOrder_ = 0;
};

} // namespace pagehost
