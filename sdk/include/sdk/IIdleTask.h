#pragma once
// Work the host runs later on its main thread, on its clock: real time in the
// desktop host, a virtual clock in the headless one.

#include <sdk/IPMUnknown.h>

class IIdleTask {
public:
    /** Runs once; answers the delay in milliseconds until the next run, or kStop. */
    virtual uint32 RunTask() = 0;
    static constexpr uint32 kStop = 0;

protected:
    ~IIdleTask() = default;
};

/** On the session object. */
class IIdleTaskManager : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x103 };

    /** Runs `task` once `delayMs` have passed. The manager does not own it. */
    virtual void AddTask(IIdleTask* task, uint32 delayMs) = 0;
    /** Forgets `task`; its owner calls this before the task goes away. */
    virtual void RemoveTask(IIdleTask* task) = 0;

protected:
    ~IIdleTaskManager() = default;
};
