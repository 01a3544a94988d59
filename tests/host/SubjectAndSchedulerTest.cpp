/*
 * Checks the order in which a subject calls its observers and a scheduler its tasks. The fakes
 * append a line to a log shared by the test, so one comparison covers who was called, with what
 * and in which order. Subjects filter by protocol, and a callback may alter the list during a
 * broadcast. Time in the scheduler moves only through Advance, so the tests need no waiting.
 */
#include <pagehost/TaskScheduler.h>

#include "SubjectImpl.h"

#include <sdk/HostIDs.h>
#include <sdk/IObserver.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace pagehost;

namespace {

// Offers no interfaces and counts no references, as it lives on the test's stack and must outlast
// the subject built on it.
struct NoBoss : IPMUnknown {
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    void AddRef() const override {}
    void Release() const override {}
};

class Probe : public IObserver {
public:
    Probe(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    IPMUnknown* QueryInterface(PMIID iid) const override
    {
        return iid == IID_IOBSERVER ? const_cast<Probe*>(this) : nullptr;
    }
    void AddRef() const override {}
    void Release() const override {}
    void HandleChange(MessageID change, ISubject*, PMIID protocol, void*) override
    {
        // Logged before onChange runs, so the call is on record whatever the callback does to the
        // subject.
        log_.push_back(name_ + ":" + std::to_string(change.Get()) + "/" + std::to_string(protocol.Get()));
        if (onChange)
            onChange();
    }
    void AttachToSubjects() override {}
    void DetachFromSubjects() override {}
    void SetAttachIID(PMIID) override {}
    PMIID GetAttachIID() const override { return IID_IOBSERVER; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsEnabled() const override { return enabled_; }

    std::function<void()> onChange;

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool enabled_ = true;
};

TEST(Subject, BroadcastReachesTheObserversOfItsProtocolInAttachOrder)
{
    NoBoss boss;
    SubjectImpl impl(&boss);
    ISubject& subject = impl;
    std::vector<std::string> log;
    Probe a(log, "a"), b(log, "b"), c(log, "c");
    // b goes first so that attach order differs from the order of the names.
    subject.AttachObserver(&b, PMIID{1}, IID_IOBSERVER);
    subject.AttachObserver(&a, PMIID{1}, IID_IOBSERVER);
    subject.AttachObserver(&a, PMIID{1}, IID_IOBSERVER); // once only
    subject.AttachObserver(&c, PMIID{2}, IID_IOBSERVER);

    subject.Change(MessageID{7}, PMIID{1});
    EXPECT_EQ(log, (std::vector<std::string>{"b:7/1", "a:7/1"}));

    log.clear();
    // a stays attached but disabled, and b is detached, so change 8 reaches nobody and only c
    // logs.
    a.SetEnabled(false);
    subject.DetachObserver(&b, PMIID{1}, IID_IOBSERVER);
    subject.Change(MessageID{8}, PMIID{1});
    subject.Change(MessageID{9}, PMIID{2});
    EXPECT_EQ(log, (std::vector<std::string>{"c:9/2"}));
}

TEST(Subject, ObserversMayDetachOthersWhileBeingCalled)
{
    NoBoss boss;
    SubjectImpl impl(&boss);
    ISubject& subject = impl;
    std::vector<std::string> log;
    Probe first(log, "first"), second(log, "second");
    // second is still attached when the broadcast begins, but must be skipped once first has
    // detached it.
    first.onChange = [&] { subject.DetachObserver(&second, PMIID{1}, IID_IOBSERVER); };
    subject.AttachObserver(&first, PMIID{1}, IID_IOBSERVER);
    subject.AttachObserver(&second, PMIID{1}, IID_IOBSERVER);
    subject.Change(MessageID{1}, PMIID{1});
    EXPECT_EQ(log, (std::vector<std::string>{"first:1/1"}));
}

class Countdown : public IIdleTask {
public:
    Countdown(std::vector<std::string>& log, std::string name, uint32 interval, int runs)
        : log_(log), name_(std::move(name)), interval_(interval), runs_(runs)
    {
    }
    // Must be set before the first run, as RunTask reads the clock through it.
    TaskScheduler* scheduler = nullptr;
    uint32 RunTask() override
    {
        log_.push_back(name_ + "@" + std::to_string(scheduler->Now()));
        // The result is the wait until the next run, or kStop to leave the scheduler. With 3 runs
        // it gives the interval twice, then stops.
        return --runs_ > 0 ? interval_ : kStop;
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    uint32 interval_;
    int runs_;
};

TEST(TaskScheduler, RunsDueTasksInTimeOrderOnItsClock)
{
    TaskScheduler scheduler;
    std::vector<std::string> log;
    Countdown fast(log, "fast", 100, 3), slow(log, "slow", 250, 2);
    fast.scheduler = slow.scheduler = &scheduler;
    scheduler.Add(&fast, 100);
    scheduler.Add(&slow, 250);
    EXPECT_EQ(scheduler.NextDue(), 100u);

    scheduler.Advance(99);
    EXPECT_TRUE(log.empty());
    // Goes from 99 to 1099 in one step, yet each task sees its own due time as now. The next run
    // counts from there: slow runs at 250 and then at 250 + 250 = 500, after fast's last run at
    // 300.
    scheduler.Advance(1000);
    EXPECT_EQ(log, (std::vector<std::string>{"fast@100", "fast@200", "slow@250", "fast@300", "slow@500"}));
    EXPECT_EQ(scheduler.Now(), 1099u);
    EXPECT_TRUE(scheduler.Empty());

    // Due at 1109, within the next advance to 1199, but removed before that, so the log keeps its
    // five lines.
    scheduler.Add(&fast, 10);
    scheduler.Remove(&fast);
    scheduler.Advance(100);
    EXPECT_EQ(log.size(), 5u);
}

} // namespace
