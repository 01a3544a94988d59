#pragma once
// The start-up and shut-down service: at start-up it fetches the log level and
// starts following the shared services' notifications; at shut-down it stops.

#include <sdk/CPMUnknown.h>
#include <sdk/IStartupShutdown.h>

class VMXStartupShutdown : public CPMUnknown<IStartupShutdown> {
public:
    explicit VMXStartupShutdown(IPMUnknown* boss) : CPMUnknown<IStartupShutdown>(boss) {}
    virtual ~VMXStartupShutdown() = default;

    void Startup() override;
    void Shutdown() override;
};
