#pragma once
// The plug-in's preferences record, on the session workspace (the stored
// record) and on the set-preferences command (a scratch record saying which
// fields the command changes). Per field: a Has query, a Get and a Set.

#include "plugin/VMXID.h"

#include <sdk/IPMUnknown.h>

class IVMXPrefs : public IPMUnknown {
public:
    enum : uint32 { kDefaultIID = kVMXPrefix + 0 };

    /** No meaning; kept and streamed. */
    virtual bool16 HasReservedA() = 0;
    virtual int16 GetReservedA() = 0;
    virtual void SetReservedA(int16 value) = 0;

    /** Start-ups seen; 0 on the first run. Its only change is a raise by one. */
    virtual bool16 HasStartCountIncrement() = 0;
    virtual uint32 GetStartCount() = 0;
    virtual void IncrementStartCount() = 0;

    /** User operations handled since this start-up. */
    virtual bool16 HasSessionOpCount() = 0;
    virtual uint32 GetSessionOpCount() = 0;
    virtual void SetSessionOpCount(uint32 count) = 0;

    /** The on/off state last set with the panel's on/off button. */
    virtual bool16 HasActiveState() = 0;
    virtual bool16 GetActiveState() = 0;
    virtual void SetActiveState(bool16 active) = 0;

    /** True: the panel resumes ActiveState at its first set-up; false: it always starts off. */
    virtual bool16 HasStartActive() = 0;
    virtual bool16 GetStartActive() = 0;
    virtual void SetStartActive(bool16 startActive) = 0;

protected:
    ~IVMXPrefs() = default;
};

/** The stored record of the session workspace, with a reference; null without a session or the record. */
IVMXPrefs* VMXQueryWorkspacePrefs();
