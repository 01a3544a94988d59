#pragma once
// A start-up and shut-down service: the host calls every boss that offers it
// once when the application has started and once when it shuts down.

#include <sdk/IPMUnknown.h>

class IStartupShutdown : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x149 };

    virtual void Startup() = 0;
    virtual void Shutdown() = 0;

protected:
    ~IStartupShutdown() = default;
};
