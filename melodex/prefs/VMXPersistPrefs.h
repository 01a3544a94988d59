#pragma once
// The stored preferences record on the session workspace. It changes only
// through the set-preferences command; every change marks it for saving.

#include "prefs/IVMXPrefs.h"

#include <sdk/CPMUnknown.h>

class IPMStream;

class VMXPersistPrefs : public CPMUnknown<IVMXPrefs> {
public:
    explicit VMXPersistPrefs(IPMUnknown* boss) : CPMUnknown<IVMXPrefs>(boss) {}
    virtual ~VMXPersistPrefs() = default;

    // Every Has query answers false: the stored record marks nothing.
    bool16 HasReservedA() override { return 0; }
    int16 GetReservedA() override { return reservedA_; }
    void SetReservedA(int16 value) override { Store(reservedA_, value); }

    bool16 HasStartCountIncrement() override { return 0; }
    uint32 GetStartCount() override { return startCount_; }
    void IncrementStartCount() override;

    bool16 HasSessionOpCount() override { return 0; }
    uint32 GetSessionOpCount() override { return sessionOpCount_; }
    void SetSessionOpCount(uint32 count) override { Store(sessionOpCount_, count); }

    bool16 HasActiveState() override { return 0; }
    bool16 GetActiveState() override { return activeState_; }
    void SetActiveState(bool16 active) override { Store(activeState_, active); }

    bool16 HasStartActive() override { return 0; }
    bool16 GetStartActive() override { return startActive_; }
    void SetStartActive(bool16 startActive) override { Store(startActive_, startActive); }

    /**
     * Reads or writes the record: a 16-bit format version (1); nothing more
     * when it is negative; the five fields; from version 1 on, ReservedB.
     */
    void ReadWrite(IPMStream* stream, ImplementationID implementation);

private:
    /** Stores a changed value and marks the record for saving; an equal value changes nothing. */
    template <class T>
    void Store(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        MarkDirty();
    }
    void MarkDirty();

    int16 reservedA_ = 1;
    uint32 startCount_ = 0;
    uint32 sessionOpCount_ = 0;
    bool16 activeState_ = 0;
    bool16 startActive_ = 0;
    /** Kept only for the stream. */
    uint32 reservedB_ = 0;
};
