/*
 * Runs queued idle tasks in order of due time, on a clock that AdvanceTo moves forward.
 */
#include <pagehost/TaskScheduler.h>

#include <algorithm>
#include <limits>

namespace pagehost {

void TaskScheduler::Add(IIdleTask* task, uint32 delayMs)
{
    if (!task)
        return;
    // A task is due at most once: adding it again moves it.
    Remove(task);
    tasks_.push_back({task, now_ + delayMs, nextOrder_++});
}

void TaskScheduler::Remove(IIdleTask* task)
{
    std::erase_if(tasks_, [task](const Entry& e) { return e.task == task; });
}

std::uint64_t TaskScheduler::NextDue() const
{
    // The largest value means that nothing is queued.
    std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
    for (const Entry& e : tasks_)
        due = std::min(due, e.due);
    return due;
}

void TaskScheduler::AdvanceTo(std::uint64_t time)
{
    for (;;) {
        // Searched afresh each round because a task may change the queue; on equal due times the
        // one added first runs first.
        auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == tasks_.end() || next->due > time)
            break;
        IIdleTask* task = next->task;
        // The clock stands at the due time during the run: a task due at 100 that returns 50 is
        // next due at 150, still within AdvanceTo(200).
        now_ = std::max(now_, next->due);
        // Erased before the run, which may invalidate the iterator.
        tasks_.erase(next);
        // The task may add or remove tasks, itself included.
        const uint32 again = task->RunTask();
        if (again != IIdleTask::kStop)
            Add(task, again);
    }
    now_ = std::max(now_, time);
}

} // namespace pagehost
