#pragma once
// A panel's one-shot timer on the host's clock: it calls a plain function once
// the delay has passed. Starting a running timer restarts it.

#include <sdk/IPMUnknown.h>

/** What the timer calls; its result is not used. */
using PanelTimerProc = int32 (*)();

class IPanelTimer : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = 0x11E };

    virtual void Start(PanelTimerProc proc, uint32 delayMs) = 0;
    virtual void Stop() = 0;
    virtual bool16 IsRunning() const = 0;

protected:
    ~IPanelTimer() = default;
};
