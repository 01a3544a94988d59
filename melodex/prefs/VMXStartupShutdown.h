#pragma once
// The start-up and shut-down service. At start-up it fetches the log level,
// starts following the shared services' notifications, greets the user on the
// first run and records the start (StartCount raised, SessionOpCount 0); at
// shut-down it stops following the notifications.

#include <sdk/CPMUnknown.h>
#include <sdk/IStartupShutdown.h>

class VMXStartupShutdown : public CPMUnknown<IStartupShutdown> {
public:
    explicit VMXStartupShutdown(IPMUnknown* boss) : CPMUnknown<IStartupShutdown>(boss) {}
    virtual ~VMXStartupShutdown() = default;

    void Startup() override;
    void Shutdown() override;
};
